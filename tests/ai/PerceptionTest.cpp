// Perception on the sample zone: sight through the cone, peripheral vision and the sense of life,
// losing sight, corpses, hearing and suspicion, the detection summary, and the saved forms.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/navigation/map/VisibleCellGrid.h"
#include "ai/navigation/map/AIPerceptionContext.h"
#include "ai/perception/PerceptionService.h"
#include "ai/perception/SenseValues.h"
#include "core/streams/MemoryStream.h"
#include "PerceptionFixtures.h"
#include "support/StreamBytes.h"

using namespace perception_fixtures;

namespace {

// Google Test builds a new fixture for each test, so units, keys and log lines never carry over
// from one test to the next. A failed assertion in SetUp skips the test body, so the tests can
// rely on a loaded map.
class PerceptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        ASSERT_TRUE(world.mapLoaded);
    }
    // Hostile in both directions.
    static void MakeEnemies(CUnit* a, CUnit* b)
    {
        // Hostility is a mask with one bit per side: an enemy on side 1 gives the mask 2. The
        // sides must be set before this call, which Place does.
        a->SetHostileSides(1u << b->side);
        b->SetHostileSides(1u << a->side);
    }
    CAIPerception& Of(CUnit* unit) { return CPerceptionWorld::Brain(unit).perception; }

    // Before the world, which lets its units go.
    CTestPlayer player{7, 1};
    // Members are built in this order and destroyed in reverse: the world needs the installation
    // when it is built, and goes before the installation and the player its units may point to.
    CTestInstallation installation;
    CPerceptionWorld world{installation};
};

} // namespace

// The observer at (30, 20) faces -y; its sight reaches SightReach of the fixture's values.
TEST_F(PerceptionTest, SightConePeripheralAndSenseOfLife)
{
    struct Case {
        const char* name;
        CVector offset;
        float peripheral;
        float senseLife;
        bool seen;
        // Before and after "Unit <observer> sees unit <seen>".
        const char* before;
        const char* after;
    };
    // Facing -y, an offset of y -6 is straight ahead and +3 straight behind. The enemy beside the
    // observer is outside the cone but within the radius of 5, while the one behind is not seen at
    // the same distance; only the sense of life reaches it.
    const Case cases[] = {
        {"ahead in range", {0.0f, -6.0f, 0.0f}, 0.0f, 0.0f, true, "", " from "},
        {"ahead beyond range", {0.0f, -40.0f, 0.0f}, 0.0f, 0.0f, false, nullptr, nullptr},
        {"beside, in the peripheral radius", {3.0f, 0.0f, 0.0f}, 5.0f, 0.0f, true, "", " with peripheral vision"},
        {"behind, in the peripheral radius", {0.0f, 3.0f, 0.0f}, 5.0f, 0.0f, false, nullptr, nullptr},
        {"behind, sensed", {0.0f, 3.0f, 0.0f}, 0.0f, 5.0f, true, "using sense life ", " from "},
    };
    // Keys grow by two per case, so the expected line names this case's own pair: the last one
    // looks for "using sense life Unit 9 sees unit 10 from ".
    int32_t key = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUnit* observer = world.Place({30.0f, 20.0f, 0.0f}, key, 0, 20.0f, c.senseLife);
        CUnit* enemy = world.Place({30.0f + c.offset.x, 20.0f + c.offset.y, 0.0f}, key + 1, 1);
        MakeEnemies(observer, enemy);
        // Set after Place, which resets the peripheral radius to zero.
        ServerUnitHalf(observer)->GetParams().sightExtra = c.peripheral;
        // Created just before the update, so it holds the lines of this pass alone.
        CAiLines lines;
        CAIPerception& perception = CPerceptionWorld::Brain(observer).perception;
        perception.Update(observer);
        EXPECT_EQ(perception.IsSeen(enemy), c.seen);
        if (c.before != nullptr) {
            EXPECT_TRUE(lines.Has(c.before + ("Unit " + std::to_string(key) + " sees unit " + std::to_string(key + 1)) +
                                  c.after));
        }
        // Out of the grid, so that the next case's observer does not find them.
        world.map.GetObjectGrid().Remove(observer);
        world.map.GetObjectGrid().Remove(enemy);
        key += 2;
    }
}

TEST_F(PerceptionTest, AnAIUnitKeepsALivingEnemyButLosesOthersBeyondItsReach)
{
    CUnit* observer = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CUnit* enemy = world.Place({30.0f, 14.0f, 0.0f}, 2, 1);
    // Side 2 is in neither unit's hostile mask, which makes this unit a stranger and not an enemy.
    CUnit* stranger = world.Place({31.0f, 14.0f, 0.0f}, 3, 2);
    MakeEnemies(observer, enemy);
    // Strangers are seen only by a thorough pass.
    observer->SetState(observer->GetState() | 0x2000000);
    Of(observer).Update(observer);
    ASSERT_TRUE(Of(observer).IsSeen(enemy));
    ASSERT_TRUE(Of(observer).IsSeen(stranger));

    const float reach = SightReach(GetSenseValues(*observer), GetSenseValues(*enemy));
    // Both stay straight ahead, so distance alone decides: the living enemy is kept at three times
    // the reach, while the stranger is lost at 1.1 times.
    enemy->m_LocalPosition.y = 20.0f - 3.0f * reach;
    stranger->m_LocalPosition.y = 20.0f - 1.1f * reach;
    CAiLines lines;
    Of(observer).Update(observer);
    EXPECT_TRUE(Of(observer).IsSeen(enemy));
    EXPECT_FALSE(Of(observer).IsSeen(stranger));
    EXPECT_TRUE(lines.Has("Unit 1 lost from sight unit 3"));
    // Losing a stranger raises no suspicion.
    EXPECT_EQ(Of(observer).GetSuspicionLevel(), 0);
}

TEST_F(PerceptionTest, APlayersUnitLosesAnEnemyBeyondItsPlainReach)
{
    CUnit* hero = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    hero->SetOwner(&player);
    CUnit* enemy = world.Place({30.0f, 14.0f, 0.0f}, 2, 1);
    MakeEnemies(hero, enemy);
    Of(hero).Update(hero);
    ASSERT_TRUE(Of(hero).IsSeen(enemy));
    const float reach = SightReach(GetSenseValues(*hero), GetSenseValues(*enemy));
    // Two percent past the reach is enough for a player's unit, where the observer without an
    // owner in the test above keeps its enemy at three times the reach.
    enemy->m_LocalPosition.y = 20.0f - 1.02f * reach;
    Of(hero).Update(hero);
    EXPECT_FALSE(Of(hero).IsSeen(enemy));
    // Suspicion 1000 at the place it was lost, decaying by 2 in the same update.
    EXPECT_EQ(Of(hero).GetSuspicionLevel(), 998);
    EXPECT_FLOAT_EQ(Of(hero).GetSuspicionPoint().y, enemy->m_LocalPosition.y);

    // One that fights the hero stays in sight out of reach: in its combat stance with the hero as
    // its action's object. Busy with the hero without the stance is not enough.
    for (const bool stance : {true, false}) {
        // The enemy still stands beyond the reach, so it has to be forced back into the seen list
        // before each pass; the update then decides whether it may stay.
        Of(hero).ForceSee(hero, enemy);
        ASSERT_TRUE(Of(hero).IsSeen(enemy));
        // The action is the same in both passes and only the stance changes, which shows that the
        // action's object alone does not keep the enemy in sight.
        world.Brain(enemy).SetAction(BrainAction::Using, hero, 0);
        ServerUnitHalf(enemy)->SetCombatStance(stance);
        Of(hero).Update(hero);
        EXPECT_EQ(Of(hero).IsSeen(enemy), stance) << "stance " << stance;
    }
}

TEST_F(PerceptionTest, AnEnemyDyingInSightIsACorpseAndLostWithSuspicion)
{
    CUnit* observer = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CUnit* enemy = world.Place({30.0f, 14.0f, 0.0f}, 2, 1);
    MakeEnemies(observer, enemy);
    Of(observer).Update(observer);
    // Death is set directly on a unit already in the seen list, so one update both records the
    // corpse and drops the unit from sight.
    enemy->dead = 1;
    CAiLines lines;
    Of(observer).Update(observer);
    EXPECT_TRUE(lines.Has("Unit 1 sees corpse of unit 2"));
    EXPECT_TRUE(lines.Has("Unit 1 lost from sight unit 2"));
    // An enemy's corpse goes to the known corpses only; the new friends' list stays empty because
    // the dead unit is on another side.
    EXPECT_EQ(Of(observer).GetKnownCorpses().size(), 1u);
    EXPECT_TRUE(Of(observer).GetNewFriendCorpses().empty());
    EXPECT_EQ(Of(observer).GetSuspicionLevel(), 1000 - 2);
}

TEST_F(PerceptionTest, AFriendsCorpseIsKnownOnceAndRaisesSuspicionOnlyBelow800)
{
    int32_t key = 1;
    for (int32_t before : {0, 850}) {
        SCOPED_TRACE(before);
        CUnit* observer = world.Place({30.0f, 20.0f, 0.0f}, key, 0);
        CUnit* friendUnit = world.Place({30.0f, 14.0f, 0.0f}, key + 1, 0);
        friendUnit->dead = 1;
        CAIPerception& perception = Of(observer);
        // The change of 0 keeps the level from decaying, so it can be compared exactly after
        // several updates.
        perception.NoteSuspicion({5.0f, 5.0f, 0.0f}, before, 0);
        // A thorough pass finds the corpse; a second pass knows it already.
        for (int i = 0; i < 2; ++i) {
            // The flag is set again before each pass, so the second is thorough too, whatever the
            // first did with it.
            observer->SetState(observer->GetState() | 0x2000000);
            perception.Update(observer);
        }
        EXPECT_EQ(perception.GetKnownCorpses().size(), 1u);
        EXPECT_EQ(perception.GetNewFriendCorpses().size(), 1u);
        // Seen by the sight pass, the corpse notes no suspicion itself (the corpse watcher does).
        EXPECT_EQ(perception.GetSuspicionLevel(), before);
        // Dying while seen does: the seen friend becomes a corpse at 800.
        CUnit* second = world.Place({31.0f, 14.0f, 0.0f}, key + 2, 0);
        // Forcing the sight puts the friend in the seen list while it is alive, so that its death
        // is met as a loss and not as a corpse found lying.
        perception.ForceSee(observer, second);
        second->dead = 1;
        perception.Update(observer);
        // From 0 the level rises to 800 and decays by 3 in the same update, to 797. At 850 the 800
        // is not higher, so both the level and its change of 0 stay.
        EXPECT_EQ(perception.GetSuspicionLevel(), before < 800 ? 800 - 3 : before);
        for (CUnit* u : {observer, friendUnit, second})
            world.map.GetObjectGrid().Remove(u);
        key += 3;
    }
}

TEST_F(PerceptionTest, ShorterSoundsReplaceLongerOnesAndArriveAsSuspicion)
{
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CAIPerception& p = Of(unit);
    // A new sound drops the pending ones that wait as long or longer. "b" (10) drops "a" (20), "c"
    // (30) joins "b", and "d" (10) drops both, as an equal delay is enough. "e" (12) then leaves
    // "d" alone because "d" arrives sooner.
    p.HearSound({1.0f, 0.0f, 0.0f}, 20, "a");
    p.HearSound({2.0f, 0.0f, 0.0f}, 10, "b");
    p.HearSound({3.0f, 0.0f, 0.0f}, 30, "c");
    p.HearSound({3.0f, 0.0f, 0.0f}, 10, "d");
    ASSERT_EQ(p.GetPendingSounds().size(), 1u);
    EXPECT_EQ(p.GetPendingSounds()[0].text, "d");
    p.HearSound({3.0f, 0.0f, 0.0f}, 12, "e");
    ASSERT_EQ(p.GetPendingSounds().size(), 2u);

    // Level 850: a sound 2 units from the point is silent news, 20 units away it is written.
    for (float distance : {2.0f, 20.0f}) {
        SCOPED_TRACE(distance);
        // Clears the sounds and the suspicion left by the lines above or by the pass before, as a
        // level already higher would refuse the 850.
        p.Reset();
        p.NoteSuspicion({10.0f, 10.0f, 0.0f}, 850, 0);
        // A delay of 0 arrives in the next update. It raises the level from 850 to 900, which then
        // decays by 3 to 897.
        p.HearSound({10.0f + distance, 10.0f, 0.0f}, 0, "steps");
        CAiLines lines;
        p.Update(unit);
        EXPECT_EQ(p.GetSuspicionLevel(), 900 - 3);
        // The rise of 50 is too small to be news by itself, so the distance moved decides: 2 units
        // are under the root of 10, and 20 are over it. The 10 here just separates the two cases.
        EXPECT_EQ(lines.Has("Delayed sound: steps"), distance > 10.0f);
    }
    // At 900 or more a sound is dropped.
    p.Reset();
    // With the level at 950 the sound must neither move the point to x 40 nor stay in the list, so
    // it is used up without effect.
    p.NoteSuspicion({10.0f, 10.0f, 0.0f}, 950, 0);
    p.HearSound({40.0f, 10.0f, 0.0f}, 0, "late");
    p.Update(unit);
    EXPECT_FLOAT_EQ(p.GetSuspicionPoint().x, 10.0f);
    EXPECT_TRUE(p.GetPendingSounds().empty());
}

TEST_F(PerceptionTest, PendingSoundsDropLongerOnesAcrossTicksAndLoads)
{
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CAIPerception& p = Of(unit);
    p.HearSound({1.0f, 0.0f, 0.0f}, 26, "a");
    p.Update(unit); // "a" waits 25 more ticks now
    p.HearSound({2.0f, 0.0f, 0.0f}, 26, "b");
    ASSERT_EQ(p.GetPendingSounds().size(), 2u);
    p.HearSound({3.0f, 0.0f, 0.0f}, 25, "c");
    // "c" waits 25 ticks, as long as "a" now does and less than "b", so both go. Without the
    // countdown in Update "a" would still be at 26.
    ASSERT_EQ(p.GetPendingSounds().size(), 1u);
    EXPECT_EQ(p.GetPendingSounds()[0].text, "c");

    // A loaded perception drops its loaded sounds the same way.
    p.HearSound({4.0f, 0.0f, 0.0f}, 30, "d");
    CMemoryStream stream;
    p.Save(stream);
    CAIPerception loaded;
    stream.Seek(0);
    ASSERT_TRUE(loaded.Load(stream, [](int32_t) -> CMapObject* { return nullptr; }));
    loaded.HearSound({5.0f, 0.0f, 0.0f}, 25, "e");
    ASSERT_EQ(loaded.GetPendingSounds().size(), 1u);
    EXPECT_EQ(loaded.GetPendingSounds()[0].text, "e");
}

// A new sound drops the longer pending sounds wherever they stand, and events keep their places:
// in a list built by hearing, and in a loaded list whose sounds are out of order.
TEST(PendingSounds, NewSoundDropsEveryLongerSoundAndKeepsEvents)
{
    // Joins the texts in list order, so one string checks both which sounds are left and where
    // they stand.
    auto texts = [](const CAIPerception& p) {
        std::string out;
        for (const SPendingSound& sound : p.GetPendingSounds())
            out += sound.text;
        return out;
    };
    CAIPerception heard;
    // "c" (15) drops "b" (20) from between the two events and is added at the end, while "a" (10)
    // stays: "aefc".
    heard.HearSound({}, 10, "a");
    heard.AddEvent(1, 5, "e");
    heard.HearSound({}, 20, "b");
    heard.AddEvent(1, 3, "f");
    heard.HearSound({}, 15, "c");
    EXPECT_EQ(texts(heard), "aefc");

    CMemoryStream stream;
    // The stream is written by hand in the saved order: four empty object lists, the suspicion
    // point's x and y, its level, the candidate countdown, the empty ignore list, the sounds and
    // last the suspicion change.
    for (int list = 0; list < 4; ++list)
        stream.WriteInt32(0);
    stream.WriteFloat(0.0f);
    stream.WriteFloat(0.0f);
    stream.WriteInt32(0);
    stream.WriteInt32(0);
    stream.WriteInt32(0);
    // The delays are deliberately unsorted: the longer sounds "a" (20) and "d" (30) stand on both
    // sides of "b" (10), so a scan that stops at the first shorter sound would miss one.
    const struct {
        int32_t delay;
        const char* text;
        int32_t event;
    } sounds[] = {{20, "a", 0}, {5, "e", 1}, {10, "b", 0}, {30, "d", 0}};
    stream.WriteInt32(4);
    for (const auto& sound : sounds) {
        for (int axis = 0; axis < 3; ++axis)
            stream.WriteFloat(0.0f);
        stream.WriteInt32(sound.delay);
        stream.WriteString(sound.text);
        stream.WriteInt32(sound.event);
    }
    stream.WriteInt32(0);
    stream.Seek(0);
    CAIPerception loaded;
    ASSERT_TRUE(loaded.Load(stream, [](int32_t) -> CMapObject* { return nullptr; }));
    loaded.HearSound({}, 15, "c");
    EXPECT_EQ(texts(loaded), "ebc");
    // Twelve ticks drop "c" (15) but not "b" (10), and the new sound again goes to the end.
    loaded.HearSound({}, 12, "g");
    EXPECT_EQ(texts(loaded), "ebg");
}

TEST_F(PerceptionTest, ArrivingEventsTurnTheUnitHostile)
{
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    // The event is a mask of sides, here the bits of sides 4 and 5. With a delay of 1 it waits
    // through the first update and arrives in the second.
    Of(unit).AddEvent(0x30, 1, "players");
    Of(unit).HearSound({0.0f, 0.0f, 0.0f}, 5, "x");
    CAiLines lines;
    Of(unit).Update(unit);
    EXPECT_EQ(unit->hostileSides & 0x30u, 0u);
    Of(unit).Update(unit);
    EXPECT_EQ(unit->hostileSides & 0x30u, 0x30u);
    EXPECT_TRUE(lines.Has("Unit 1 hear delayed sound: players"));
    Of(unit).AddEvent(1, 9, "again");
    Of(unit).RemoveEvents();
    // "x" had a delay of 5 and is still waiting after two updates; an event of 0 marks it as a
    // plain sound, which RemoveEvents leaves in place.
    ASSERT_EQ(Of(unit).GetPendingSounds().size(), 1u);
    EXPECT_EQ(Of(unit).GetPendingSounds()[0].event, 0);
}

TEST_F(PerceptionTest, NoteSuspicionTakesOnlyHigherLevelsAndTellsNews)
{
    CAIPerception p;
    // A false result has two meanings below: a level that is not higher is refused and the old
    // point stays, while a higher one may be taken without being news.
    EXPECT_TRUE(p.NoteSuspicion({1.0f, 1.0f, 0.0f}, 500, -1));
    EXPECT_FALSE(p.NoteSuspicion({50.0f, 1.0f, 0.0f}, 500, -1));
    EXPECT_FLOAT_EQ(p.GetSuspicionPoint().x, 1.0f);
    // Within 100 of the level: news only when the point moved more than √10.
    EXPECT_FALSE(p.NoteSuspicion({2.0f, 2.0f, 0.0f}, 550, -2));
    EXPECT_TRUE(p.NoteSuspicion({20.0f, 2.0f, 0.0f}, 600, -2));
    // The point has not moved, but the jump from 600 to 1000 is beyond 100 and is news by itself.
    EXPECT_TRUE(p.NoteSuspicion({20.0f, 2.0f, 0.0f}, 1000, -2));
    EXPECT_EQ(p.GetSuspicionLevel(), 1000);
    EXPECT_EQ(p.GetSuspicionChange(), -2);
}

TEST_F(PerceptionTest, FootstepsReachOnlyHostileHearersInRange)
{
    CUnit* walker = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CUnit* enemyNear = world.Place({30.0f, 25.0f, 0.0f}, 2, 1);
    CUnit* enemyFar = world.Place({30.0f, 45.0f, 0.0f}, 3, 1);
    CUnit* friendUnit = world.Place({31.0f, 20.0f, 0.0f}, 4, 0);
    for (CUnit* u : {enemyNear, enemyFar})
        MakeEnemies(walker, u);
    // The friend stands one unit away, nearer than the enemy that hears the steps, so its empty
    // list comes from not being hostile and not from range.
    CAiLines lines;
    // Hearing 10 x loudness 1: five units away is heard, twenty-five is not.
    CAIPerception::PropagateSound(&world.map, walker, 1.0f, CAIPerception::kFootstepDelay, nullptr);
    ASSERT_EQ(Of(enemyNear).GetPendingSounds().size(), 1u);
    EXPECT_EQ(Of(enemyNear).GetPendingSounds()[0].delay, 26);
    EXPECT_EQ(Of(enemyNear).GetPendingSounds()[0].text, "Unit 2 heard unit 1 from 5.000000m distance");
    EXPECT_TRUE(Of(enemyFar).GetPendingSounds().empty());
    EXPECT_TRUE(Of(friendUnit).GetPendingSounds().empty());
    // A hearer already at 900 is not told.
    Of(enemyNear).Reset();
    Of(enemyNear).NoteSuspicion({}, 900, 0);
    CAIPerception::PropagateSound(&world.map, walker, 1.0f, 26, nullptr);
    EXPECT_TRUE(Of(enemyNear).GetPendingSounds().empty());
}

TEST_F(PerceptionTest, ForceSeeAddsAnAttackerOutOfRange)
{
    CUnit* observer = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CUnit* archer = world.Place({30.0f, 60.0f, 0.0f}, 2, 1);
    CAiLines lines;
    // The archer is 40 units away with a sight of 20, and it is not even hostile, yet forcing adds
    // it. A second call must not add it again.
    Of(observer).ForceSee(observer, archer);
    EXPECT_TRUE(Of(observer).IsSeen(archer));
    EXPECT_TRUE(lines.Has("Unit 1 is forced to see unit 2 from 40.000000m distance"));
    Of(observer).ForceSee(observer, archer);
    EXPECT_EQ(Of(observer).GetSeen().size(), 1u);
}

TEST_F(PerceptionTest, IgnoredUnitsExpireAndQueriesSkipThem)
{
    CUnit* observer = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CUnit* enemy = world.Place({30.0f, 14.0f, 0.0f}, 2, 1);
    MakeEnemies(observer, enemy);
    Of(observer).Update(observer);
    Of(observer).Ignore(enemy, 1);
    Of(observer).Ignore(enemy, 0);
    std::vector<CUnit*> list;
    Of(observer).CollectHostileSeen(observer, list);
    EXPECT_TRUE(list.empty());
    // This query still returns the ignored enemy, unlike CollectHostileSeen above.
    EXPECT_EQ(Of(observer).NearestHostileSeen(observer), enemy);
    // An ignore of 1 is still in force after one update at the latest count and has run out after
    // two, so the enemy is collected again.
    Of(observer).Update(observer);
    Of(observer).Update(observer);
    Of(observer).CollectHostileSeen(observer, list);
    EXPECT_EQ(list, std::vector<CUnit*>{enemy});
    EXPECT_TRUE(Of(observer).IsKnown(observer, enemy));
    // Called directly, as the brain does when the world removes an object. The perception must let
    // go of the unit in its lists, or it would keep pointing to one that is gone.
    Of(observer).OnObjectRemoved(enemy);
    EXPECT_FALSE(Of(observer).IsSeen(enemy));
    EXPECT_TRUE(Of(observer).GetIgnored().empty());
}

TEST_F(PerceptionTest, ThreatsAreNearTheCentreOrFightingAFriend)
{
    CUnit* hero = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    hero->SetOwner(&player);
    CUnit* idle = world.Place({30.0f, 14.0f, 0.0f}, 2, 1);
    CUnit* fighter = world.Place({29.0f, 14.0f, 0.0f}, 3, 1);
    for (CUnit* u : {idle, fighter}) {
        MakeEnemies(hero, u);
        Of(hero).ForceSee(hero, u);
    }
    CFakeBrain& brain = CPerceptionWorld::Brain(fighter);
    // The three values together describe a brain that is fighting the hero, which makes its unit a
    // threat wherever it stands.
    brain.activeAggression = true;
    brain.enemyInSight = true;
    brain.aggressionTarget = hero;
    std::vector<CUnit*> list;
    // With a radius of -1 no unit counts as near the centre, so only the fighter is left.
    Of(hero).CollectThreats(hero, list, {}, -1.0f);
    EXPECT_EQ(list, std::vector<CUnit*>{fighter});
    // The idle unit stands on the centre and the fighter one unit beside it. A size of 2 also
    // shows that the list was emptied first, as it already held the fighter.
    Of(hero).CollectThreats(hero, list, {30.0f, 14.0f, 0.0f}, 2.0f);
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(PerceptionTest, DetectionSummaryIsDistanceOverTheEnemysReach)
{
    CUnit* hero = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    hero->SetOwner(&player);
    CUnit* enemy = world.Place({30.0f, 14.0f, 0.0f}, 2, 1, 20.0f, 24.0f);
    MakeEnemies(hero, enemy);
    Of(hero).Update(hero);
    SDetectionSummary summary;
    Of(hero).FillDetectionSummary(hero, summary);
    // Sense of life 24 x aura 1 at 6 units: 0.25; no smell at all.
    EXPECT_FLOAT_EQ(summary.senseLife, 0.25f);
    EXPECT_FLOAT_EQ(summary.smell, 3.0f);
    // Standing still, the hero makes no noise.
    EXPECT_FLOAT_EQ(summary.hearing, 3.0f);
    // The enemy faces -y, away from the hero, and the value is still below 1: it measures distance
    // against reach and not whether the hero is in the cone.
    EXPECT_LT(summary.sight, 1.0f);
    // The unit's perception block carries the five values; its perceived units are the seen ones.
    UpdateUnitPerception(hero);
    // The block holds floats side by side: the 0.25 from above is expected at byte 16, the fifth
    // place, and the 3.0 for smell at byte 4, the second. Both are compared as raw little-endian
    // bytes.
    const uint8_t senseLife[4] = {0, 0, 0x80, 0x3E};
    EXPECT_EQ(std::memcmp(hero->perception + 16, senseLife, 4), 0);
    const uint8_t smell[4] = {0, 0, 0x40, 0x40};
    EXPECT_EQ(std::memcmp(hero->perception + 4, smell, 4), 0);
    std::vector<CUnit*> perceived;
    CollectPerceivedUnits(hero, perceived);
    EXPECT_EQ(perceived, std::vector<CUnit*>{enemy});
}

TEST_F(PerceptionTest, SavedPerceptionHasItsBytesAndLoadsBack)
{
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1, 0);
    CUnit* other = world.Place({30.0f, 14.0f, 0.0f}, 2, 1);
    CAIPerception p;
    // The calls below put something in the seen list, the ignore list, the suspicion and the
    // sounds, so each leaves its own mark in the bytes. No update runs, so the delays are saved as
    // given.
    p.ForceSee(unit, other);
    p.Ignore(other, 7);
    p.NoteSuspicion({1.5f, 2.0f, 0.0f}, 900, -3);
    p.HearSound({1.0f, 2.0f, 3.0f}, 4, "hi");
    CMemoryStream stream;
    p.Save(stream);
    // clang-format off
    const std::vector<uint8_t> expected = {
        0, 0, 0, 0,                       // candidates
        1, 0, 0, 0, 2, 0, 0, 0,           // seen: unit 2
        0, 0, 0, 0, 0, 0, 0, 0,           // corpses, new friends' corpses
        0, 0, 0xC0, 0x3F, 0, 0, 0, 0x40,  // suspicion point 1.5, 2
        0x84, 3, 0, 0,                    // level 900
        0, 0, 0, 0,                       // candidate countdown
        1, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0,
        1, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 4, 0, 0, 0, 'h', 'i', 0, 0, 0, 0, 0,
        0xFD, 0xFF, 0xFF, 0xFF,           // change -3
    };
    // clang-format on
    EXPECT_EQ(StreamBytes(stream), expected);

    CAIPerception loaded;
    stream.Seek(0);
    // Objects are saved by key, so the caller has to turn each key back into a live object; here
    // only key 2 is known.
    ASSERT_TRUE(loaded.Load(stream, [&](int32_t key) -> CMapObject* { return key == 2 ? other : nullptr; }));
    EXPECT_TRUE(loaded.IsSeen(other));
    EXPECT_TRUE(loaded.IsIgnored(other));
    EXPECT_EQ(loaded.GetSuspicionChange(), -3);
    ASSERT_EQ(loaded.GetPendingSounds().size(), 1u);
    EXPECT_EQ(loaded.GetPendingSounds()[0].text, "hi");

    // A count beyond the bytes, or a stream cut short, loads nothing.
    for (size_t cut : {size_t{2}, expected.size() - 1}) {
        // Two bytes are less than the first count, and one byte short of the end cuts into the
        // suspicion change. Unlike the graph, a refused load leaves the perception empty and not
        // as it was, although it held a seen unit before.
        CMemoryStream shortStream;
        shortStream.Write(expected.data(), static_cast<int>(cut));
        shortStream.Seek(0);
        EXPECT_FALSE(loaded.Load(shortStream, {}));
        EXPECT_TRUE(loaded.GetSeen().empty());
    }
    CMemoryStream huge;
    // The first list claims 2147483647 entries with no bytes behind it, so the count has to be
    // checked against what is left in the stream.
    huge.WriteInt32(0x7FFFFFFF);
    huge.Seek(0);
    EXPECT_FALSE(loaded.Load(huge, {}));
}

TEST(PerceptionContextTest, EventsKeepTheirBytesAndLeaveWithTheirSlotOrUnit)
{
    CAIPerceptionContext context;
    context.Reset(nullptr, 64.0f, 64.0f);
    CMemoryStream stream;
    // Writes one record as it is saved. A leading 1 announces a record and a 0 ends the list; the
    // two runs of eight bytes differ, so swapped or shifted fields would show.
    auto event = [&](float x, int32_t slot, int32_t key, int32_t side) {
        stream.WriteUInt8(1);
        stream.WriteFloat(x);
        stream.WriteFloat(8.0f);
        for (int i = 0; i < 8; ++i)
            stream.WriteUInt8(static_cast<uint8_t>(i));
        stream.WriteInt32(slot);
        for (int i = 0; i < 8; ++i)
            stream.WriteUInt8(static_cast<uint8_t>(0x10 + i));
        stream.WriteInt32(key);
        stream.WriteInt32(side);
    };
    event(8.0f, 5, 100, 1);
    event(16.0f, 6, 101, 2);
    event(600.0f, 6, 102, 2); // outside the grid: dropped
    stream.WriteUInt8(0);
    const std::vector<uint8_t> written = StreamBytes(stream);
    stream.Seek(0);
    ASSERT_TRUE(context.Load(stream));
    ASSERT_EQ(context.GetEvents().size(), 2u);

    CMemoryStream out;
    context.Save(out);
    const std::vector<uint8_t> saved = StreamBytes(out);
    // 1 marker, 8 for the position, 8 bytes, 4 for the slot, 8 bytes, 4 for the key and 4 for the
    // side make 37.
    const size_t record = 37;
    ASSERT_EQ(saved.size(), 2 * record + 1);
    // The last byte is left out because there the saved stream has its closing 0, while the
    // written one goes on with the marker of the dropped third record.
    EXPECT_TRUE(std::equal(saved.begin(), saved.end() - 1, written.begin()));

    // Slot 5 lives in list 4 and goes when tick 4 comes round.
    context.AdvanceSlot(1024 + 4);
    ASSERT_EQ(context.GetEvents().size(), 1u);
    // Slot 6 belongs to another list, so its event outlives the tick that clears slot 5.
    EXPECT_EQ(context.GetEvents()[0].unitKey, 101);

    CMemoryStream cut;
    // A marker that promises 36 more bytes is followed by just four, so the record is cut in the
    // middle.
    cut.WriteUInt8(1);
    cut.WriteInt32(0);
    cut.Seek(0);
    EXPECT_FALSE(context.Load(cut));
}

TEST_F(PerceptionTest, VisibilityMapCoversTheConeAndTheSenseOfLife)
{
    CUnit* observer = world.Place({30.0f, 20.0f, 0.0f}, 1, 0, 20.0f, 2.0f);
    CUnit* target = world.Place({30.0f, 14.0f, 0.0f}, 2, 1);
    CAIPerceptionContext context;
    context.Reset(&world.map, 100.0f, 100.0f);
    CVisibleCellGrid grid;
    MakeVisibilityMap(context, *observer, *target, grid);
    // Two cells per world unit, counted at their centres: 30 gives 59.5 and lands in cell 60, and
    // 15 gives 29.5 and lands in cell 30.
    auto cell = [](float v) { return aimap::RoundEven(2.0f * v - 0.5f); };
    EXPECT_EQ(grid.Get(cell(30.0f), cell(15.0f)), 1);   // ahead, in the cone
    EXPECT_EQ(grid.Get(cell(30.0f), cell(21.0f)), 1);   // behind, within the sense of life
    EXPECT_EQ(grid.Get(cell(30.0f), cell(26.0f)), 0);   // behind, beyond it
}
