// The client world: the presentation side of the game world. It owns every manager that shows a
// zone (terrain, textures, materials, lights, particles, lightning, fog, sound, music, texts,
// weather, figures and their mesh cache), creates and destroys them in fixed orders, runs one
// segment per client tick, keeps its objects in a grid by position, connects the local player to
// the server and applies what the server sends through the calls of the game protocol.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <map>
#include <unordered_map>
#include <memory>
#include <unordered_map>

#include "core/objects/SharedObject.h"
#include "core/ports/LocalPort.h"
#include "core/resources/TextManager.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerWorld.h"
#include "game/server/GameFlow.h"
#include "game/server/World.h"
#include "game/server/ZoneStartBlock.h"
#include "world/effects/EffectManager.h"
#include "world/effects/EffectWorld.h"
#include "world/items/ItemConstructor.h"
#include "world/items/ItemManager.h"
#include "world/items/ItemOwner.h"
#include "world/items/SpellManager.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/WorldServices.h"
#include "world/objects/statics/StaticObjectServices.h"
#include "world/units/UnitFactory.h"
#include "world/units/UnitServices.h"

#include "client/grid/ObjectGrid.h"
#include "client/halves/ClientObjectServices.h"
#include "client/WorldClientListener.h"
#include "client/world/ClientManagers.h"
#include "effects/particles/ParticleWorld.h"
#include "models/manager/FigureWorld.h"

#include "core/objects/ClientSpecificManager.h"
#include "sound/MusicSystem.h"
#include "client/bridges/BridgeManager.h"
#include "client/terrain/TerrainAmbient.h"
// Effects on the client: their services, the lightning bolts and the visibility fog.
#include "client/ClientEffectServices.h"
// Prints on the ground, the decals they are laid as, and rain and snow.
#include <list>
#include "client/prints/BloodPrint.h"
#include "client/prints/FirePrint.h"
#include "client/prints/FootPrint.h"
#include "client/weather/Weather.h"
// The numbers that float up from units.
#include "client/FlyingHitPoints.h"
#include "client/ObjectHighlights.h"
#include "platform/Cursor.h"
#include "platform/DDrawTypes.h"
class CCamera;
class CEffectMoshka;
class CSkyHolder;
class CLight;
class CObject3D;
class CD3DVisualizator;
class CFigureManager;
class CFigureResources;
class CLightManager;
class CManagedTerrainTextures;
class CMaterial;
class CMaterialManager;
class CParticleManager;
class CSoundManager;
class CTerrain;
class CTexture;
class CTextureManager;
class CLocalConnector;
class CParty;
class CPartyHero;
class CPlayer;
class CSettings;
class CWorldServer;
class CPartyHero;

class CWorldClient : public CWorld,
                     public CPlayerClientWorld,
                     public CObjectWorld,
                     public CMapObjectWorld,
                     public CStaticObjectWorld,
                     public CEffectWorld,
                     public CItemOwner,
                     public IFigureWorld,
                     public IParticleWorld,
                     public IMusicZone {
public:
    CWorldClient();
    ~CWorldClient() override;
    bool IsServer() const override { return false; }

    // Builds every manager in its fixed order; a missing text archive is fatal. Answers true.
    bool Create(const CSettings& settings);
    // Tears everything down in its fixed order; safe on a world never created and when run twice.
    void Destroy();
    // One client tick: the presentation managers, the server's packets and the local player's,
    // then (unless paused) the ticking objects, the effects and the particles. Packets that cannot
    // be parsed drop the connection (IsConnectionLost); the segment still answers 1.
    int Segment();
    // The camera follows this world's ground, objects and sound; null lets it go.
    void SetCamera(CCamera* camera);
    CCamera* GetCamera() const { return m_camera; }
    // What needs the renderer: the texture manager's device and the figures' mesh cache over it
    // (null: no device, nothing is drawn).
    bool InitGraphics(CD3DVisualizator* visualizator = nullptr);
    // Lets go of the renderer before it goes: the sun leaves its light slot.
    void ReleaseGraphics();

    // The managers the client world owns; other code borrows them and never releases them. Null
    // before Create and after Destroy.
    CTerrain* GetTerrain() const { return m_terrain.get(); }
    CSoundManager* GetSoundManager() const { return m_soundManager.get(); }
    CMusicSystem* GetMusicSystem() const { return m_musicSystem.get(); }
    CTextureManager* GetTextureManager() const { return m_textureManager.get(); }
    CMaterialManager* GetMaterialManager() const { return m_materialManager.get(); }
    CLightManager* GetLightManager() const { return m_lightManager.get(); }
    CParticleManager* GetParticleManager() const { return m_particleManager.get(); }
    CLightningManager* GetLightningManager() const { return m_lightningManager.get(); }
    CVisFogManager* GetVisFogManager() const { return m_visFogManager.get(); }
    CFigureManager* GetFigures() const { return m_figureManager.get(); }
    CFigureResources* GetFigureResources() const { return m_figureResources; }
    CWeather& GetWeather() { return m_weather; }
    const std::string& GetTextureFolder() const { return m_textureFolder; }
    // A new texture of the type under a fresh key, or null without a texture manager.
    CTexture* CreateTexture(int32_t type);
    // A new material of the id, or null without a material manager.
    CMaterial* CreateMaterial(int32_t id);

    // Terrain height at the point clamped into the map; 0 without a terrain.
    float GetTerrainHeight(float x, float y);
    // Ground height plus water depth at the point; 0 without a terrain.
    float SampleHeight(float x, float y) override;

    // The grids of objects by position: the map objects, and the fake units and figures placed by
    // the interface. Each move sets the object's position and keeps its cell up to date.
    CObjectGrid& GetObjectGrid() { return m_objectGrid; }
    CObjectGrid& GetSecondGrid() { return m_secondGrid; }
    void MoveInObjectGrid(CObject3D* object, const CVector& position) { m_objectGrid.Move(object, position); }
    void MoveInSecondGrid(CObject3D* object, const CVector& position) { m_secondGrid.Move(object, position); }
    // Sizes both grids to the terrain's extent; every object leaves them until it next moves.
    void ResizeGridsToTerrain();
    // Appends a counted reference to every object of the object grid whose footprint reaches
    // within the radius of the point (heights are not compared).
    void FindObjectsInRadius(const CVector& point, float radius, std::vector<CInstanceRef<CObject3D>>& out);

    // The objects whose per-tick update runs; one whose Segment answers 0 leaves the list (it stays
    // among the client's objects).
    void AddTicking(CBaseObject* object);
    void RemoveTicking(int32_t key);
    bool IsTicking(int32_t key) const { return m_tickingIndex.count(key) != 0; }
    size_t GetTickingCount() const { return m_ticking.size(); }

    // "day", "evening", "night" or "morning" by the world's hour: the folder of the ground's one-shot
    // sounds.
    std::string GetTimeOfDayName() const;
    // The world's hour in 0..24, whatever the server set the clock to.
    float GetWrappedHour() const;

    // A zone change: the segment counter starts again and the music holds its choice.
    // The music asks for the zone mode the server set (2 while the party fights).
    int32_t GetZoneMode() const override { return zoneMode; }
    void OnZoneChanged(int32_t mode);

    // --- The zone change and the zone's exits (ClientZone.cpp) ---
    // The server world of this process, asked to hold the zone the client loads (a network game's
    // client has not loaded it yet) and giving the block of the zone's static objects; null (tests,
    // a client without a server) leaves both out.
    CWorldServer* zoneServer = nullptr;
    // Why the last zone start was refused; empty after one that loaded.
    std::string zoneError;
    // The map archive a zone start names, under the work path's "maps\" folder. Empty, with the
    // reason in the error, for a name that does not exist there or that would leave the folder (a
    // root, a drive or a ".." part), so that a server cannot make the client open files of its
    // choosing.
    std::string FindZoneMap(const std::string& name, std::string& error) const;
    // The skins of the zone's units composed into the work path's "textures\" folder, and their
    // figure sets brought into the figure cache, before the first frame shows them.
    void PrepareUnitSkins(const std::vector<CMorphedUnitLook>& figureSets, const std::vector<CUnitLook>& skins);
    // The part figures a figure set of the zone start wears when it names none: a human's body with
    // its hair, the armour variants of what it wears and its weapons' parts; none (the whole figure)
    // for a creature.
    std::vector<std::string> FigureSetPartNames(const CUnitLook& look);
    // The primary or secondary skin of a look composed into the texture folder; the name it was
    // written (or found) under, empty when there was nothing to compose.
    std::string ComposeSkin(bool primary, const CUnitLook& skin);
    // The skins of a unit of kind 50 composed again from the item words it wears and handed to its
    // 3D half (the world's answer to its client half, see IClientObjectWorld).
    int ComposeUnitSkins(CMapObject& unit, const int32_t equipment[7], const int32_t weapons[4], int32_t currentWeapon,
                         bool upper);
    // One layer of a composed skin as its composition key names it: kind (50 the unit's prototype,
    // 0x3005 armour, 0x3004 weapon), item word (the prototype index for kind 50) and the record
    // number of the item's prototype (-1 for the unit's).
    struct SSkinLayer {
        int32_t kind = 0;
        int32_t itemWord = 0;
        int32_t value = 0;
    };
    static constexpr int32_t kSkinLayerUnit = 50;
    static constexpr int32_t kSkinLayerArmour = 0x3005;
    static constexpr int32_t kSkinLayerWeapon = 0x3004;
    static constexpr uint32_t kPrimarySkinSize = 256;
    static constexpr uint32_t kSecondarySkinSize = 128;
    static void BuildSkinLayers(bool primary, const CUnitLook& skin, std::vector<SSkinLayer>& out);
    // The picture files laid over each other for the primary (body) or secondary (shield and
    // weapon) skin of a look, bottom first.
    static std::vector<std::string> SkinLayerFiles(bool primary, const CUnitLook& skin);
    // "mo<key>p" / "mo<key>s" for a look of one unit, "prot<prototype>p" / "prot<prototype>s" for a
    // look that several units share.
    static std::string SkinTextureName(bool primary, const CUnitLook& skin);
    // The names the last zone's skins were composed under.
    std::vector<std::string> composedSkins;
    // An exit's area holds the point: its second rectangle, turned by the exit's angle about its
    // middle; the borders belong to it.
    static bool ExitContains(const SZoneExit& exit, float x, float y);
    // The first exit (in the zone's order) whose area holds the point and whose target is not
    // exactly "none"; false, with the index untouched, when there is none.
    bool FindExitAt(float x, float y, int32_t* index) const;
    CVector GetExitCenter(int32_t index) const;
    // 1 when every living unit of the heroes stands in the exit (out: their records), else 0; 0 too
    // when none of them lives.
    int CollectUnitsInExit(const std::vector<CPartyHero*>& heroes, int32_t exit, std::vector<CPartyHero*>& out);
    // A unit joined or left the local player: the interface hears of it, and the camera
    // starts on the party: the first unit of the local player seen after a zone load takes it there.
    void OnUnitOwnerChanged(CMapObject* unit, bool owned) override;
    void OnUnitCameIntoView(CMapObject* unit) override;
    void OnUnitDied(int32_t unitKey) override;
    bool cameraOnParty = false;

    // IFigureWorld: the figures' client halves come from the specific manager.
    CBaseObject* RegisterSpecificInstance(int32_t type) override;
    float GetFigureClock() const override { return static_cast<float>(tick) + interpolationFraction; }
    bool IsBoundsDisplayOn() const override { return (stateWord & kShowBoundsBit) != 0; }
    // IParticleWorld
    void GetWind(float wind[4]) override;
    float GetTickFraction() override { return interpolationFraction; }
    CIsaacRandom& GetRandom() override;
    // The camera's orientation, so that the particle layer is drawn back to front along its view;
    // the identity while no camera is attached.
    CQuaternion GetCameraOrientation() override;
    ITextureSource& GetTextureSource() override;
    CVector GetSunColour() override;
    void AddCameraShake(const CVector& point, float length, float amplitude, float decay) override;
    float GetBridgeHeight(const CVector& point, float height) override { return bridges.GetHeight(point, height); }
    void GetDeckAt(float x, float y, CVector& normal, float& height) override
    {
        bridges.GetDeckAt(x, y, normal, height);
    }
    int32_t GetClientTick() override { return tick; }
    // Connects the local player to the in-process server through the server world's connector.
    void ConnectToLocalServer(CLocalConnector& connector);
    // Network games: the local player reaches the host through the client network endpoint's first
    // connection. False, and nothing changes, without an open endpoint that has a connection.
    bool JoinNetworkServer(const std::string& name);
    // Lets go of the local player's port (the game flow leaves a network game).
    void DisconnectLocalPlayer();
    // The texts of the game; null before Create.
    CTextManager* GetTextManager() const { return m_textManager.get(); }
    // The local player's client end; null until connected.
    CPlayerClient* GetPlayerClient() const;
    CPlayer* GetLocalPlayer() const { return m_localPlayer; }

    bool IsConnectionLost() const { return connectionLost; }
    bool HasServerUpdate() const;
    int GetQueuedUpdateCount() const;
    bool IsLocalPlayerInWorld() const { return localPlayerInWorld; }

    CMapObject* GetObject(int32_t id) override;

    // The client's map objects (ClientObjects.cpp): the objects the server describes are made by
    // the client's own map-object manager, with their client halves.
    CFigureManager* GetFigureManager() override { return m_figureManager.get(); }
    // What the client halves of the objects ask of the world.
    IClientObjectWorld* AsClientObjectWorld() override { return &m_objectServices; }
    CClientObjectServices& GetObjectServices() { return m_objectServices; }
    CBaseManager* GetMapObjectManager() override { return m_objectManager.get(); }
    // The link factory: the model's link data in the figure archives.
    CLinkResource* BuildLinkResource(const char* model, const std::vector<std::string>* parts,
                                     const float* morph) override;
    float GetHeight(float x, float y) override { return GetTerrainHeight(x, y); }
    void MoveObject(CMapObject* object, const CVector& position) override;
    int32_t GetUpdateCounter() override { return updateCounter; }
    // The figure manager makes the objects' animation systems.
    CBaseManager* GetAnimationManager() override;
    CBaseManager* GetSpecificManager() override;
    CMapObjectUnitFactory* GetUnitFactory() override { return &::GetUnitFactory(); }
    std::string GetResourcesPath() override;

    // The client's items and spells (ClientItems.cpp): the server's states of them, by key.
    CItemManager* GetItemManager() override { return &itemManager; }
    CItemConstructor* GetItemConstructor() override { return &itemConstructor; }
    CSpellManager* GetSpellManager() override { return &spellManager; }
    CSpellConstructor* GetSpellConstructor() override { return &spellConstructor; }
    bool LoadItems(CMemoryStream& block) override;
    bool ReadItemUpdates(CMemoryStream& block) override;
    CItem* FindItem(int32_t key) override;
    // Every item, then every spell, lets go of the client world's count; the managers then drop
    // whatever nobody else holds.
    void ReleaseItems();

    // The client's effects (ClientEffects.cpp): copies of the server's, made under the server's keys.
    CEffect* CreateEffect(int32_t classId, int32_t key) override;
    CEffectManager& GetEffectManager() { return effectManager; }
    // One client step of every effect: between the server's updates moving effects go on along
    // their velocity and timed ones count down, as the server's own copies do.
    void UpdateEffects();
    // Ground and water, or the highest bridge deck over the point.
    float GetSurfaceHeight(float x, float y) override { return bridges.GetHeight({x, y, 0.0f}, SampleHeight(x, y)); }
    void FindUnitsInRadius(const CVector&, float, std::vector<CUnit*>& units) override { units.clear(); }
    void DeliverDamage(CMapObject&, const CDamageRecord&, CMapObject*, CMapObject*) override {}
    CVector GetHandPosition(CUnit& unit) override;
    void ComputeViewGrid(CUnit&, CUnit&, CVisibleCellGrid&) override {}

    // CPlayerClientWorld
    CMapObject* FindObject(int32_t key) override { return GetObject(key); }
    int32_t GetWorldTick() const override { return tick; }
    int32_t GetChangeTick() const override { return updateCounter; }
    bool LoadZone(CMemoryStream& block) override;
    CMapObject* CreateObject(int32_t classId, int32_t key, const CObjectLook& look) override;
    // A map object of the class with no look to go by: a unit made so is of the unknown kind (51).
    CMapObject* CreateObject(int32_t classId, int32_t key) { return CreateObject(classId, key, CObjectLook{}); }
    void AddObject(CMapObject* object) override;
    void RemoveObject(int32_t key) override;
    void SetLookAt(const CVector& point, float heading, int32_t viewKind) override;
    // Packet 15: the camera's eye goes to the first point looking at the second; mode 0 holds it
    // there, any other mode gives it back to the player.
    void MoveCamera(const CVector& from, const CVector& to, uint8_t mode) override;
    void SetScreen(int32_t mode, int32_t serverTick) override;
    void SetStatus(bool paused, int32_t danger) override;
    void SetRain(int32_t kind, float strength) override;
    void SetClock(float hour, float rate) override;
    void SetWindFromServer(const CVector& direction, float force) override;
    bool ReadFader(CDataStream& stream) override { return ReadMaterialLevels(stream); }
    void OnPartyReceived() override
    {
        ++partiesReceived;
        // In a network game the party the server sent is the personage's own from now on: it is
        // the party that the next zone of this program starts with.
        g_gameFlow.SaveNetworkProfile();
    }
    void SaveNetworkProfile() override { g_gameFlow.SaveNetworkProfile(); }
    void InitNetworkQuests() override { g_gameFlow.InitNetworkQuests(); }
    void OnDropped() override { connectionLost = true; }
    void OnGoToZone(const std::string& zone, int32_t entrance) override
    {
        goToZone = zone;
        goToEntrance = entrance;
        // The server's answer to a zone change: the game flow changes zones at the next frame.
        g_gameFlow.OrderGoToZone(zone, entrance);
    }
    // What the server tells the interface goes on to the interface listener (ClientAcks.cpp; the
    // quest values in ClientQuests.cpp, which the objects show too).
    void OnGameOver() override;
    void OnItemsChanged(std::vector<CItem*>& items, int32_t moneyChange, int32_t flag) override;
    void OnScriptMessage(const std::string& text) override;
    void OnQuestEvent(const std::string& name, float value) override;
    // A track the server names plays in the zone's music.
    void PlayMusic(const std::string& theme) override;
    void SetScriptValue(int32_t value) override { scriptValue = value; }
    // Quest states on the objects (ClientQuests.cpp). A "q." value names its quest after the
    // zone's: "q.<zone>.<quest>"; the objects of that quest show the value's state.
    void OnQuestVariable(const std::string& name, float value);
    void RefreshQuestStates() override;
    // The named value of a quest of the zone the local party plays ("q.<zone>.<quest>").
    std::string QuestVariableName(const std::string& quest) const;
    bool IsNetworkGame() const override { return networkGame; }
    // The nearest unit in the player's view (the first key list of packet 96) that is alive and
    // hostile to the unit's side, by distance in x and y (the first found on ties); null for none.
    CUnit* FindNearestHostile(const CUnit& unit);
    // The feedback of an order: the dots of its path and the ring at its target (ClientOrderMarkers.cpp).
    void OnOrderFeedback(int32_t kind, int32_t marker, float x, float y, int32_t unitKey, float value,
                         const CRouteList& route) override;

    // The drawing switches of the state word; the render pass gives their meaning.
    static constexpr uint32_t kDefaultStateBits = 0x3DC0;
    static constexpr uint32_t kShadowsBit = 0x200;
    static constexpr uint32_t kShowBoundsBit = 0x4000;
    // Objects that exist only on the client take keys counted down from here.
    static constexpr int32_t kFirstClientKey = -100000;
    // The segment that saves the game after a zone change, and the one that frees the music.
    static constexpr int32_t kAutosaveSegment = 10;
    static constexpr int32_t kMusicReleaseSegment = 90;

    uint32_t stateWord = kDefaultStateBits;
    // Which statistics lines the render pass publishes: FPS, triangles and the world data.
    uint32_t statisticsFlags = 11;
    std::string islandName = "Tamskh";
    int32_t nextClientKey = kFirstClientKey;
    int32_t caveFlag = 0;
    int32_t zoneMode = 0;
    // Segments since the last zone change.
    int32_t segmentCounter = 0;
    // The window's captions and class name. While the server holds the world paused the main
    // window's caption is the paused one, else the window caption.
    std::string windowCaption = "Brantovelle";
    std::string windowClassName = "BrantovelleClass";
    std::string secondCaption = "Brantovelle";
    std::string pausedCaption = "Brantovelle Paused";
    // The system cursor of the work path's "wincurs\Df0000.cur", loaded by Create; null when the
    // file is missing or is no cursor.
    platform::HCURSOR cursor;
    static constexpr const char* kCursorFile = "wincurs\\Df0000.cur";
    // Script messages the segment published to the interface ("autosave").
    std::vector<std::string> interfaceMessages;
    // The interface that hears what the server and the segment tell it; null while there is none.
    IWorldClientListener* interfaceListener = nullptr;
    bool created = false;
    // The zone being played, as the game flow names it; quest values carry it in their names.
    std::string zoneName;
    bool networkGame = false;
    bool connectionLost = false;
    bool localPlayerInWorld = false;
    float interpolationFraction = 0.0f;
    // Updates handed to the client world besides those waiting on its port (a played-back record).
    int queuedUpdates = 0;
    // Makes the client's copy of a map object in place of the client's map-object manager (tests).
    std::function<CMapObject*(int32_t classId, int32_t key)> objectFactory;
    // What the server told the client world, for the display that joins it.
    std::map<int32_t, CMapObject*> objects;
    int zonesLoaded = 0;
    // The description of the zone last entered (packet 2).
    CZoneStartBlock zoneStart;
    int partiesReceived = 0;
    CVector lookAt;
    // Set once the server placed the camera in the zone loaded last: only then does the camera's
    // point say where the player looks in it (before, it looks where the last zone left it).
    bool cameraPlaced = false;
    float heading = 0.0f;
    int32_t screenMode = 0;
    int32_t serverTick = 0;
    int32_t danger = 0;
    int32_t rainKind = 0;
    float rainStrength = 0.0f;
    // Where the game flow is to go next (packet 8), and the zone script's value (packet 18).
    std::string goToZone;
    int32_t goToEntrance = 0;
    int32_t scriptValue = 0;
    // The last order feedback: kind, unit key, route length.
    std::array<int32_t, 3> lastFeedback{};

    // Moves and animation between the server's ticks (the objects' frame updates)
    // The screens on the stack of the interface root that listens, written by the root at every
    // change of its stack: in a network game the segment itself moves the ticking objects on while a
    // screen lies over the game's own.
    int32_t interfaceScreens = 0;
    // Every ticking object's frame update to the client time (tick + fraction).
    void AdvanceTicking(float time);

    // Server packets, objects, selection and bridges
    // (ClientObjects.cpp, ClientQuests.cpp, ClientItems.cpp, client/objects/, client/bridges/)
    bool DressObject(CMapObject& object, CObjectLook& look) override;
    void RebuildObjectBridges(CMapObject* object) override;
    // The static objects' world on the client: a lever's channel puts it among the ticking
    // objects, its segments move its figure to the server's state over the client's ticks, and it
    // sounds where it stands. The server's halves (AI map, spells, scripts, orders) are not here.
    int32_t GetTick() override { return tick; }
    CAIMapServices* GetAIMap() override { return nullptr; }
    CSpellServices* GetSpells() override { return nullptr; }
    void RunZoneScript(const std::string&, int) override {}
    void ResetOrders(CMapObject*) override {}
    void ActivateObject(CMapObject* object) override;
    int PlaySound3D(const std::string& name, const CVector& position, float inner, float outer) override;
    // A lever's animation step moved its figure: its decks follow.
    void UnlinkObject(CMapObject* object) override { RebuildObjectBridges(object); }
    void ReloadMouthTextures() override;
    void OnStatusByte(uint8_t kind, CMapObject* object) override;
    // The zone's objects go at a zone change or a new connection; the client's own objects (keys of
    // 0 or below) stay.
    void ClearObjects();
    void ReleaseEffects();
    // Marks the object selected and shows it so; null does nothing.
    void SelectObject(CMapObject* object);
    // The object, or with null every selected object, is no longer selected.
    void DeselectObject(CMapObject* object);
    const std::vector<int32_t>& GetSelection() const { return selection; }
    // One of the two highlights of an object's figure (the cursor's, the selection's) on or off;
    // null does nothing. The state bits are the caller's.
    void HighlightObject(CMapObject* object, CObjectHighlights::Kind kind, bool on);
    const CObjectHighlights& GetHighlights() const { return m_highlights; }
    // The units whose keys are made from names, which the render pass always draws.
    const std::vector<CMapObject*>& GetNamedUnits() const { return namedUnits; }
    CBridgeManager& GetBridges() { return bridges; }
    // The larger of the height given and the decks' over the point.
    float GetHeightWithBridges(const CVector& point, float height) const { return bridges.GetHeight(point, height); }
    // The ground at a point with the decks over it: the terrain's height (clamped into the map),
    // or the higher deck; the surface adds the water's depth to the ground first.
    float GetHeightWithBridges(float x, float y) { return bridges.GetHeight({x, y, 0.0f}, GetTerrainHeight(x, y)); }
    float GetSurfaceWithBridges(float x, float y) { return GetSurfaceHeight(x, y); }
    // Packet 4's camera: the look-at point, then the fixed view in the fixed-camera zone or the stored
    // view of the kind, then the heading.
    void LookAt(const CVector& point);
    // Packet 115: the world's material levels (its fader table: material id, steps left, level,
    // step) are read and each level goes to the terrain; false on a damaged table, which changes
    // nothing.
    bool ReadMaterialLevels(CDataStream& stream);
    // Packet 18.
    void SetServerValue(int32_t value) { serverValue = value; }
    // --- Acknowledgements (ClientAcks.cpp) ---
    // Packet 11: the unit of the key voices the acknowledgement kind.
    void OnUnitAck(int32_t unitKey, int32_t kind) override;
    // The situation bits that idle chatter must fit: the unit's wanted movement mode, the island,
    // night or day, cave or open zone, and rain, snow or neither.
    uint32_t GetSituationMask(const CUnit& unit) const;
    // The skins packet 64 gave the object of the key ("mo%dp" and "mo%ds" for a human unit; an
    // empty second skin for none); null for an unknown key.
    const std::pair<std::string, std::string>* GetObjectSkins(int32_t key) const;
    // Figures of units and objects: skins, hero models, shadows and the lighting budget.
    // Gives the object's 3D half the skins kept for its key, each only when its picture can be
    // loaded (a skin not composed yet leaves the model's own texture); answers how many it took.
    int ApplyObjectSkins(CMapObject& object);
    // The party's heroes as client-only units dressed from their records, for a screen that shows
    // the party over (or instead of) the world view. Each hero becomes a unit of kind 50 under its
    // record's unit key, with its model, parts (hair from its prototype), skins composed from what it
    // wears, weapons (the first in hand), armour (slot 0, the helmet, only with equipAll; other
    // slots always) and quick items, and the hero's name; the unit is placed by the caller (state
    // bit kPlacedByCallerBit: no trajectory moves it) and found with GetObject(key). Stops at the
    // first hero whose key is already taken or whose model can't be set, keeping those before it.
    // A screen that shows heroes while their units stand in the zone gives the records other keys
    // first (and puts them back after), as the units of a zone hold the records' own.
    //     std::vector<CPartyHero*> records = CWorldClient::HeroRecords(party);
    //     g_worldClient.CreateHeroModels(records, true);   // on showing the screen
    //     g_worldClient.RemoveHeroModels(records);         // on leaving it
    // RemoveHeroModels takes the units of the records' keys out of the client world and answers
    // how many records it was given.
    void CreateHeroModels(const std::vector<CPartyHero*>& heroes, bool equipAll);
    int RemoveHeroModels(const std::vector<CPartyHero*>& heroes);
    // The plain parts of a human body ("hd", "bd", "hp", the arms and legs), the hair "hr.%.2d" of
    // the number (none for -1): what a human wears when nothing names its parts.
    static std::vector<std::string> HumanPartNames(int32_t hair);
    // The hero records of a party, in its order, as the two calls above take them.
    static std::vector<CPartyHero*> HeroRecords(CParty& party);
    // A unit placed by the caller, not by a trajectory: the client half moves it nowhere.
    static constexpr uint32_t kPlacedByCallerBit = 0x4000000;
    // The sun of the daylight, whose direction objects cast their shadows by; null before graphics.
    const CLight* GetSunLight() const { return m_sunLight; }
    // The lighting budget of the object pass: the candidates sorted by the time of their last
    // lighting, greatest first, and the first max(10, counted / 8) of them lose their valid lighting,
    // so that they compute it again when next drawn. Answers how many.
    int RefreshLighting(std::vector<CMapObject*>& candidates, int counted);
    // How many objects the last object pass sent to have their lighting refreshed.
    int lastRelit = 0;

    // The view of the world: daylight, sky, the render pass and picking
    // (WorldLighting.cpp, WorldRender.cpp).
    // Reads a lighting preset of the work path's "config\" folder into the hourly tables; a
    // missing file or section leaves them as they were. Answers 1.
    int LoadLighting(const std::string& fileName);
    // The tables at the world's hour to the renderer, the sky and (once a game hour) the terrain:
    // 1 when the terrain was relit or there is no renderer, else 0.
    int ApplyDaylight();
    static float FogStartAt(float hour, const CSettings& settings);
    static CVector SunDirectionAt(float hour);
    // The whole frame, inside the renderer's scene; answers 1.
    int DrawWorld();
    // The objects near the camera's focus; 0 without a loaded terrain.
    int DrawObjects();
    // Culls and sorts one list into the draw lists; answers the lighting candidates it found.
    int CollectObjects(const std::vector<CMapObject*>& list, const float* view, float time, uint32_t now, bool animate,
                       bool includeNamed);
    bool AddScreenRect(CObject3D* object);
    int DrawLineStrips();
    // The ground (or bridge deck) point under a screen position, and the terrain point alone.
    CVector ScreenToWorld(int32_t x, int32_t y);
    CVector ScreenToTerrain(int32_t x, int32_t y);
    CVector ScreenToGround(int32_t x, int32_t y, bool withBridges);
    CSkyHolder* GetSky() const { return m_sky.get(); }
    CD3DVisualizator* GetVisualizator() const { return m_visualizator; }
    struct SScreenRect {
        int32_t classId, key;
        int32_t rect[4];
    };
    struct SLineStrip {
        std::vector<CVector> points;
        uint32_t colour = 0xFFFFFFFF;
    };
    // The hourly tables, red, green, blue, alpha in 0 to 1.
    std::array<std::array<float, 4>, 24> sunlightTable{}, ambientTable{}, skyTable{};
    std::array<float, 4> sunColour{}, ambientColour{}, ambientCopy{}, skyColour{};
    // The whole hour last applied to the terrain; -1 until one was.
    float lastDaylightHour = -1.0f;
    int32_t lightingState = 0;
    // Where picking answers when no view was set.
    CVector defaultPoint;
    std::vector<SScreenRect> screenRects;
    // How many object passes drew their figures' screen rectangles anew since the world was made.
    uint32_t drawnFrames = 0;
    std::map<int32_t, SLineStrip> lineStrips;
    // The draw lists' sizes of the last object pass: visible units, visible others, shadow casters.
    int lastDrawnUnits = 0, lastDrawnStatics = 0, lastShadowCasters = 0;

    // The zone whose camera stands fixed over the scene.
    static constexpr const char* kFixedCameraZone = "TbriefT";
    int32_t serverValue = -1;
    std::vector<int32_t> selection;

private:
    // The hit list of a screen point, sorted; answers its size.
    int CollectHits(int32_t x, int32_t y, bool byParts);
    // The object of the hit at the cursor, moving past hits whose objects went; null at the end.
    CMapObject* HitAtCursor();
    // From the cursor on, the first hit that is a unit.
    CMapObject* NextUnitOfHits();
    // What an object's entry into and exit from the client world adds to the object list: the
    // decks of buildings and levers, the appearance of units, the named units.
    void EnterObject(CMapObject* object);
    void LeaveObject(int32_t key, CMapObject* object);
    void AddObjectBridges(CMapObject* object);

    CBridgeManager bridges;
    std::vector<CMapObject*> namedUnits;
    std::unordered_map<int32_t, std::pair<std::string, std::string>> m_skins;
    void ReleaseLocalPlayer();
    // In a network game: pulls what the client endpoint received into the hub's ports.
    void SyncNetworkPorts() const;
    // The sky holder and its dome "nask0sky.fig"; without the dome the holder stays empty.
    void CreateSky();
    // The world base's part of creation, with the managers of items, spells and effects.
    void CreateBase();
    void DestroyServices();

    CEffectManager effectManager;
    CItemManager itemManager;
    CSpellManager spellManager;
    CItemConstructor itemConstructor;
    CSpellConstructor spellConstructor;
    bool m_servicesCreated = false;
    // Makes the map-object manager and the half manager on first use.
    CMapObjectManager& ObjectManager();
    void DestroyObjectManager();

    CCamera* m_camera = nullptr;
    // The in-process pair's end, or the network port of a network game.
    CSharedRef<CMessagePort> m_serverPort;
    CPlayer* m_localPlayer = nullptr;
    std::unique_ptr<CTextManager> m_textManager;
    std::unique_ptr<CClientSpecificManager> m_halves;
    std::unique_ptr<CMapObjectManager> m_objectManager;

    // Makes the half manager, with the figure halves and those of the families the client builds.
    void CreateSpecificManager();
    // Runs the ticking list, dropping those that stop.
    void SegmentTicking();

    std::string m_textureFolder;
    std::unique_ptr<CSoundManager> m_soundManager;
    std::unique_ptr<CTerrain> m_terrain;
    std::unique_ptr<CTextureManager> m_textureManager;
    std::unique_ptr<CMaterialManager> m_materialManager;
    std::unique_ptr<CManagedTerrainTextures> m_terrainTextures;
    std::unique_ptr<CLightManager> m_lightManager;
    // The renderer the world draws through, from InitGraphics; borrowed.
    CD3DVisualizator* m_visualizator = nullptr;
    std::unique_ptr<CParticleManager> m_particleManager;
    std::unique_ptr<CLightningManager> m_lightningManager;
    std::unique_ptr<CVisFogManager> m_visFogManager;
    std::unique_ptr<CMusicSystem> m_musicSystem;
    std::unique_ptr<CFigureManager> m_figureManager;
    CClientObjectServices m_objectServices{*this};
    // Counted: figures being torn down may still hold the cache.
    CFigureResources* m_figureResources = nullptr;
    CWeather m_weather;
    // The terrain's ambient sounds play through the world's sound output by the world's clock.
    class CTerrainSounds : public ITerrainSoundHost {
    public:
        explicit CTerrainSounds(CWorldClient& world) : m_world(world) {}
        CSoundManager* GetSoundManager() override { return m_world.GetSoundManager(); }
        std::string GetTimeOfDayName() const override { return m_world.GetTimeOfDayName(); }

    private:
        CWorldClient& m_world;
    };
    CTerrainSounds m_terrainSounds{*this};
    CObjectGrid m_objectGrid;
    CObjectGrid m_secondGrid;
    std::vector<CBaseObject*> m_ticking;
    std::unordered_map<int32_t, size_t> m_tickingIndex;
    // The sky dome and the sun light the daylight drives.
    std::unique_ptr<CSkyHolder> m_sky;
    CLight* m_sunLight = nullptr;

    // Effects on the client (ClientEffects.cpp): the services the effects present themselves
    // through, the markers of the zone's exits and the client-only objects of missiles.
public:
    IEffectClientWorld* AsEffectClientWorld() override { return &m_effectServices; }
    CClientEffectServices& GetEffectServices() { return m_effectServices; }
    CVector GetCameraPosition() override;
    // A client-only map object of the kind under the next client-only key, counted for the
    // caller; null when the manager cannot make it.
    CMapObject* CreateClientOnlyObject(int32_t kind);
    // One particle system of type 8248 over each exit of the zone that leads somewhere (target
    // name not "none" in any letter case), run 20 ticks so it is full when first seen.
    void BuildExitMarkers();
    // An exit whose zone variable "z.<zone>" of the local player is 1.0 shows its marker tinted.
    void UpdateExitMarkers();
    void ReleaseExitMarkers();
    // One entry per exit of the zone; null for the exits without a marker.
    const std::vector<CParticle*>& GetExitMarkers() const { return m_exitMarkers; }
    static constexpr int32_t kExitMarkerType = 8248;
    static constexpr int kExitMarkerWarmUp = 20;
    // The particle types of an order's feedback: the path's dots, the target's ring, and the ring
    // with spokes of a marked order.
    static constexpr int32_t kOrderPathType = 8249;
    static constexpr int32_t kOrderRingType = 8250;
    static constexpr int32_t kOrderCrossType = 8251;
    // The quest-completion creature, made on first use and kept, restarted for the object of the key.
    CEffectMoshka* StartQuestCreature(int32_t key);
    CEffectMoshka* GetQuestCreature() const { return m_questCreature; }
    void ReleaseQuestCreature();

    // --- Terrain prints and decals (client/prints/, client/decals/) ---
    // Blood, foot and fire prints by the prints database's parameters for the tile class under the
    // point (the wet ones while it rains or snows); each kind can be switched off by its setting.
    void SpawnBloodPrint(float x, float y, float size, float endSize, int32_t variant, uint8_t marker);
    // Answers the blood kind of a pool the foot stepped into, or -1; the caller passes the kind back
    // while its feet stay bloody.
    int32_t SpawnFootPrint(float x, float y, float halfSizeX, float halfSizeY, float angle, int32_t variant,
                           float noticeDistance, uint8_t revealed, int32_t bloodKind);
    void SpawnFirePrint(float x, float y, float halfSizeX, float halfSizeY, float angle, float opacity);
    // Hidden footprints within their notice distance x the factor of the point show.
    void RevealFootPrints(const CVector& point, float rangeFactor);
    // One tick of every print (the segment's, unless paused): dead ones leave their lists.
    void UpdatePrints();
    void ClearPrints();
    // The object pass's prints, each kind while its setting is on.
    void DrawPrints();
    // The ground (unless the origin lies on a bridge deck and test-bridges is set) and, with
    // add-bridges, the bridges' figures under the rectangle, clipped to it into the decal's arrays.
    void ProjectDecal(const CVector& direction, const CVector& origin, float value, const float corners[3][4],
                      std::vector<CPositionBlock>& vertices, std::vector<CTexCoord>& texCoords,
                      std::vector<uint16_t>& indices, bool testBridges, bool addBridges);
    // The sun's colour as blood shows it: 0x01RRGGBB.
    uint32_t GetBloodColour() const;
    std::list<CBloodPrint> bloodPrints;
    std::list<CFootPrint> footPrints;
    std::list<CFirePrint> firePrints;
    // The periodic relight of the blood prints (setting "EnableBloodprintsRelight"): milliseconds
    // until the next.
    int32_t bloodRelightCountdown = 0;
    void RelightBloodPrints();

private:
    CClientEffectServices m_effectServices{*this};
    CObjectHighlights m_highlights;
    CEffectMoshka* m_questCreature = nullptr;
    std::vector<CParticle*> m_exitMarkers;

public:
    // Flying hit points: the numbers over units, drawn at the end of the world's frame
    // (client/FlyingHitPoints.cpp, WorldRender.cpp).
    // Numbers over the unit of the key (class 80 only; other keys are ignored).
    void ShowHitPoints(int32_t unitKey, int32_t value, int32_t kind) override;
    // Every object whose 3D half may no longer cast a shadow under the settings frees its shadow
    // (the options screen calls it after the shadow settings changed).
    void ReleaseDisabledShadows();
    CFlyingHitPoints& GetFlyingHitPoints() { return m_flyingHitPoints; }
    // Loads the "numbers" texture once a texture manager with a device exists; the texture goes
    // before the texture manager does.
    void PrepareFlyingHitPoints();
    void ReleaseFlyingHitPoints() { m_flyingHitPoints.SetTexture(nullptr); }

private:
    CFlyingHitPoints m_flyingHitPoints;

public:
    // What the battle screen asks of the client world (client/ClientBattleQueries.cpp).
    // The objects under a screen point: the last frame's screen records that hold the point and
    // whose figure confirms it (the whole figure's rectangle, or with the parts any drawn part's),
    // living before dead and nearest first, into the hit list with the cursor on the first. The
    // first whose object still exists, or null.
    CMapObject* FindObjectAt(int32_t x, int32_t y);
    CMapObject* FindObjectAtParts(int32_t x, int32_t y);
    // The first unit of the part hits (a tree in front of a unit gives the unit); null at the end.
    CMapObject* FindNextUnit(int32_t x, int32_t y);
    // The unit of FindNextUnit, else the first unit of the whole-figure hits; null for none.
    CMapObject* FindUnitAt(int32_t x, int32_t y);
    // Appends every object of the last frame whose drawn parts' rectangles meet the band.
    void CollectObjectsInRect(const RECT& rect, std::vector<CMapObject*>& out);
    // The hits of the last query and the cursor into them.
    std::vector<SScreenRect> hitList;
    size_t hitCursor = 0;
    // The unit under the pointer, else the object under it; null for none.
    CMapObject* PickUnitAt(int32_t x, int32_t y);
    // The usable object (not a unit) under the point, or null.
    CMapObject* PickObject(int32_t x, int32_t y);
    // The objects whose drawn parts meet the rectangle.
    std::vector<CMapObject*> ObjectsInScreenRect(const RECT& rect);
    // The zone exit whose area holds the point (exits named "none" excluded), or -1.
    int32_t FindExitContaining(const CVector& point) const;
    bool IsPointInExit(const CVector& point, int32_t exit) const;
    // The name of the exit ("none" for a dead exit or an index out of range).
    std::string GetExitZoneName(int32_t exit) const;

    // The world as the client's units see it: above all, which player is the local one, so that
    // the units the server gives that player (the owner key of their updates) join it here too.
    class CClientUnitWorld : public CUnitWorld {
    public:
        explicit CClientUnitWorld(CWorldClient& world) : m_world(world) {}
        CMotionTarget* FindMotionTarget(int32_t key) override;
        bool IsServerWorld() const override { return false; }
        // The client's unit halves time their animations from their own starts, not the world's tick.
        int32_t GetCurrentTick() override { return 0; }
        float GetFlightBaseHeight(float x, float y) override { return m_world.GetTerrainHeight(x, y); }
        CUnitItemManager* GetItemManager() override;
        CUnitOwner* GetLocalPlayer() override;
        bool LinksEveryUnit() override { return false; }
        CUnitOwner* FindPlayer(int32_t) override { return nullptr; }
        float GetNightFactor() override { return m_world.CWorld::GetNightFactor(); }
        void AddSightCircle(const CVector&, float) override {}
        bool IsFreeForMovement(const CVector&, int) override { return true; }

    private:
        CWorldClient& m_world;
    };
    CUnitWorld* AsUnitWorld() override { return &m_unitWorld; }

private:
    CClientUnitWorld m_unitWorld{*this};
};

// The object kind that makes a map object of the class id on the client; -1 for a class that is
// no map object. A unit (class 80) answers the kind of its look: its prototype's base record kind
// (50 human, 51 creature, 52 other; 51 for a prototype the client does not know), or the scene
// unit's kind 57 when the installation holds a scene named after its model.
int32_t ObjectKindOfClass(int32_t classId, const CObjectLook& look);

extern CWorldClient g_worldClient;
