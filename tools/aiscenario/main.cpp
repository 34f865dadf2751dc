// aiscenario: runs an AI scenario for a number of ticks and prints, per tick, the AI's log lines
// and where every unit stands with its current motivation. See --help.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aiscenario/AIScenario.h"
#include "app/ConsoleStream.h"
#include "world/units/Unit.h"

namespace {

const char* kHelp =
    "usage: aiscenario [options]\n"
    "\n"
    "Places AI units of three sides on a zone (guards of side 1, patrols of side 2, sentries of side 3;\n"
    "guards and patrols are enemies) and players' heroes of side 4, runs the server's AI for a number\n"
    "of ticks and prints, for every tick, the lines the AI writes to its output stream and the position\n"
    "and current motivation of every unit.\n"
    "\n"
    "options:\n"
    "  --ticks N          ticks to run (default 100)\n"
    "  --map FILE         zone map archive (\".mpr\"); its tile table is read from \"aiinfo.res\" in the\n"
    "                     resources folder (default: a generated zone of --sectors sectors)\n"
    "  --resources DIR    the resources folder of --map (default: \"res\" beside the map)\n"
    "  --sectors N        sides of the generated zone in sectors of 32 world units (default 2)\n"
    "  --guards N --patrols N --sentries N --fighters N\n"
    "                     units of each kind (defaults 3, 3, 2, 2; fighters stand face to face)\n"
    "  --players N --heroes N\n"
    "                     players and heroes of each (defaults 1 and 2)\n"
    "  --seed N           seed of the placement (default 1)\n"
    "  --positions-every N\n"
    "                     print the positions every N ticks only (default 1)\n";

std::vector<std::string> g_lines;

void CollectLine(const std::string& text)
{
    g_lines.push_back(text);
}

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
    setup.sectors = 2;
    setup.fighters = 2;
    int ticks = 100;
    int every = 1;
    int seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--ticks") {
            ok = ReadInt(i, argc, argv, ticks);
        } else if (arg == "--map" && i + 1 < argc) {
            setup.mapPath = argv[++i];
        } else if (arg == "--resources" && i + 1 < argc) {
            setup.resourcesPath = argv[++i];
        } else if (arg == "--sectors") {
            ok = ReadInt(i, argc, argv, setup.sectors) && setup.sectors >= 1 && setup.sectors <= 32;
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
        } else if (arg == "--seed") {
            ok = ReadInt(i, argc, argv, seed);
        } else if (arg == "--positions-every") {
            ok = ReadInt(i, argc, argv, every) && every >= 1;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "aiscenario: bad option \"%s\" (see --help)\n", arg.c_str());
            return 2;
        }
    }
    setup.seed = static_cast<uint32_t>(seed);
    if (!setup.mapPath.empty() && setup.resourcesPath.empty()) {
        const size_t slash = setup.mapPath.find_last_of('/');
        setup.resourcesPath = (slash == std::string::npos ? std::string() : setup.mapPath.substr(0, slash + 1)) + "res/";
    }

    g_consoleFilterMask |= CONSOLE_AI;
    SetConsoleTextSink(CollectLine);
    CAIScenario scenario(setup);
    if (!scenario.IsReady()) {
        std::fprintf(stderr, "aiscenario: %s\n", scenario.GetError().c_str());
        return 1;
    }
    std::printf("%zu units\n", scenario.GetUnits().size());
    for (int t = 0; t < ticks; ++t) {
        g_lines.clear();
        scenario.Tick();
        std::printf("tick %d\n", scenario.GetTick());
        for (const std::string& text : g_lines)
            std::fputs(text.c_str(), stdout);
        if ((t + 1) % every == 0)
            for (CUnit* unit : scenario.GetUnits())
                std::printf("  %s\n", scenario.Describe(unit).c_str());
    }
    SetConsoleTextSink(nullptr);
    return 0;
}
