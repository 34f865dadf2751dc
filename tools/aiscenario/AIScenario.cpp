#include "aiscenario/AIScenario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "ai/brain/BrainServices.h"
#include "ai/brain/PlayerMotivation.h"
#include "ai/brain/UnitBrain.h"
#include "ai/perception/PerceptionService.h"
#include "game/players/PlayerMotivationLink.h"
#include "ai/records/UnitAIRecord.h"
#include "app/Settings.h"
#include "support/TempDir.h"
#include "world/units/ServerUnitFixtures.h"
#include "writers/ResWriter.h"
#include "writers/ZoneMapWriter.h"

using namespace unit_fixtures;

namespace {

constexpr int32_t kMovementClass = 3;
constexpr int kAlarmSlots = 5;

struct SAlarmSlot {
    bool active = false;
    int32_t tick = 0;
    CVector point;
};

// Gentle hills over the whole zone, grass everywhere.
std::string WriteZone(const TempDir& dir, int sectors, std::string& resources)
{
    CZoneMap zone("scenario", sectors, sectors, 51.1f);
    zone.tileTypes = {0, 1};
    zone.materialKinds = {2};
    for (int y = 0; y < zone.GetVerticesY(); ++y)
        for (int x = 0; x < zone.GetVerticesX(); ++x)
            zone.SetGround(x, y, 2.0f + 0.6f * std::sin(0.13f * x) * std::cos(0.09f * y));
    CResWriter archive;
    zone.AddTo(archive);
    const std::string path = dir.File("scenario.mpr");
    archive.Write(path);
    std::filesystem::create_directories(dir.File("res"));
    std::string error;
    WriteAiInfo(dir.File("res/aiinfo.res"), "[0]\nstring Name = \"grass\"\nint CostMul = 1\nint StepSound = 100\n", error);
    resources = dir.File("res") + "/";
    return path;
}

// Turns the unit to look along the direction (its facing is the negative Y axis).
void Face(CUnit* unit, float dx, float dy)
{
    const float angle = std::atan2(dx, -dy);
    unit->m_LocalOrientation = CQuaternion{std::cos(0.5f * angle), 0.0f, 0.0f, std::sin(0.5f * angle)};
}

CUnitAIRecord Record(AIRecordKind kind, int32_t reactionSet, const CVector& at)
{
    CUnitAIRecord record;
    record.kind = static_cast<int32_t>(kind);
    record.reactionSet = reactionSet;
    record.point[0] = at.x;
    record.point[1] = at.y;
    return record;
}

} // namespace

class CAIScenario::CWorld : public CServerUnitTestWorld, public CBrainWorld {
public:
    CWorld(const SScenarioSetup& setup, const CTestInstallation& installation)
        : CServerUnitTestWorld(installation, false), m_Setup(setup), m_Random(setup.seed)
    {
        std::string mapPath = setup.mapPath;
        std::string resources = setup.resourcesPath;
        if (mapPath.empty())
            mapPath = WriteZone(m_Dir, setup.sectors, resources);
        const std::string old = g_settings.resourcesPath;
        g_settings.resourcesPath = resources;
        mapLoaded = map.Load(mapPath.c_str()) == 1;
        g_settings.resourcesPath = old;
        if (!mapLoaded) {
            error = "cannot load the zone map " + mapPath;
            return;
        }
        map.SetLive(true);
        Populate();
    }
    ~CWorld() override
    {
        for (auto& player : m_Players)
            for (CUnit* unit : placed)
                if (unit->GetOwnerPlayer() == player.get())
                    unit->SetOwner(nullptr);
    }

    // CServerUnitWorld: real brains and perception.
    // The brains give their fighting orders to the server units themselves.
    std::unique_ptr<CUnitBrainLink> CreateBrain(CUnitServer* half) override { return MakeUnitBrain(half); }
    void EmitFootstep(CUnit* unit, float loudness, int priority) override
    {
        EmitUnitFootstep(&map, unit, loudness, priority);
    }
    void UpdatePerception(CUnit* unit, const uint8_t*) override { UpdateUnitPerception(unit); }
    void GetPerceivedUnits(CUnit* unit, std::vector<CUnit*>& out) override { CollectPerceivedUnits(unit, out); }

    // CBrainWorld: alarms switch every unit without an owner to its record of that number.
    void InvokeAlarm(int32_t slot, const CVector& point, bool forced) override
    {
        if (slot < 0 || slot >= kAlarmSlots || (m_Alarms[slot].active && !forced))
            return;
        m_Alarms[slot] = {true, tick, point};
        for (CUnit* unit : placed)
            if (!unit->HasOwner())
                if (CUnitBrain* brain = GetUnitBrain(unit))
                    brain->SelectRecord(slot);
    }
    void ActivateObject(CMapObject*) override {}
    CVector GetAlarmPoint(int32_t slot) override
    {
        return slot >= 0 && slot < kAlarmSlots ? m_Alarms[slot].point : CVector{};
    }
    CMapObject* FindObjectByKey(int32_t key) override { return dynamic_cast<CMapObject*>(objects.FindInstant(key)); }
    bool IsInCover(const CVector&) override { return false; }
    int32_t GetDangerLevel(CUnitOwner*) override { return 0; }
    void GetPlayerUnits(CUnitOwner* player, std::vector<CUnit*>& out) override
    {
        for (CUnit* unit : placed)
            if (unit->GetOwnerPlayer() == player)
                out.push_back(unit);
    }

    void Step()
    {
        map.GetPerceptionContext().AdvanceSlot(tick + 1);
        if (m_Setup.playerOrderPeriod > 0 && (tick + 1) % m_Setup.playerOrderPeriod == 0)
            OrderPlayers();
        Tick(placed);
    }

    std::string error;

private:
    float ZoneSize() const { return static_cast<float>(map.GetWidth()) * aimap::kCellSize; }

    // A passable point in the rectangle (fractions of the zone) with no unit within 1.5.
    bool FreePoint(float x0, float x1, float y0, float y1, CVector& out)
    {
        const float size = ZoneSize();
        std::uniform_real_distribution<float> fx(x0 * size, x1 * size);
        std::uniform_real_distribution<float> fy(y0 * size, y1 * size);
        std::vector<CUnit*> near;
        for (int attempt = 0; attempt < 200; ++attempt) {
            out = {fx(m_Random), fy(m_Random), 0.0f};
            if (!map.IsPassable(kMovementClass, out))
                continue;
            map.GetObjectGrid().FindUnitsInRadius(out, near, 1.5f);
            if (near.empty())
                return true;
        }
        return false;
    }

    CUnit* Add(const CVector& at, int32_t side, const std::vector<CUnitAIRecord>& records)
    {
        CUnit* unit = PlaceUnit(at, m_NextKey++);
        unit->side = side;
        unit->movementClass = kMovementClass;
        CUnitParams& p = ServerUnitHalf(unit)->GetParams();
        for (int i = 0; i < kSenseCount; ++i)
            p.senses[i] = p.presence[i] = {0.0f, 0.0f};
        p.senses[0] = {20.0f, 20.0f};
        p.senses[2] = {2.0f, 2.0f};
        p.senses[3] = {8.0f, 8.0f};
        p.presence[0] = p.presence[2] = p.presence[3] = {1.0f, 1.0f};
        p.sightCosine = 0.5f;
        p.sightExtra = 2.0f;
        // Eyes 1.6 over the ground: the test prototype has no figure to measure.
        unit->boundsFlags &= ~CObject3D::kBoxComputed;
        unit->boundsCentre.z = 1.6f - 0.7f * unit->radius;
        // The first segment gives the unit its brain.
        ServerUnitHalf(unit)->Segment();
        if (CUnitBrain* brain = GetUnitBrain(unit))
            brain->SetRecords(records.data(), static_cast<int32_t>(records.size()));
        return unit;
    }

    CUnit* AddGuard(const CVector& at)
    {
        std::vector<CUnitAIRecord> records(kAlarmSlots, Record(AIRecordKind::Sentry, 2, at));
        records[0] = Record(AIRecordKind::Guard, 0, at);
        records[0].radius = 6.0f;
        records[0].alarmSlot = 1;
        records[0].alertMode = 2;
        // Alarm 1 gathers the guards around the point where it was raised.
        records[1] = Record(AIRecordKind::GuardAlarmPoint, 0, at);
        records[1].radius = 8.0f;
        records[1].answersAlarms = 1;
        return Add(at, kGuardSide, records);
    }

    CUnit* AddPatrol(const CVector& at)
    {
        CUnitAIRecord record = Record(AIRecordKind::Patrol, 0, at);
        for (const CVector& d : {CVector{0, 0, 0}, CVector{6, 0, 0}, CVector{6, 6, 0}}) {
            SAIWaypoint w;
            w.x = std::clamp(at.x + d.x, 1.0f, ZoneSize() - 1.0f);
            w.y = std::clamp(at.y + d.y, 1.0f, ZoneSize() - 1.0f);
            record.waypoints.push_back(w);
        }
        return Add(at, kPatrolSide, {record});
    }

    void Populate()
    {
        CVector at;
        for (int i = 0; i < m_Setup.guards; ++i)
            if (FreePoint(0.05f, 0.42f, 0.2f, 0.95f, at))
                AddGuard(at);
        for (int i = 0; i < m_Setup.patrols; ++i)
            if (FreePoint(0.58f, 0.9f, 0.2f, 0.95f, at))
                AddPatrol(at);
        for (int i = 0; i < m_Setup.sentries; ++i)
            if (FreePoint(0.05f, 0.95f, 0.2f, 0.95f, at))
                Add(at, kSentrySide, {Record(AIRecordKind::Sentry, 2, at)});
        // Fighters: pairs of a guard and a patrol a few steps apart across the middle of the zone,
        // facing each other.
        for (int i = 0; i + 1 < m_Setup.fighters + 1; i += 2) {
            CVector left;
            if (!FreePoint(0.45f, 0.49f, 0.2f, 0.9f, left))
                continue;
            CUnit* guard = AddGuard(left);
            Face(guard, 1.0f, 0.0f);
            CVector right{left.x + 4.0f, left.y, 0.0f};
            if (i + 1 < m_Setup.fighters && map.IsPassable(kMovementClass, right))
                Face(AddPatrol(right), -1.0f, 0.0f);
        }
        for (int p = 0; p < m_Setup.players; ++p) {
            m_Players.push_back(std::make_unique<CTestPlayer>(500 + p, p + 1));
            for (int h = 0; h < m_Setup.heroesPerPlayer; ++h)
                if (FreePoint(0.1f + 0.2f * static_cast<float>(p % 4), 0.25f + 0.2f * static_cast<float>(p % 4), 0.03f,
                              0.15f, at)) {
                    CUnit* hero = Add(at, kHeroSide, {Record(AIRecordKind::Player, 0, at)});
                    hero->SetOwner(m_Players.back().get());
                    hero->commandFlag = 1;
                }
        }
        // Guards and patrols are enemies of each other; patrols and heroes too.
        for (CUnit* unit : placed) {
            if (unit->side == kGuardSide)
                unit->SetHostileSides(1u << kPatrolSide);
            else if (unit->side == kPatrolSide)
                unit->SetHostileSides(1u << kGuardSide | 1u << kHeroSide);
            else if (unit->side == kHeroSide)
                unit->SetHostileSides(1u << kPatrolSide);
        }
    }

    // Each player sends its heroes to a new place together.
    void OrderPlayers()
    {
        for (auto& player : m_Players) {
            CVector goal;
            if (!FreePoint(0.1f, 0.9f, 0.03f, 0.3f, goal))
                continue;
            std::vector<CUnit*> heroes;
            GetPlayerUnits(player.get(), heroes);
            for (size_t i = 0; i < heroes.size(); ++i) {
                CUnitBrain* brain = GetUnitBrain(heroes[i]);
                CPlayerMotivationLink* motivation = brain != nullptr ? brain->FindPlayerMotivation() : nullptr;
                if (motivation == nullptr)
                    continue;
                const CVector offset{1.5f * static_cast<float>(i % 2) - 0.75f, 1.5f * static_cast<float>(i / 2), 0.0f};
                motivation->OrderMove(goal, heroes.size() > 1, false, offset);
            }
        }
    }

    SScenarioSetup m_Setup;
    std::mt19937 m_Random;
    TempDir m_Dir;
    SAlarmSlot m_Alarms[kAlarmSlots];
    std::vector<std::unique_ptr<CTestPlayer>> m_Players;
    int32_t m_NextKey = 1;
};

namespace {

// The test prototypes under the scenario's units; they outlive every world.
CTestInstallation& Installation()
{
    static CTestInstallation installation;
    return installation;
}

} // namespace

CAIScenario::CAIScenario(const SScenarioSetup& setup) : m_World(std::make_unique<CWorld>(setup, Installation())) {}

CAIScenario::~CAIScenario() = default;

bool CAIScenario::IsReady() const { return m_World->error.empty(); }
const std::string& CAIScenario::GetError() const { return m_World->error; }
void CAIScenario::Tick() { m_World->Step(); }
int32_t CAIScenario::GetTick() const { return m_World->tick; }
const std::vector<CUnit*>& CAIScenario::GetUnits() const { return m_World->placed; }
CAIMap& CAIScenario::GetMap() { return m_World->map; }

std::string CAIScenario::Describe(CUnit* unit) const
{
    const CUnitBrain* brain = GetUnitBrain(unit);
    const CMotivation* current = brain != nullptr ? brain->GetCurrentMotivation() : nullptr;
    const char* name = current != nullptr ? CMotivation::TypeName(static_cast<int32_t>(current->GetType())) : "idle";
    char text[160];
    std::snprintf(text, sizeof text, "unit %d side %d at (%.2f, %.2f) %s", unit->GetKey(), unit->side,
                  static_cast<double>(unit->m_LocalPosition.x), static_cast<double>(unit->m_LocalPosition.y), name);
    return text;
}
