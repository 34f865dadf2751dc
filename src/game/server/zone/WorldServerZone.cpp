// The server world's zone loading: a zone afresh from its map archive and objects file, further
// objects files over a running zone, the zone script, the block of static objects, and the clearing
// of a zone. A load reads the whole objects file and checks the coarse graph before the world
// changes, and a load that fails leaves no zone behind.
#include <algorithm>
#include <vector>

#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"
#include "core/base/ReportError.h"
#include "core/streams/MemoryStream.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "game/players/MapList.h"
#include "game/server/WorldServer.h"
#include "ai/brain/UnitBrain.h"
#include "game/server/zone/UnitAIRecords.h"
#include "game/server/zone/ZoneObjectsLoader.h"
#include "platform/FileSystem.h"
#include "platform/NoCase.h"
#include "world/objects/MapObject.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/MapObjectSpecific.h"
#include "world/objects/records/MobFile.h"
#include "world/objects/records/MobServices.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

// A ".grp" holds one coarse graph: 8 classes of at most 256 x 256 blocks of 19 bytes, and its size.
constexpr uint64_t kLargestGraph = 8ull * 256 * 256 * 19 + 8;

// What the loader does to the server world.
class CServerZoneTarget : public CZoneLoadTarget {
public:
    explicit CServerZoneTarget(CWorldServer& world) : m_World(world) {}

    void SetTimeOfDay(float hour) override { m_World.SetTimeOfDay(hour); }
    void SetWind(const CVector& direction, float force) override
    {
        m_World.SetWind(direction, std::clamp(force, 0.0f, 1.0f));
        m_World.MarkAllPlayers(CPlayer::kPendingWind);
    }
    float GetDefaultWindForce() override { return g_settings.defaultWindForce; }
    bool UsesAutomaticQuantization() override { return g_settings.automaticQuantization != 0; }
    void SetRelation(int32_t i, int32_t j, int32_t relation) override
    {
        m_World.relations.SetRelation(i, j, relation, true);
    }
    int32_t CreateObjectFromRecord(CMobRecord& record) override
    {
        // The world's object side makes objects from records; without it nothing is made.
        auto* records = dynamic_cast<CMobRecordWorld*>(&m_World);
        if (records == nullptr) {
            if (!m_Warned)
                EventOut() << "The server world makes no objects from records\n";
            m_Warned = true;
            return -1;
        }
        return records->CreateObjectFromRecord(record);
    }
    void SetUnitRecords(CMapObject* unit, CMobUnitRecord& record) override
    {
        auto* placed = dynamic_cast<CUnit*>(unit);
        auto* half = placed != nullptr ? dynamic_cast<CUnitServer*>(placed->GetHalf()) : nullptr;
        // A unit just made has not met its first tick, which is when its brain is made otherwise:
        // the records must find the brain now, or the unit keeps no behaviour of its own.
        CUnitBrainLink* link = half != nullptr ? half->MakeBrain() : nullptr;
        auto* brain = link != nullptr ? link->AsUnitBrain() : nullptr;
        if (brain == nullptr)
            return;
        // The brain always takes the record's five routes. A route the file did not carry has no
        // place of its own: it stands where the unit stands, as a written route would.
        std::vector<CUnitAIRecord> records;
        for (int i = 0; i < CMobUnitRecord::kRouteCount; ++i) {
            CUnitRoute route = record.routes[i];
            if (i >= record.routeCount)
                route.origin = record.position;
            records.push_back(MakeAIRecord(route));
        }
        brain->SetRecords(records.data(), static_cast<int32_t>(records.size()));
    }
    void CompileZoneScript(const std::string& text) override
    {
        if (m_World.zoneScript != nullptr)
            m_World.zoneScript->Load(text, 1);
    }
    void ShowLoadingProgress(int step) override { m_World.ShowLoadingStep(step); }

private:
    CWorldServer& m_World;
    bool m_Warned = false;
};

// Clears the zone unless the load it guards went through: a zone that failed half-way (including a
// fatal report that tests turn into an exception) leaves no objects, map or names behind.
class CZoneLoadGuard {
public:
    explicit CZoneLoadGuard(CWorldServer& world) : m_World(world) {}
    ~CZoneLoadGuard()
    {
        if (m_Done)
            return;
        m_World.ClearZoneAndMap();
        m_World.mapFile.clear();
        m_World.zoneLoaded = false;
        m_World.createStatic = true;
        m_World.createDynamic = true;
    }
    void Commit() { m_Done = true; }

private:
    CWorldServer& m_World;
    bool m_Done = false;
};

// The loading movie stays hidden while it lives, whatever way the load it guards ends.
class CLoadingMovieHidden {
public:
    explicit CLoadingMovieHidden(const CWorldServer& world) : m_Hide(world.hideLoadingMovie)
    {
        if (m_Hide != nullptr)
            m_Hide(true);
    }
    ~CLoadingMovieHidden()
    {
        if (m_Hide != nullptr)
            m_Hide(false);
    }
    CLoadingMovieHidden(const CLoadingMovieHidden&) = delete;
    CLoadingMovieHidden& operator=(const CLoadingMovieHidden&) = delete;

private:
    void (*m_Hide)(bool);
};

// Units, traps, magic traps, levers and torches change; other objects only when their description
// marks them.
bool IsDynamic(CMapObject* object)
{
    switch (object->GetClassId()) {
    case ClassId::CUnit:
    case ClassId::CTrapObject:
    case ClassId::CMagicTrapObject:
    case ClassId::CLeverObject:
    case ClassId::CTorchObject:
        return true;
    default:
        return (object->GetState() & CMapObject::kMarked) != 0;
    }
}

// The fault of a damaged file (the file, the chunk and what is wrong with it) goes into the error.
bool ReadObjectsFile(const std::string& path, CMobFile& file, std::string& error)
{
    if (file.Read(path, error))
        return true;
    EventOut() << error << "\n";
    EventOut().flush();
    return false;
}

bool ReadObjectsFile(const std::string& path, CMobFile& file)
{
    std::string error;
    return ReadObjectsFile(path, file, error);
}

// The fatal report of an objects file that cannot be read says why.
int ReportUnreadable(const char* message, const std::string& objects, const std::string& error)
{
    return ReportError("%s%s\n", FormatWin(message, objects.c_str()).c_str(), error.c_str());
}

} // namespace

std::string CWorldServer::FindZoneFile(const std::string& name) const
{
    if (name.empty())
        return "";
    if (platform::FileExists(name))
        return name;
    // A name with a drive is not looked for elsewhere.
    if (name.size() > 1 && name[1] == ':')
        return "";
    // A relative name is one of the work folder, wherever the process was started.
    const bool rooted = name[0] == '/' || name[0] == '\\';
    if (!rooted && !g_appPaths.workPath.empty() && platform::FileExists(g_appPaths.workPath + name))
        return g_appPaths.workPath + name;
    const std::string inMaps = g_appPaths.workPath + "maps\\" + name;
    return platform::FileExists(inMaps) ? inMaps : "";
}

void CWorldServer::ShowLoadingStep(int step)
{
    EventOut() << "Loading zone: step " << step << "\n";
    if (loadingProgress != nullptr)
        loadingProgress(step);
}

std::string CWorldServer::ChooseLoadingMovie(const char* zoneCode)
{
    // The landing beach and the cave under the hills have a movie of their own.
    static const char* const kOwnMovie[] = {"Tz1T", "Dz1D"};
    static const struct {
        const char* island;
        const char* movie;
    } kIslandMovies[] = {{"Tamsk", "progres2.bik"}, {"Oltra", "progres3.bik"}, {"Kerrowind", "progres4.bik"}};
    if (zoneCode == nullptr)
        return "progres.bik";
    for (const char* code : kOwnMovie)
        if (platform::EqualNoCase(zoneCode, code))
            return "progres1.bik";
    if (const CMapZone* zone = g_mapList.FindZone(zoneCode))
        for (const auto& entry : kIslandMovies)
            if (zone->tolvi == entry.island)
                return entry.movie;
    return "progres.bik";
}

bool CWorldServer::NewZone(const std::string& map, const std::string& objects, const char* zoneCode)
{
    skyKind = 0;
    if (loadingMovie != nullptr)
        loadingMovie(ChooseLoadingMovie(zoneCode));
    ShowLoadingStep(0);
    const std::string mapPath = FindZoneFile(map);
    const std::string objectsPath = FindZoneFile(objects);
    if ((!map.empty() && mapPath.empty()) || (!objects.empty() && objectsPath.empty()))
        return false;

    // The objects file is read whole before anything of the world changes.
    CMobFile file;
    std::string error;
    if (!objectsPath.empty() && !ReadObjectsFile(objectsPath, file, error))
        return ReportUnreadable("CWorldServer::LoadMapObjects\nUnable to read file \"%s\"\n", objects, error) != 0;
    CMemoryStream graph;
    if (file.graph)
        graph.Write(file.graph->data(), static_cast<int>(file.graph->size()));
    else if (!LoadAIGraph(map, "", graph))
        return ReportError("CWorldServer::LoadMap.\n Can't load AIGraph.\n") != 0;

    CZoneLoadGuard guard(*this);
    addedObjectFiles.clear();
    zoneMap.Map().BeginUpdate();
    zoneMap.Map().SetLive(false);
    // Alarms raised in the zone before do not carry into the new one.
    for (SAlarm& alarm : alarms)
        alarm = SAlarm();
    if (!LoadZoneFiles(map, objects, graph, false, objectsPath.empty() ? nullptr : &file))
        return ReportError("CWorldServer::NewZone()\n Can't load map.\n") != 0;
    ShowLoadingStep(6);
    zoneMap.Map().EndUpdate();
    zoneMap.Map().SetLive(true);
    ShowLoadingStep(7);
    guard.Commit();
    if (zoneCode != nullptr)
        zoneName = zoneCode;
    // The zone's own script is compiled with the zone, its world script started; the machine runs
    // once the first party is deployed.
    if (zoneScript != nullptr && !objectsPath.empty()) {
        zoneScript->Reset();
        zoneScript->Load(GetZoneScriptText(file), 1);
    }
    zoneScriptRunning = false;
    return true;
}

bool CWorldServer::LoadAIGraph(const std::string& map, const std::string& objects, CDataStream& out)
{
    const std::string objectsPath = FindZoneFile(objects);
    if (!objectsPath.empty()) {
        CMobFile file;
        if (ReadObjectsFile(objectsPath, file) && file.graph) {
            out.Write(file.graph->data(), static_cast<int>(file.graph->size()));
            return true;
        }
    }
    // The graph file lies beside the map archive.
    const std::string mapPath = FindZoneFile(map);
    const size_t dot = mapPath.rfind('.');
    if (mapPath.empty() || dot == std::string::npos)
        return false;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(mapPath.substr(0, dot) + ".grp", bytes, kLargestGraph) || bytes.empty())
        return false;
    out.Write(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

bool CWorldServer::LoadZoneFiles(const std::string& map, const std::string& objects, CDataStream& graph,
                                 bool fromSave)
{
    return LoadZoneFiles(map, objects, graph, fromSave, nullptr);
}

bool CWorldServer::LoadZoneFiles(const std::string& map, const std::string& objects, CDataStream& graph,
                                 bool fromSave, CMobFile* objectsRead)
{
    CAIMap& aiMap = zoneMap.Map();
    if (!platform::EqualNoCase(map, mapFile)) {
        // The old zone's objects leave the old map's grid before the map goes.
        ClearZoneAndMap();
        aiMap.BeginUpdate();
        if (aiMap.Load(FindZoneFile(map).c_str()) == 0)
            return false;
        mapFile = map;
        objectsFile.clear();
    }
    graph.Seek(0);
    if (graph.GetSize() > 0) {
        const int width = aiMap.GetGraph().GetWidth();
        const int height = aiMap.GetGraph().GetHeight();
        // A graph of another map's size would send the path finder outside this map.
        if (!aiMap.GetGraph().Load(graph) || aiMap.GetGraph().GetWidth() != width ||
            aiMap.GetGraph().GetHeight() != height) {
            EventOut() << "The coarse path graph does not fit the map " << map << "\n";
            return false;
        }
    }
    // Both script machines start afresh with a zone.
    immediateScript.Reset();
    if (!platform::EqualNoCase(objects, objectsFile)) {
        ClearZone();
        createStatic = true;
        createDynamic = !fromSave;
    } else {
        // The same objects file again: a restart keeps the static world and the map. The lights,
        // sounds and particle sources are made again from the records, so the old ones go.
        if (zoneScript != nullptr)
            zoneScript->Reset();
        relations.Reset();
        RemoveDynamicObjects();
        ReleaseEffects();
        createStatic = false;
        createDynamic = !fromSave;
    }
    MarkAllPlayers(CPlayer::kPendingAll);
    zoneLoaded = true;
    precipitation = 0;
    precipitationStrength = 0.0f;
    if (createStatic || createDynamic) {
        objectsFile = objects;
        CMobFile read;
        if (objectsRead == nullptr) {
            const std::string path = FindZoneFile(objects);
            if (!path.empty() && !ReadObjectsFile(path, read))
                return false;
            objectsRead = &read;
        }
        if (!LoadMapObjects(objects, *objectsRead, !createDynamic))
            return false;
        if (fromSave) {
            if (zoneScript != nullptr)
                zoneScript->Reset();
            relations.Reset();
        }
        if (createStatic)
            BuildStaticBlock();
    }
    if (fromSave) {
        // The save brings the dynamic world and its effects.
        RemoveDynamicObjects();
        ReleaseEffects();
    }
    createDynamic = true;
    createStatic = true;
    return true;
}

bool CWorldServer::LoadMapObjects(const std::string& objects, bool staticOnly)
{
    const std::string path = FindZoneFile(objects);
    if (path.empty())
        return ReportError("CWorldServer::LoadMapObjects()\nUnable to read file \"%s\"\n", objects.c_str()) != 0;
    CMobFile file;
    std::string error;
    if (!ReadObjectsFile(path, file, error))
        return ReportUnreadable("CWorldServer::LoadMapObjects\nUnable to read file \"%s\"\n", objects, error) != 0;
    return LoadMapObjects(objects, file, staticOnly);
}

bool CWorldServer::LoadMapObjects(const std::string& objects, CMobFile& file, bool staticOnly)
{
    (void)objects;
    (void)staticOnly; // the creation bytes say what the records may make
    CServerZoneTarget target(*this);
    // The zone's own script is compiled by ReloadZoneScript once the zone stands.
    return CreateMapObjectsFromFile(file, target, true);
}

bool CWorldServer::LoadMap(const std::string& objects)
{
    for (const std::string& added : addedObjectFiles)
        if (platform::EqualNoCase(added, objects))
            return true;
    const std::string path = FindZoneFile(objects);
    CMobFile file;
    std::string error;
    // A script names the file: one that is missing or unreadable adds nothing, and the zone plays on.
    if (path.empty() || !ReadObjectsFile(path, file, error)) {
        EventOut() << "CWorldServer::LoadMap.\n Can't load .mob file \"" << objects << "\": "
                   << (path.empty() ? std::string("the file does not exist") : error) << ".\n";
        EventOut().flush();
        return false;
    }
    // The zone is being played: its loading steps do not bring the loading movie over the play.
    {
        CLoadingMovieHidden hidden(*this);
        CServerZoneTarget target(*this);
        CreateMapObjectsFromFile(file, target, false);
    }
    addedObjectFiles.push_back(objects);
    return true;
}

void CWorldServer::ReloadZoneScript(const std::string& objects)
{
    std::string text;
    const std::string path = FindZoneFile(objects);
    CMobFile file;
    if (!path.empty() && ReadObjectsFile(path, file))
        text = file.ZoneScript();
    if (zoneScript == nullptr)
        return;
    zoneScript->Reset();
    zoneScript->Load(text, 1);
}

void CWorldServer::StartZoneScript()
{
    zoneScriptRunning = true;
    if (zoneScript != nullptr)
        zoneScript->Restart();
}

void CWorldServer::SetZoneFiles(const std::string& map, const std::string& objects)
{
    if (map == mapFile && objects == objectsFile)
        return;
    NewZone(map, objects, nullptr);
    ResetGameState();
}

void CWorldServer::BuildStaticBlock()
{
    staticBlock.Reset();
    std::vector<CMapObject*> moved;
    for (auto& [key, object] : dynamicObjects)
        if (!IsDynamic(object))
            moved.push_back(object);
    for (CMapObject* object : moved) {
        staticObjects[object->GetKey()] = object; // takes the dynamic map's count
        dynamicObjects.erase(object->GetKey());
        dynamicNonUnits.erase(object->GetKey());
    }
    if (moved.empty() || !m_playerManager)
        return;
    // A player made for the purpose writes the objects' appearance as every client reads it.
    CPlayer* writer = m_playerManager->CreatePlayer();
    if (writer == nullptr)
        return;
    if (auto* end = dynamic_cast<CPlayerServer*>(writer->GetConnection())) {
        for (CMapObject* object : moved)
            end->SendAppear(object);
        CStateStream& out = end->Outgoing();
        out.Seek(0);
        staticBlock.CopyFrom(out);
    }
    m_playerManager->ReleasePlayer(writer);
}

void CWorldServer::RemoveDynamicObjects()
{
    std::vector<CMapObject*> snapshot;
    for (auto& [key, object] : dynamicObjects)
        snapshot.push_back(object);
    for (CMapObject* object : snapshot)
        RemoveObject(object);
    ReleaseMagic();
    fader.Clear();
}

void CWorldServer::ClearZone()
{
    storedLoot.clear();
    addedObjectFiles.clear();
    fader.Clear();
    zoneExits.clear();
    if (zoneScript != nullptr)
        zoneScript->Reset();
    if (m_playerManager)
        for (CPlayer* player : m_playerManager->GetPlayers())
            player->ForgetKnown();
    // The objects leave the map's grid (their footprints with them) before the world lets go of them.
    // The cells are worked out again once for all of them, and the path graph not at all: the map
    // serves no paths until the next zone is loaded with its own graph (a zone of hundreds of trees
    // and stones would otherwise rebuild the paths around each one in turn). Inside an update that
    // is already open (a zone or a save being loaded, the world going) the cells wait for its end:
    // the map is then loaded afresh or let go, or its cells are worked out once with the new zone's
    // objects, instead of once more for a map nobody uses.
    if (zoneMap.Map().IsLoaded()) {
        CAIMap& map = zoneMap.Map();
        const bool ownUpdate = !map.IsUpdateOpen();
        if (ownUpdate)
            map.BeginUpdate();
        map.SetLive(false);
        for (auto& [key, object] : objects)
            zoneMap.Remove(object);
        if (ownUpdate)
            map.EndUpdate();
    }
    ClearObjects();
    staticBlock.Reset();
    objectsFile.clear();
    zoneName.clear();
    // The released instances of the old zone are not kept for the next one.
    for (CBaseManager* manager : {animationManager, mapObjectManager, static_cast<CBaseManager*>(&specificManager)})
        if (manager != nullptr)
            manager->ClearFreeLists();
}

void CWorldServer::ClearZoneAndMap()
{
    CAIMap& map = zoneMap.Map();
    // An update left open makes the clearing wait for its end, which the map's own clearing is.
    if (map.IsLoaded() && !map.IsUpdateOpen())
        map.BeginUpdate();
    ClearZone();
    map.Clear();
}

void CWorldServer::ResetGameState()
{
    if (m_playerManager)
        for (CPlayer* player : m_playerManager->GetPlayers())
            DropPlayer(player);
    zoneLoaded = false;
    storedLoot.clear();
    addedObjectFiles.clear();
    zoneMap.Map().SetLive(false);
    if (zoneScript != nullptr)
        zoneScript->Reset();
    relations.Reset();
    zoneScriptRunning = false;
    RemoveDynamicObjects();
    ReleaseEffects();
    PruneObjectMaps();
    ReleaseConnectorHub();
    connectionMode = 0;
    gameMode = kModeNone;
}
