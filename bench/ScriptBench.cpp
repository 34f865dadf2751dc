// The script language's two costs: compiling a zone script (goal: 2,000 lines in under 5 ms) and
// running a tick of the machine with 1,000 threads that sleep, loop and call scripts (goal: under
// 0.5 ms per tick on one core).
#include <benchmark/benchmark.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "script/ScriptTestObjects.h"
#include "script/Script.h"
#include "BenchSmoke.h"

namespace {

// Processor time of this thread, so that other work on the machine does not count.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A zone-like script of about the given number of lines: globals, declared scripts with their if
// sections, and a world script that starts them.
std::string ZoneScript(int lines)
{
    std::string text = "#define LIMIT 100\n"
                       "GlobalVars( i : object, Heroes : group, count : float, name : string, leader : object )\n";
    int scripts = lines / 10;
    for (int s = 0; s < scripts; ++s) {
        std::string n = std::to_string(s);
        text += "DeclareScript Trigger" + n + "( x : float, label : string )\n";
        text += "Script Trigger" + n + " (\n";
        text += "  if ( IsLess( count, LIMIT ) Any( i, Heroes, IsInArea( " + n + ", GetX( i ), GetY( i ) ) ) )\n";
        text += "  then (\n";
        text += "    /* counts the visits */ count = Add( count, x )\n";
        text += "    GSSetVar( 0, \"q.zone." + n + "\", 2 ) // marks the quest state\n";
        text += "    ForIf( i, Heroes, IsAlive( i ) ) ( ConsoleString( name ) Sleep( 1 ) )\n";
        text += "    KillScript()\n";
        text += "  )\n";
        text += ")\n";
    }
    text += "WorldScript(\n";
    for (int s = 0; s < scripts; ++s)
        text += "Trigger" + std::to_string(s) + "( " + std::to_string(s) + ", \"visited\" )\n";
    return text + ")\n";
}

int CountLines(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

void BM_CompileZoneScript(benchmark::State& state)
{
    std::string text = ZoneScript(static_cast<int>(state.range(0)));
    int lines = CountLines(text);
    CScript script;
    double seconds = 0.0;
    int64_t compiles = 0;
    for (auto _ : state) {
        script.Reset();
        double start = ThreadSeconds();
        if (!script.Load(text, 0))
            state.SkipWithError(script.GetErrorText().c_str());
        seconds += ThreadSeconds() - start;
        ++compiles;
    }
    state.counters["lines"] = lines;
    state.counters["ms_per_compile"] = compiles > 0 ? seconds * 1e3 / static_cast<double>(compiles) : 0.0;
    state.counters["ms_per_1000_lines"] = compiles > 0 ? seconds * 1e6 / static_cast<double>(compiles * lines) : 0.0;
}
BENCHMARK(BM_CompileZoneScript)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

const int kThreads = BenchSize(1000, 20);
const int kTicks = BenchSize(1000, 20);

std::string Repeat(const std::string& part, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

// The globals and a called script, then three world scripts (one per text), each long enough to
// keep its thread busy for every tick of the run: one sleeps, one loops, one calls a script.
std::vector<std::string> ThreadScripts()
{
    return {
        "GlobalVars( i : object, g : group, n : float )\n"
        "DeclareScript Count( x : float )\n"
        "Script Count ( if ( IsLess( x, 1000000 ) ) then ( KillScript() n = Add( n, x ) ) )\n",
        "WorldScript( Sleep( 3 ) n = Add( n, 1 ) Sleep( " + std::to_string(kTicks * 2) + " ) )\n",
        "WorldScript( " + Repeat("For( i, g ) ( n = Add( n, GroupSize( g ) ) ) Sleep( 1 )\n", kTicks) + ")\n",
        "WorldScript( " + Repeat("Count( Mul( n, 0.5 ) ) Sleep( 1 )\n", kTicks) + ")\n",
    };
}

void BM_RunThreads(benchmark::State& state)
{
    std::vector<std::string> texts = ThreadScripts();
    CTestObjectManager objects;
    double seconds = 0.0;
    int64_t ticks = 0;
    for (auto _ : state) {
        CScript script;
        std::ostringstream output;
        script.SetOutput(&output);
        for (const std::string& text : texts)
            if (!script.Load(text, 0))
                state.SkipWithError(script.GetErrorText().c_str());
        for (int k = 0; k < 4; ++k) {
            script.globals.groups[0].Insert(objects.Make(-1));
        }
        for (int t = 0; t < kThreads; ++t)
            script.StartWorldScript(script.worldLists[static_cast<size_t>(t % 3)].get());
        double start = ThreadSeconds();
        for (int tick = 0; tick < kTicks; ++tick)
            script.Run();
        seconds += ThreadSeconds() - start;
        ticks += kTicks;
        benchmark::DoNotOptimize(script.globals.floats[0]);
    }
    state.counters["threads"] = kThreads;
    state.counters["ms_per_tick"] = ticks > 0 ? seconds * 1e3 / static_cast<double>(ticks) : 0.0;
}
BENCHMARK(BM_RunThreads)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
