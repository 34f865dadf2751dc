// The brain's choice among its motivations, the motivation list and the brain's log lines.
#include <gtest/gtest.h>

#include "ai/brain/AggressionMotivation.h"
#include "ai/brain/GuardMotivation.h"
#include "ai/brain/PatrolMotivation.h"
#include "ai/brain/SuspectionMotivation.h"
#include "ai/brain/BrainFixtures.h"

using namespace brain_fixtures;

namespace {

// A standing order whose power the test sets; it counts how often it is asked and activated.
class CFixedMotivation : public CReactionMotivation {
public:
    CFixedMotivation(MotivationType type, int32_t power) : m_Type(type), power(power) {}
    void Reset() override {}
    // The copy takes the type and the power but starts with its counters at 0. The caller owns the
    // new object.
    CMotivation* Clone() const override { return new CFixedMotivation(m_Type, power); }
    int32_t GetPower(CUnitBrain&) override
    {
        // Counting the calls lets a test show that the brain asks for a power once a tick, which
        // matters for motivations whose GetPower has effects of its own.
        ++asked;
        return power;
    }
    void Update(CUnitBrain&) override { ++updates; }
    void Activate(CUnitBrain&) override { ++activations; }
    void Deactivate(CUnitBrain&) override { ++deactivations; }
    MotivationType GetType() const override { return m_Type; }

    MotivationType m_Type;
    int32_t power;
    int asked = 0;
    int updates = 0;
    int activations = 0;
    int deactivations = 0;
};

class BrainChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        ASSERT_TRUE(world.mapLoaded);
        unit = world.Place({30.0f, 20.0f, 0.0f}, 1000, 1);
    }
    CUnitBrain& Brain() { return CBrainTestWorld::Brain(unit); }
    // The brain keeps the motivation, and the returned pointer lets a test change the power and
    // read the counters between ticks. Adding the same type again replaces the earlier one, so its
    // pointer should not be used after that.
    CFixedMotivation* Add(MotivationType type, int32_t power)
    {
        auto* motivation = new CFixedMotivation(type, power);
        Brain().AddMotivation(motivation);
        return motivation;
    }

    // Declared before the world, which is built from it.
    CTestInstallation installation;
    CBrainTestWorld world{installation};
    CUnit* unit = nullptr;
};

} // namespace

TEST_F(BrainChoiceTest, StrongestWinsEarlierOnTiesAndTheCurrentKeepsAHundredMore)
{
    // Made before the first tick so that the line for the first choice is caught as well.
    CAiLines log;
    // Both powers are 200 and neither is current yet, so the place in the list decides and the one
    // added first wins.
    CFixedMotivation* first = Add(MotivationType::Suspection, 200);
    CFixedMotivation* second = Add(MotivationType::Fear, 200);
    world.Run(1);
    EXPECT_EQ(Brain().GetCurrentMotivation(), first);
    EXPECT_TRUE(log.Has("Unit 1000 new motivation Suspection with power of 200"));
    EXPECT_EQ(first->activations, 1);
    // The chosen motivation is activated and updated within the same tick.
    EXPECT_EQ(first->updates, 1);

    // Each power is asked once a tick; the current one keeps its place up to 100 more.
    second->power = 300;
    world.Run(1);
    EXPECT_EQ(Brain().GetCurrentMotivation(), first);
    EXPECT_EQ(first->asked, 2);
    EXPECT_EQ(second->asked, 2);
    // The current one counts as 200 + 100 = 300. A rival at 300 only draws level and loses; 301 is
    // the first power that replaces it.
    second->power = 301;
    world.Run(1);
    EXPECT_EQ(Brain().GetCurrentMotivation(), second);
    EXPECT_EQ(first->deactivations, 1);
    EXPECT_TRUE(log.Has("Unit 1000 new motivation Fear with power of 301"));
}

TEST_F(BrainChoiceTest, ACurrentMotivationBelowMinus99LosesAndNothingLeavesTheBrainIdle)
{
    CFixedMotivation* only = Add(MotivationType::Aggression, 10);
    world.Run(1);
    ASSERT_EQ(Brain().GetCurrentMotivation(), only);
    // The winner must come out above 1, and the current one gets 100 added: -98 + 100 = 2 stays,
    // while -99 + 100 = 1 is already too low.
    only->power = -98;
    world.Run(1);
    EXPECT_EQ(Brain().GetCurrentMotivation(), only) << "-98 + 100 is still above 1";
    only->power = -99;
    // Gives the brain an action and an object first, so that Idle and null below show they were
    // cleared and not just unset from the start.
    Brain().OrderFollow(unit);
    world.Run(1);
    EXPECT_EQ(Brain().GetCurrentMotivation(), nullptr);
    EXPECT_EQ(Brain().GetActionState(), BrainAction::Idle);
    EXPECT_EQ(Brain().GetActionObject(), nullptr);
    // A power of 1 never wins.
    only->power = 1;
    // Nothing is current any more, so no 100 is added and the bare 1 fails to come out above 1.
    world.Run(1);
    EXPECT_EQ(Brain().GetCurrentMotivation(), nullptr);
}

TEST_F(BrainChoiceTest, OneStandingOrderPerUnitAndOneMotivationPerType)
{
    Brain().AddMotivation(new CGuardMotivation({30.0f, 20.0f, 0.0f}, 5.0f, -1.0f));
    Brain().AddMotivation(new CSuspectionMotivation());
    auto* suspection = new CSuspectionMotivation();
    Brain().AddMotivation(new CAggressionMotivation(false));
    Brain().AddMotivation(suspection);
    // Types are replaced by removing the old entry and appending the new one. The list goes from
    // Guard, Suspection, Aggression to Guard, Aggression, Suspection, and the patrol then takes
    // the guard's standing order away and goes last.
    Brain().AddMotivation(new CPatrolMotivation());
    const auto& list = Brain().GetMotivations();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->GetType(), MotivationType::Aggression);
    // Compares the object and not only its type, since the newer of the two must be the one that
    // stays.
    EXPECT_EQ(list[1].Get(), suspection);
    EXPECT_EQ(list[2]->GetType(), MotivationType::Patrol);

    // Removing the current motivation's type leaves no current one until the next choice.
    CFixedMotivation* fear = Add(MotivationType::Fear, 500);
    world.Run(1);
    ASSERT_EQ(Brain().GetCurrentMotivation(), fear);
    // The removed motivation is the current one, so the brain has to let go of it here and not at
    // the next tick.
    Brain().RemoveMotivationType(MotivationType::Fear);
    EXPECT_EQ(Brain().GetCurrentMotivation(), nullptr);
    EXPECT_EQ(Brain().FindMotivation(MotivationType::Fear), nullptr);
}

TEST_F(BrainChoiceTest, APatrolWithoutPointsHoldsItsPlaceInsteadOfEndingTheGame)
{
    auto* patrol = new CPatrolMotivation();
    Brain().AddMotivation(patrol);
    // On this tick the patrol finds no points, makes one from the unit's place (30.0 becomes the
    // cell centre 30.25) and bids -1000, so it can win only from the next tick on.
    world.Run(1);
    ASSERT_EQ(patrol->GetPoints().size(), 1u);
    EXPECT_NEAR(patrol->GetPoints()[0].point.x, 30.25f, 1e-6f);
    EXPECT_EQ(Brain().GetCurrentMotivation(), nullptr) << "-1000 for the tick it found no points";
    world.Run(1);
    EXPECT_EQ(Brain().GetCurrentMotivation(), patrol);
}
