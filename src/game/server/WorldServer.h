// The server world: the authority of the game. Every 55 ms its Tick reads what every player sent,
// drops dead or broken players, accepts new connections, advances the world unless it is paused
// and sends every player the changes among the objects it may see, as one block per player.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/InstanceArray.h"

#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"
#include "ai/brain/BrainServices.h"
#include "core/objects/Relations.h"
#include "core/streams/MemoryStream.h"
#include "core/resources/FileRegistry.h"
#include "game/players/PlayerWorld.h"
#include "game/server/World.h"
#include "game/server/zone/Hoover.h"
#include "core/objects/InstanceRef.h"
#include "core/objects/ServerSpecificManager.h"
#include "world/effects/EffectManager.h"
#include "world/magic/MagicEffectList.h"
#include "world/units/server/combat/UnitCombatRules.h"
#include "game/server/WorldServerMagic.h"
#include "game/server/WorldServerServices.h"
#include "game/server/WorldSideUnits.h"
#include "world/effects/Effect.h"
#include "world/items/ItemConstructor.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/items/SpellManager.h"
#include "game/server/zone/ZoneAIMap.h"
#include "game/server/zone/ZoneScriptMachine.h"
#include "game/server/ServerScriptEffects.h"
#include "game/server/ServerScriptWorld.h"
#include "world/objects/WorldServices.h"
#include "world/units/UnitFactory.h"

class CDataStream;
class CMobFile;
class CSettings;
class CZoneScript;
class CPlayer;
class CPlayerServer;
class CItem;
class CMobRecord;
class CParty;
class CPartyHero;
struct CMapExit;
class CUnit;

class CWorldServer : public CWorld,
                     public CPlayerServerWorld,
                     public CObjectWorld,
                     public CWorldServerServices,
                     public CBrainWorld,
                     public CMagicWorldBridge,
                     public CSpellServices {
public:
    // Game modes.
    enum : int32_t { kModeNone = 0, kModeGameZone = 1, kModeMainMenu = 2, kModeBriefing = 3, kModeEdge = 4 };
    // Candidates of a player's update lie within this distance of its view point (horizontal).
    static constexpr float kNearDistance = 100.0f;
    // Object state flags.
    static constexpr uint32_t kRemoved = 1;
    static constexpr uint32_t kHidden = 0x10000;

    ~CWorldServer() override;
    bool IsServer() const override { return true; }
    CObjectWorld* AsObjectWorld() override { return this; }
    CUnitWorld* AsUnitWorld() override { return this; }
    CBrainWorld* AsBrainWorld() override { return this; }

    bool Create(const CSettings& settings);
    void Destroy();
    // One server tick; 0 stops the frame's ticking.
    int Tick();
    // The world's own advance: tick, weather pass, fader, objects.
    void WorldUpdate(bool scriptForced);
    // 0 when the player must be dropped.
    int PlayerUpdate(CPlayer& player);
    void AcceptConnections(CConnector& source);
    // Sets the connection mode once per game; later calls are ignored.
    void SetConnectionMode(int32_t mode);
    void MarkAllPlayers(uint32_t bits);
    // Zone loading (zone/WorldServerZone.cpp). NewZone loads a zone afresh from its map archive and
    // objects file; false when a file does not exist, a fatal report when one is damaged (and then
    // nothing of the zone stays). The zone code, when given, becomes the zone name.
    virtual bool NewZone(const std::string& mapFile, const std::string& objectsFile, const char* zoneCode);
    bool LoadZoneFiles(const std::string& mapFile, const std::string& objectsFile, CDataStream& graph, bool fromSave);
    bool LoadAIGraph(const std::string& mapFile, const std::string& objectsFile, CDataStream& out);
    bool LoadMapObjects(const std::string& objectsFile, bool staticOnly);
    // Lays a further objects file over the running zone (once per file).
    bool LoadMap(const std::string& objectsFile);
    void ReloadZoneScript(const std::string& objectsFile);
    // The zone script's world scripts start, and the script runs every world update from now on.
    void StartZoneScript();
    void SetZoneFiles(const std::string& mapFile, const std::string& objectsFile);
    // --- Zone travel (WorldServerZoneStart.cpp, WorldServerParty.cpp) ---
    // The zone of the map list's name, loaded afresh for play: its map and objects files (the
    // record's names with ".mpr" and ".mob"; its script is compiled with it), the time of day 4.0,
    // the record's exits, weather and sky. Every player is then due its zone start, which its client
    // world follows: it loads the same map and answers, and the party comes in at its entrance.
    // False, with a line on the event stream and the zone in place kept, when the map list lacks
    // the zone or it has no map; false too when a file does not exist.
    bool StartMapZone(const std::string& zoneName);
    // Where a party comes in: its entrance in its zone's map-list record; null, with a line on the
    // output stream, when the list lacks the zone or the zone lacks the entrance.
    const CMapExit* FindDeployEntrance(const CParty& party) const;
    void BuildStaticBlock();
    void RemoveDynamicObjects();
    void ClearZone();
    // The zone goes with its map: the objects leave a map that is let go, so its cells are not
    // worked out again for them.
    void ClearZoneAndMap();
    // Between games and zones: players dropped, dynamic world and scripts gone; the static world,
    // the AI map and the zone's names stay.
    void ResetGameState();
    // The path of a zone file: as given when it exists, else in the maps folder; empty when neither.
    std::string FindZoneFile(const std::string& name) const;
    // Where the steps of a zone load are shown (the loading movie), and which movie shows them;
    // null shows nothing.
    void (*loadingProgress)(int step) = nullptr;
    void (*loadingMovie)(const std::string& name) = nullptr;
    // Keeps the loading movie hidden (true) or lets it show again (false): objects files laid over
    // a zone being played load behind the play, not behind the movie.
    void (*hideLoadingMovie)(bool hidden) = nullptr;
    // The loading movie of a zone: by its island in the map list, two zones have their own.
    static std::string ChooseLoadingMovie(const char* zoneCode);
    void ShowLoadingStep(int step);
    // Sets the start mode once; later calls are ignored.
    void SetStartMode(int mode);

    // Objects: a held object joins the world's maps (dynamic ones are sent to players).
    void AddObject(CMapObject* object, bool dynamic);
    // The object leaves the world: every player forgets it and the maps let go of it.
    void RemoveObject(CMapObject* object) override;
    CMapObject* GetObject(int32_t id) override;
    CPlayer* GetPlayer(int32_t playerId);

    // CPlayerServerWorld
    CMapObject* FindObject(int32_t key) override { return GetObject(key); }
    int32_t GetWorldTick() const override { return tick; }
    int32_t GetChangeTick() const override { return updateCounter; }
    int32_t GetGameMode() const override { return gameMode; }
    // The game flow stores the kind of the zone it starts as the game mode.
    int32_t GetGameKind() const override { return gameMode; }
    int32_t GetServerMode() const override { return serverMode; }
    void SetPausedByPlayer(bool flag) override { SetPaused(flag); }
    std::string GetServerMessage(const char* section, const char* key) override;
    bool IsObjectKeyUsed(int32_t key) override;
    void CollectParty(CPlayer& player, CDeploymentRecord* deployment) override { CollectParty(&player, deployment); }
    // The server end deploys a party that enters the zone with the zone script run after it.
    void DeployParty(CPlayer& player, CDeploymentRecord* deployment) override
    {
        DeployParty(&player, deployment, true);
    }

    // CObjectWorld
    CFigureManager* GetFigureManager() override { return &serverFigures; }
    CBaseManager* GetMapObjectManager() override { return mapObjectManager; }
    CLinkResource* BuildLinkResource(const char*, const std::vector<std::string>*, const float*) override
    {
        return nullptr;
    }
    float GetHeight(float x, float y) override;
    void MoveObject(CMapObject*, const CVector&) override {}
    int32_t GetUpdateCounter() override { return updateCounter; }

    bool created = false;
    int startMode = 0;
    int32_t gameMode = kModeNone;
    int32_t connectionMode = 0;
    // The link of the server's network endpoint, whose accepted peers become players (null
    // without one).
    CNetLinkPeers* serverLink = nullptr;
    int32_t serverMode = 1;
    bool zoneLoaded = false;
    std::string mapFile;
    std::string objectsFile;
    int32_t skyKind = 0;
    int32_t precipitation = 0;
    float precipitationStrength = 0.0f;
    // The "DrawVisibleOnly" setting of the game zones (from the settings the world was created
    // with). On, a player is sent the near non-units, what its units see (its visible group), the
    // quest objects and the units near its own; off, every dynamic object near its view point and
    // every unit it owns.
    bool drawVisibleOnly = true;
    // A loaded game plays back: a new player's camera starts at its first unit.
    bool autoplay = false;
    // The map objects; the registry of the zone's objects comes with zone loading.
    CBaseManager* mapObjectManager = nullptr;
    // The server draws nothing: its objects keep a model name but load no figure parts. Its figure
    // manager reads the models' skeletons and part boxes, which give units and levers their bounds.
    CFigureManager serverFigures;
    std::map<int32_t, CMapObject*> objects;
    std::map<int32_t, CMapObject*> dynamicObjects;
    // The server's message texts ("SMessBase.reg" in the resources path).
    CFileRegistry messages;
    // The zone's script machine; Create hands the world its own when none was given.
    CZoneScript* zoneScript = nullptr;

    // Briefings and mercenaries (zone/WorldServerBriefings.cpp). A completion that is refused (an
    // unknown or unsafe name, a briefing not offered or completed before) pays and tells nothing.
    void CompleteBriefing(int32_t playerId, const std::string& name) override;
    void CompleteMercenaryBriefing(CPlayer& player, const std::string& name);
    void UpdateMercenaryBriefings();

    // Loot (zone/WorldServerLoot.cpp). LootUnit answers whether anything was found.
    bool LootUnit(CUnit& unit, CPlayer& player);
    void LootAllDead();
    void StoreLoot(int32_t objectId, int32_t money, const CLootList& items);
    bool HasStoredLoot(int32_t objectId, int32_t peerKey);
    void CollectStoredLoot(int32_t peerKey, std::vector<CMapObject*>& units);
    // What a fallen hero dropped in a network game, for its owner (-1: for everybody).
    struct SStoredLoot {
        int32_t objectId = -1;
        int32_t owner = -1;
        int32_t money = 0;
        CLootList items;
    };
    std::vector<SStoredLoot> storedLoot;
    CHoover hoover;
    // Whose stored loot a peer key stands for: the join serial of the server endpoint's player
    // entry of that key; -1 (everybody) without an open server endpoint or such an entry.
    int32_t LootOwnerOf(int32_t peerKey);
    // --- Objects, effects, alarms, weather and time, descriptions, parties (WorldServer*.cpp) ---
    // Object state flags of the world.
    static constexpr uint32_t kDynamic = 0x20000;
    static constexpr uint32_t kTrapArmed = 0x80000;
    static constexpr uint32_t kTrapLooted = 0x100000;
    static constexpr int kAlarmSlots = 5;
    // A unit leaves the active set this many ticks (plus its spread) after it last had work.
    static constexpr int32_t kIdleTicks = 128;
    // The view point's z that a respawn leaves: the next deployment sends no camera set-up.
    static constexpr float kRespawnMark = -1313.0f;
    // Connection mode of a network host.
    static constexpr int32_t kConnectionHost = 2;
    static constexpr int32_t kNetworkServerMode = 2;

    struct SAlarm {
        bool active = false;
        int32_t tick = 0;
        float x = 0.0f;
        float y = 0.0f;
    };

    // Objects (WorldServerObjects.cpp).
    void RemoveObject(int32_t key) override;
    void ActivateObject(CMapObject* object) override;
    void ActivateAround(const CVector& point, float radius) override;
    // Every unit of the player keeps what lies within twice its sight (plus 20) awake.
    void ActivateAroundUnits(CPlayer& player);
    float GetSightReach(CMapObject& unit);
    void HealLivingUnits();
    void CreateTrapAt(CMapObject* unit);
    void ReportDeath(CUnit* unit);
    void BroadcastUnitAck(CUnit* unit, int32_t value);
    // The stable spread 0..15 of an object's idle countdown (from its key, so that runs agree).
    static int32_t IdleSpread(const CMapObject& object);

    // Effects (WorldServerEffects.cpp).
    // The world takes the effect in: stamped with the world tick, counted, marked changed.
    void AddEffect(CBaseObject* effect);
    void RemoveEffect(int32_t key) override;
    CBaseObject* FindEffectObject(int32_t key);
    // The effect under the key, for the objects-file records and the magic effects alike.
    CEffect* FindEffect(int32_t key) override;

    // Alarms (WorldServerAlarms.cpp).
    void InvokeAlarm(int n, const CVector& point, bool force) override;
    const SAlarm& GetAlarm(int n) const { return alarms[static_cast<size_t>(n)]; }

    // Weather, wind and time (WorldServerWeather.cpp).
    void WeatherPass();
    void SetWeather(int32_t kind, float strength);
    void SetWeatherKind(int32_t kind);
    void SetSkyKind(int32_t kind) { skyKind = kind; }
    void SetWindForce(const CVector& direction, float force);
    void SetTimeOfDay(float hour) override;
    void SetTimeSpeed(float rate) override;
    void ChangeTime(const std::function<void()>& change);
    // A loaded zone's clock, put back as it was saved: not a change of time, so no weather pass.
    void RestoreClock(float hour, float rate);
    // The sight factor of the precipitation, and every object told of the weather.
    void TellObjectsOfWeather();
    void AdvanceGameTime(float hours);
    void SetWorldParameter(int32_t key, float target, int32_t steps);
    // The process-wide countdown between changes of rain and snow.
    static void SetWeatherCountdown(int32_t value);
    static int32_t GetWeatherCountdown();
    void SetZoneExits(const std::vector<SZoneExit>& list);
    bool GetZoneExit(int32_t n, std::string& zone, int32_t& entrance) override;

    // Items (WorldServerItems.cpp).
    CItem* CreateItemByName(const std::string& name);
    CItem* CreateSpellItem(const std::string& text);
    void AddRechargingItem(CItem* item);
    void ConsumeItem(CUnit* unit, CItem* item);

    // Descriptions (WorldServerDescriptions.cpp).
    // The object factory, made on first need: it opens the installation's database archive, which
    // a world that only relays objects made elsewhere does not need.
    CMapObjectManager& GetObjectFactory();
    int32_t CreateObjectFromRecord(CMobRecord& record) override;
    // Lights, sounds and particle sources become effects (only while dynamic things are made).
    int32_t CreateEffectFromRecord(CMobRecord& record);

    // Parties and heroes (WorldServerParty.cpp).
    void DeployParty(CPlayer* player, CDeploymentRecord* deployment, bool runScript);
    void CollectParty(CPlayer* player, CDeploymentRecord* deployment);
    // The collection before a script redeploys the player's party, which the script may have
    // swapped for a named party whose heroes are not in the zone: as CollectParty, except that a
    // record whose unit is not here stays (to be deployed), and that the player's units of heroes
    // of other named parties (the party swapped out) go back into their own parties' records and
    // leave the zone; the deployment record holds every unit collected.
    void CollectPartyForRedeploy(CPlayer& player, CDeploymentRecord& deployment);
    void CreateHeroes(CPlayer* player, const std::vector<CPartyHero*>& records, const CVector& entry,
                      const CQuaternion& orientation, CDeploymentRecord* deployment);
    void StoreHeroes(const std::vector<CPartyHero*>& records, CParty& party, CDeploymentRecord* deployment);
    void HandOverPartyItems(CPlayer& player);
    void SelectQuestItems(CParty& party, std::vector<CItem*>& out);
    void ReturnPlayerItems(CPlayer& player);
    void UpdatePartyFromUnits(CPlayer& player);
    void EmptyPartyInventory(CPlayer& player);
    void GiveExperience(CPlayer* player, float amount);
    void CreateHeroUnit(int32_t unitKey, const std::string& prototype, const std::string& name, const CVector& point);
    int32_t CountLivingHeroes(int32_t playerId);

    // The players' world rules: the network game, the zone's bounds, the party resend
    // (WorldServerPlayerRules.cpp), the danger and hero group of the status packet
    // (WorldServerDanger.cpp) and the fall of a network game's lone hero (WorldServerLeaderLoss.cpp).
    bool IsNetworkGame() const override;
    bool IsNetworkGame() override { return static_cast<const CWorldServer*>(this)->IsNetworkGame(); }
    // The pause of a network game: the server endpoint names the one player who may pause and tells
    // the others (WorldServerNetwork.cpp).
    bool HasLiveServerLink() override;
    int32_t GetFirstReadyPeerKey() override;
    void AnnouncePause(int32_t peerKey) override;
    bool IsPointInZone(const CVector& point) override;
    bool CanInteract(CMapObject* unit, CMapObject* target, int32_t kind, int& pathSearchesLeft) override;
    void PrepareResend(CPlayer& player) override;
    void FinishResend(CPlayer& player) override;
    int32_t AssessDanger(CPlayer& player, const std::vector<CMapObject*>& visible) override;
    void CollectHeroGroup(CPlayer& player, std::vector<int32_t>& keys) override;
    void DropFallenHeroGoods(CPlayer& player, int32_t fallenKey, int32_t money) override;
    void ApplyDeathPenalty(CPartyHero& hero) override;
    void ShareKnownCorpses(int32_t fallenKey, int32_t newKey) override;

    // What the effect objects ask of their world (WorldServerEffects.cpp).
    float GetSurfaceHeight(float x, float y) override { return GetHeight(x, y); }
    void FindUnitsInRadius(const CVector& point, float r, std::vector<CUnit*>& units) override;
    void DeliverDamage(CMapObject& target, const CDamageRecord& damage, CMapObject* attacker,
                       CMapObject* source) override;
    CVector GetHandPosition(CUnit&) override { return {}; }
    void ComputeViewGrid(CUnit& watched, CUnit& caster, CVisibleCellGrid& grid) override;

    // The services of the objects, units, records and items of this world (WorldServerManagers.cpp).
    // The figures of the server's objects: none are drawn, so none are made.
    CAIMap* GetUnitAIMap() override { return &zoneMap.Map(); }
    CAIMapServices* GetObjectAIMap() override { return &zoneMap; }
    bool IsPaused() override { return paused; }
    float GetSenseWeight() override { return weatherSightFactor; }
    float GetSenseScale() override { return 1.0f; }
    int32_t GetGameType() override { return gameType; }
    void BroadcastUnitDeath(CUnit* unit) override { ReportDeath(unit); }
    void SendUnitAck(CUnit* unit, int kind) override { BroadcastUnitAck(unit, kind); }
    CUnitPlayerLink* GetPlayerLink(CUnitOwner* player) override;
    std::unique_ptr<CUnitBrainLink> CreateBrain(CUnitServer* half) override;
    // Perception answers through the senses (WorldServerBrains.cpp).
    void EmitFootstep(CUnit* unit, float loudness, int priority) override;
    void UpdatePerception(CUnit* unit, const uint8_t* block) override;
    void GetPerceivedUnits(CUnit* unit, std::vector<CUnit*>& out) override;
    // Units of the server world fight and use things by the combat rules.
    CUnitActionRules* GetActionRules() override { return &GetUnitCombatRules(); }
    // Fighting (WorldServerCombat.cpp).
    void LaunchArrow(CUnit* attacker, CMapObject* target, const CVector& from, const CDamageRecord& record) override;
    int32_t AddCastEffect(CUnit* unit, int32_t effectId, float strength) override;
    void GiveExperience(CUnitOwner* player, float amount) override;
    void ActivateUnit(CUnit* unit) override;
    bool AreFriends(int32_t a, int32_t b) override;
    // The fighting hooks (WorldServerCombat.cpp).
    void MarkAttacked(CUnit* attacker, CUnit* victim, int32_t weight) override;
    bool HandOverGoods(CUnit* corpse, CUnitOwner* player) override;
    void LayTrap(CUnit* unit, CUnitItem* item) override;
    void OnItemChanged(CUnit* unit, CUnitItem* item) override;
    void UseItemCharge(CUnit* unit, CUnitItem* item) override;
    void OnUnitTamed(CUnit* unit, CUnitOwner* player) override;
    void RegisterCorpse(CUnit* corpse) override;
    void ForceLook(CUnit* witness) override;
    bool PlayerKnowsObject(CUnitOwner* player, CMapObject* object) override;
    int32_t GetTick() override { return tick; }
    float SampleHeight(float x, float y) override { return GetHeight(x, y); }
    CSpellServices* GetSpells() override { return this; }
    void RunZoneScript(const std::string& text, int flag) override;
    void ResetOrders(CMapObject* unit) override;
    void UnlinkObject(CMapObject*) override {}
    int PlaySound3D(const std::string&, const CVector&, float, float) override { return -1; }
    CBaseObject* FindClientObject(int32_t) override { return nullptr; }
    float GetTerrainHeight(float x, float y) override { return GetHeight(x, y); }
    CMotionTarget* FindMotionTarget(int32_t key) override;
    bool IsServerWorld() const override { return true; }
    int32_t GetCurrentTick() override { return tick; }
    float GetFlightBaseHeight(float x, float y) override { return GetHeight(x, y); }
    CUnitItemManager* GetUnitItemManager() override;
    CUnitOwner* GetLocalPlayer() override { return nullptr; }
    bool LinksEveryUnit() override { return false; }
    CUnitOwner* FindPlayer(int32_t id) override;
    float GetUnitNightFactor() override { return nightFactor; }
    void AddSightCircle(const CVector&, float) override {}
    bool IsFreeForMovement(const CVector& point, int movementClass) override;
    CItemManager* GetWorldItemManager() override { return &itemManager; }
    CItemConstructor* GetItemConstructor() override { return &itemConstructor; }
    CSpellManager* GetSpellManager() override { return &spellManager; }
    CSpellConstructor* GetSpellConstructor() override { return &spellConstructor; }
    CItem* DuplicateWorldItem(const CItem& item) override;
    CBaseManager* GetAnimationManager() override { return animationManager; }
    CBaseManager* GetSpecificManager() override { return &specificManager; }
    CMapObjectUnitFactory* GetUnitFactory() override { return &::GetUnitFactory(); }
    std::string GetResourcesPath() override;

    // The object maps: every object is in `objects`; the others sort them as the world needs.
    std::map<int32_t, CMapObject*> dynamicNonUnits;
    std::map<int32_t, CMapObject*> activeObjects;
    std::map<int32_t, CMapObject*> questObjects;
    std::map<int32_t, CBaseObject*> effects;
    std::vector<CItem*> rechargingItems;
    int32_t gameType = 0;
    SAlarm alarms[kAlarmSlots];
    int32_t weatherKind = 1;
    float nightFactor = 0.0f;
    float weatherSightFactor = 1.0f;
    std::vector<SZoneExit> zoneExits;
    // The figure manager that registers animation systems; the server world draws nothing, so
    // none by default.
    CBaseManager* animationManager = nullptr;
    // Lightning of the weather pass goes to the application's facade (sky point, ground point).
    std::function<void(const CVector&, const CVector&)> strikeLightning;
    // The world's effect objects, made by class id.
    CEffectManager effectManager;
    // The running effects of cast spells, stepped once per world update.
    CMagicEffectList magicEffects;
    // The sides hostile to a side (the zone's relations).
    std::function<uint32_t(int32_t)> hostileMask;
    // The script text of the last hero creation (the zone script compiles it).
    std::string lastHeroScript;
    // The player's units lose their owner and the player its owner record.
    void ForgetPlayerUnits(CPlayer& player);
    // Made when the unit asks for its brain (MakeUnitBrain in the game); null gives it none.
    std::function<std::unique_ptr<CUnitBrainLink>(CUnitServer*)> brainFactory;

    // What the brains ask of their world (WorldServerBrains.cpp); alarms and the active set above.
    CVector GetAlarmPoint(int32_t slot) override;
    CMapObject* FindObjectByKey(int32_t key) override { return GetObject(key); }
    bool IsInCover(const CVector& point) override;
    int32_t GetDangerLevel(CUnitOwner* player) override;
    void GetPlayerUnits(CUnitOwner* player, std::vector<CUnit*>& out) override;
    CServerSpecificManager specificManager;
    CMapObjectManager mapObjects;
    bool mapObjectsCreated = false;
    CItemManager itemManager;
    CSpellManager spellManager;
    CItemConstructor itemConstructor;
    CSpellConstructor spellConstructor;

    // The zone (zone/WorldServerZone.cpp).
    std::string zoneName;
    std::vector<std::string> addedObjectFiles;
    // The zone script runs from the first party deployed on.
    bool zoneScriptRunning = false;
    // Which objects the records of the objects file may create.
    bool createStatic = true;
    bool createDynamic = true;
    CZoneAIMap zoneMap;
    CRelations relations;
    // The units that the relations mark and update.
    CWorldSideUnits sideUnits{objects};
    // Objects that never change, sent once to every player as this block.
    std::map<int32_t, CMapObject*> staticObjects;
    CMemoryStream staticBlock;
    CZoneScriptMachine zoneScriptMachine;
    // The effects that the zone script makes and steers.
    CServerScriptEffects scriptEffects{*this};
    // What the script commands and functions act on.
    CServerScriptWorld scriptWorld{*this};
    // The immediate script: console lines and generated one-off texts (the weather's lightning and
    // thunder). It runs in every world update, whatever the zone script's switch, is reset with the
    // zone and never saved.
    CScript immediateScript;
    // Compiles the text into the immediate script and, when asked, runs it once at once; false
    // with the compile error.
    bool RunImmediateScript(const std::string& text, bool runNow, CScriptError& error);

    // --- Magic (WorldServerMagic.cpp): every spell that takes effect in the world is cast here and
    // becomes one magic effect per target; the magic effects act on the world through CMagicWorld. ---
    // The source point is where the spell comes from without a caster; units cast only in a game
    // zone, traps, torches and scripts everywhere.
    void CastSpell(const CSpell* spell, CUnit* caster, const CVector& source, CMapObject* target,
                   const CVector& targetPoint, uint8_t attachment);
    // A unit's spell (orders, reactions, worn items).
    void CastSpell(CUnit* caster, CUnitSpell* spell, CMapObject* target, const CVector& point) override;
    // CSpellServices: the spells of traps and scripts.
    CObjectSpell* CreateSpell(const std::string& name) override;
    CObjectSpell* FindSpell(int32_t key) override;
    void CastSpell(CObjectSpell* spell, CMapObject* caster, const CVector& source, CMapObject* target,
                   const CVector& aim, int flag) override;
    // A torch standing on the ground lights a campfire at its flame.
    void CastCampfire(const CVector& point);
    // CMagicWorld.
    CEffect* CreateEffect(ClassId classId) override;
    void AddEffect(CEffect* effect) override { AddEffect(static_cast<CBaseObject*>(effect)); }
    void AddMagicEffect(CMagicEffect* effect) override { magicEffects.Add(effect); }
    CAIMap* GetMagicAIMap() override;
    bool MoveUnit(CUnit& unit, const CVector& point) override;
    void HealUnit(CUnit& unit, float amount) override;
    bool IsAtFullHealth(CUnit& unit) override;
    void VoiceAck(CUnit& unit, int32_t ack) override;
    void ResetOrders(CUnit& unit) override { ResetOrders(static_cast<CMapObject*>(&unit)); }
    bool ChangeSideToward(CUnit& target, CUnit& caster, float strength) override;
    float GetCharmBonus(CUnit& caster) override;
    void PropagateSound(CUnit& source, const CVector& point, float loudness, int32_t kind) override;
    void AddPointOfInterest(CUnit& unit, const CVector& point, float priority) override;
    float GetPerceptionReach(CUnit& unit) override { return GetSightReach(unit); }
    bool HasSeen(CUnit& caster, CUnit& unit) override;
    bool IsFriendly(int32_t side, int32_t otherSide) override;
    bool CheckCastLineOfSight(const CSpell& spell, CUnit* caster, const CVector& source, CUnit* target,
                              const CVector& point) override;
    void NoteAttack(CUnit& caster, CUnit& target) override;
    const CEffectViewer* GetViewer(CUnit& caster) override;
    void RevealToPlayer(CUnit& caster, CMapObject& object) override;
    void PossessView(CUnit& caster, CUnit& target) override;

    // --- Save and load of the zone state (WorldServerSave.cpp) ---
    // The zone being played, as one stream: everything that changes while it is played.
    void SaveZone(CDataStream& stream);
    // Restores a zone state written by SaveZone (its version word is the block's version); a given
    // map file replaces the stored one. 1 on success; 0 when the zone's coarse path graph cannot be
    // found, or, with the reason in error, when the stream is damaged: the world is then as it was.
    int LoadSave(CDataStream& stream, const char* mapFile, std::string* error = nullptr);
    // --- end of save and load ---

private:
    bool LoadZoneFiles(const std::string& mapFile, const std::string& objectsFile, CDataStream& graph, bool fromSave,
                       CMobFile* objectsRead);
    bool LoadMapObjects(const std::string& objectsFile, CMobFile& file, bool staticOnly);
    void DropPlayer(CPlayer* player);
    int SendZoneStart(CPlayer& player, CPlayerServer& end);
    // What each player sees (WorldServerVisible.cpp): the visible groups from the units' perception,
    // the heroes' shared view, and the objects a player's update compares with those it sent.
    void UpdateVisibleGroups();
    void ShareHeroesView();
    void CollectCandidates(CPlayer& player, CPlayerServer& end, CInstanceArray& candidates);
    void UpdateObjectsSent(CPlayer& player, CPlayerServer& end);
    // The per-player update's lists, kept between calls.
    CInstanceArray m_candidates;
    CInstanceArray m_gone;
    CInstanceArray m_appeared;
    CInstanceArray m_kept;
    CInstanceArray m_held;
    std::vector<CUnit*> m_nearUnits;
    void UpdateObjects();
    // Every object and effect leaves the world's maps (one release each); nothing is told.
    void ClearObjects();
    // The running magic effects and the recharging items are let go.
    void ReleaseMagic();
    // Every effect is let go and the effects map emptied.
    void ReleaseEffects();
    void UpdateEffects();
    void InsertObject(CMapObject* object);
    void ForgetOwnedUnit(CMapObject* unit);
    void PruneObjectMaps();
};

extern CWorldServer g_worldServer;
