// AI records on real brains: what each kind of record makes of a unit, the values a record gives
// the brain, switching records when alarms are raised, and the alarm an alerted unit raises.
#include <gtest/gtest.h>

#include "ai/brain/BrainFixtures.h"
#include "ai/brain/FearMotivation.h"
#include "ai/brain/PatrolMotivation.h"
#include "runtime/GameRules.h"

using namespace brain_fixtures;

namespace {

class AIRecordsTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may use the map without
    // checking it again.
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        ASSERT_TRUE(world.mapLoaded);
    }
    // Puts a new unit at one fixed spot and gives its brain the records; record 0 is then the one
    // in force. Tests that place several units pass a different key for each.
    CUnitBrain& PlaceWith(const std::vector<CUnitAIRecord>& records, int32_t key = 100)
    {
        CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, key, 1);
        CUnitBrain& brain = CBrainTestWorld::Brain(unit);
        brain.SetRecords(records.data(), static_cast<int32_t>(records.size()));
        return brain;
    }
    // Keeps the order of the brain's list, so comparing with an expected list checks the order of
    // the motivations as well as their presence.
    static std::vector<int32_t> Types(const CUnitBrain& brain)
    {
        std::vector<int32_t> types;
        for (const auto& motivation : brain.GetMotivations())
            types.push_back(static_cast<int32_t>(motivation->GetType()));
        return types;
    }
    static CUnitAIRecord Record(int32_t kind, int32_t reactionSet)
    {
        CUnitAIRecord record;
        record.kind = kind;
        record.reactionSet = reactionSet;
        return record;
    }

    // Must stay above the world: members are built in the order they are declared, and the world
    // is constructed from the installation.
    CTestInstallation installation;
    CBrainTestWorld world{installation};
};

} // namespace

TEST_F(AIRecordsTest, EachKindGivesItsStandingOrderAndReactions)
{
    // The kind picks the standing order, which comes first in the list, and the reaction set picks
    // what follows. Kind 3 with set 1 gives Sentry, then Aggression, Suspection, CorpseWatcher and
    // Fear: {2, 4, 3, 5, 7}. Sets 2 and 3 leave out Aggression and Suspection. Kinds 0 and 4 get
    // no reactions even with set 0, which gives kind 1 all four.
    struct Case {
        int32_t kind;
        int32_t reactionSet;
        std::vector<int32_t> types;
    };
    // Guard 0, Patrol 1, Sentry 2, Suspection 3, Aggression 4, CorpseWatcher 5, Player 6, Fear 7.
    const Case cases[] = {
        {4, 0, {6}},                 // a player's unit has no reactions
        {0, 0, {}},                  // no standing order, no reactions
        {1, 0, {0, 4, 3, 5, 7}},
        {3, 1, {2, 4, 3, 5, 7}},
        {3, 2, {2, 5, 7}},
        {3, 3, {2, 5, 7}},
        {9, 0, {4, 3, 5, 7}},        // an unknown kind still reacts
        {3, 4, {2}},                 // an unknown reaction set gives none
    };
    int32_t key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " set " << c.reactionSet);
        // The key goes up with each case, so the eight units have keys 100 to 107 although they
        // share one place.
        CUnitBrain& brain = PlaceWith({Record(c.kind, c.reactionSet)}, key++);
        EXPECT_EQ(Types(brain), c.types);
        // Sets 2 and 3 give the same list of types; what tells them apart is that the fear of set
        // 3 is a coward's.
        if (c.reactionSet == 3) {
            auto* fear = dynamic_cast<CFearMotivation*>(brain.FindMotivation(MotivationType::Fear));
            ASSERT_NE(fear, nullptr);
            EXPECT_TRUE(fear->IsCoward());
        }
    }
}

TEST_F(AIRecordsTest, ABackAndForthPatrolWalksItsPointsTwice)
{
    CUnitAIRecord record = Record(2, 2);
    // With loop 0 the route is laid out and then back, and both ends are listed twice: points 0,
    // 1, 2, 2, 1, 0 make six out of three.
    record.loop = 0;
    for (float x : {30.2f, 34.0f, 38.0f}) {
        SAIWaypoint w;
        w.x = x;
        w.y = 20.0f;
        record.waypoints.push_back(w);
    }
    SAILookEntry look;
    look.x = 30.2f;
    look.y = 25.0f;
    look.stay = 12;
    look.flags = 1;
    record.waypoints[0].looks.push_back(look);
    CUnitBrain& brain = PlaceWith({record});
    auto* patrol = dynamic_cast<CPatrolMotivation*>(brain.FindPatrolMotivation());
    ASSERT_NE(patrol, nullptr);
    const auto& points = patrol->GetPoints();
    ASSERT_EQ(points.size(), 6u);
    // Points move to the centre of their cell, and a cell is half a unit wide. 30.2 lies in the
    // cell from 30.0 to 30.5 and becomes 30.25; 34.0 lies on a cell's lower edge and becomes
    // 34.25.
    const float xs[6] = {30.25f, 34.25f, 38.25f, 38.25f, 34.25f, 30.25f};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(points[i].point.x, xs[i]) << i;
    // The look of the first point turns north-ish (towards the entry) and takes the posture.
    ASSERT_EQ(points[0].looks.size(), 1u);
    // The look entry has the waypoint's own x and a y 5 units higher, so the heading is a quarter
    // turn, pi / 2.
    EXPECT_NEAR(points[0].looks[0].heading, 1.5708f, 0.01f);
    EXPECT_FLOAT_EQ(points[0].looks[0].stay, 12.0f);
    EXPECT_EQ(points[0].looks[0].posture, 1);
    // Point 5 is the first waypoint again on the way back, and it carries that waypoint's look as
    // well.
    EXPECT_EQ(points[5].looks.size(), 1u);
}

TEST_F(AIRecordsTest, TheRecordSetsTheBrainsAlarmAndHelpValues)
{
    CUnitAIRecord record = Record(3, 0);
    // A radius equal to the rules' default stands for the radius now in force in the rules, so the
    // brain is expected to report callForHelpRadius and not the number in the record.
    record.callForHelpRadius = g_gameRules.callForHelpRadiusDefault;
    // A countdown of 0 is raised to 1, the smallest the brain takes from this record.
    record.alarmCountdown = 0;
    // Only the low byte of the slot counts: 0x102 is 258, and 258 & 0xFF is 2. A saved brain holds
    // the slot in a single byte too.
    record.alarmSlot = 0x102;
    record.alertMode = 2;
    record.flags = CUnitAIRecord::kWakesOnAlarmsFlag;
    CUnitBrain& brain = PlaceWith({record});
    EXPECT_FLOAT_EQ(brain.GetCallRadius(), g_gameRules.callForHelpRadius);
    EXPECT_EQ(brain.GetAlarmCountdown(), 1);
    EXPECT_EQ(brain.GetAlarmSlot(), 2);
    EXPECT_EQ(brain.GetAlertMode(), 2);
    EXPECT_TRUE(brain.WakesOnAlarm());
    // Setting a record with the wake flag activates the unit at once, without a tick.
    EXPECT_EQ(world.activated.size(), 1u);

    record.callForHelpRadius = 12.5f;
    record.alarmCountdown = 40;
    record.flags = 0;
    CUnitBrain& other = PlaceWith({record}, 101);
    EXPECT_FLOAT_EQ(other.GetCallRadius(), 12.5f);
    EXPECT_EQ(other.GetAlarmCountdown(), 40);
    EXPECT_FALSE(other.WakesOnAlarm());
    // The count is still the one from the first unit, so a record without the wake flag activates
    // nothing.
    EXPECT_EQ(world.activated.size(), 1u);
}

TEST_F(AIRecordsTest, AlarmsSwitchToRecordsThatAnswerThem)
{
    // All five records start as sentries that answer no alarm, so each change below stands out
    // from the same background.
    std::vector<CUnitAIRecord> records(5, Record(3, 2));
    records[2] = Record(1, 0);
    records[2].answersAlarms = 1;
    // Kind 0 would leave the unit without motivations, so if this record were taken by mistake the
    // list of types would change visibly.
    records[3] = Record(0, 0);
    CUnitBrain& brain = PlaceWith(records);
    CUnitServer* half = brain.GetHalf();
    const auto sentry = Types(brain);

    // Record 3 does not answer its alarm: the behaviour stays, the unit still voices it.
    brain.SelectRecord(3);
    EXPECT_EQ(Types(brain), sentry);
    EXPECT_EQ(brain.GetRecordIndex(), 0);
    EXPECT_GE(half->GetAcks().requested, 7);

    brain.SelectRecord(2);
    EXPECT_EQ(brain.GetRecordIndex(), 2);
    EXPECT_EQ(Types(brain), (std::vector<int32_t>{0, 4, 3, 5, 7}));

    // Record 0 always comes back; numbers outside the records change nothing.
    brain.SelectRecord(0);
    EXPECT_EQ(brain.GetRecordIndex(), 0);
    EXPECT_EQ(Types(brain), sentry);
    // With five records the valid numbers are 0 to 4, so 5 is the first one past the end and -1
    // the first one before the start.
    brain.SelectRecord(5);
    brain.SelectRecord(-1);
    EXPECT_EQ(brain.GetRecordIndex(), 0);

    // Applying the record in force again forgets what the unit perceived.
    brain.GetPerception().NoteSuspicion({1.0f, 1.0f, 0.0f}, 900, -3);
    // Unlike selecting a number, this applies the current record anew. The motivations come out
    // the same, but the suspicion noted just before is gone.
    brain.ReapplyRecord();
    EXPECT_EQ(brain.GetPerception().GetSuspicionLevel(), 0);
    EXPECT_EQ(Types(brain), sentry);
}

TEST_F(AIRecordsTest, AnAlertedUnitRaisesItsAlarmWhenItsCountdownRunsOut)
{
    CUnitAIRecord record = Record(3, 2);
    record.alertMode = 1;
    record.alarmSlot = 2;
    record.alarmCountdown = 50;
    record.point[0] = 30.0f;
    record.point[1] = 20.0f;
    CUnitBrain& brain = PlaceWith({record});
    // The attacker belongs to another player and stands 40 units away. Its own brain is not ticked
    // below, so nothing it does can affect the countdown.
    CUnit* attacker = world.Place({30.0f, 60.0f, 0.0f}, 200, 2);
    // Taken before the target is set, so the alarm's tick can be measured from the moment the unit
    // is alerted.
    const int32_t start = world.tick;
    brain.SetTarget(attacker);
    EXPECT_TRUE(brain.IsAlerted());
    // The countdown of 50 must run in full: 49 ticks raise nothing and the next one raises the
    // alarm, at start + 50.
    for (int i = 0; i < 49; ++i)
        world.Tick({brain.GetUnit()});
    EXPECT_TRUE(world.alarms.empty());
    world.Tick({brain.GetUnit()});
    ASSERT_EQ(world.alarms.size(), 1u);
    EXPECT_EQ(world.alarms[0].slot, 2);
    EXPECT_FALSE(world.alarms[0].forced);
    EXPECT_EQ(world.alarmTicks[0], start + 50);
    EXPECT_GE(brain.GetHalf()->GetAcks().requested, 8);
    // Once it has run out the countdown does not start over, so a further tick adds no second
    // alarm.
    world.Tick({brain.GetUnit()});
    EXPECT_EQ(world.alarms.size(), 1u);
}
