// A sample zone loaded into the real server world: every record becomes an object in the world's
// maps and the AI map's object grid, its units take the behaviour of their records, and a second
// zone replaces the first without leftovers.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>

#include "ai/brain/GuardMotivation.h"
#include "ai/brain/PatrolMotivation.h"
#include "ai/brain/UnitBrain.h"
#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/map/AIPerceptionContext.h"
#include "core/resources/TextManager.h"
#include "core/streams/MemoryStream.h"
#include "game/players/MapList.h"
#include "runtime/ConsoleStream.h"
#include "game/server/WorldServerFixture.h"
#include "world/magic/MagicEffect.h"
#include "world/objects/records/MobFile.h"
#include "world/objects/statics/LeverObject.h"

namespace {

// The lines that reach the developer console from the event stream while the action runs.
std::vector<std::string> CaptureEventLog(const std::function<void()>& action)
{
    static std::string collected;
    // What the stream held back before is not the action's: it is let out to no sink first.
    SetConsoleTextSink(nullptr);
    g_consoleFilterMask = CONSOLE_EVENT;
    EventOut().flush();
    collected.clear();
    SetConsoleTextSink([](const std::string& text) { collected += text; });
    action();
    EventOut().flush();
    SetConsoleTextSink(nullptr);
    g_consoleFilterMask = 0;
    std::vector<std::string> lines;
    std::istringstream in(collected);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A place as the event log writes it: "x, y".
std::string FormatPlace(const CVector& place)
{
    std::ostringstream text;
    text << place.x << ", " << place.y;
    return text.str();
}

TEST_F(WorldServerZoneTest, ZoneRecordsBecomeObjectsOfTheMapsAndTheGrid)
{
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "island"));
    ASSERT_FALSE(server.objects.empty());
    int units = 0;
    int levers = 0;
    for (auto& [key, object] : server.objects) {
        const bool isStatic = server.staticObjects.count(key) != 0;
        const bool isDynamic = server.dynamicObjects.count(key) != 0;
        EXPECT_NE(isStatic, isDynamic) << key;
        if (object->GetClassId() == ClassId::CUnit) {
            ++units;
            EXPECT_TRUE(isDynamic);
            EXPECT_TRUE(object->inAIGrid) << key;
            EXPECT_EQ(server.dynamicNonUnits.count(key), 0u);
        } else if (object->GetType() == TypeNumber(ObjectKind::MagicTrap)) {
            EXPECT_FALSE(object->inAIGrid);
        } else if (object->GetClassId() == ClassId::CLeverObject) {
            ++levers;
            EXPECT_EQ(server.activeObjects.count(key), 1u);
        }
    }
    EXPECT_GT(units, 0);
    EXPECT_GT(levers, 0);
    // Lights, sounds and particle sources become effects of the effects map.
    std::set<ClassId> effectClasses;
    for (auto& [effectKey, effect] : server.effects) {
        effectClasses.insert(effect->GetClassId());
        EXPECT_EQ(effectKey, effect->GetKey());
    }
    EXPECT_EQ(effectClasses.count(ClassId::CEffectPointLight), 1u);
    EXPECT_TRUE(effectClasses.count(ClassId::CEffectSound) + effectClasses.count(ClassId::CEffectAmbientSound) > 0);
    EXPECT_EQ(effectClasses.count(ClassId::CEffectParticle), 1u);

    // Removing a loaded unit takes it out of everything; the zone ticks on.
    auto unit = std::find_if(server.dynamicObjects.begin(), server.dynamicObjects.end(),
                             [](auto& entry) { return entry.second->GetClassId() == ClassId::CUnit; });
    ASSERT_NE(unit, server.dynamicObjects.end());
    const int32_t key = unit->first;
    const auto* removed = static_cast<CUnit*>(unit->second);
    // A saved zone's perception events: one of the unit's, one of another key of its side.
    CMemoryStream events;
    for (const int32_t eventKey : {key, key + 1}) {
        events.WriteUInt8(1);
        events.WriteFloat(8.0f);
        events.WriteFloat(8.0f);
        for (int i = 0; i < 8; ++i)
            events.WriteUInt8(0);
        events.WriteInt32(server.GetWorldTick() + 5);
        for (int i = 0; i < 8; ++i)
            events.WriteUInt8(0);
        events.WriteInt32(eventKey);
        events.WriteInt32(removed->side);
    }
    events.WriteUInt8(0);
    events.Seek(0);
    CAIPerceptionContext& context = server.zoneMap.Map().GetPerceptionContext();
    ASSERT_TRUE(context.Load(events));
    ASSERT_EQ(context.GetEvents().size(), 2u);
    server.RemoveObject(key);
    EXPECT_EQ(server.GetObject(key), nullptr);
    ASSERT_EQ(context.GetEvents().size(), 1u);
    EXPECT_EQ(context.GetEvents().front().unitKey, key + 1);
    for (int i = 0; i < 5; ++i)
        server.Tick();

    // The next zone leaves nothing of the first in any map, the active set included.
    server.ActivateAround({30, 30, 0}, 100.0f);
    ASSERT_TRUE(server.NewZone("hills.mpr", "hills.mob", "hills"));
    for (int i = 0; i < 3; ++i)
        server.Tick();
    for (auto* map : {&server.activeObjects, &server.dynamicNonUnits, &server.questObjects})
        for (auto& [mapKey, object] : *map)
            EXPECT_EQ(server.GetObject(mapKey), object);
}

TEST_F(WorldServerZoneTest, TheVillageTorchBurnsAsACampfire)
{
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "island"));
    // The torches on the floors of the fire pits of the village (170, 72) and of the bandits' camp
    // (236, 164) light the sample's campfire; nothing else casts.
    const auto& fires = server.magicEffects.GetEffects();
    ASSERT_EQ(fires.size(), 2u);
    std::set<std::pair<float, float>> places;
    for (const auto& fire : fires) {
        EXPECT_EQ(fire->GetType(), 39);
        EXPECT_EQ(fire->caster.Get(), nullptr);
        places.insert({fire->targetPoint.x, fire->targetPoint.y});
    }
    EXPECT_EQ(places, (std::set<std::pair<float, float>>{{170.0f, 72.0f}, {236.0f, 164.0f}}));

    // It burns a unit standing in it and spares one beside the pit, and it does not go out.
    CUnit* inFire = MakeUnit({170.3f, 72.0f, 0.3f});
    CUnit* beside = MakeUnit({173.0f, 72.0f, 2.0f});
    ASSERT_NE(inFire, nullptr);
    ASSERT_NE(beside, nullptr);
    GiveBody(inFire, 100.0f);
    GiveBody(beside, 100.0f);
    const float before = inFire->GetDefence().hitPoints;
    for (int i = 0; i < 8; ++i)
        server.Tick();
    EXPECT_LT(inFire->GetDefence().hitPoints, before);
    EXPECT_EQ(beside->GetDefence().hitPoints, before);
    EXPECT_EQ(server.magicEffects.Size(), 2u);

    // The hill country's watch torch stands high: no fire there.
    ASSERT_TRUE(server.NewZone("hills.mpr", "hills.mob", "hills"));
    EXPECT_EQ(server.magicEffects.Size(), 0u);
}

// Lights, sounds and particle sources keep the keys their records give; restarting the zone makes
// them once more in place of the old ones, not beside them.
TEST_F(WorldServerZoneTest, ZoneEffectsTakeTheirRecordsKeysAndARestartDoesNotStackThem)
{
    CMobFile file;
    std::string error;
    ASSERT_TRUE(file.Read(work.File("maps/island.mob"), error)) << error;
    int32_t lightKey = -1;
    for (auto& record : file.records)
        if (record->GetRecordType() == MobRecordType::Light)
            record->objectKey = lightKey = 4001;
    ASSERT_EQ(lightKey, 4001);
    ASSERT_TRUE(file.Write(work.File("maps/keyed.mob"), error)) << error;

    ASSERT_TRUE(server.NewZone("island.mpr", "keyed.mob", "island"));
    ASSERT_NE(server.effects.count(4001), 0u);
    EXPECT_EQ(server.effects[4001]->GetClassId(), ClassId::CEffectPointLight);
    const size_t effects = server.effects.size();
    const size_t objects = server.objects.size();
    for (int restart = 0; restart < 2; ++restart) {
        ASSERT_TRUE(server.NewZone("island.mpr", "keyed.mob", "island"));
        EXPECT_EQ(server.effects.size(), effects);
        EXPECT_EQ(server.objects.size(), objects);
        ASSERT_NE(server.effects.count(4001), 0u);
        EXPECT_EQ(server.effects[4001]->GetClassId(), ClassId::CEffectPointLight);
    }
}

// A record without a key draws the next key after the largest so far; a later record that names
// that key is refused: the object made first keeps the key and its place in the maps (taken over,
// it was lost from them and never freed).
TEST_F(WorldServerZoneTest, ARecordUnderAKeyTheZoneHoldsIsRefused)
{
    CMobFile file;
    std::string error;
    ASSERT_TRUE(file.Read(work.File("maps/island.mob"), error)) << error;
    // A unit under key 100, an object without a key (it draws 101), a unit that names 101.
    std::unique_ptr<CMobRecord> first, keyless, second;
    for (auto& record : file.records) {
        if (record->GetRecordType() == MobRecordType::Unit && record->objectKey != -1)
            (first == nullptr ? first : second == nullptr ? second : record).swap(record);
        else if (keyless == nullptr && record->objectKey == -1 && record->GetRecordType() == MobRecordType::Object)
            keyless.swap(record);
    }
    ASSERT_TRUE(first != nullptr && keyless != nullptr && second != nullptr);
    first->objectKey = 100;
    second->objectKey = 101;
    const CVector object = keyless->position;
    const std::string modelName = static_cast<CMobObjectRecord&>(*second).modelName;
    const CVector place = second->position;
    file.records.clear();
    file.records.push_back(std::move(first));
    file.records.push_back(std::move(keyless));
    file.records.push_back(std::move(second));
    ASSERT_TRUE(file.Write(work.File("maps/clash.mob"), error)) << error;

    const std::vector<std::string> log = CaptureEventLog([&] {
        ASSERT_TRUE(server.NewZone("island.mpr", "clash.mob", "island"));
    });
    EXPECT_EQ(server.objects.size(), 2u);
    // The zone's author reads on the event log which record was refused, and why.
    const std::string refusal = "The zone record \"" + modelName + "\" at " + FormatPlace(place) +
                                " is refused: key 101 is already held by an object of the zone";
    EXPECT_EQ(std::count(log.begin(), log.end(), refusal), 1) << ::testing::PrintToString(log);
    ASSERT_NE(server.GetObject(100), nullptr);
    EXPECT_EQ(server.GetObject(100)->GetClassId(), ClassId::CUnit);
    CMapObject* kept = server.GetObject(101);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->GetClassId(), ClassId::CUnit);
    EXPECT_EQ(kept->m_LocalPosition.x, object.x);
    EXPECT_EQ(kept->m_LocalPosition.y, object.y);
}

// A new zone starts without the old one's alarms; clearing a zone forgets its exits and the
// released instances of its managers; objects moved to the static world leave every dynamic map.
TEST_F(WorldServerZoneTest, ANewZoneStartsClean)
{
    server.InvokeAlarm(3, {10, 10, 0}, true);
    ASSERT_TRUE(server.GetAlarm(3).active);
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "island"));
    for (int n = 0; n < CWorldServer::kAlarmSlots; ++n)
        EXPECT_FALSE(server.GetAlarm(n).active) << n;
    ASSERT_FALSE(server.staticObjects.empty());
    for (auto& [key, object] : server.staticObjects) {
        EXPECT_EQ(server.dynamicObjects.count(key), 0u) << key;
        EXPECT_EQ(server.dynamicNonUnits.count(key), 0u) << key;
    }

    SZoneExit exit;
    exit.zoneName = "Dz1D";
    server.SetZoneExits({exit});
    std::set<int32_t> kinds;
    for (auto& [key, object] : server.objects)
        kinds.insert(object->GetType());
    server.ClearZone();
    EXPECT_TRUE(server.zoneExits.empty());
    ASSERT_NE(server.mapObjectManager, nullptr);
    for (int32_t kind : kinds)
        EXPECT_EQ(server.mapObjectManager->GetFreeCount(kind), 0) << kind;
    // The server halves of objects, units and torches.
    for (int32_t half : {57, 62, 66})
        EXPECT_EQ(server.specificManager.GetFreeCount(half), 0) << half;
}

} // namespace

namespace {

std::vector<MotivationType> MotivationTypes(CUnitBrain* brain)
{
    std::vector<MotivationType> types;
    for (const auto& motivation : brain->GetMotivations())
        types.push_back(motivation->GetType());
    return types;
}

float Distance2D(const CVector& a, const CVector& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST_F(WorldServerZoneTest, TheIslandsUnitsBehaveAsTheirObjectsRecordsSay)
{
    server.brainFactory = MakeUnitBrain;
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "island"));
    auto* elder = dynamic_cast<CUnit*>(server.GetObject(3001));
    auto* bandit = dynamic_cast<CUnit*>(server.GetObject(3002));
    ASSERT_NE(elder, nullptr);
    ASSERT_NE(bandit, nullptr);
    // Where the objects file puts them: the elder in the village, the bandit at his camp.
    const CVector elderStart = elder->m_LocalPosition;
    const CVector camp = bandit->m_LocalPosition;
    // The brains hold their five records from the load on, before the units' first tick.
    CUnitBrain* elderBrain = GetUnitBrain(elder);
    CUnitBrain* banditBrain = GetUnitBrain(bandit);
    ASSERT_NE(elderBrain, nullptr);
    ASSERT_NE(banditBrain, nullptr);
    ASSERT_EQ(elderBrain->GetRecords().size(), 5u);
    ASSERT_EQ(banditBrain->GetRecords().size(), 5u);
    // The records the file left at their defaults stand sentry where the unit stands.
    EXPECT_EQ(elderBrain->GetRecords()[1].kind, 3);
    EXPECT_EQ(elderBrain->GetRecords()[1].point[0], elderStart.x);
    EXPECT_EQ(elderBrain->GetRecords()[1].point[1], elderStart.y);

    // The elder walks his round and runs from danger; the bandit guards his camp and fights.
    EXPECT_EQ(MotivationTypes(elderBrain),
              (std::vector<MotivationType>{MotivationType::Patrol, MotivationType::CorpseWatcher, MotivationType::Fear}));
    auto* patrol = dynamic_cast<CPatrolMotivation*>(elderBrain->FindPatrolMotivation());
    ASSERT_NE(patrol, nullptr);
    EXPECT_EQ(patrol->GetPoints().size(), 2u);
    EXPECT_EQ(MotivationTypes(banditBrain),
              (std::vector<MotivationType>{MotivationType::Guard, MotivationType::Aggression, MotivationType::Suspection,
                                           MotivationType::CorpseWatcher, MotivationType::Fear}));
    auto* guard = dynamic_cast<CGuardMotivation*>(banditBrain->FindMotivation(MotivationType::Guard));
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->GetPoint().x, camp.x);
    EXPECT_EQ(guard->GetPoint().y, camp.y);
    EXPECT_EQ(guard->GetRadius(), 8.0f);

    // Left alone (the village and the camp kept awake, as a party keeps awake what is around it),
    // the elder leaves his first post for the next one; the bandit stays by his camp.
    const CVector between{(elderStart.x + camp.x) / 2.0f, (elderStart.y + camp.y) / 2.0f, 0.0f};
    const auto tick = [&] {
        server.ActivateAround(between, Distance2D(elderStart, camp) / 2.0f + 20.0f);
        server.Tick();
    };
    float farthest = 0.0f;
    for (int i = 0; i < 600; ++i) {
        tick();
        farthest = std::max(farthest, Distance2D(elder->m_LocalPosition, elderStart));
        ASSERT_LE(Distance2D(bandit->m_LocalPosition, camp), 8.5f) << "tick " << i;
    }
    EXPECT_GT(farthest, 3.0f) << "the elder walked his round";

    // A stranger of the party's side comes into the camp before the bandit's eyes: he goes for him.
    CVector facing;
    CQuaternion::GetAxisY(bandit->m_LocalOrientation, facing);
    CUnit* stranger =
        MakeUnit({bandit->m_LocalPosition.x - 4.0f * facing.x, bandit->m_LocalPosition.y - 4.0f * facing.y, 0.0f});
    ASSERT_NE(stranger, nullptr);
    stranger->SetSide(0);
    ASSERT_TRUE(bandit->IsHostileTo(*stranger));
    bool attacked = false;
    for (int i = 0; i < 400 && !attacked; ++i) {
        tick();
        attacked = banditBrain->GetAggressionTarget() == stranger;
    }
    EXPECT_TRUE(attacked) << "the bandit's aggression took the stranger";
}

// Every unit the island places stands, and every point of its round lies, on ground its kind can
// walk (not in the sea, a tree, a hut or the ridge); the hostile ones but the camp's swordsman and
// archer keep beyond the ridge, where the party's way from the beach to the camp and the village
// never meet them, out of the camp's sight and away from where the ridge meets the coasts (the
// camp's archer, fleeing a hero, runs east as far as that).
TEST_F(WorldServerZoneTest, TheIslandsUnitsStandOnOpenGroundAndTheHostileOnesKeepBeyondTheRidge)
{
    server.brainFactory = MakeUnitBrain;
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "island"));
    CAIMap& map = server.zoneMap.Map();
    std::vector<CUnit*> units;
    server.FindUnitsInRadius({160.0f, 160.0f, 0.0f}, 400.0f, units);
    ASSERT_FALSE(units.empty());
    const CVector camp{232.0f, 166.0f, 0.0f};
    constexpr float kRidgeY = 196.0f;
    const CVector ridgeEnds[] = {{34.0f, kRidgeY, 0.0f}, {288.0f, kRidgeY, 0.0f}}; // at the beaches
    std::set<int32_t> keys;
    int hostile = 0;
    for (CUnit* unit : units) {
        const int32_t key = unit->GetKey();
        SCOPED_TRACE(key);
        EXPECT_TRUE(keys.insert(key).second) << "keys are unique";
        std::vector<CVector> places{unit->m_LocalPosition};
        if (auto* patrol = dynamic_cast<CPatrolMotivation*>(GetUnitBrain(unit)->FindPatrolMotivation()))
            for (const CPointQuery& point : patrol->GetPoints())
                places.push_back(point.point);
        for (const CVector& at : places) {
            EXPECT_FALSE(map.IsWater(at)) << at.x << " " << at.y;
            EXPECT_TRUE(map.IsPassable(unit->movementClass, at)) << at.x << " " << at.y;
        }
        if (unit->side != 2 || key == 3002 || key == 3003)
            continue;
        ++hostile;
        for (const CVector& at : places) {
            EXPECT_GT(at.y, kRidgeY + 4.0f) << at.x << " " << at.y;
            EXPECT_GT(Distance2D(at, camp), 45.0f) << at.x << " " << at.y;
            for (const CVector& end : ridgeEnds)
                EXPECT_GT(Distance2D(at, end), 45.0f) << at.x << " " << at.y;
        }
    }
    EXPECT_GT(hostile, 0);
}

// A unit's height in the server world is its height above the ground, and only flyers (movement
// class 0) have one: every walker of the sample zones stands on the ground, so that shots aim at
// its body and it does not sink to the ground when it falls. (Melee reaches any walker; only a
// flyer high enough is out of a blade's reach.)
TEST_F(WorldServerZoneTest, TheSampleZonesWalkersStandOnTheGround)
{
    for (const char* zone : {"island", "hills"}) {
        SCOPED_TRACE(zone);
        ASSERT_TRUE(server.NewZone(std::string(zone) + ".mpr", std::string(zone) + ".mob", zone));
        std::vector<CUnit*> units;
        server.FindUnitsInRadius({160.0f, 160.0f, 0.0f}, 400.0f, units);
        ASSERT_FALSE(units.empty());
        for (CUnit* unit : units) {
            SCOPED_TRACE(unit->GetKey());
            EXPECT_NE(unit->movementClass, 0) << "the sample zones hold no flyers";
            EXPECT_EQ(unit->m_LocalPosition.z, 0.0f);
        }
    }
}

// The island's hut and pine are part lists without a skeleton of their own: their parts still lay
// their footprints, so a villager sent across either walks round it.
TEST_F(WorldServerZoneTest, PathsOnTheIslandGoRoundItsHutAndTree)
{
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "island"));
    CAIMap& map = server.zoneMap.Map();
    struct SObstacle {
        const char* name;
        CVector centre;
        float halfX, halfY; // the extent of the obstacle's base
        CVector from, to;
    };
    const SObstacle obstacles[] = {
        // The elder's hut (walked round from south to north, clear of the fire pit west of it) and the
        // pine at the west of the village (data/zones/island-objects.txt).
        {"hut", {176.0f, 72.0f, 0.0f}, 2.0f, 2.5f, {176.25f, 67.25f, 0.0f}, {176.25f, 77.25f, 0.0f}},
        {"pine", {150.0f, 80.0f, 0.0f}, 0.25f, 0.25f, {150.25f, 76.25f, 0.0f}, {150.25f, 84.25f, 0.0f}},
    };
    for (const SObstacle& obstacle : obstacles) {
        SCOPED_TRACE(obstacle.name);
        CAIMap::SSpan spans[4];
        const int column = aimap::CellOf(obstacle.centre.x);
        const int row = aimap::CellOf(obstacle.centre.y);
        ASSERT_GT(map.GetSpans(column, row, spans, 4), 0);
        // A body part is a heavy obstacle unless its role says otherwise.
        EXPECT_EQ(spans[0].kind, 0);

        CUnit* walker = MakeUnit(obstacle.from);
        ASSERT_NE(walker, nullptr);
        server.ActivateObject(walker);
        Half(walker)->OrderMoveTo(obstacle.to, false, false, CUnitPath::kNoLengthLimit);
        bool inside = false;
        for (int i = 0; i < 800 && Distance2D(walker->m_LocalPosition, obstacle.to) > 0.5f; ++i) {
            server.WorldUpdate(false);
            const CVector& at = walker->m_LocalPosition;
            inside |= std::fabs(at.x - obstacle.centre.x) < obstacle.halfX &&
                      std::fabs(at.y - obstacle.centre.y) < obstacle.halfY;
        }
        EXPECT_LE(Distance2D(walker->m_LocalPosition, obstacle.to), 0.5f) << "the walker arrived " << walker->m_LocalPosition.x << " " << walker->m_LocalPosition.y;
        EXPECT_FALSE(inside) << "the walker went round";
        server.RemoveObject(walker->GetKey());
    }
}

// A gate in a ridge's door and the ways past it (data/zones/*-objects.txt, data/texts/texts/map.txt).
struct SGateWay {
    const char* zone;      // the zone's name in the map list
    const char* entrance;  // the zone whose exit gives where the party comes in (its deploy rectangle)
    const char* files;     // the zone's map and objects files, without their endings
    CVector door;          // the middle of the ridge's door, where the gate stands
    CVector beyond;        // a place on the road beyond the ridge
};

// Each ridge shuts its road: from where the party comes into the zone, a walker reaches the road
// beyond the ridge only through the gate in the ridge's door, never round its ends. With the gate
// shut no cell of the way is open (each cell a walker may stand on joined to its eight neighbours,
// the most a walker could squeeze through), while the hero can still walk to where he pulls the
// gate; pulled, the gate's leaves fold back, the way is open and the path finder's graph, built
// again round the gate, puts the two in one region. On the island the road beyond leads to the
// hills (where the party leaves, the exit's remove rectangle); in the hills it is the bandits' post
// north of the pass.
TEST_F(WorldServerZoneTest, AGateInARidgeIsTheOnlyWayPastIt)
{
    const CMapList list = SampleMapList();
    // The levers' records give where a unit stands to pull one; the database is the program's own.
    struct SKeptLevers {
        std::vector<CLeverRecord> records = g_leversDatabase.GetRecords();
        ~SKeptLevers() { g_leversDatabase.SetRecords(records); }
    } kept;
    LoadLeversDatabase(g_leversDatabase, SampleResources() + "database.res");

    for (const SGateWay& way : {SGateWay{"Tz1T", "Tz2T", "island", {161.25f, 196.25f, 0}, {162, 206, 0}},
                                SGateWay{"Tz2T", "Tz1T", "hills", {126, 120, 0}, {126, 136, 0}}}) {
        SCOPED_TRACE(way.files);
        const CMapZone* zone = list.FindZone(way.zone);
        ASSERT_NE(zone, nullptr);
        const auto from = std::find_if(zone->exits.begin(), zone->exits.end(),
                                       [&](const CMapExit& exit) { return exit.targetZone == way.entrance; });
        ASSERT_NE(from, zone->exits.end());
        const CVector entered{(from->deploy[0] + from->deploy[2]) / 2.0f, (from->deploy[1] + from->deploy[3]) / 2.0f, 0.0f};
        const std::string files = way.files;
        ASSERT_TRUE(server.NewZone(files + ".mpr", files + ".mob", way.files));
        CAIMap& map = server.zoneMap.Map();
        CLeverObject* gate = nullptr;
        for (const auto& [key, object] : server.objects)
            if (auto* lever = dynamic_cast<CLeverObject*>(object);
                lever != nullptr && std::hypot(lever->m_LocalPosition.x - way.door.x, lever->m_LocalPosition.y - way.door.y) < 1.0f)
                gate = lever;
        ASSERT_NE(gate, nullptr) << "the gate in the door";
        ASSERT_EQ(gate->state, 0);
        EXPECT_NE(gate->GetUseFlag(), 0) << "a hero opens the gate with a click on it";
        for (const CVector& at : {entered, way.beyond})
            ASSERT_TRUE(map.IsPassable(3, at)) << at.x << " " << at.y;

        // Whether a walker of class 3 reaches the one place from the other.
        const auto reaches = [&map](const CVector& start, const CVector& to) {
            const int width = map.GetWidth(), height = map.GetHeight();
            std::vector<uint8_t> seen(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
            const auto index = [width](int column, int row) { return static_cast<size_t>(row) * static_cast<size_t>(width) + column; };
            std::vector<std::pair<int, int>> open{{aimap::CellOf(start.x), aimap::CellOf(start.y)}};
            seen[index(open[0].first, open[0].second)] = 1;
            while (!open.empty()) {
                const auto [column, row] = open.back();
                open.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int c = column + dx, r = row + dy;
                        if (!map.InMap(c, r) || seen[index(c, r)] != 0 || map.GetPassability(3, c, r) == 0)
                            continue;
                        seen[index(c, r)] = 1;
                        open.push_back({c, r});
                    }
            }
            return seen[index(aimap::CellOf(to.x), aimap::CellOf(to.y))] != 0;
        };
        const auto region = [&map](const CVector& at) { return map.GetDominantRegion(3, aimap::CellOf(at.x), aimap::CellOf(at.y)); };
        EXPECT_FALSE(reaches(entered, way.beyond)) << "a way round the shut gate";
        // One of the places where a hero stands to pull the gate lies on the entrance's side.
        std::vector<CVector> spots;
        gate->GetUsePoints(spots, 0.0f);
        ASSERT_FALSE(spots.empty());
        EXPECT_TRUE(std::any_of(spots.begin(), spots.end(), [&](const CVector& spot) { return reaches(entered, spot); }))
            << spots[0].x << " " << spots[0].y;

        gate->SetState(1, 0.0f);
        EXPECT_TRUE(reaches(entered, way.beyond)) << "the way through the open gate";
        EXPECT_NE(region(entered), 0);
        EXPECT_EQ(region(entered), region(way.beyond));
    }
}

} // namespace
