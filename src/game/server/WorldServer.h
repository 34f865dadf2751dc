// The server world: the authority of the game. Every 55 ms its Tick reads what every player sent,
// drops dead or broken players, accepts new connections, advances the world unless it is paused
// and sends every player the changes among the objects it may see, as one block per player.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/objects/Relations.h"
#include "core/streams/MemoryStream.h"
#include "game/players/PlayerWorld.h"
#include "game/server/World.h"
#include "game/server/zone/Hoover.h"
#include "game/server/zone/ZoneAIMap.h"
#include "game/server/zone/ZoneScriptMachine.h"
#include "world/objects/WorldServices.h"

class CDataStream;
class CMobFile;
class CSettings;
class CZoneScript;
class CPlayer;
class CPlayerServer;
class CUnit;

class CWorldServer : public CWorld, public CPlayerServerWorld, public CObjectWorld {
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
    void BuildStaticBlock();
    void RemoveDynamicObjects();
    void ClearZone();
    // Between games and zones: players dropped, dynamic world and scripts gone; the static world,
    // the AI map and the zone's names stay.
    void ResetGameState();
    // The path of a zone file: as given when it exists, else in the maps folder; empty when neither.
    std::string FindZoneFile(const std::string& name) const;
    // Where the steps of a zone load are shown (the loading movie); null shows nothing.
    void (*loadingProgress)(int step) = nullptr;
    void ShowLoadingStep(int step);
    // Sets the start mode once; later calls are ignored.
    void SetStartMode(int mode);

    // Objects: a held object joins the world's maps (dynamic ones are sent to players).
    void AddObject(CMapObject* object, bool dynamic);
    // The object leaves the world: every player forgets it and the maps let go of it.
    void RemoveObject(CMapObject* object);
    CMapObject* GetObject(int32_t id) override;
    CPlayer* GetPlayer(int32_t playerId);

    // CPlayerServerWorld
    CMapObject* FindObject(int32_t key) override { return GetObject(key); }
    int32_t GetWorldTick() const override { return tick; }
    int32_t GetChangeTick() const override { return updateCounter; }
    int32_t GetGameMode() const override { return gameMode; }
    int32_t GetServerMode() const override { return serverMode; }
    void SetPausedByPlayer(bool flag) override { SetPaused(flag); }
    std::string GetServerMessage(const char* section, const char* key) override;
    bool IsObjectKeyUsed(int32_t key) override;
    void CollectParty(CPlayer& player) override { (void)player; }
    void DeployParty(CPlayer& player) override { (void)player; }

    // CObjectWorld
    CFigureServices* GetFigureManager() override { return figureServices; }
    CBaseManager* GetMapObjectManager() override { return mapObjectManager; }
    CLinkResource* BuildLinkResource(const char*, const std::vector<std::string>*, const float*) override
    {
        return nullptr;
    }
    float GetHeight(float, float) override { return 0.0f; }
    void MoveObject(CMapObject*, const CVector&) override {}
    int32_t GetUpdateCounter() override { return updateCounter; }

    bool created = false;
    int startMode = 0;
    int32_t gameMode = kModeNone;
    int32_t connectionMode = 0;
    int32_t serverMode = 1;
    bool zoneLoaded = false;
    std::string mapFile;
    std::string objectsFile;
    int32_t skyKind = 0;
    int32_t precipitation = 0;
    float precipitationStrength = 0.0f;
    // Set off, every dynamic object near the view point and every owned unit are sent; on, what
    // the player's units see (the unit perception joins with the AI).
    bool drawVisibleOnly = true;
    // The map objects; the registry of the zone's objects comes with zone loading.
    CBaseManager* mapObjectManager = nullptr;
    CFigureServices* figureServices = nullptr;
    std::map<int32_t, CMapObject*> objects;
    std::map<int32_t, CMapObject*> dynamicObjects;
    // The zone's script machine; Create hands the world its own when none was given.
    CZoneScript* zoneScript = nullptr;

    // Briefings and mercenaries (zone/WorldServerBriefings.cpp): false when the completion is refused.
    bool CompleteBriefing(int32_t playerId, const std::string& name);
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
    // The value the network endpoint's peer record of the key holds after it; null without an open
    // endpoint (every stored loot is then everybody's).
    int32_t (*findPeerOwner)(int32_t peerKey) = nullptr;
    int32_t LootOwnerOf(int32_t peerKey);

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
    // Objects that never change, sent once to every player as this block.
    std::map<int32_t, CMapObject*> staticObjects;
    CMemoryStream staticBlock;
    CZoneScriptMachine zoneScriptMachine;

private:
    bool LoadZoneFiles(const std::string& mapFile, const std::string& objectsFile, CDataStream& graph, bool fromSave,
                       CMobFile* objectsRead);
    bool LoadMapObjects(const std::string& objectsFile, CMobFile& file, bool staticOnly);
    void DropPlayer(CPlayer* player);
    int SendZoneStart(CPlayer& player, CPlayerServer& end);
    void UpdateObjectsSent(CPlayer& player, CPlayerServer& end);
    void UpdateObjects();
};

extern CWorldServer g_worldServer;
