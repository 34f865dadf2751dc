// Reactions on the sample zone: calls for help, alarms, fights, flight and keeping distance.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/brain/AggressionMotivation.h"
#include "ai/brain/BrainFixtures.h"
#include "ai/brain/FearMotivation.h"
#include "ai/brain/SuspectionMotivation.h"
#include "runtime/GameRules.h"

using namespace brain_fixtures;

namespace {

// Most tests here set up two enemies through PlaceEnemies, give them motivations and let the world
// tick until a reaction shows in the log, the recorded orders, the alarms or the positions. The
// pointers a and b stay null in a test that places its own units.
class ReactionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        ASSERT_TRUE(world.mapLoaded);
    }
    // Two units of sides 1 and 2 that are enemies of each other and see all round.
    void PlaceEnemies(const CVector& first, const CVector& second)
    {
        a = world.Place(first, 1000, 1);
        b = world.Place(second, 2000, 2);
        // Both units have to exist before this, since each mask is made from the other's side:
        // side 2 gives a the mask 4, and side 1 gives b the mask 2.
        a->SetHostileSides(1u << b->side);
        b->SetHostileSides(1u << a->side);
        // No cosine is less than -1, so an enemy in any direction lies within the field of view
        // and the tests need not turn the units.
        ServerUnitHalf(a)->GetParams().sightCosine = -1.0f;
        ServerUnitHalf(b)->GetParams().sightCosine = -1.0f;
    }
    CUnitBrain& Brain(CUnit* unit) { return CBrainTestWorld::Brain(unit); }

    CTestInstallation installation;
    CBrainTestWorld world{installation};
    CUnit* a = nullptr;
    CUnit* b = nullptr;
};

} // namespace

TEST_F(ReactionsTest, FriendsWithinTheRadiusHearACallForHelp26TicksLater)
{
    CUnit* caller = world.Place(OnMeadow(0.0f, 0.0f), 1000, 1);
    CUnit* friendNear = world.Place(OnMeadow(3.0f, 0.0f), 1001, 1);
    CUnit* friendFar = world.Place(OnMeadow(12.0f, 0.0f), 1002, 1);
    CUnit* stranger = world.Place(OnMeadow(0.0f, 3.0f), 2000, 2);
    CUnitBrain& brain = Brain(caller);

    brain.SetTarget(friendNear);
    EXPECT_TRUE(Brain(friendNear).GetPerception().GetPendingSounds().empty()) << "a friend is no danger";

    CAiLines log;
    // Unlike the friend before it, a null target does send out the call. The friend 3 away gets
    // one pending sound, while the friend 12 away, the unit of the other side and the caller
    // itself get none. The cast gives the null a definite pointer type for the call.
    brain.SetTarget(static_cast<CMapObject*>(nullptr));
    ASSERT_EQ(Brain(friendNear).GetPerception().GetPendingSounds().size(), 1u);
    EXPECT_EQ(Brain(friendNear).GetPerception().GetPendingSounds()[0].delay, 26);
    EXPECT_TRUE(Brain(friendFar).GetPerception().GetPendingSounds().empty());
    EXPECT_TRUE(Brain(stranger).GetPerception().GetPendingSounds().empty());
    EXPECT_TRUE(Brain(caller).GetPerception().GetPendingSounds().empty());

    // A delay of 26 means that 26 ticks pass in silence and the sound is heard on the next one, so
    // the level is still 0 here and changes only with the single tick that follows.
    world.Run(26);
    EXPECT_EQ(Brain(friendNear).GetPerception().GetSuspicionLevel(), 0);
    world.Run(1);
    EXPECT_TRUE(log.Has("Delayed sound: Unit 1000 call for help unit 1001 from 3.000000m distance"));
    // The sound set the level to 900 and the tick's decay took 3.
    EXPECT_EQ(Brain(friendNear).GetPerception().GetSuspicionLevel(), 897);
    EXPECT_EQ(Brain(friendNear).GetPerception().GetSuspicionPoint().x, kMeadow.x);
}

TEST_F(ReactionsTest, AUnitAlertedByItsTargetRaisesItsAlarmWhenTheCountdownRunsOut)
{
    PlaceEnemies(OnMeadow(0.0f, 0.0f), OnMeadow(0.0f, 10.0f));
    CUnitBrain& brain = Brain(a);
    brain.SetAlertMode(1);
    // Slot 2 with a countdown of 50 ticks. The countdown waits for the alert, so the tick run
    // before the target is set does not use any of it up.
    brain.SetAlarm(2, 50);
    world.Run(1);
    EXPECT_FALSE(brain.IsAlerted()) << "mode 1 is not alerted by sight";
    brain.SetTarget(b);
    EXPECT_TRUE(brain.IsAlerted());
    // Taken right after the target is set, because the 50 ticks count from there: 49 ticks raise
    // nothing and the fiftieth raises the alarm at start + 50.
    const int32_t start = world.tick;
    world.Run(49);
    EXPECT_TRUE(world.alarms.empty());
    world.Run(1);
    ASSERT_EQ(world.alarms.size(), 1u);
    EXPECT_EQ(world.alarmTicks[0], start + 50);
    EXPECT_EQ(world.alarms[0].slot, 2);
    EXPECT_FALSE(world.alarms[0].forced);
    EXPECT_EQ(world.alarms[0].point.x, a->m_LocalPosition.x);
    EXPECT_GE(ServerUnitHalf(a)->GetAcks().requested, 8);
    // Longer than the countdown of 50, so an alarm that started counting again would show up as a
    // second entry.
    world.Run(60);
    EXPECT_EQ(world.alarms.size(), 1u) << "once";
}

TEST_F(ReactionsTest, AGuardAttacksAnEnemyItSeesAndADefensiveOneOnlyWhatAttacksIt)
{
    PlaceEnemies(OnMeadow(0.0f, 0.0f), OnMeadow(0.0f, -3.0f));
    CAiLines log;
    Brain(a).SetGuardMode(OnMeadow(0.0f, 0.0f), 3.0f);
    Brain(a).GetCombatOptions().Rebuild(Brain(a));
    // The units near enough to be seen are gathered every 8 to 11 ticks.
    world.Run(12);
    EXPECT_TRUE(Brain(a).IsEnemyInSight());
    ASSERT_NE(Brain(a).GetCurrentMotivation(), nullptr);
    EXPECT_EQ(Brain(a).GetCurrentMotivation()->GetType(), MotivationType::Aggression);
    EXPECT_TRUE(log.Has("Unit 1000 new motivation Aggression with power of 10000"));
    EXPECT_EQ(Brain(a).GetAggressionTarget(), b);
    // Stops the test on an empty list, since the next line reads the first element.
    ASSERT_FALSE(world.actions.OrdersOf(a).empty());
    EXPECT_EQ(world.actions.OrdersOf(a)[0], "attack 2000 ack 28");

    // The enemy's brain is defensive: it stands until it is attacked.
    Brain(b).RemoveAllMotivations();
    // The argument true makes the motivation defensive. The tests that want an attack on sight
    // pass false.
    Brain(b).AddMotivation(new CAggressionMotivation(true));
    world.Run(3);
    EXPECT_TRUE(world.actions.OrdersOf(b).empty());
    // The attack order recorded for a has not stirred b so far. Giving b a target is what counts
    // as being attacked here, and one tick later it strikes back.
    Brain(b).SetTarget(a);
    world.Run(1);
    ASSERT_FALSE(world.actions.OrdersOf(b).empty());
    EXPECT_EQ(world.actions.OrdersOf(b)[0], "attack 1000 ack 28");
}

TEST_F(ReactionsTest, AFrightenedUnitFleesFromAnEnemyInSight)
{
    PlaceEnemies(OnMeadow(0.0f, 0.0f), OnMeadow(0.0f, -3.0f));
    CAiLines log;
    Brain(a).AddMotivation(new CFearMotivation(false));
    // No other motivation is added to a here, and the log shows Fear at a power of 3000. Starting
    // 3 away, the unit has to end more than 6 from its enemy, so it must at least double the
    // distance.
    world.Run(150);
    EXPECT_TRUE(log.Has("Unit 1000 new motivation Fear with power of 3000"));
    EXPECT_GT(Distance2D(a->m_LocalPosition, b->m_LocalPosition), 6.0f);
}

TEST_F(ReactionsTest, ARangedFighterTooCloseToItsEnemyRetreatsAndAttacksAgain)
{
    PlaceEnemies(OnMeadow(0.0f, 0.0f), OnMeadow(0.0f, -3.0f));
    world.actions.ranged[a] = true;
    CAiLines log;
    // The two motivations compete by power. The logs of these tests show Aggression at 10000 and
    // Fear at 3000 for an enemy in sight but 15000 for keeping distance, so Fear takes over only
    // while the fighter wants more room, and Aggression wins again afterwards.
    Brain(a).AddMotivation(new CAggressionMotivation(false));
    Brain(a).AddMotivation(new CFearMotivation(false));
    Brain(a).GetCombatOptions().Rebuild(Brain(a));
    // It runs while it is closer than the run distance, and while running keeps going up to the
    // attack distance; then it fights again.
    bool ran = false;
    // Ends at the first Aggression that follows a Fear. An Aggression before the flight does not
    // count, which is why ran is remembered, and 600 ticks bound the wait if the change never
    // comes.
    for (int i = 0; i < 600; ++i) {
        world.Run(1);
        const CMotivation* current = Brain(a).GetCurrentMotivation();
        ran = ran || (current != nullptr && current->GetType() == MotivationType::Fear);
        if (ran && current != nullptr && current->GetType() == MotivationType::Aggression)
            break;
    }
    EXPECT_TRUE(log.Has("Unit 1000 new motivation Fear with power of 15000"));
    ASSERT_NE(Brain(a).GetCurrentMotivation(), nullptr);
    EXPECT_EQ(Brain(a).GetCurrentMotivation()->GetType(), MotivationType::Aggression);
    // The fight may resume up to 1.0 short of the full attack distance.
    EXPECT_GT(Distance2D(a->m_LocalPosition, b->m_LocalPosition), g_gameRules.rangedAttackDist - 1.0f);
}

TEST_F(ReactionsTest, OnlyAnUnhurtUnburdenedRangedFighterWithSoundLegsKeepsItsDistance)
{
    PlaceEnemies(OnMeadow(0.0f, 0.0f), OnMeadow(0.0f, -3.0f));
    world.actions.ranged[a] = true;
    Brain(a).AddMotivation(new CAggressionMotivation(false));
    Brain(a).GetCombatOptions().Rebuild(Brain(a));
    world.Run(12);
    ASSERT_TRUE(Brain(a).IsEnemyInSight());

    // The first row is the fit fighter, and each later row changes one value from it, so a
    // different power can be put down to that value alone.
    struct Case {
        const char* what;
        float headHitPoints, load, legFactor;
        int32_t power;
    } cases[] = {
        {"fit", 50.0f, 0.0f, 1.0f, CFearMotivation::kKeepDistancePower},
        {"a part at half its hit points is no wound", 25.0f, 0.0f, 1.0f, CFearMotivation::kKeepDistancePower},
        {"a part below half is a wound", 24.0f, 0.0f, 1.0f, CFearMotivation::kEnemyPower},
        {"overloaded", 50.0f, 101.0f, 1.0f, CFearMotivation::kEnemyPower},
        {"legs slowed by their wounds", 50.0f, 0.0f, 0.5f, CFearMotivation::kEnemyPower},
    };
    CUnitParams& params = ServerUnitHalf(a)->GetParams();
    // Gives each part 50 of 50 hit points, so that the first part, which the cases alter, is the
    // only one that can count as wounded. Half is then 25, which is still no wound, while 24 is
    // one.
    for (CBodyPart& part : params.bodyParts)
        part.hitPoints = part.maxHitPoints = 50.0f;
    params.bodyParts[0].state = HL_INTACT;
    // Against this limit a load of 101 is too much and a load of 0 is not.
    params.loadLimit = 100.0f;
    for (const Case& c : cases) {
        params.bodyParts[0].hitPoints = c.headHitPoints;
        params.load = c.load;
        params.legFactor = c.legFactor;
        // A new motivation for each case, asked directly and never added to the brain, so nothing
        // it might remember passes from one case to the next.
        CFearMotivation fear(false);
        EXPECT_EQ(fear.GetPower(Brain(a)), c.power) << c.what;
    }
}

// A brain that has lost its unit (or never had one) still runs its search: it finds no free point
// and the search fades, as the other motivations of such a brain do.
TEST(DetachedBrain, AnIdleSearchFadesWithoutAUnit)
{
    CUnitBrain brain;
    CSuspectionMotivation suspection;
    // A single update without a unit has to return normally and leave the power value below zero,
    // at -5.
    suspection.Update(brain);
    EXPECT_EQ(suspection.GetPowerValue(), -5);
}
