/*
 * Builds a server world from an installed zone, fills it with AI units and player heroes, and
 * advances it tick by tick. CAIScenario is a thin shell that forwards to CWorld, which owns the
 * server, the random generator and the list of units. Construction does all the loading and
 * placing; a failure there is kept as an error text instead of being thrown, so callers must check
 * IsReady before they tick. A step gives due orders, wakes the units, updates the world and then
 * rebuilds the unit list. Placement and orders draw from one seeded generator, so their order
 * affects the outcome.
 */
#include "aiscenario/AIScenario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

#include "ai/brain/UnitBrain.h"
#include "ai/records/UnitAIRecord.h"
#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "ai/brain/PlayerMotivationLink.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServer.h"
#include "support/GameDatabases.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

// The number of records that AddGuard gives a guard, one for its normal duty and the rest for
// alarms.
constexpr int kAlarmSlots = 5;
// Every unit is kept in play, as if players stood all over the zone: the active set forgets a unit
// 128 ticks after it was woken, so it is woken again well before.
constexpr int32_t kWakePeriod = 64;
// The movement class that placement points must let through: the ground walkers'.
constexpr int32_t kPlacementClass = 0;

// Turns the unit to look along the direction (its facing is the negative Y axis).
void Face(CUnit* unit, float dx, float dy)
{
    // Turning (0, -1) by an angle a gives (sin a, -cos a), hence atan2(dx, -dy). Direction (1, 0)
    // gives 90 degrees and (-1, 0) gives -90. The quaternion holds half the angle about Z, so the
    // first becomes about (0.707, 0, 0, 0.707).
    const float angle = std::atan2(dx, -dy);
    unit->m_LocalOrientation = CQuaternion{std::cos(0.5f * angle), 0.0f, 0.0f, std::sin(0.5f * angle)};
}

// Fills what the record kinds used here have in common; the other fields keep the defaults of
// CUnitAIRecord until the caller sets them. The point is flat, so the height of at is dropped.
CUnitAIRecord Record(AIRecordKind kind, int32_t reactionSet, const CVector& at)
{
    CUnitAIRecord record;
    record.kind = static_cast<int32_t>(kind);
    record.reactionSet = reactionSet;
    record.point[0] = at.x;
    record.point[1] = at.y;
    return record;
}

// The installation's databases and rules, read once for every world of the process.
bool LoadInstallation(const std::string& game)
{
    // Remembers the folder whose data is in the process-wide databases. It is set last, after both
    // loads, so a folder without "database.res" is looked for again on the next call.
    static std::string loaded;
    if (loaded == game)
        return true;
    const std::string res = game + "/res/";
    if (!std::filesystem::exists(res + "database.res"))
        return false;
    LoadInstallationDatabases(res);
    g_gameRules.Load(game + "/config/ai.reg");
    loaded = game;
    return true;
}

} // namespace

class CAIScenario::CWorld {
public:
    // Any early return leaves a text in error, which is how IsReady knows of the failure; the
    // units list then stays empty.
    explicit CWorld(const SScenarioSetup& setup) : m_Setup(setup), m_Random(setup.seed)
    {
        const std::string game = setup.gamePath.empty() ? GetBuiltGamePath() : setup.gamePath;
        if (!LoadInstallation(game)) {
            error = "no installation in " + game + " (run the data builder first)";
            return;
        }
        // The game's generators follow the scenario's seed, so that a scenario runs the same each time.
        if (!GetIsaacRandom().IsInitialized()) {
            // The words after the first are zero, so the seed alone decides the starting state.
            CIsaacRandom::Words words{};
            words[0] = setup.seed;
            GetIsaacRandom().InitSeeded(words);
        }
        CrtSrand(setup.seed);
        g_settings.resourcesPath = game + "/res/";
        g_appPaths.workPath = game + "/";
        // The factory and the paths are set before Create and NewZone, so they are in place before
        // the zone's first unit exists.
        server.brainFactory = MakeUnitBrain;
        server.Create(g_settings);
        const char* code = setup.zoneCode.empty() ? nullptr : setup.zoneCode.c_str();
        if (!server.NewZone(game + "/maps/" + setup.mapFile, game + "/maps/" + setup.objectsFile, code)) {
            error = "cannot load the zone " + setup.mapFile + " with " + setup.objectsFile;
            return;
        }
        server.gameMode = CWorldServer::kModeGameZone;
        // Placing needs the loaded map and its object grid, so it follows NewZone. The list is
        // collected afterwards so that GetUnits is complete before the first tick.
        Populate();
        CollectUnits();
    }
    // This also runs when the constructor gave up early, even before Create.
    ~CWorld() { server.Destroy(); }

    CAIMap& Map() { return server.zoneMap.Map(); }

    void Step()
    {
        // Orders go out before the update, so the brains can act on them in the same step. With a
        // period of 200 the first orders come in the step that starts at tick 199, not at tick 0.
        if (m_Setup.playerOrderPeriod > 0 && (server.tick + 1) % m_Setup.playerOrderPeriod == 0)
            OrderPlayers();
        // This uses the list collected at the end of the previous step, since nothing has been
        // removed from the world in between.
        if (server.tick % kWakePeriod == 0)
            for (CUnit* unit : units)
                server.ActivateObject(unit);
        // The world's own advance: the players' network ends have nobody to talk to here.
        server.WorldUpdate(false);
        CollectUnits();
    }

    // The world's units in key order, the zone's own among them; the world may have removed some.
    void CollectUnits()
    {
        // The pointers are borrowed from the world and hold until its next update, which is why
        // Step collects again right after it. Objects that are not units fail the cast and are
        // left out.
        units.clear();
        for (auto& [key, object] : server.dynamicObjects)
            if (auto* unit = dynamic_cast<CUnit*>(object))
                units.push_back(unit);
    }

    CWorldServer server;
    std::vector<CUnit*> units;
    std::string error;

private:
    // The width stands for both axes, so the zone is taken as square.
    float ZoneSize() { return static_cast<float>(Map().GetWidth()) * aimap::kCellSize; }

    // A passable point in the rectangle (fractions of the zone) with no unit within 1.5.
    bool FreePoint(float x0, float x1, float y0, float y1, CVector& out)
    {
        // For example, 0.05 to 0.42 of a zone 100 wide draws x between 5 and 42.
        const float size = ZoneSize();
        std::uniform_real_distribution<float> fx(x0 * size, x1 * size);
        std::uniform_real_distribution<float> fy(y0 * size, y1 * size);
        std::vector<CUnit*> near;
        for (int attempt = 0; attempt < 200; ++attempt) {
            // The braces fix the order of the draws, x before y. Rejected points use up random
            // numbers too, so a change to these tests or to the order of placement moves what is
            // placed later. After 200 failures out holds the last rejected point, and the caller
            // must skip the placement.
            out = {fx(m_Random), fy(m_Random), 0.0f};
            if (!Map().IsPassable(kPlacementClass, out) || Map().IsWater(out))
                continue;
            near.clear();
            Map().GetObjectGrid().FindUnitsInRadius(out, near, 1.5f);
            if (near.empty())
                return true;
        }
        return false;
    }

    // A unit of the units database placed as the zone places its own.
    CUnit* Add(const char* prototype, ObjectKind kind, const CVector& at, int32_t side,
               const std::vector<CUnitAIRecord>& records)
    {
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = TypeNumber(kind);
        record.unitName = prototype;
        record.side = side;
        record.position = {at.x, at.y, server.GetHeight(at.x, at.y)};
        auto* unit = dynamic_cast<CUnit*>(server.GetUnit(server.CreateObjectFromRecord(record)));
        if (unit == nullptr)
            return nullptr;
        // The first segment gives the unit its brain.
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        // This has to run before GetUnitBrain, which would otherwise find no brain to take the
        // records. A unit that still has none is returned without them.
        half->Segment();
        if (CUnitBrain* brain = GetUnitBrain(unit))
            brain->SetRecords(records.data(), static_cast<int32_t>(records.size()));
        return unit;
    }

    CUnit* AddGuard(const CVector& at)
    {
        // The list starts as sentry records at the guard's own place; slots 0 and 1 are then
        // replaced, which leaves 2 to 4 as sentries. The alarmSlot of the first record refers to
        // slot 1.
        std::vector<CUnitAIRecord> records(kAlarmSlots, Record(AIRecordKind::Sentry, 2, at));
        records[0] = Record(AIRecordKind::Guard, 0, at);
        records[0].radius = 6.0f;
        records[0].alarmSlot = 1;
        records[0].alertMode = 2;
        // Alarm 1 gathers the guards around the point where it was raised.
        records[1] = Record(AIRecordKind::GuardAlarmPoint, 0, at);
        records[1].radius = 8.0f;
        records[1].answersAlarms = 1;
        return Add("unhuma Villager", ObjectKind::Human, at, kGuardSide, records);
    }

    CUnit* AddPatrol(const CVector& at)
    {
        CUnitAIRecord record = Record(AIRecordKind::Patrol, 0, at);
        // The route is a corner with legs of 6, starting where the unit stands. Clamping keeps it
        // 1 inside the border: in a zone 64 wide, a patrol placed at y 60 gets the y values 60, 60
        // and 63 instead of 66.
        for (const CVector& d : {CVector{0, 0, 0}, CVector{6, 0, 0}, CVector{6, 6, 0}}) {
            SAIWaypoint w;
            w.x = std::clamp(at.x + d.x, 1.0f, ZoneSize() - 1.0f);
            w.y = std::clamp(at.y + d.y, 1.0f, ZoneSize() - 1.0f);
            record.waypoints.push_back(w);
        }
        return Add("unhuma Bandit", ObjectKind::Human, at, kPatrolSide, {record});
    }

    void Populate()
    {
        // Guards start in the left part of the zone and patrols in the right, with the fighters'
        // strip between them. These groups stay above 0.2 in y, clear of the heroes' band of 0.03
        // to 0.15. A unit that finds no free point is dropped, so the totals can be lower than the
        // setup asks for.
        CVector at;
        for (int i = 0; i < m_Setup.guards; ++i)
            if (FreePoint(0.05f, 0.42f, 0.2f, 0.95f, at))
                AddGuard(at);
        for (int i = 0; i < m_Setup.patrols; ++i)
            if (FreePoint(0.58f, 0.9f, 0.2f, 0.95f, at))
                AddPatrol(at);
        for (int i = 0; i < m_Setup.sentries; ++i)
            if (FreePoint(0.05f, 0.95f, 0.2f, 0.95f, at))
                Add("Wolf", ObjectKind::Monster, at, kSentrySide, {Record(AIRecordKind::Sentry, 2, at)});
        // Fighters: pairs of a guard and a patrol a few steps apart across the middle of the zone,
        // facing each other.
        for (int i = 0; i < m_Setup.fighters; i += 2) {
            CVector left;
            if (!FreePoint(0.45f, 0.49f, 0.2f, 0.9f, left))
                continue;
            if (CUnit* guard = AddGuard(left))
                Face(guard, 1.0f, 0.0f);
            const CVector right{left.x + 4.0f, left.y, 0.0f};
            // An odd count ends with a guard alone: 3 fighters make one pair and one guard. The
            // guard also stays alone when the spot 4 to its right is not passable.
            if (i + 1 < m_Setup.fighters && Map().IsPassable(kPlacementClass, right))
                if (CUnit* patrol = AddPatrol(right))
                    Face(patrol, -1.0f, 0.0f);
        }
        for (int p = 0; p < m_Setup.players; ++p) {
            CPlayer* player = server.GetPlayerManager()->CreatePlayer();
            if (player == nullptr)
                break;
            player->playerId = p + 1;
            m_Players.push_back(player);
            for (int h = 0; h < m_Setup.heroesPerPlayer; ++h) {
                // Players start in four columns, at 0.1, 0.3, 0.5 and 0.7 of the width, each 0.15
                // wide; a fifth player shares the first column.
                const float x0 = 0.1f + 0.2f * static_cast<float>(p % 4);
                if (!FreePoint(x0, x0 + 0.15f, 0.03f, 0.15f, at))
                    continue;
                if (CUnit* hero = Add("Human Hero", ObjectKind::Human, at, kHeroSide, {Record(AIRecordKind::Player, 0, at)})) {
                    hero->SetOwner(player);
                    hero->commandFlag = 1;
                }
            }
        }
    }

    // Each player sends its heroes to a new place together.
    void OrderPlayers()
    {
        for (CPlayer* player : m_Players) {
            CVector goal;
            if (!FreePoint(0.1f, 0.9f, 0.03f, 0.3f, goal))
                continue;
            std::vector<CUnit*> heroes;
            // The world is asked again for each order, so heroes that it has removed are not
            // addressed.
            server.GetPlayerUnits(player, heroes);
            for (size_t i = 0; i < heroes.size(); ++i) {
                CUnitBrain* brain = GetUnitBrain(heroes[i]);
                CPlayerMotivationLink* motivation = brain != nullptr ? brain->FindPlayerMotivation() : nullptr;
                if (motivation == nullptr)
                    continue;
                // Heroes line up two abreast around the goal: the first four get (-0.75, 0),
                // (0.75, 0), (-0.75, 1.5) and (0.75, 1.5). A skipped hero leaves its place empty,
                // as the index still counts it.
                const CVector offset{1.5f * static_cast<float>(i % 2) - 0.75f, 1.5f * static_cast<float>(i / 2), 0.0f};
                motivation->OrderMove(goal, heroes.size() > 1, false, offset);
            }
        }
    }

    SScenarioSetup m_Setup;
    std::mt19937 m_Random;
    std::vector<CPlayer*> m_Players;
};

double ThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds both become milliseconds: 2 s and 500000000 ns give 2500. The clock
    // counts the calling thread alone, so just the difference of two readings on the same thread
    // has a meaning.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

std::string CAIScenario::GetBuiltGamePath() { return BRANTOVELLE_GAME_DIR; }

CAIScenario::CAIScenario(const SScenarioSetup& setup) : m_World(std::make_unique<CWorld>(setup)) {}

// Defined here because unique_ptr needs the complete CWorld to delete it, and the header just
// declares that class.
CAIScenario::~CAIScenario() = default;

bool CAIScenario::IsReady() const { return m_World->error.empty(); }
const std::string& CAIScenario::GetError() const { return m_World->error; }
void CAIScenario::Tick() { m_World->Step(); }
int32_t CAIScenario::GetTick() const { return m_World->server.tick; }
// The reference stays good, but the next Tick refills the list, so pointers taken from it should
// not be kept across ticks.
const std::vector<CUnit*>& CAIScenario::GetUnits() const { return m_World->units; }
CAIMap& CAIScenario::GetMap() { return m_World->Map(); }

std::string CAIScenario::Describe(CUnit* unit) const
{
    // A unit without a brain and a brain without a current motivation both read as "idle". A text
    // longer than 159 characters would be cut by snprintf.
    const CUnitBrain* brain = GetUnitBrain(unit);
    const CMotivation* current = brain != nullptr ? brain->GetCurrentMotivation() : nullptr;
    const char* name = current != nullptr ? CMotivation::TypeName(static_cast<int32_t>(current->GetType())) : "idle";
    char text[160];
    std::snprintf(text, sizeof text, "unit %d side %d at (%.2f, %.2f) %s", unit->GetKey(), unit->side,
                  static_cast<double>(unit->m_LocalPosition.x), static_cast<double>(unit->m_LocalPosition.y), name);
    return text;
}
