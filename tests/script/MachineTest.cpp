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

TEST_F(ScriptTest, RunTimeFaultsEndTheirThreadWithAnErrorLine)
{
    const std::string kill = "Script error: KillScript command not allowed here\n";
    struct Case {
        const char* text;
        std::vector<std::string> ticks; // the output of ticks 1, 2, 3...
    } cases[] = {
        // The faulting thread stops at the fault; the thread of the text before goes on.
        {"WorldScript( KillScript() ConsoleString( \"not reached\" ) )", {kill, "", ""}},
        // After its wait a section's thread has no script to kill: the fault ends the script that
        // fired it too, so that it is written once; another instance of the script goes on.
        {"Script S( n : float ) ( if ( IsEqual( n, 1 ) ) then ( Sleep( 1 ) KillScript() )\n"
         "  if ( IsEqual( n, 2 ) ) then ( ConsoleFloat( n ) ) ) WorldScript( S( 1 ) S( 2 ) )",
         {"2\n", kill + "2\n", "2\n", "2\n"}},
        // Threads fired before the fault ended their script still meet it, each once.
        {"Script S() ( if () then ( Sleep( 2 ) KillScript() ) ) WorldScript( S() )", {"", "", kill, kill, ""}},
        // In a loop body: the loop ends with its thread.
        {"GlobalVars( i : object, g : group ) WorldScript( For( i, g ) ( KillScript() ) )", {kill, "", "", ""}},
    };
    for (const Case& c : cases) {
        script.Reset();
        Compile("WorldScript( ConsoleString( \"a\" ) Sleep( 1 ) ConsoleString( \"b\" ) Sleep( 1 ) ConsoleString( \"c\" ) )");
        Compile(c.text);
        CObjectGroup* group = script.globals.groups.empty() ? nullptr : &script.globals.groups[0];
        if (group != nullptr) {
            group->Insert(objects.Make(1));
            group->Insert(objects.Make(2));
        }
        const char* others[] = {"a\n", "b\n", "c\n"};
        for (size_t tick = 0; tick < c.ticks.size(); ++tick)
            EXPECT_EQ(Tick(), (tick < 3 ? others[tick] : "") + c.ticks[tick]) << c.text << ", tick " << tick + 1;
        EXPECT_EQ(script.nesting, 0) << c.text;
        EXPECT_EQ(script.enabled, 1) << c.text;
    }
}

TEST_F(ScriptTest, FaultsOfDamagedCommandsEndTheirThreadOrScript)
{
    // Commands as only a damaged saved state holds them.
    SSCCmd badBinding;
    badBinding.id = ScriptWord::ConsoleFloat;
    badBinding.floats.resize(1);
    badBinding.localBindings.push_back({7, 0, 0});
    SSCCmd badCall;  // a call of script 0 with one float argument more than it takes
    badCall.id = ScriptWord::ScriptCall;
    badCall.floats = {0.0f, 1.0f, 2.0f};
    badCall.strings.resize(1);
    SSCCmd commandAsCondition;  // a command where a function must give a number
    commandAsCondition.id = ScriptWord::ConsoleString;
    commandAsCondition.strings.resize(1);
    struct Case {
        const char* what;
        SSCCmd* command;
        const char* message;
    } threadCases[] = {
        {"binding", &badBinding, "SSCCmd::SetParameters, unknown parameter type"},
        {"call", &badCall, "Wrong number of script T float parameters"},
    };
    for (const Case& c : threadCases) {
        script.Reset();
        Compile("Script T( x : float ) ( if () then ( KillScript() ) ) WorldScript( Sleep( 5 ) )");
        CScriptCmdList* list = script.NewCmdList();
        list->commands = {*c.command, SSCCmd()};
        list->commands.back().id = ScriptWord::ConsoleString;
        list->commands.back().strings = {"not reached"};
        script.threads.emplace_back().commands = list;
        EXPECT_EQ(Tick(), std::string("Script error: ") + c.message + "\n") << c.what;
        EXPECT_EQ(script.threads.size(), 1u) << c.what;  // the world script's
        EXPECT_TRUE(script.running.empty()) << c.what;   // nothing started by the bad call
        EXPECT_EQ(Tick(), "") << c.what;
    }

    // A condition that faults ends its running script; the others go on.
    script.Reset();
    Compile("Script S() ( if () then ( ConsoleString( \"s\" ) ) ) WorldScript( S() S() )");
    Tick();
    script.running.front().sections.front().conditions = script.NewCmdList();
    script.running.front().sections.front().conditions->commands = {commandAsCondition};
    EXPECT_EQ(Tick(), "Script error: Function does not return float at SSCCmd::CalcFunction\ns\n");
    EXPECT_EQ(script.running.size(), 1u);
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

TEST_F(ScriptTest, WorldCommandsAndFunctionsWithoutAWorldSayItOnce)
{
    Compile("GlobalVars( o : object ) WorldScript( KillUnit( o ) KillUnit( o ) ConsoleFloat( HP( o ) ) "
            "o = GetLeader() ConsoleString( \"on\" ) )");
    EXPECT_EQ(Tick(), "Script command KillUnit has no world to act on\n"
                      "Script function HP has no world to ask\n0\n"
                      "Script function GetLeader has no world to ask\non\n");
}

TEST_F(ScriptTest, ARunawayTextCostsABoundedTick)
{
    // Each instance calls its own script again in the same tick, without end.
    Compile("DeclareScript A() Script A ( if () then ( A() ) ) WorldScript( A() )");
    for (int i = 0; i < 3; ++i)
        script.Run();
    EXPECT_NE(output.str().find("Script: script A runs 2048 times; no more of it are started"), std::string::npos);
    EXPECT_LE(script.running.size(), static_cast<size_t>(ScriptLimits::kInstancesPerScript));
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
    EXPECT_NE(output.str().find("Script: the world script used up the steps of a tick (100000); the rest waits for "
                                "the next tick"),
              std::string::npos);
    loops.Run();
    EXPECT_EQ(loops.threads.size(), 1u);
}

TEST_F(ScriptTest, ARunawayScriptLeavesTheOthersTheirTurnsAndRoom)
{
    // A fills its cap of running instances and uses up its share of every tick; B and the world
    // script's thread still run in every tick.
    Compile("GlobalVars( n : float ) DeclareScript A() DeclareScript B() Script A ( if () then ( A() A() ) ) "
            "Script B ( if ( IsEqual( 1, 1 ) ) then ( n = Add( n, 1 ) ) ) "
            "WorldScript( B() A() )");
    Compile("WorldScript( SleepUntil( Not( 1 ) ) )");
    for (int tick = 1; tick <= 16; ++tick) {
        Tick();
        EXPECT_EQ(script.globals.floats[0], static_cast<float>(tick)) << tick;
    }
    size_t ofA = 0;
    for (const CScriptDecl& instance : script.running)
        ofA += instance.name == "A";
    EXPECT_LE(ofA, static_cast<size_t>(ScriptLimits::kInstancesPerScript));
    EXPECT_EQ(script.running.size() - ofA, 1u);
    // The world script's waiting thread is still there, tried in every tick.
    EXPECT_GE(script.threads.size(), 1u);
}

TEST_F(ScriptTest, GroupCopiesThatScriptsKeepAreBoundedByBytes)
{
    // Each member starts a script that keeps a copy of the whole group.
    Compile("GlobalVars( g : group, i : object ) DeclareScript Keep( h : group ) "
            "Script Keep ( if ( IsEqual( 0, 1 ) ) then ( ) ) WorldScript( For( i, g ) ( Keep( g ) ) )");
    const int members = 6000;
    for (int key = 1; key <= members; ++key)
        script.globals.groups[0].Insert(objects.Make(5000 + key));
    const std::string lines = Tick();
    EXPECT_NE(lines.find("Script: the group copies that running scripts keep reached 67108864 bytes; script Keep is "
                         "not started"),
              std::string::npos);
    int64_t kept = 0;
    for (const CScriptDecl& instance : script.running)
        kept += instance.locals.groups[0].Size();
    EXPECT_LE(kept * static_cast<int64_t>(sizeof(CObjectGroup::Ref)), ScriptLimits::kGroupCopyBytes);
    EXPECT_GT(script.running.size(), 0u);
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
