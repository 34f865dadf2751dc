#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestSupport.h"

namespace {

// The ticks (from 1) in which a line was written.
std::vector<int> TicksWithOutput(const std::vector<std::string>& ticks)
{
    std::vector<int> out;
    for (size_t i = 0; i < ticks.size(); ++i)
        if (!ticks[i].empty())
            out.push_back(static_cast<int>(i) + 1);
    return out;
}

} // namespace

TEST_F(ScriptTest, SleepAndWaitSegmentResumeInTheirExecution)
{
    struct Case {
        const char* statements;
        std::vector<int> ticks;
    } cases[] = {
        {"Sleep( 3 ) ConsoleFloat( 1 )", {4}},
        {"Sleep( 2.5 ) ConsoleFloat( 1 )", {3}},
        {"Sleep( 3.5 ) ConsoleFloat( 1 )", {5}},
        {"Sleep( 0 ) ConsoleFloat( 1 ) Sleep( -2 ) ConsoleFloat( 1 )", {1}},
        {"WaitSegment( 3 ) ConsoleFloat( 1 )", {3}},
        {"Sleep( 6 ) WaitSegment( 5 ) ConsoleFloat( 1 )", {7}},
        {"ConsoleFloat( 1 ) Sleep( 1 ) ConsoleFloat( 1 ) Sleep( 2 ) ConsoleFloat( 1 )", {1, 2, 4}},
        // Commands without a case compile, do nothing and never wait.
        {"WaitEndAnimation() SetCameraPosition( 1, 2, 3 ) ConsoleFloat( 1 )", {1}},
    };
    for (const Case& c : cases) {
        script.Reset();
        Compile(std::string("WorldScript( ") + c.statements + " )");
        EXPECT_EQ(TicksWithOutput(Ticks(8)), c.ticks) << c.statements;
        EXPECT_TRUE(script.threads.empty()) << c.statements;
    }
}

TEST_F(ScriptTest, SleepUntilWaitsForItsCondition)
{
    Compile("GlobalVars( go : float ) WorldScript( SleepUntil( go ) ConsoleString( \"on\" ) )");
    EXPECT_EQ(Tick(), "");
    EXPECT_EQ(Tick(), "");
    script.globals.floats[0] = 1.0f;
    EXPECT_EQ(Tick(), "on\n");
}

TEST_F(ScriptTest, SectionsFireInEveryTickTheirConditionsHold)
{
    Compile("GlobalVars( on : float )\n"
            "Script Every() ( if ( IsEqual( on, 1 ) ) then ( ConsoleString( \"every\" ) ) )\n"
            "Script Once() ( if () then ( KillScript() ConsoleString( \"once\" ) ) )\n"
            "WorldScript( Every() Once() )");
    EXPECT_EQ(Tick(), "once\n");
    script.globals.floats[0] = 1.0f;
    EXPECT_EQ(Tick(), "every\n");
    EXPECT_EQ(Tick(), "every\n");
    EXPECT_EQ(script.running.size(), 1u);
    // Threads that ended in their first execution are dropped at their next one.
    script.globals.floats[0] = 0.0f;
    Tick();
    EXPECT_TRUE(script.threads.empty());
}

TEST_F(ScriptTest, ScriptCallsBindTheirArguments)
{
    CBaseObject* object = objects.Make(77);
    Compile("GlobalVars( o : object, g : group, seen : group )\n"
            "DeclareScript T( x : float, s : string, p : object, q : group )\n"
            "Script T ( if ( IsLess( x, 10 ) ) then ( KillScript() ConsoleFloat( x ) ConsoleString( s )\n"
            "  AddObject( seen, p ) ConsoleFloat( GroupSize( q ) ) ) )\n"
            "WorldScript( T( Add( 2, 3 ), \"hi there\", o, g ) T( 20, \"no\", o, g ) )");
    script.globals.objects[0] = object;
    script.globals.groups[0].Insert(object);
    EXPECT_EQ(Tick(), "5\nhi there\n1\n");
    EXPECT_TRUE(script.globals.groups[1].Contains(object));
    // The call with 20 keeps running without firing.
    EXPECT_EQ(script.running.size(), 1u);
    EXPECT_EQ(script.running.front().locals.floats[0], 20.0f);
}

TEST_F(ScriptTest, AssignmentsSetGlobalsOfEachType)
{
    CBaseObject* object = objects.Make(5);
    Compile("GlobalVars( f : float, s : string, o : object, g : group, src : object, h : group )\n"
            "WorldScript( f = Mul( 3, 4 ) s = \"text\" o = src g = h )");
    script.globals.objects[1] = object;
    script.globals.groups[1].Insert(object);
    Tick();
    EXPECT_EQ(script.globals.floats[0], 12.0f);
    EXPECT_EQ(script.globals.strings[0], "text");
    EXPECT_EQ(script.globals.objects[0].Get(), object);
    EXPECT_EQ(script.globals.groups[0].Size(), 1);
    // Variables, the source group and the test hold one count each.
    EXPECT_EQ(object->GetRefCount(), 5);
}

TEST_F(ScriptTest, LoopsRunTheirBodyPerMemberLastMemberFirst)
{
    CBaseObject* a = objects.Make(10);
    CBaseObject* b = objects.Make(20);
    CBaseObject* c = objects.Make(30);
    Compile("GlobalVars( i : object, g : group, first : group, picked : group, n : float )\n"
            "WorldScript( For( i, g ) ( ConsoleFloat( GroupHas( first, i ) ) Sleep( 5 ) ConsoleString( \"never\" ) )\n"
            "  ForIf( i, g, Not( GroupHas( first, i ) ) ) ( AddObject( picked, i ) )\n"
            "  n = Sum( i, g, Not( GroupHas( first, i ) ) ) )");
    for (CBaseObject* object : {c, a, b})
        script.globals.groups[0].Insert(object);
    script.globals.groups[1].Insert(a);
    // A waiting command ends the body for that member; the loop itself goes on at once.
    EXPECT_EQ(Tick(), "0\n0\n1\n");
    EXPECT_EQ(script.globals.groups.at(2).Size(), 2);
    EXPECT_FALSE(script.globals.groups.at(2).Contains(a));
    EXPECT_EQ(script.globals.floats[0], 2.0f);
    // Sum visits the members first to last and keeps the counter on the last.
    EXPECT_EQ(script.globals.objects[0].Get(), c);
}

TEST_F(ScriptTest, RunTimeFaultsAreFatal)
{
    struct Case {
        const char* text;
        int ticks;
        const char* message;
    } cases[] = {
        {"WorldScript( KillScript() )", 1, "KillScript command not allowed here"},
        {"Script S() ( if () then ( Sleep( 1 ) KillScript() ) ) WorldScript( S() )", 2,
         "KillScript command not allowed here"},
    };
    for (const Case& c : cases) {
        CScript fresh;
        ASSERT_EQ(fresh.Load(c.text, 1), 1);
        for (int i = 1; i < c.ticks; ++i)
            fresh.Run();
        try {
            fresh.Run();
            ADD_FAILURE() << c.text;
        } catch (const CFatalReport& report) {
            EXPECT_EQ(std::string(report.what()), c.message);
        }
    }
    // A call with one float argument more than the script has.
    CScriptDecl decl;
    decl.name = "T";
    decl.AddParameter("x", SCRIPT_FLOAT);
    SSCCmd call;
    call.id = 8;
    call.floats = {0.0f, 1.0f, 2.0f};
    call.strings.resize(1);
    EXPECT_THROW(decl.BindArguments(call), CFatalReport);
}

TEST_F(ScriptTest, ResetRestartAndPurge)
{
    CBaseObject* object = objects.Make(42);
    Compile("GlobalVars( n : float, o : object, g : group )\n"
            "DeclareScript Hold( p : object )\n"
            "Script Hold ( if () then ( Sleep( 100 ) ) )\n"
            "WorldScript( n = Add( n, 1 ) Hold( o ) Sleep( 100 ) )");
    script.globals.objects[0] = object;
    script.globals.groups[0].Insert(object);
    Tick();
    Tick();
    EXPECT_EQ(script.globals.floats[0], 1.0f);
    // The world thread, and the section threads of two ticks.
    ASSERT_EQ(script.threads.size(), 3u);
    EXPECT_EQ(script.threads.back().locals.objects[0].Get(), object);
    EXPECT_EQ(script.running.front().locals.objects[0].Get(), object);

    // Removing the object drops it from globals, running scripts and threads in one call.
    object->SetState(object->GetState() | kObjectRemovedBit);
    script.PurgeRemovedObjects();
    EXPECT_FALSE(script.globals.objects[0]);
    EXPECT_TRUE(script.globals.groups[0].Empty());
    EXPECT_FALSE(script.running.front().locals.objects[0]);
    for (const CScriptThread& thread : script.threads)
        EXPECT_TRUE(thread.locals.IsEmpty() || !thread.locals.objects[0]);
    EXPECT_EQ(object->GetRefCount(), 1);

    // Restart keeps the compiled stores and starts the world script again from fresh globals.
    script.globals.floats[0] = 7.0f;
    script.Restart();
    EXPECT_TRUE(script.running.empty());
    ASSERT_EQ(script.threads.size(), 1u);
    Tick();
    EXPECT_EQ(script.globals.floats[0], 1.0f);
    EXPECT_EQ(script.enabled, 1);

    script.Reset();
    EXPECT_EQ(script.enabled, 0);
    EXPECT_TRUE(script.threads.empty() && script.declared.empty() && script.cmdLists.empty());
    EXPECT_TRUE(script.globals.IsEmpty());
}

TEST_F(ScriptTest, CommandsAndFunctionsNotYetAvailableSayItOnce)
{
    Compile("GlobalVars( o : object ) WorldScript( KillUnit( o ) KillUnit( o ) ConsoleFloat( HP( o ) ) "
            "o = GetLeader() ConsoleString( \"on\" ) )");
    EXPECT_EQ(Tick(), "Script command KillUnit is not available yet\n"
                      "Script function HP is not available yet\n0\n"
                      "Script function GetLeader is not available yet\non\n");
}

TEST_F(ScriptTest, ARunawayTextCostsABoundedTick)
{
    // Each instance calls its own script again in the same tick, without end.
    Compile("DeclareScript A() Script A ( if () then ( A() ) ) WorldScript( A() )");
    for (int i = 0; i < 3; ++i)
        script.Run();
    EXPECT_NE(output.str().find("Script: too many running scripts; no more are started"), std::string::npos);
    EXPECT_LE(script.running.size(), static_cast<size_t>(ScriptLimits::kRunningInstances));
    EXPECT_LE(script.threads.size(), static_cast<size_t>(ScriptLimits::kPendingThreads));

    // Loops nested over a large group: the loop starts again next tick, and the game goes on.
    CScript loops;
    loops.SetOutput(&output);
    ASSERT_EQ(loops.Load("GlobalVars( i : object, j : object, k : object, g : group )\n"
                         "WorldScript( For( i, g ) ( For( j, g ) ( For( k, g ) ( Sleep( 0 ) ) ) ) )",
                         1),
              1);
    for (int key = 1; key <= 100; ++key)
        loops.globals.groups[0].Insert(objects.Make(1000 + key));
    loops.Run();
    EXPECT_NE(output.str().find("Script: more than 100000 steps in one tick; the rest waits for the next tick"),
              std::string::npos);
    loops.Run();
    EXPECT_EQ(loops.threads.size(), 1u);
}

TEST_F(ScriptTest, ConsoleCommandsWriteALinePerCall)
{
    Compile("WorldScript( ConsoleFloat( 1.5 ) ConsoleString( \"a b\" ) ConsoleFloat( Div( 1, 4 ) ) )");
    EXPECT_EQ(Tick(), "1.5\na b\n0.25\n");
    EXPECT_EQ(Tick(), "");
}

TEST_F(ScriptTest, AMachineWithoutACompiledTextRunsNothing)
{
    SScriptParticleSource source;
    source.effect.effect = effects.CreateEffect(ClassId::CEffectParticle);
    source.lifetime = 0;
    script.particleSources.push_back(std::move(source));
    script.Run();
    EXPECT_EQ(script.particleSources.size(), 1u);
}
