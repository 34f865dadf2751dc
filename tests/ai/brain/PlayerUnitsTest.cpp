// Units of a player: moves in formation, leaders, automatic defence and tamed units.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/brain/BrainFixtures.h"
#include "ai/brain/PlayerMotivation.h"
#include "ai/brain/TamedMotivation.h"

using namespace brain_fixtures;

namespace {

// Each test gets its own player, installation and world. A failed assertion in SetUp keeps the
// test body from running. The tests place heroes, give orders through their Player motivation, let
// ticks pass, and then read back mode, target, leader, position or the orders recorded in
// world.actions.
class PlayerUnitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        ASSERT_TRUE(world.mapLoaded);
    }
    // A hero of the player under its Player motivation, as the world deploys heroes.
    CUnit* PlaceHero(const CVector& at, int32_t key)
    {
        CUnit* hero = world.Place(at, key, 1);
        hero->SetOwner(&player);
        CUnitBrain& brain = Brain(hero);
        // Clearing comes first, so that the Player motivation added next has no rival left in the
        // brain. StopAction comes last, so that the hero starts without an action from its
        // placing.
        brain.RemoveAllMotivations();
        brain.AddMotivation(new CPlayerMotivation());
        brain.StopAction();
        return hero;
    }
    static CUnitBrain& Brain(CUnit* unit) { return CBrainTestWorld::Brain(unit); }
    // The result is dereferenced unchecked, so call this only for a unit that has a Player
    // motivation, as those from PlaceHero do.
    static CPlayerMotivation& Player(CUnit* unit) { return *Brain(unit).GetPlayerMotivation(); }

    // Before the world, which lets its units go.
    CTestPlayer player{7, 1};
    // The world is built on a reference to this, so it has to be declared earlier: members are
    // built in order of declaration and destroyed in reverse.
    CTestInstallation installation;
    CBrainTestWorld world{installation};
};

} // namespace

TEST_F(PlayerUnitsTest, AMoveOrderSpreadsThePartyInFormation)
{
    CUnit* heroes[] = {PlaceHero(OnMeadow(0.0f, 0.0f), 1000), PlaceHero(OnMeadow(1.0f, 0.0f), 1001),
                       PlaceHero(OnMeadow(0.0f, 1.0f), 1002)};
    world.Run(1);
    const CVector goal = OnMeadow(6.25f, 4.25f);
    // The first offset is shorter than 0.1: that unit goes to the point itself.
    const CVector offsets[] = {{0.05f, 0.0f, 0.0f}, {1.5f, 0.0f, 0.0f}, {0.0f, -1.5f, 0.0f}};
    // As the server end of the protocol hands a move order of packet 48 to each hero.
    for (int i = 0; i < 3; ++i)
        Brain(heroes[i]).FindPlayerMotivation()->OrderMove(goal, true, false, offsets[i]);
    // The offset of 0.05 is dropped altogether, so the comparison is with goal.x itself; the
    // offset of 1.5 is kept whole and moves the second hero's point.
    EXPECT_EQ(Player(heroes[0]).GetMovePoint().x, goal.x);
    EXPECT_EQ(Player(heroes[1]).GetMovePoint().x, goal.x + 1.5f);
    EXPECT_EQ(Player(heroes[0]).GetMode(), CPlayerMotivation::kWalking);
    world.Run(400);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The expected places follow the same rule: the first hero at the goal, the second 1.5
        // further along x, the third 1.5 back along y. Only x needs the special case, since the
        // first offset has no y.
        const CVector place{goal.x + (i == 0 ? 0.0f : offsets[i].x), goal.y + offsets[i].y, 0.0f};
        EXPECT_LT(Distance2D(heroes[i]->m_LocalPosition, place), 0.75f);
        EXPECT_EQ(Player(heroes[i]).GetMode(), CPlayerMotivation::kIdle) << "arrived";
    }
}

TEST_F(PlayerUnitsTest, FollowersOfALeaderComeAlongAndLeaderLoopsAreCut)
{
    CUnit* leader = PlaceHero(OnMeadow(0.0f, 0.0f), 1000);
    CUnit* second = PlaceHero(OnMeadow(1.0f, 0.0f), 1001);
    CUnit* third = PlaceHero(OnMeadow(0.0f, 1.0f), 1002);
    // Builds a chain in which the third follows the second and the second follows the leader.
    Player(second).SetLeader(Brain(second), leader);
    Player(third).SetLeader(Brain(third), second);
    std::vector<CUnit*> party;
    // The party is gathered from the asking unit upwards along the links, which gives the order
    // third, second, leader.
    Player(third).CollectParty(Brain(third), party);
    EXPECT_EQ(party, (std::vector<CUnit*>{third, second, leader}));

    // Making the leader follow its own follower would close a loop: the old link is cut.
    Player(leader).SetLeader(Brain(leader), third);
    // The new link stays and the one from the second to the leader goes. The chain now runs from
    // the leader to the third to the second, which follows nobody.
    EXPECT_EQ(Brain(leader).GetPlayerLeader(), third);
    EXPECT_EQ(Brain(second).GetPlayerLeader(), nullptr);
    // The vector still holds the three units of the first call, so a size of 3 also shows that a
    // second call does not pile up on the old contents.
    Player(leader).CollectParty(Brain(leader), party);
    EXPECT_EQ(party.size(), 3u);
    // A unit cannot lead itself.
    Player(second).SetLeader(Brain(second), second);
    EXPECT_EQ(Brain(second).GetPlayerLeader(), nullptr);

    Player(third).SetLeader(Brain(third), second);
    // The leader has to be freed before the second is tied to it again. With its link to the third
    // still in place, the next call would close the loop once more and a link would be cut.
    Player(leader).SetLeader(Brain(leader), nullptr);
    Player(second).SetLeader(Brain(second), leader);
    world.Run(1);
    const CVector goal = OnMeadow(6.25f, 4.25f);
    // Only the leader gets an order. The other two have to come along through their links, and the
    // allowed distance to the goal grows down the chain: 0.75, 5 and 9.
    Player(leader).OrderMove(Brain(leader), goal, false, false, {});
    world.Run(500);
    EXPECT_LT(Distance2D(leader->m_LocalPosition, goal), 0.75f);
    EXPECT_LT(Distance2D(second->m_LocalPosition, goal), 5.0f);
    EXPECT_LT(Distance2D(third->m_LocalPosition, goal), 9.0f);
    EXPECT_EQ(Brain(third).GetLeader(), second);
}

TEST_F(PlayerUnitsTest, APlayersUnitDefendsItselfOnlyWithItsCommandFlag)
{
    // The defender ticks first and finds its friend attacking an enemy.
    CUnit* defender = PlaceHero(OnMeadow(1.0f, 0.0f), 1001);
    CUnit* fighter = PlaceHero(OnMeadow(0.0f, 0.0f), 1000);
    CUnit* enemy = world.Place(OnMeadow(0.0f, 4.0f), 2000, 2);
    Brain(defender).ReevaluateArmament();
    // Both rounds use the same units, so the recorded orders are cleared and the fighter's attack
    // is set anew in each. What is found after the tick then depends on the flag of that round.
    for (int32_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        defender->commandFlag = flag;
        world.actions.orders.clear();
        Brain(fighter).SetAction(BrainAction::Attacking, enemy, 0);
        // Only the defender is handed to this tick, as the fighter's action has been set by hand.
        world.Tick({defender});
        const auto orders = world.actions.OrdersOf(defender);
        if (flag == 0) {
            EXPECT_TRUE(orders.empty());
            continue;
        }
        ASSERT_EQ(orders.size(), 1u);
        // A player's unit that can strike at once says nothing.
        EXPECT_EQ(orders[0], "attack 2000 ack 255");
    }
}

TEST_F(PlayerUnitsTest, TheDefenceTakesUpThePlayersLastTargetOnlyWhereItCanStrikeItFromWhereItStands)
{
    CUnit* hero = PlaceHero(OnMeadow(0.0f, 0.0f), 1000);
    CUnit* enemy = world.Place(OnMeadow(0.0f, 8.0f), 2000, 2);
    hero->commandFlag = 1;
    // With a reach of 2, the enemy is out of reach in the first round at 8 and within it in the
    // second at 1.5.
    world.actions.reach = 2.0f;
    Player(hero).OrderAttack(Brain(hero), enemy, 6, false);
    ASSERT_EQ(Player(hero).GetTarget(), enemy);
    // The far round has to come first: it shows that the target is kept though no order is given,
    // and the near round then needs that target to attack.
    for (const float dy : {8.0f, 1.5f}) {
        SCOPED_TRACE(dy);
        enemy->m_LocalPosition.y = kMeadow.y + dy;
        // The attack order has ended; the idle unit's defence looks at the target it was given.
        Brain(hero).StopAction();
        world.actions.orders.clear();
        world.Tick({hero});
        const auto orders = world.actions.OrdersOf(hero);
        // The 5 only tells the two rounds apart; it is not the reach.
        if (dy > 5.0f) {
            EXPECT_TRUE(orders.empty()) << "no walk after a target out of reach";
            EXPECT_EQ(Player(hero).GetTarget(), enemy);
        } else {
            EXPECT_EQ(orders, std::vector<std::string>{"attack 2000 ack 255"});
        }
    }
}

TEST_F(PlayerUnitsTest, AnAttackOrderOnItselfIsIgnoredAndATamedUnitOutranksEverything)
{
    CUnit* hero = PlaceHero(OnMeadow(0.0f, 0.0f), 1000);
    // The move comes first, so that an attack order that was wrongly accepted would show as a
    // changed mode or a target.
    Player(hero).OrderMove(Brain(hero), OnMeadow(3.25f, 0.25f), false, false, {});
    Player(hero).OrderAttack(Brain(hero), hero, 6, false);
    EXPECT_EQ(Player(hero).GetMode(), CPlayerMotivation::kWalking);
    EXPECT_EQ(Player(hero).GetTarget(), nullptr);

    CUnit* beast = world.Place(OnMeadow(2.0f, 0.0f), 2000, 2);
    // The guard motivation stays in the brain beneath the tamed one, which outranks it by power.
    // Once the tamed one is removed, the next tick's choice falls back to guarding.
    Brain(beast).SetGuardMode(OnMeadow(2.0f, 0.0f), 3.0f);
    Brain(beast).AddMotivation(CCombatBrain::kTamedMotivation, CCombatBrain::kTamedPower);
    world.Run(1);
    ASSERT_NE(Brain(beast).GetCurrentMotivation(), nullptr);
    EXPECT_EQ(Brain(beast).GetCurrentMotivation()->GetType(), MotivationType::Tamed);
    EXPECT_EQ(Brain(beast).FindPlayerMotivation(), nullptr) << "the player's orders do not reach it";
    Brain(beast).RemoveMotivations(CCombatBrain::kTamedMotivation);
    world.Run(1);
    EXPECT_EQ(Brain(beast).GetCurrentMotivation()->GetType(), MotivationType::Guard);
}
