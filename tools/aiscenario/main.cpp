// aiscenario: runs an AI scenario for a number of ticks and prints, per tick, the AI's log lines
// and where every unit stands with its current motivation. See --help.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aiscenario/AIScenario.h"
#include "runtime/ConsoleStream.h"
#include "world/units/Unit.h"

namespace {

// The defaults named in this text are written by hand; they repeat those of SScenarioSetup and of
// the variables in main, so they have to be changed together.
const char* kHelp =
    "usage: aiscenario [options]\n"
    "\n"
    "Loads a sample zone into the server world as the game does (its map, objects file, path graph,\n"
    "sides and its own units), adds AI units of the zone's sides (villager guards of side 1; bandit\n"
    "patrols and wolf sentries of side 2, the villagers' enemies) and players' heroes of side 0, runs\n"
    "the server world for a number of ticks and prints, for every tick, the lines the AI writes to its\n"
    "output stream and the position and current motivation of every unit.\n"
    "\n"
    "options:\n"
    "  --ticks N          ticks to run (default 100)\n"
    "  --game DIR         the built installation (default: the build's \"game\" folder)\n"
    "  --zone NAME        the zone: NAME.mpr and NAME.mob in the installation (default hills)\n"
    "  --guards N --patrols N --sentries N --fighters N\n"
    "                     units of each kind (defaults 3, 3, 2, 2; fighters stand face to face)\n"
    "  --players N --heroes N\n"
    "                     players and heroes of each (defaults 1 and 2)\n"
    "  --orders-every N   ticks between the players' move orders to their heroes (default 200;\n"
    "                     0: none)\n"
    "  --seed N           seed of the placement (default 1)\n"
    "  --positions-every N\n"
    "                     print the positions every N ticks only (default 1)\n"
    "  --tick-times       print only, for each tick, its processor time in milliseconds, its path\n"
    "                     requests and its sight tests (\"tick N ms paths tests\"), with the AI's\n"
    "                     log off as in the benchmark, to find the slow ticks\n";

// Holds the log lines of the current tick: CollectLine adds to it while the world runs, and main
// empties it before a tick and prints it afterwards.
std::vector<std::string> g_lines;

void CollectLine(const std::string& text)
{
    // The text is copied and later printed as it came, with no line break added.
    g_lines.push_back(text);
}

// Reads the value after option i and moves i onto it, so that the loop in main goes on with the
// next option. Values from 0 to 1000000 pass; "", "12x" and "-1" fail, and so does a number too
// large for long, which strtol caps far above the limit. On failure i and out stay unchanged.
bool ReadInt(int& i, int argc, char** argv, int& out)
{
    if (i + 1 >= argc)
        return false;
    char* end = nullptr;
    const long value = std::strtol(argv[i + 1], &end, 10);
    if (end == argv[i + 1] || *end != '\0' || value < 0 || value > 1000000)
        return false;
    out = static_cast<int>(value);
    ++i;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    SScenarioSetup setup;
    // SScenarioSetup has no fighters by default; the command starts with one pair so that there is
    // a fight to watch.
    setup.fighters = 2;
    int ticks = 100;
    int every = 1;
    int seed = 1;
    bool tickTimes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--ticks") {
            ok = ReadInt(i, argc, argv, ticks);
        } else if (arg == "--game" && i + 1 < argc) {
            setup.gamePath = argv[++i];
        } else if (arg == "--zone" && i + 1 < argc) {
            const std::string zone = argv[++i];
            // A zone name, never a path: the files stay in the installation.
            ok = !zone.empty() && zone.find_first_of("/\\.") == std::string::npos;
            setup.mapFile = zone + ".mpr";
            setup.objectsFile = zone + ".mob";
            // The default code goes with the hills zone, so a different zone must not inherit it.
            if (zone != "hills")
                setup.zoneCode.clear();
        } else if (arg == "--guards") {
            ok = ReadInt(i, argc, argv, setup.guards);
        } else if (arg == "--patrols") {
            ok = ReadInt(i, argc, argv, setup.patrols);
        } else if (arg == "--sentries") {
            ok = ReadInt(i, argc, argv, setup.sentries);
        } else if (arg == "--fighters") {
            ok = ReadInt(i, argc, argv, setup.fighters);
        } else if (arg == "--players") {
            ok = ReadInt(i, argc, argv, setup.players);
        } else if (arg == "--heroes") {
            ok = ReadInt(i, argc, argv, setup.heroesPerPlayer);
        } else if (arg == "--orders-every") {
            ok = ReadInt(i, argc, argv, setup.playerOrderPeriod);
        } else if (arg == "--seed") {
            ok = ReadInt(i, argc, argv, seed);
        } else if (arg == "--tick-times") {
            tickTimes = true;
        } else if (arg == "--positions-every") {
            // ReadInt accepts 0, but here the value becomes the divisor of a modulo in the tick
            // loop.
            ok = ReadInt(i, argc, argv, every) && every >= 1;
        } else {
            // Unknown options end here, and so do "--game" and "--zone" as the last argument,
            // since their conditions ask for a value after them.
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "aiscenario: bad option \"%s\" (see --help)\n", arg.c_str());
            return 2;
        }
    }
    // ReadInt lets no negative number through, so the cast keeps the value.
    setup.seed = static_cast<uint32_t>(seed);

    if (!tickTimes) {
        // The sink is set before the scenario is built, so lines logged during loading are
        // collected too, but the clear at the first tick drops them. With "--tick-times" neither
        // is set, which keeps the cost of collecting text out of the measured time.
        g_consoleFilterMask |= CONSOLE_AI;
        SetConsoleTextSink(CollectLine);
    }
    CAIScenario scenario(setup);
    if (!scenario.IsReady()) {
        std::fprintf(stderr, "aiscenario: %s\n", scenario.GetError().c_str());
        return 1;
    }
    std::printf("%zu units\n", scenario.GetUnits().size());
    for (int t = 0; t < ticks; ++t) {
        g_lines.clear();
        // This is a copy, not a reference, because the map's counters run on over the whole
        // scenario and the difference gives the share of one tick. It is taken before the clock
        // starts, and the second reading after the clock stops, so neither is timed.
        const SAIMapCounters before = scenario.GetMap().GetCounters();
        const double start = ThreadMilliseconds();
        scenario.Tick();
        if (tickTimes) {
            const double ms = ThreadMilliseconds() - start;
            const SAIMapCounters after = scenario.GetMap().GetCounters();
            std::printf("tick %d %.3f %llu %llu\n", scenario.GetTick(), ms,
                        static_cast<unsigned long long>(after.pathRequests - before.pathRequests),
                        static_cast<unsigned long long>(after.visibilityTests - before.visibilityTests));
            // Skips the log and the positions, so "--positions-every" has no effect in this mode.
            continue;
        }
        std::printf("tick %d\n", scenario.GetTick());
        for (const std::string& text : g_lines)
            std::fputs(text.c_str(), stdout);
        // With 10, positions follow the 10th, 20th and later tenth ticks, counted from the start
        // of the run; the log lines above still appear for every tick.
        if ((t + 1) % every == 0)
            for (CUnit* unit : scenario.GetUnits())
                std::printf("  %s\n", scenario.Describe(unit).c_str());
    }
    // The scenario is destroyed when main returns, which is after this, so lines logged during its
    // teardown no longer reach CollectLine.
    SetConsoleTextSink(nullptr);
    return 0;
}
