// The client world. For now it creates its text manager, runs segments, connects the local player
// to the in-process server and applies what the server sends through the calls of the game
// protocol; the objects' display, the zone and the environment join it with their own work.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <map>
#include <memory>
#include <unordered_map>

#include "core/objects/SharedObject.h"
#include "core/ports/LocalPort.h"
#include "core/resources/TextManager.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerWorld.h"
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
#include "world/units/UnitFactory.h"

#include "core/objects/ClientSpecificManager.h"
#include "client/bridges/BridgeManager.h"
class CCamera;
class CLocalConnector;
class CPlayer;
class CSettings;

class CWorldClient : public CWorld,
                     public CPlayerClientWorld,
                     public CObjectWorld,
                     public CMapObjectWorld,
                     public CEffectWorld,
                     public CItemOwner {
public:
    ~CWorldClient() override;
    bool IsServer() const override { return false; }

    bool Create(const CSettings& settings);
    void Destroy();
    // One client step: at most one block from the server, then the local player's update.
    int Segment();
    void SetCamera(CCamera* camera) { m_camera = camera; }
    CCamera* GetCamera() const { return m_camera; }
    bool InitGraphics() { return true; }
    // Connects the local player to the in-process server through the server world's connector.
    void ConnectToLocalServer(CLocalConnector& connector);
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
    CFigureServices* GetFigureManager() override { return nullptr; }
    CBaseManager* GetMapObjectManager() override { return m_objectManager.get(); }
    CLinkResource* BuildLinkResource(const char*, const std::vector<std::string>*, const float*) override
    {
        return nullptr;
    }
    float GetHeight(float, float) override { return 0.0f; }
    void MoveObject(CMapObject* object, const CVector& position) override;
    int32_t GetUpdateCounter() override { return updateCounter; }
    CBaseManager* GetAnimationManager() override { return nullptr; }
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
    float GetSurfaceHeight(float, float) override { return 0.0f; }
    void FindUnitsInRadius(const CVector&, float, std::vector<CUnit*>& units) override { units.clear(); }
    void DeliverDamage(CMapObject&, const CDamageRecord&, CMapObject*, CMapObject*) override {}
    CVector GetHandPosition(CUnit& unit) override;
    void ComputeViewGrid(CUnit&, CUnit&, CVisibleCellGrid&) override {}

    // CPlayerClientWorld
    CMapObject* FindObject(int32_t key) override { return GetObject(key); }
    int32_t GetWorldTick() const override { return tick; }
    int32_t GetChangeTick() const override { return updateCounter; }
    bool LoadZone(CMemoryStream& block) override;
    CMapObject* CreateObject(int32_t classId, int32_t key) override;
    void AddObject(CMapObject* object) override;
    void RemoveObject(int32_t key) override;
    void SetLookAt(const CVector& point, float heading, int32_t viewKind) override;
    void SetScreen(int32_t mode, int32_t serverTick) override;
    void SetStatus(bool paused, int32_t danger) override;
    void SetRain(int32_t kind, float strength) override;
    void SetClock(float hour, float rate) override;
    void SetWindFromServer(const CVector& direction, float force) override;
    bool ReadFader(CDataStream& stream) override { return ReadMaterialLevels(stream); }
    void OnPartyReceived() override { ++partiesReceived; }
    void OnDropped() override { connectionLost = true; }
    void OnGoToZone(const std::string& zone, int32_t entrance) override
    {
        goToZone = zone;
        goToEntrance = entrance;
    }
    void OnGameOver() override { gameOver = true; }
    void OnItemsChanged(int32_t moneyChange) override
    {
        ++itemsChanged;
        lastMoneyChange = moneyChange;
    }
    void PlayMusic(const std::string& theme) override { musicTheme = theme; }
    void SetScriptValue(int32_t value) override { scriptValue = value; }
    void OnScriptMessage(const std::string& text) override { scriptMessage = text; }
    void OnQuestEvent(const std::string& name, float value) override
    {
        questEvents.emplace_back(name, value);
        OnQuestVariable(name, value);
    }
    // Quest states on the objects (ClientQuests.cpp). A "q." value names its quest after the
    // zone's: "q.<zone>.<quest>"; the objects of that quest show the value's state.
    void OnQuestVariable(const std::string& name, float value);
    void RefreshQuestStates() override;
    std::string QuestVariableName(const std::string& quest) const { return "q." + zoneName + "." + quest; }
    bool IsNetworkGame() const override { return networkGame; }
    // The nearest unit in the player's view (the first key list of packet 96) that is alive and
    // hostile to the unit's side, by distance in x and y (the first found on ties); null for none.
    CUnit* FindNearestHostile(const CUnit& unit);
    void OnOrderFeedback(int32_t kind, int32_t marker, float x, float y, int32_t unitKey, float value,
                         const CRouteList& route) override
    {
        (void)marker, (void)x, (void)y, (void)value;
        lastFeedback = {kind, unitKey, static_cast<int32_t>(route.size())};
    }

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
    float heading = 0.0f;
    int32_t screenMode = 0;
    int32_t serverTick = 0;
    int32_t danger = 0;
    int32_t rainKind = 0;
    float rainStrength = 0.0f;
    // Where the game flow is to go next (packet 8), and what the interface and sound are to show.
    std::string goToZone;
    int32_t goToEntrance = 0;
    bool gameOver = false;
    // How often the player's items or money changed, and the money's last change.
    int itemsChanged = 0;
    int32_t lastMoneyChange = 0;
    std::string musicTheme;
    int32_t scriptValue = 0;
    std::string scriptMessage;
    std::vector<std::pair<std::string, float>> questEvents;
    // The last order feedback: kind, unit key, route length.
    std::array<int32_t, 3> lastFeedback{};

    // Server packets, objects, selection and bridges
    // (ClientObjects.cpp, ClientQuests.cpp, ClientItems.cpp, client/objects/, client/bridges/)
    bool DressObject(CMapObject& object, CObjectLook& look) override;
    void RebuildObjectBridges(CMapObject* object) override;
    // A lever's animation step moved its figure: its decks follow.
    void UnlinkObject(CMapObject* object) { RebuildObjectBridges(object); }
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
    // The units whose keys are made from names, which the render pass always draws.
    const std::vector<CMapObject*>& GetNamedUnits() const { return namedUnits; }
    CBridgeManager& GetBridges() { return bridges; }
    // The larger of the height given and the decks' over the point.
    float GetHeightWithBridges(const CVector& point, float height) const { return bridges.GetHeight(point, height); }
    // Packet 4's camera: the look-at point, then the fixed view in the fixed-camera zone or the stored
    // view of the kind, then the heading.
    void LookAt(const CVector& point);
    // Packet 115: the world's material levels (its fader table: material id, steps left, level,
    // step) are read and each level goes to the terrain; false on a damaged table, which changes
    // nothing.
    bool ReadMaterialLevels(CDataStream& stream);
    // Packet 18.
    void SetServerValue(int32_t value) { serverValue = value; }
    // The skins packet 64 gave the object of the key ("mo%dp" and "mo%ds" for a human unit; an
    // empty second skin for none); null for an unknown key.
    const std::pair<std::string, std::string>* GetObjectSkins(int32_t key) const;

    // The zone whose camera stands fixed over the scene.
    static constexpr const char* kFixedCameraZone = "TbriefT";
    int32_t serverValue = -1;
    std::vector<int32_t> selection;

private:
    // What an object's entry into and exit from the client world adds to the object list: the
    // decks of buildings and levers, the appearance of units, the named units.
    void EnterObject(CMapObject* object);
    void LeaveObject(int32_t key, CMapObject* object);
    void AddObjectBridges(CMapObject* object);

    CBridgeManager bridges;
    std::vector<CMapObject*> namedUnits;
    std::unordered_map<int32_t, std::pair<std::string, std::string>> m_skins;
    // The terrain takes a level of the material packet 115 names.
    void ApplyMaterialLevel(int32_t material, float level) { appliedMaterialLevels[material] = level; }

public:
    // The levels handed on, by material (the terrain takes them once it is built).
    std::map<int32_t, float> appliedMaterialLevels;

private:
    void ReleaseLocalPlayer();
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
    CSharedRef<CLocalPort> m_serverPort;
    CPlayer* m_localPlayer = nullptr;
    std::unique_ptr<CTextManager> m_textManager;
    std::unique_ptr<CClientSpecificManager> m_halves;
    std::unique_ptr<CMapObjectManager> m_objectManager;
};

// The object kind that makes a map object of the class id on the client; -1 for a class that is
// no map object.
int32_t ObjectKindOfClass(int32_t classId);

extern CWorldClient g_worldClient;
