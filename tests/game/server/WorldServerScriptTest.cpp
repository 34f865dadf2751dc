// The script language on the real server world: its functions read the world's objects, units,
// players and clock, and its commands change them.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "ai/brain/FearMotivation.h"
#include "ai/brain/GuardMotivation.h"
#include "ai/brain/PatrolMotivation.h"
#include "ai/brain/UnitBrain.h"
#include "game/server/WorldServerFixture.h"
#include "core/objects/NameObjectId.h"
#include "game/server/QuestDatabase.h"
#include "game/server/ServerConsoleCommands.h"
#include "game/players/PartyHero.h"
#include "game/players/PartyStore.h"
#include "game/players/PlayerServer.h"
#include "core/streams/MemoryStream.h"
#include "world/effects/EffectLightning.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectPointLight.h"
#include "world/objects/statics/LeverObject.h"

namespace {

// Each test writes its script as text, runs it on the fixture's real server and then checks both
// the console lines it printed and the state of the world it left. The ticks come from the test
// itself, so what has happened after n ticks can be checked exactly.
class WorldServerScriptTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first because the lines after it change settings of the server it
        // prepares.
        WorldServerTest::SetUp();
        // Units think with the game's own brains.
        server.brainFactory = MakeUnitBrain;
        Script().SetOutput(&output);
    }
    // Tests keep this reference across further calls of Run, so loading a new text has to refill
    // the same script object and not put another in its place.
    CScript& Script() { return server.zoneScriptMachine.GetScript(); }
    // Compiles the text into the zone's script and runs it for the ticks; answers the console lines.
    std::string Run(const std::string& text, int ticks = 1)
    {
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
        // answering a string cannot do. After a text that does not compile the ticks below still
        // run, so look at the first failure of a test.
        EXPECT_TRUE(server.zoneScriptMachine.Load(text, 1)) << Script().GetErrorText() << " line "
                                                           << Script().GetErrorLine();
        // Emptied after the load and before the first tick, so the answer holds the lines of these
        // ticks alone. With ticks = 0 the script is loaded but not started, and the test can count
        // the ticks itself.
        output.str("");
        for (int i = 0; i < ticks; ++i)
            server.zoneScriptMachine.Run();
        return output.str();
    }
    // The current slot's one player, whose party is Ada alone (key 501), deployed and standing
    // at (31.25, 28.75).
    void PlayerWithAda(CPlayer*& player)
    {
        // The slot with the empty name is the one the player's party belongs to. When another
        // party is swapped in, Ada's goes back here, and tests find it with FindPartyByName( "" ).
        g_partyStore.playerList.AddPlayerInfo("");
        player = AddPlayer(0);
        // A failed ASSERT leaves just this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a player who has no
        // unit.
        ASSERT_NE(player->party.AddHero("", "Human Hero", "Ada"), nullptr);
        // The key is set before the hero is deployed, so that its unit enters the world under 501
        // and can be looked up by it.
        player->party.heroes[0].unitKey = 501;
        // The list points at the party's own hero record, not at a copy, so the hero list must not
        // change between this line and the deployment.
        std::vector<CPartyHero*> records{&player->party.heroes[0]};
        server.CreateHeroes(player, records, {30, 30, 0}, CQuaternion{1, 0, 0, 0}, nullptr);
        ASSERT_NE(server.GetUnit(501), nullptr);
        // Moved away from the deployment point ( 30, 30 ) on purpose: 1.25 on each axis is well
        // beyond the 0.3 the redeployment tests allow, so a hero put back at the starting point
        // instead of his last place fails them.
        server.GetUnit(501)->m_LocalPosition = {31.25f, 28.75f, 0.0f};
    }
    // Answers the key of the new lever; callers take a negative number as a failure. The lever
    // starts unpulled, and tests pull it by setting its state to 1.
    int32_t MakeLever(const CVector& at)
    {
        CMobLeverRecord lever;
        lever.objectKind = TypeNumber(ObjectKind::Lever);
        lever.position = at;
        lever.lever.count = 2;
        return server.CreateObjectFromRecord(lever);
    }
    // A stone is a map object but no unit, which makes it the counterpart for functions and
    // commands that are meant for units.
    int32_t MakeStone(const CVector& at)
    {
        CMobObjectRecord stone;
        Fill(stone, ObjectKind::Stone, at);
        return server.CreateObjectFromRecord(stone);
    }

    std::ostringstream output;
};

// Object keys go into the script text as decimal numbers, where GetObject( key ) turns them back
// into objects.
std::string Key(int32_t key) { return std::to_string(key); }

} // namespace

// Each ConsoleFloat prints one line, so the expected text lists the answers in the order of the
// calls. The variable none is declared but not assigned and stands for a missing object.
TEST_F(WorldServerScriptTest, FunctionsReadTheWorldAndGiveNeutralAnswersForWhatIsMissing)
{
    CUnit* unit = MakeUnit(kOpen);
    ASSERT_NE(unit, nullptr);
    GiveBody(unit, 10.0f, 2.0f);
    // Four units away along x alone, so DistanceUnitUnit( u, s ) prints exactly 4.
    const int32_t stone = MakeStone({kOpen.x + 4.0f, kOpen.y, 0.0f});
    // This state bit is what WasLooted reads: the stone with it answers 1, the unit without it 0.
    // A missing object also counts as looted and answers 1.
    server.GetObject(stone)->SetState(server.GetObject(stone)->GetState() | 0x100000);
    // Player 0 gets 7 coins. No player sits in slot 3, so GetMoney( 3 ) answers 0 and raises no
    // error.
    AddPlayer(0)->party.money = 7;
    // Alarm 2 is raised at ( 5, 6 ), so IsAlarm( 2 ) is 1 and AlarmPosY( 2 ) is 6, while alarm 9
    // was not raised and answers 0.
    server.InvokeAlarm(2, CVector{5.0f, 6.0f, 0.0f}, true);
    const std::string u = Key(unit->GetKey());
    const std::string s = Key(stone);
    const std::string lines = Run(
        "GlobalVars( u : object, s : object, none : object ) WorldScript( u = GetObject( " + u + " ) s = GetObject( " +
        s +
        " ) ConsoleFloat( HP( u ) ) ConsoleFloat( MaxHP( u ) ) ConsoleFloat( IsAlive( u ) ) ConsoleFloat( IsAlive( "
        "none ) ) ConsoleFloat( GetX( u ) ) ConsoleFloat( DistanceUnitUnit( u, s ) ) ConsoleFloat( "
        "DistanceUnitUnit( u, none ) ) ConsoleFloat( WasLooted( s ) ) ConsoleFloat( WasLooted( u ) ) "
        "ConsoleFloat( WasLooted( none ) ) ConsoleFloat( GetAIClass( s ) ) ConsoleFloat( GetObjectID( "
        "GetObjectByID( \"" + u + "\" ) ) ) ConsoleFloat( GetMoney( 0 ) ) ConsoleFloat( GetMoney( 3 ) ) "
        "ConsoleFloat( IsAlarm( 2 ) ) ConsoleFloat( AlarmPosY( 2 ) ) ConsoleFloat( IsAlarm( 9 ) ) ConsoleFloat( "
        "GroupSize( GetPlayerUnits( 0 ) ) ) ConsoleFloat( IsUnitInWater( none ) ) )");
    std::ostringstream expected;
    // The distance to a missing object is 1e+30, so a script asking whether something is near gets
    // no for it. The -1 further on is the AI class of the stone, which has none.
    expected << unit->GetDefence().hitPoints << "\n"
             << unit->GetDefence().maxHitPoints << "\n1\n0\n" << kOpen.x << "\n4\n1e+30\n1\n0\n1\n-1\n"
             << unit->GetKey() << "\n7\n0\n1\n6\n0\n1\n0\n";
    EXPECT_EQ(lines, expected.str());
}

// Three scripts run one after another on the same unit, and what each leaves in the brain is the
// starting point of the next.
TEST_F(WorldServerScriptTest, UnitCommandsSteerTheUnitsBrainSidesAndState)
{
    CUnit* unit = MakeUnit(kOpen);
    ASSERT_NE(unit, nullptr);
    const std::string u = Key(unit->GetKey());
    const int32_t stone = MakeStone({kOpen.x + 4.0f, kOpen.y, 0.0f});
    // UMClear empties the brain first, so what is found afterwards comes from this script. The
    // order of the patrol commands matters: UMPatrol makes the patrol, the point goes into it, and
    // the look belongs to the point added before it.
    Run("GlobalVars( u : object, t : object ) WorldScript( u = GetObject( " + u + " ) t = GetObject( " + Key(stone) +
        " ) UMClear( u ) UMPatrol( u ) UMPatrolAddPoint( u, 10, 12 ) UMPatrolAddPointLook( u, 1, 2, 3 ) "
        "UMAg( u, 2.5 ) SetPlayer( u, 3 ) BlockUnit( u, 1 ) HideObject( t, 1 ) "
        "MoveToPoint( t, 1, 2 ) KillUnit( t ) )");
    CUnitBrain* brain = GetUnitBrain(unit);
    ASSERT_NE(brain, nullptr);
    auto* patrol = dynamic_cast<CPatrolMotivation*>(brain->FindPatrolMotivation());
    ASSERT_NE(patrol, nullptr);
    ASSERT_EQ(patrol->GetPoints().size(), 1u);
    ASSERT_EQ(patrol->GetPoints()[0].looks.size(), 1u);
    // The look's arguments 1, 2, 3 are heading, stay and turn parameter in that order, which is
    // not the order of the checks here.
    EXPECT_EQ(patrol->GetPoints()[0].looks[0].heading, 1.0f);
    EXPECT_EQ(patrol->GetPoints()[0].looks[0].turnParameter, 3.0f);
    EXPECT_EQ(patrol->GetPoints()[0].looks[0].stay, 2.0f);
    // UMAg 2.5 rounds to 2: Aggression, Fear (not a coward), Suspection and CorpseWatcher.
    EXPECT_NE(brain->FindMotivation(MotivationType::Aggression), nullptr);
    auto* fear = dynamic_cast<CFearMotivation*>(brain->FindMotivation(MotivationType::Fear));
    ASSERT_NE(fear, nullptr);
    EXPECT_NE(brain->FindMotivation(MotivationType::Suspection), nullptr);
    EXPECT_NE(brain->FindMotivation(MotivationType::CorpseWatcher), nullptr);
    EXPECT_EQ(unit->side, 3);
    EXPECT_NE(unit->GetState() & 0x800000, 0u);
    // The object held as tree is the stone made above. Of the three commands given to it,
    // HideObject works on any map object and leaves its state bit, while MoveToPoint and KillUnit
    // do nothing to it.
    CMapObject* tree = server.GetObject(stone);
    EXPECT_NE(tree->GetState() & 0x10000, 0u);
    // Orders and blows meant for units leave other objects as they are.
    EXPECT_EQ(tree->m_LocalPosition.x, kOpen.x + 4.0f);
    EXPECT_FALSE(tree->IsDead());
    // A guard order takes the place of the patrol, the standing order before it.
    Run("GlobalVars( v : object ) WorldScript( v = GetObject( " + u + " ) UMGuardEx( v, 40, 41, 5, 30 ) )");
    // The pointer patrol taken above must not be used from here on, since the brain has dropped
    // that motivation.
    EXPECT_NE(dynamic_cast<CGuardMotivation*>(brain->FindMotivation(MotivationType::Guard)), nullptr);
    EXPECT_EQ(brain->FindPatrolMotivation(), nullptr);

    // The unit dies of KillUnit; SleepUntilIdle goes on at once for a dead or idle unit.
    EXPECT_EQ(Run("GlobalVars( w : object ) WorldScript( w = GetObject( " + u +
                  " ) KillUnit( w ) SleepUntilIdle( w ) ConsoleFloat( IsDead( w ) ) )"),
              "1\n");
}

TEST_F(WorldServerScriptTest, PlayerCommandsChangeMoneyNamedValuesAndRelations)
{
    CPlayer* player = AddPlayer(0);
    // The printed lines in turn: GSSetVarMax with 1 does not lower the stored 2; a deleted value
    // reads as 0; a diplomacy of 0.5 reads back as 1 from 1 to 2 and stays 0 from 2 to 1, so
    // relations have a direction; the clock shows the fixed 13.
    EXPECT_EQ(Run("WorldScript( GiveMoney( 0, 2.9 ) GiveMoney( 5, 100 ) GSSetVar( 0, \"q.gate\", 2 ) "
                  "GSSetVarMax( 0, \"q.gate\", 1 ) ConsoleFloat( GSGetVar( 0, \"q.gate\" ) ) GSDelVar( 0, \"q.gate\" ) "
                  "ConsoleFloat( GSGetVar( 0, \"q.gate\" ) ) SetDiplomacy( 1, 2, 0.5 ) ConsoleFloat( GetDiplomacy( 1, 2 ) ) "
                  "ConsoleFloat( GetDiplomacy( 2, 1 ) ) SetWind( 1, 0, 0, 5 ) FixWorldTime( 13 ) ConsoleFloat( "
                  "GetWorldTime() ) )"),
              "2\n0\n1\n0\n13\n");
    // Amounts lose their fraction, so 2.9 pays 2. The 100 for player 5 goes nowhere, as that slot
    // has no player.
    EXPECT_EQ(player->party.money, 2);
    // Heroes of the player's own party, named with or without the empty party part.
    Run("WorldScript( AddUnitToParty( 0, \"::Scout\", \"unhuma Villager\" ) AddUnitToParty( 0, \"Camp::Cook\", "
        "\"unhuma Villager\" ) )");
    // One hero and not two: no party named Camp exists here, so the cook is not added anywhere,
    // least of all to the player's own party.
    ASSERT_EQ(player->party.heroes.size(), 1u);
    // A hero's key is computed from the name after the double colon, which is why the plain
    // "Scout" below finds the same hero.
    EXPECT_EQ(player->party.heroes[0].unitKey, NameToObjectId("Scout"));
    Run("WorldScript( RemoveUnitFromParty( 0, \"Scout\" ) )");
    EXPECT_TRUE(player->party.heroes.empty());
    float hour = 0.0f;
    // Starts finite, so that the infinite rate checked below can come only from GetTime.
    float rate = 1.0f;
    server.GetTime(hour, rate);
    // A stopped clock.
    EXPECT_TRUE(std::isinf(rate));
    // The strength of the wind is clamped to 1.
    EXPECT_EQ(server.windForce, 1.0f);
}

TEST_F(WorldServerScriptTest, AddUnitToServerPutsAUnitWithoutOwnerUnderItsNamesKey)
{
    // The failing "ghost" stands between the warden and the query on purpose: the query's line
    // shows that the script went on in the same tick.
    const std::string lines = Run("WorldScript( AddUnitToServer( \"warden\", \"unhuma Villager\", \"Osric\", 30, 31, 0 ) "
                                  "AddUnitToServer( \"ghost\", \"no such prototype\", \"Nobody\", 34, 30, 0 ) "
                                  "ConsoleFloat( IsAlive( GetObjectByName( \"warden\" ) ) ) )");
    auto* warden = dynamic_cast<CUnit*>(server.GetUnit(NameToObjectId("warden")));
    ASSERT_NE(warden, nullptr);
    EXPECT_STREQ(warden->GetName(), "Osric");
    EXPECT_FALSE(warden->HasOwner());
    // A tolerance of 1 leaves room for the unit to be set down beside the exact point that was
    // asked for.
    EXPECT_NEAR(warden->m_LocalPosition.x, 30.0f, 1.0f);
    EXPECT_NEAR(warden->m_LocalPosition.y, 31.0f, 1.0f);
    // A prototype the databases lack makes no unit, and the script goes on.
    EXPECT_EQ(server.GetUnit(NameToObjectId("ghost")), nullptr);
    // The script finds the unit by its name at once.
    EXPECT_EQ(lines, "1\n");
}

// Reward is a script with a condition: it waits, tested again in the ticks that follow, until the
// lever's state is 1, and then runs its body. The test ticks it before and after the lever is
// pulled.
TEST_F(WorldServerScriptTest, ASmallQuestOfAWardenALeverAndAReward)
{
    CPlayer* player = AddPlayer(0);
    CUnit* warden = MakeUnit(kOpen);
    ASSERT_NE(warden, nullptr);
    const int32_t lever = MakeLever({26.0f, 30.0f, 0.0f});
    ASSERT_GE(lever, 0);
    const std::string text = "GlobalVars( Warden : object, Handle : object ) DeclareScript Reward() "
                             "Script Reward( if ( IsEqual( GetLeverState( Handle ), 1 ) ) then ( KillScript() "
                             "GiveMoney( 0, 50.9 ) GSSetVar( 0, \"q.gate\", 2 ) UMGuard( Warden, 30, 30, 5 ) "
                             "ConsoleString( \"rewarded\" ) ) ) "
                             "WorldScript( Warden = GetObject( " +
                             Key(warden->GetKey()) + " ) Handle = GetObject( " + Key(lever) +
                             " ) GSSetVar( 0, \"q.gate\", 1 ) Reward() )";
    // Three ticks with the lever at 0 print nothing and leave the quest value at the 1 that
    // WorldScript set, so the condition holds the body back.
    EXPECT_EQ(Run(text, 3), "");
    EXPECT_EQ(player->party.values.Get("q.gate"), 1.0f);
    // The player pulls the lever; the next tick pays once.
    dynamic_cast<CLeverObject*>(server.GetObject(lever))->SetState(1, 0.0f);
    // Emptied and ticked by hand: calling Run would load the text again and start the quest from
    // the beginning instead of going on with the waiting script.
    output.str("");
    for (int i = 0; i < 3; ++i)
        server.zoneScriptMachine.Run();
    // One line from three ticks. KillScript stands first in the body, yet the commands after it
    // are still carried out; it ends the script once this pass is done, so the reward is not paid
    // again.
    EXPECT_EQ(output.str(), "rewarded\n");
    // The reward of 50.9 loses its fraction, as with any amount of money given by a script.
    EXPECT_EQ(player->party.money, 50);
    EXPECT_EQ(player->party.values.Get("q.gate"), 2.0f);
    CUnitBrain* brain = GetUnitBrain(warden);
    ASSERT_NE(brain, nullptr);
    EXPECT_NE(brain->FindMotivation(MotivationType::Guard), nullptr);
}

// The state is saved after k ticks, the original runs on for 12 more as the reference, and a
// second machine loads the state and runs 12 as well. Both must print the same in each of these
// ticks.
TEST_F(WorldServerScriptTest, AZoneScriptSavedAtTickKGoesOnAfterItsLoadAsTheUninterruptedRun)
{
    CUnit* first = MakeUnit(kOpen);
    CUnit* second = MakeUnit({32.0f, 30.0f, 0.0f});
    ASSERT_TRUE(first != nullptr && second != nullptr);
    const std::string text =
        "GlobalVars( g : group, i : object, n : float ) DeclareScript Watch( u : object ) "
        "Script Watch ( if ( IsAlive( u ) ) then ( n = Add( n, 1 ) Sleep( 3 ) ConsoleFloat( Add( GetX( u ), n ) ) ) ) "
        "WorldScript( AddObject( g, GetObject( " +
        Key(first->GetKey()) + " ) ) AddObject( g, GetObject( " + Key(second->GetKey()) +
        " ) ) CreatePointLight( 1, 10, 10, 2, 50, 255, 255, 255 ) MovePointLight( 1, 30, 10, 2, 20, 1 ) "
        "CreateParticleSource( 4, 5, 5, 0, 1, \"FireBlast\" ) For( i, g ) ( Watch( i ) ) Sleep( 5 ) "
        "ConsoleFloat( GroupSize( g ) ) )";
    // Loaded with no tick, so that k below counts from the very first one.
    Run(text, 0);
    CScript& script = Script();
    // At tick 4 scripts are still asleep and have lines to print, so the saved state has to carry
    // their sleep counters and local variables as well as the globals.
    const int k = 4;
    for (int i = 0; i < k; ++i)
        script.Run();
    CMemoryStream saved;
    // Saved before the reference run, because that run uses up the state it starts from.
    script.SaveState(saved);

    // The uninterrupted run.
    std::vector<std::string> uninterrupted;
    for (int i = 0; i < 12; ++i) {
        output.str("");
        script.Run();
        uninterrupted.push_back(output.str());
    }
    // A machine of the same world loads the state of tick k and goes on from there.
    CScript restored;
    // World, effects and output are links to live objects and not part of the saved state. They
    // are set before LoadState, which looks the saved objects up in the world.
    restored.SetWorld(&server.scriptWorld);
    restored.SetEffects(&server.scriptEffects);
    restored.SetOutput(&output);
    // Writing left the stream at its end; reading has to start from the beginning.
    saved.Seek(0);
    ASSERT_TRUE(restored.LoadState(saved));
    ASSERT_EQ(restored.globals.groups[0].Size(), 2);
    EXPECT_TRUE(restored.pointLights[0].effect.effect);
    // The lifetime counts down by one a tick, and the original has run 12 ticks since the save. If
    // it was saved at 100, the original is now at 88 and the restored source is back at 100.
    EXPECT_EQ(restored.particleSources.front().lifetime, script.particleSources.front().lifetime + 12);
    std::vector<std::string> resumed;
    for (int i = 0; i < 12; ++i) {
        output.str("");
        restored.Run();
        resumed.push_back(output.str());
    }
    // Compared tick by tick and not as one joined text, so a line that comes one tick early or
    // late also fails.
    EXPECT_EQ(resumed, uninterrupted);
    // Guards the comparison above: two runs that print nothing would be equal too.
    EXPECT_NE(uninterrupted[0] + uninterrupted[1] + uninterrupted[2], "");
    // An object gone from the world by the time of the load comes back as none.
    server.RemoveObject(second->GetKey());
    saved.Seek(0);
    CScript later;
    // The world alone is enough here, since this machine loads the state but is not run.
    later.SetWorld(&server.scriptWorld);
    ASSERT_TRUE(later.LoadState(saved));
    // The entry of the removed unit is still in the group, but empty, so the size stays 2.
    // PurgeRemoved drops such entries and leaves 1.
    EXPECT_EQ(later.globals.groups[0].Size(), 2);
    later.globals.groups[0].PurgeRemoved();
    EXPECT_EQ(later.globals.groups[0].Size(), 1);
}

TEST_F(WorldServerScriptTest, TheImmediateScriptRunsConsoleLinesAtOnceAndInEveryUpdate)
{
    CPlayer* player = AddPlayer(0);
    // The immediate script is a separate script object, so the output given to the zone's script
    // in SetUp does not serve it.
    server.immediateScript.SetOutput(&output);
    CScriptError error;
    // The first tick runs inside this call, up to the Sleep: the 5 coins are there at once, the
    // last coin is not.
    ASSERT_TRUE(server.RunImmediateScript("WorldScript( GiveMoney( 0, 5 ) Sleep( 1 ) GiveMoney( 0, 1 ) )", true, error));
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(player->party.money, 5);
    // The zone script's switch is off; the immediate script goes on in the world's update.
    ASSERT_FALSE(server.zoneScriptRunning);
    // Two updates are enough for Sleep( 1 ) to pass, and the sixth coin arrives.
    server.WorldUpdate(false);
    server.WorldUpdate(false);
    EXPECT_EQ(player->party.money, 6);
    // The text lacks the amount and also the last bracket. The missing parameter comes first in
    // the text, and it is the error reported.
    EXPECT_FALSE(server.RunImmediateScript("WorldScript( GiveMoney( 0 )", true, error));
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.message, "Not enough parameters");
}

TEST_F(WorldServerScriptTest, AnObjectLeavingTheWorldLeavesTheImmediateScriptToo)
{
    CUnit* unit = MakeUnit(kOpen);
    ASSERT_NE(unit, nullptr);
    const int32_t key = unit->GetKey();
    CScriptError error;
    // The long Sleep keeps the script alive, so that it still holds the unit when the unit is
    // removed.
    ASSERT_TRUE(server.RunImmediateScript("GlobalVars( u : object ) WorldScript( u = GetObject( " + Key(key) + " ) Sleep( 100 ) )",
                                          true, error))
        << error.message;
    CScript& immediate = server.immediateScript;
    ASSERT_EQ(immediate.globals.objects.size(), 1u);
    ASSERT_EQ(immediate.globals.objects[0].Get(), unit);
    server.RemoveObject(key);
    // The reference is emptied by the removal itself, before any update runs the script. The raw
    // pointer unit must not be followed after this point.
    EXPECT_EQ(immediate.globals.objects[0].Get(), nullptr);
    // An update with the emptied variable must leave the sleeping script free of errors.
    server.WorldUpdate(false);
    EXPECT_EQ(immediate.GetErrorCode(), 0);
}

// Each command fills a slot of the script, and the slot refers to an effect that lives in the
// server's effects map. The test follows that way from slot to effect and compares the effect's
// fields with the command's arguments.
TEST_F(WorldServerScriptTest, EffectCommandsMakeWorldEffectsOfTheirTypes)
{
    Run("WorldScript( CreateParticleSource( -1, 4, 5, 1, 2, \"campfire\" ) CreateLightning( 3, 0, 0, 20, 0, 0, 0, -7 ) "
        "CreatePointLight( 2, 4, 5, 2, 30, 255, 128, 0 ) )");
    CScript& script = Script();
    ASSERT_EQ(script.particleSources.size(), 1u);
    auto* particles = dynamic_cast<CEffectParticle*>(script.particleSources.front().effect.effect.Get());
    ASSERT_NE(particles, nullptr);
    // The id -1 given in the script is not kept as it is; the source is stored under -2.
    EXPECT_EQ(script.particleSources.front().id, -2);
    EXPECT_EQ(particles->particleType, 0x2001);
    EXPECT_EQ(particles->m_LocalPosition.x, 4.0f);
    EXPECT_EQ(server.effects.count(particles->GetKey()), 1u);
    auto* lightning = dynamic_cast<CEffectLightning*>(script.lightnings.front().effect.effect.Get());
    ASSERT_NE(lightning, nullptr);
    // The numbers after the id 3 are the start ( 0, 0, 20 ), the end ( 0, 0, 0 ) and the strength
    // -7.
    EXPECT_EQ(lightning->start.z, 20.0f);
    EXPECT_EQ(lightning->strength, -7.0f);
    // The light with the script's id 2 sits in the first free slot, so the index here is not the
    // id.
    auto* light = dynamic_cast<CEffectPointLight*>(script.pointLights[0].effect.effect.Get());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->radius, 30.0f);
    // Scripts give colours from 0 to 255 and the effect keeps them from 0 to 1: 128 becomes about
    // 0.502.
    EXPECT_FLOAT_EQ(light->colour.y, 128.0f / 255.0f);
    // Read now, because the light must not be touched once the next script has deleted it.
    const int32_t key = light->GetKey();
    Run("WorldScript( DeletePointLight( 2 ) DeleteLightning( 3 ) )");
    EXPECT_EQ(server.effects.count(key), 0u);
    EXPECT_TRUE(script.lightnings.empty());
}

TEST_F(WorldServerZoneTest, TheSampleZoneScriptDrivesItsQuestGateCampfireAndPatrol)
{
    // Set before NewZone, so that the units the zone brings are given the game's brains.
    server.brainFactory = MakeUnitBrain;
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "island"));
    CPlayer* player = AddPlayer(0);
    server.SetTimeOfDay(12.0f);
    std::ostringstream lines;
    // This test uses another fixture than the ones above, so it brings its own stream for the
    // script's lines.
    server.zoneScriptMachine.GetScript().SetOutput(&lines);
    server.ReloadZoneScript("island.mob");
    server.StartZoneScript();
    // Ticks the script machine alone and not the world's update.
    auto tick = [this](int n) {
        for (int i = 0; i < n; ++i)
            server.zoneScriptMachine.Run();
    };
    tick(2);
    CScript& script = server.zoneScriptMachine.GetScript();
    ASSERT_EQ(script.GetErrorCode(), 0) << script.GetErrorText() << " line " << script.GetErrorLine();
    EXPECT_EQ(lines.str(), "");
    // The villager walks his round.
    CUnit* elder = dynamic_cast<CUnit*>(server.GetObject(3001));
    ASSERT_NE(elder, nullptr);
    ASSERT_NE(Half(elder), nullptr);
    // Tied to the globals of the sample script: five objects, the elder at index 1. A change to
    // its GlobalVars has to be followed here.
    ASSERT_EQ(script.globals.objects.size(), 5u);
    EXPECT_EQ(script.globals.objects[1].Get(), elder);
    CUnitBrain* brain = GetUnitBrain(elder);
    ASSERT_NE(brain, nullptr);
    auto* patrol = dynamic_cast<CPatrolMotivation*>(brain->FindPatrolMotivation());
    ASSERT_NE(patrol, nullptr);
    EXPECT_EQ(patrol->GetPoints().size(), 2u);
    // The fire pit burns while the world darkens: from dusk after eight in the evening until eight in
    // the morning.
    struct SHour {
        float hour;
        bool lit;
    };
    // The order matters, since each hour starts from what the one before it left. The fire goes
    // on, stays on across midnight, goes out and is lit again; at 23 and 7.5 there must still be
    // one source, so a burning fire is not lit twice.
    for (const SHour& at : {SHour{12.0f, false}, SHour{19.5f, false}, SHour{21.0f, true}, SHour{23.0f, true},
                            SHour{7.5f, true}, SHour{8.5f, false}, SHour{21.0f, true}}) {
        // Names the hour in the message when a check in the loop fails.
        SCOPED_TRACE(at.hour);
        server.SetTimeOfDay(at.hour);
        tick(2);
        // An ASSERT, because front() below must not be called on an empty list.
        ASSERT_EQ(script.particleSources.size(), at.lit ? 1u : 0u);
        if (at.lit) {
            EXPECT_EQ(script.particleSources.front().id, 7);
            EXPECT_TRUE(script.pointLights[0].effect.effect);
        }
    }

    // The quest of the beach (its variables under its zone's name, as the quest log reads them):
    // on from the start with its first objective; a hero of the party comes to the elder, then
    // opens the gate.
    EXPECT_EQ(player->party.values.Get("q.Tz1T.Tz1T"), 1.0f);
    // A value of 1 is a quest or objective under way, 2 a finished one. Objective 1 goes from 1 to
    // 2 when the hero arrives and sets objective 2 to 1; the opened gate takes objective 2 and the
    // quest itself to 2.
    EXPECT_EQ(player->party.values.Get("q.Tz1T.Tz1T.1"), 1.0f);
    // Two units beside the elder, which is close enough for the script to count as having reached
    // him.
    CUnit* hero = MakeUnit({elder->m_LocalPosition.x + 2.0f, elder->m_LocalPosition.y, 0.0f});
    ASSERT_NE(hero, nullptr);
    hero->SetSide(0);
    tick(3);
    EXPECT_EQ(player->party.values.Get("q.Tz1T.Tz1T.1"), 2.0f);
    EXPECT_EQ(player->party.values.Get("q.Tz1T.Tz1T.2"), 1.0f);
    // The gate of this quest is a lever object, and setting its state to 1 is what the script sees
    // as opened.
    auto* gate = dynamic_cast<CLeverObject*>(server.GetObject(3100));
    ASSERT_NE(gate, nullptr);
    gate->SetState(1, 0.0f);
    tick(3);
    EXPECT_EQ(player->party.values.Get("q.Tz1T.Tz1T.2"), 2.0f);
    EXPECT_EQ(player->party.values.Get("q.Tz1T.Tz1T"), 2.0f);
    EXPECT_EQ(player->party.values.Get("q.gate"), 2.0f);
    EXPECT_EQ(player->party.money, 25);
}

TEST_F(WorldServerScriptTest, UnitsTakeAndLoseQuestItemsAndSpells)
{
    CUnit* unit = MakeUnit(kOpen);
    ASSERT_NE(unit, nullptr);
    const std::string u = Key(unit->GetKey());
    // Two unknown names and one real item of the wrong kind: none of them gives the unit anything,
    // and none stops the script.
    Run("GlobalVars( u : object ) WorldScript( u = GetObject( " + u +
        " ) GiveUnitQuestItem( u, \"no such item\" ) GiveUnitQuestItem( u, \"healing potion\" ) "
        "GiveUnitSpell( u, \"no such spell\" ) )");
    // Only quest items go to the unit this way.
    EXPECT_TRUE(unit->GetInventory().empty());
    Run("GlobalVars( v : object ) WorldScript( v = GetObject( " + u +
        " ) GiveUnitQuestItem( v, \"old_key\" ) GiveUnitSpell( v, \"heal\" ) )");
    ASSERT_EQ(unit->GetInventory().size(), 1u);
    EXPECT_EQ(dynamic_cast<CItemQuest*>(unit->GetInventory()[0].Get())->useValue, 17);
    EXPECT_NE(unit->spells[0].Get(), nullptr);
    // RemoveQuestItem goes by the item's use value and not by its name: 16 matches nothing the
    // unit has, 17 is the key's.
    Run("GlobalVars( w : object ) WorldScript( w = GetObject( " + u + " ) RemoveQuestItem( w, 16 ) "
        "ConsoleFloat( 1 ) RemoveQuestItem( w, 17 ) )");
    EXPECT_TRUE(unit->GetInventory().empty());
}

TEST_F(WorldServerScriptTest, ConsoleLinesRunInTheImmediateScript)
{
    CPlayer* player = AddPlayer(0);
    CScriptError error;
    EXPECT_TRUE(server.RunImmediateScript("WorldScript( GiveMoney( 0, 3 ) )", true, error));
    EXPECT_EQ(player->party.money, 3);
    // The amount is missing, so the text does not compile and nothing of it runs.
    EXPECT_FALSE(server.RunImmediateScript("WorldScript( GiveMoney( 0 ) )", true, error));
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.line, 1);
    EXPECT_EQ(error.message, "Not enough parameters");
    // A script names objects files of the maps folder only; a missing one is skipped with a line.
    EXPECT_EQ(Run("WorldScript( AddMob( \"..\\\\secret.mob\" ) AddMob( \"missing.mob\" ) )"),
              "Script: AddMob: no objects file \"..\\\\secret.mob\" in the maps folder\n"
              "Script: AddMob: no objects file \"missing.mob\" in the maps folder\n");
    EXPECT_TRUE(server.addedObjectFiles.empty());
}

namespace {

// The party store's named slots are the program's own: each test that fills them leaves them empty.
struct SEmptyPartySlots {
    // Emptied at both ends of a test, so it neither sees slots left by others nor leaves its own.
    // Being a destructor, the second part also runs when an ASSERT ends the test early.
    SEmptyPartySlots() { g_partyStore.playerList = CPlayerInfoList(); }
    ~SEmptyPartySlots() { g_partyStore.playerList = CPlayerInfoList(); }
};

// How many of the kind of item the party carries.
int32_t CountOf(const CParty& party, const CItem& kind)
{
    int32_t count = 0;
    // Adds up the counts of the stacks and not the entries: one entry of three potions counts 3.
    // Empty references are passed over.
    for (const CInstanceRef<CItem>& item : party.inventory)
        if (item && item->IsSame(kind))
            count += item->GetCount();
    return count;
}

} // namespace

TEST_F(WorldServerScriptTest, NamedPartiesHoldHeroesLootAndMoneyOfTheirOwn)
{
    SEmptyPartySlots slots;
    CPlayer* player = AddPlayer(0);
    // No player sits in slot 5, so "Nobody" is not made and two named parties remain.
    Run("WorldScript( CreateParty( 0, \"Camp\" ) CreateParty( 0, \"Cart\" ) CreateParty( 5, \"Nobody\" ) "
        "AddUnitToParty( 0, \"Camp::Cook\", \"unhuma Villager\" ) AddUnitToParty( 0, \"::Scout\", \"unhuma Villager\" ) )");
    ASSERT_EQ(g_partyStore.playerList.entries.size(), 2u);
    CParty* camp = g_partyStore.playerList.FindPartyByName("Camp");
    CParty* cart = g_partyStore.playerList.FindPartyByName("Cart");
    ASSERT_TRUE(camp != nullptr && cart != nullptr);
    ASSERT_EQ(camp->heroes.size(), 1u);
    EXPECT_EQ(camp->heroes[0].unitKey, NameToObjectId("Cook"));
    ASSERT_EQ(player->party.heroes.size(), 1u);

    // Stats and items of a stored hero onto the player's own hero; a hero onto itself keeps its items.
    camp->heroes[0].name = "Cook the Bold";
    camp->heroes[0].morph[0] = 0.5f;
    camp->heroes[0].AddQuickItem(server.CreateItemByName("healing potion"));
    // The last two commands are the edge cases: a hero copied onto itself, and a source that does
    // not exist, which must leave the scout as the first copy made him.
    Run("WorldScript( CopyStats( 0, \"Camp::Cook\", \"Scout\" ) CopyItems( 0, \"Camp::Cook\", \"::Scout\" ) "
        "CopyItems( 0, \"Camp::Cook\", \"Camp::Cook\" ) CopyStats( 0, \"Camp::Nobody\", \"Scout\" ) )");
    const CPartyHero& scout = player->party.heroes[0];
    EXPECT_EQ(scout.name, "Cook the Bold");
    EXPECT_EQ(scout.morph[0], 0.5f);
    // The copy brings the name and looks but not the key, so the scout remains the same unit to
    // the world and to scripts.
    EXPECT_EQ(scout.unitKey, NameToObjectId("Scout"));
    ASSERT_EQ(scout.quickItems.size(), 1u);
    // The item is duplicated, not shared or moved: each hero has one potion, and they are
    // different objects.
    EXPECT_NE(scout.quickItems[0].Get(), camp->heroes[0].quickItems[0].Get());
    EXPECT_EQ(camp->heroes[0].quickItems.size(), 1u);

    // CopyLoot makes the cart's loot and money the camp's; AddLoot adds them.
    CInstanceRef<CItem> potion(server.CreateItemByName("healing potion"));
    CInstanceRef<CItem> sword(server.CreateItemByName("short sword.iron"));
    ASSERT_TRUE(potion && sword);
    camp->AddItem(potion.Get(), false, true)->SetCount(3);
    camp->money = 40;
    cart->AddItem(sword.Get(), false, true);
    cart->money = 7;
    // The first name is the source, the second the target. The cart had a sword and 7 coins;
    // afterwards it has the camp's 3 potions and 40 coins and the sword is gone. Copying the camp
    // onto itself must not empty it.
    Run("WorldScript( CopyLoot( 0, \"Camp\", \"Cart\" ) CopyLoot( 0, \"Camp\", \"Camp\" ) )");
    EXPECT_EQ(CountOf(*cart, *potion), 3);
    EXPECT_EQ(CountOf(*cart, *sword), 0);
    EXPECT_EQ(cart->money, 40);
    EXPECT_EQ(CountOf(*camp, *potion), 3);
    EXPECT_NE(cart->inventory[0].Get(), camp->inventory[0].Get());
    // The camp's 3 potions and 40 coins are added to the cart's same amounts, giving 6 and 80.
    // Adding the cart to itself then doubles that to 12 and 160, so it must not loop over a list
    // it is extending.
    Run("WorldScript( AddLoot( 0, \"Camp\", \"Cart\" ) AddLoot( 0, \"Cart\", \"Cart\" ) )");
    // Items of the same kind join one stack, so 12 potions are still a single entry.
    ASSERT_EQ(cart->inventory.size(), 1u);
    EXPECT_EQ(CountOf(*cart, *potion), 12);
    EXPECT_EQ(cart->money, 160);

    // The current party: the player's party goes into the slot it came from, the named one comes in.
    Run("WorldScript( SetCurrentParty( 0, \"Camp\" ) )");
    EXPECT_EQ(g_partyStore.playerList.loadedName, "Camp");
    ASSERT_EQ(player->party.heroes.size(), 1u);
    EXPECT_EQ(player->party.heroes[0].unitKey, NameToObjectId("Cook"));
    EXPECT_EQ(player->party.money, 40);

    // The second removal finds no such party and does nothing.
    Run("WorldScript( RemoveParty( 0, \"Cart\" ) RemoveParty( 0, \"Cart\" ) )");
    EXPECT_EQ(g_partyStore.playerList.entries.size(), 1u);
    EXPECT_EQ(g_partyStore.playerList.FindPartyByName("Cart"), nullptr);
}

TEST_F(WorldServerScriptTest, ScriptEventsGoToEveryPlayer)
{
    CPlayer* first = AddPlayer(0);
    CPlayer* second = AddPlayer(1);
    // Takes away what joining the game has queued, so that the bytes read below begin with the
    // script's events.
    TakeSent(first);
    TakeSent(second);
    Run("WorldScript( SendEvent( 3.7, 42.9 ) SendEvent( 5, -2 ) SendStringEvent( 1, \"The gate opens.\" ) )");
    for (CPlayer* player : {first, second}) {
        const std::vector<uint8_t> sent = TakeSent(player);
        // An event is 6 bytes: the type 18, the event number in one byte, and the value in four
        // bytes, lowest first. The numbers lose their fractions, so 3.7 and 42.9 are sent as 3 and
        // 42, and -2 becomes FE FF FF FF.
        const std::vector<uint8_t> events{18, 3, 42, 0, 0, 0, 18, 5, 0xFE, 0xFF, 0xFF, 0xFF};
        // Makes sure that the reads at byte 12 and from byte 13 on stay inside the message.
        ASSERT_GT(sent.size(), events.size() + 1);
        EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 12), events);
        EXPECT_EQ(sent[12], 19);
        EXPECT_NE(std::string(sent.begin() + 13, sent.end()).find("The gate opens."), std::string::npos);
    }
}

TEST_F(WorldServerScriptTest, AUnitsAIClassIsTheClassItMovesInOnTheAIMap)
{
    CUnit* unit = MakeUnit(kOpen);
    ASSERT_NE(unit, nullptr);
    const std::string u = Key(unit->GetKey());
    EXPECT_EQ(Run("GlobalVars( u : object ) WorldScript( u = GetObject( " + u + " ) ConsoleFloat( GetAIClass( u ) ) )"),
              std::to_string(unit->movementClass) + "\n");
    // Changed on the living unit, so the second answer shows that the class is read at the time of
    // the call.
    unit->movementClass = 1;
    EXPECT_EQ(Run("GlobalVars( v : object ) WorldScript( v = GetObject( " + u + " ) ConsoleFloat( GetAIClass( v ) ) )"),
              "1\n");
}

namespace {

// Records what the scripts ask of the client side.
class CRecordingPresentation : public CScriptPresentation {
public:
    uint32_t GetCameraState() override { return cameraState; }
    void PlayCamera(const std::string& name) override { calls.push_back("camera " + name); }
    void PlayMovie(const std::string& path) override { calls.push_back("movie " + path); }
    void SetBackgroundColor(uint32_t colour) override
    {
        char text[16];
        // Always eight digits, so that leading zeros are kept and the texts can be compared; the
        // buffer has room for them and the closing zero.
        std::snprintf(text, sizeof text, "%08X", colour);
        calls.push_back(std::string("colour ") + text);
    }

    uint32_t cameraState = 0;
    // Kept in the order they came, so one comparison checks which calls were made, with what, and
    // in which order.
    std::vector<std::string> calls;
};

} // namespace

TEST_F(WorldServerScriptTest, CameraMoviesAndBackgroundGoThroughTheClientSide)
{
    const std::string text = "WorldScript( ConsoleFloat( IsCameraPlaying() ) PlayCamera( \"gate.cam\" ) PlayMovie( "
                             "\"Intro.bik\" ) PlayMovie( \"..\\\\config\\\\ai.reg\" ) SetBackGroundColor( 10, 20, 300 ) "
                             "SetBackGroundColor( -5, 255, 0 ) )";
    // Without a client side nothing plays.
    EXPECT_EQ(Run(text), "0\n");

    CRecordingPresentation presentation;
    // IsCameraPlaying picks the bit 0x20 out of the state: 0x25 & 0x20 is 32, and the script gets
    // 32 and not 1.
    presentation.cameraState = 0x25;
    server.scriptWorld.SetPresentation(&presentation);
    const std::string cd = g_appPaths.cdromPath;
    // The path is shared by the whole program, so the old value is put back right after the run.
    g_appPaths.cdromPath = "cd/";
    const std::string lines = Run(text);
    g_appPaths.cdromPath = cd;
    // The world keeps a plain pointer to the local object, which has to be cleared before that
    // object goes out of scope.
    server.scriptWorld.SetPresentation(nullptr);
    EXPECT_EQ(lines.substr(0, 3), "32\n");
    EXPECT_NE(lines.find("PlayMovie"), std::string::npos);
    // The movie outside its folder makes no call, just a console line. Colours are FF followed by
    // red, green and blue, each clamped to 0 to 255: 10, 20, 300 gives 0A 14 FF, and -5, 255, 0
    // gives 00 FF 00.
    EXPECT_EQ(presentation.calls, (std::vector<std::string>{"camera gate.cam", "movie cd/Movies\\Intro.bik",
                                                              "colour FF0A14FF", "colour FF00FF00"}));
}

TEST_F(WorldServerScriptTest, RedeployingThePartyPutsItsHeroesBackWhereTheyStoodThroughTheCurrentSlot)
{
    SEmptyPartySlots slots;
    CPlayer* player = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayerWithAda(player));

    // Slot 4 has no player, so the second command has nothing to redeploy.
    Run("WorldScript( RedeployParty( 0 ) RedeployParty( 4 ) )");
    // Looked up again by key, since the redeployment may have replaced the unit object.
    CMapObject* ada = server.GetUnit(501);
    ASSERT_NE(ada, nullptr);
    EXPECT_NEAR(ada->m_LocalPosition.x, 31.25f, 0.3f);
    EXPECT_NEAR(ada->m_LocalPosition.y, 28.75f, 0.3f);
    EXPECT_TRUE(player->OwnsUnit(501));
    // The party went through the current slot, and the next deployment sends no camera set-up.
    ASSERT_EQ(g_partyStore.playerList.entries.front()->party.heroes.size(), 1u);
    EXPECT_EQ(g_partyStore.playerList.entries.front()->party.heroes[0].unitKey, 501);
    EXPECT_EQ(static_cast<CPlayerServer*>(player->GetConnection())->viewPoint.z, CWorldServer::kRespawnMark);
}

// A script swaps the player's party for a named one and redeploys: the party that comes in is put
// into the zone whole, and the heroes it replaced leave for the slot they belong to, their state
// kept. A lone hero takes the place of the lone hero it replaced.
TEST_F(WorldServerScriptTest, ASwappedInPartyIsDeployedWholeAndTheSwappedOutOneLeaves)
{
    SEmptyPartySlots slots;
    CPlayer* player = nullptr;
    ASSERT_NO_FATAL_FAILURE(PlayerWithAda(player));
    // One hero in the camp and two in the cart, so that the test covers both a swap of one for one
    // and of two for one.
    Run("WorldScript( CreateParty( 0, \"Camp\" ) CreateParty( 0, \"Cart\" ) "
        "AddUnitToParty( 0, \"Camp::Cook\", \"unhuma Villager\" ) "
        "AddUnitToParty( 0, \"Cart::Carter\", \"unhuma Villager\" ) AddUnitToParty( 0, \"Cart::Mule\", \"unhuma Villager\" ) )");
    const int32_t cook = NameToObjectId("Cook");
    const int32_t carter = NameToObjectId("Carter");
    const int32_t mule = NameToObjectId("Mule");

    // One hero for one: the cook stands where Ada stood; Ada goes back to the default slot.
    Run("WorldScript( SetCurrentParty( 0, \"Camp\" ) RedeployParty( 0 ) )");
    EXPECT_EQ(server.GetUnit(501), nullptr);
    CMapObject* cookUnit = server.GetUnit(cook);
    ASSERT_NE(cookUnit, nullptr);
    EXPECT_TRUE(player->OwnsUnit(cook));
    EXPECT_FALSE(player->OwnsUnit(501));
    EXPECT_NEAR(cookUnit->m_LocalPosition.x, 31.25f, 0.3f);
    EXPECT_NEAR(cookUnit->m_LocalPosition.y, 28.75f, 0.3f);
    CParty* home = g_partyStore.playerList.FindPartyByName("");
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(home->heroes.size(), 1u);
    EXPECT_EQ(home->heroes[0].unitKey, 501);
    EXPECT_EQ(home->heroes[0].name, "Ada");
    ASSERT_EQ(player->party.heroes.size(), 1u);
    EXPECT_EQ(player->party.heroes[0].unitKey, cook);

    // Two heroes for one: both come, the cook goes back to the camp.
    Run("WorldScript( SetCurrentParty( 0, \"Cart\" ) RedeployParty( 0 ) )");
    EXPECT_EQ(server.GetUnit(cook), nullptr);
    ASSERT_EQ(player->party.heroes.size(), 2u);
    for (int32_t key : {carter, mule}) {
        EXPECT_NE(server.GetUnit(key), nullptr) << key;
        EXPECT_TRUE(player->OwnsUnit(key)) << key;
    }
    // The cook left the zone for the slot he was loaded from, with his key kept, so he can be
    // swapped in again later.
    ASSERT_EQ(g_partyStore.playerList.FindPartyByName("Camp")->heroes.size(), 1u);
    EXPECT_EQ(g_partyStore.playerList.FindPartyByName("Camp")->heroes[0].unitKey, cook);
}

// A completed quest marks every named party changed: the parties kept aside have missed it. The
// slot the live party is loaded from again loses its mark.
TEST_F(WorldServerScriptTest, ACompletedQuestMarksTheNamedPartiesChanged)
{
    SEmptyPartySlots slots;
    // The database belongs to the whole program, so a copy is kept and put back in the last line.
    // The test uses EXPECT throughout; an ASSERT in between could return early and leave the added
    // quest behind for other tests.
    const CQuestDatabase quests = g_questDatabase;
    CQuestRecord ruins;
    ruins.name = "Ruins";
    ruins.experience = 100.0f;
    g_questDatabase.AddQuest(ruins);
    // With the Camp made below this gives two slots, the player's own and one kept aside.
    g_partyStore.playerList.AddPlayerInfo("");
    AddPlayer(0);
    Run("WorldScript( CreateParty( 0, \"Camp\" ) QuestComplete( 0, \"Nowhere\" ) )");
    for (const CSharedRef<CPlayerInfo>& slot : g_partyStore.playerList.entries)
        EXPECT_FALSE(slot->changed) << "an unknown quest completes nothing";
    Run("WorldScript( QuestComplete( 0, \"Ruins\" ) )");
    for (const CSharedRef<CPlayerInfo>& slot : g_partyStore.playerList.entries)
        EXPECT_TRUE(slot->changed) << slot->name;
    // Loading the camp clears its mark, while the slot the player's party went back to keeps its
    // own.
    Run("WorldScript( SetCurrentParty( 0, \"Camp\" ) )");
    EXPECT_FALSE(g_partyStore.playerList.FindSlot("Camp")->changed);
    EXPECT_TRUE(g_partyStore.playerList.FindSlot("")->changed);
    g_questDatabase = quests;
}
