// aiprobe: loads a zone map archive into the AI map and prints what the AI knows of a cell, or the
// visibility between two points. See --help.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/path/UnitPath.h"
#include "core/streams/FileStream.h"
#include "platform/FileSystem.h"
#include "world/units/Unit.h"
#include "runtime/Settings.h"
#include "core/base/ReportError.h"

namespace {

// main prints this to stdout with exit code 0 when help is asked for, and to stderr with exit code
// 2 when the arguments fit no command.
const char* kHelp =
    "usage: aiprobe [--resources <folder>] <map.mpr> cell <x> <y>\n"
    "       aiprobe [--resources <folder>] <map.mpr> sight <x1> <y1> <z1> <x2> <y2> <z2>\n"
    "       aiprobe [--resources <folder>] <map.mpr> path <class> <radius> <x1> <y1> <x2> <y2>\n"
    "\n"
    "Loads the zone map archive into the AI map, with the tile table of \"aiinfo.res\" in the resources\n"
    "folder (default: the folder \"res\" beside the map), and prints:\n"
    "  cell   the cell under the world point (x, y): heights, water, tile type, the passability value\n"
    "         of each movement class and the obstacle spans on it;\n"
    "  sight  the visibility from the first world point to the second (0..1) and the largest rise of\n"
    "         the ground along the line;\n"
    "  path   the path of a unit of the movement class (0..7) and radius from the first world point\n"
    "         to the second: the adjusted goal, the cells, the first stretch and the smoothing cost.\n"
    "         The coarse graph comes from the file named after the map with \".grp\", else it is built.\n";

// An argument counts as a number when strtof uses it up to its last character: "1.5" passes, while
// "" and "1.5m" fail. On failure the numbers before the bad one are already in out, so the caller
// must not use them.
bool ParseFloats(char** args, int count, float* out)
{
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        out[i] = std::strtof(args[i], &end);
        if (end == args[i] || *end != '\0')
            return false;
    }
    return true;
}

void PrintCell(const CAIMap& map, float x, float y)
{
    const int c = aimap::CellOf(x);
    const int r = aimap::CellOf(y);
    std::printf("point (%g, %g) lies in cell (%d, %d)\n", x, y, c, r);
    // The bounds test has to come before the lookups below, which take the cell as existing.
    if (!map.InMap(c, r)) {
        std::printf("outside the map of %d x %d cells\n", map.GetWidth(), map.GetHeight());
        return;
    }
    const SAICell& cell = map.Cell(c, r);
    const CVector point{x, y, 0.0f};
    std::printf("ground height %.3f (%d AI units), surface height %.3f, steepness %.3f\n", map.GetCellHeight(c, r),
                cell.height, map.GetSurfaceHeight(point), map.GetSteepness(point));
    // One field packs the depth and the raised floor flag, so each is masked out on its own.
    std::printf("water depth %d AI units, water %s, raised floor %s\n", cell.water & aimap::kDepthMask,
                map.IsWater(point) ? "yes" : "no", (cell.water & aimap::kRaisedFloor) ? "yes" : "no");
    const int tile = map.GetTileType(point);
    std::printf("tile type %d \"%s\" (CostMul %d, StepSound %.2f)\n", tile, map.GetTileRecord(point).Name.c_str(),
                map.GetTileRecord(point).CostMul, map.GetTileRecord(point).StepSound);
    std::printf("passability by class:");
    for (int k = 0; k < aimap::kClassCount; ++k)
        std::printf(" %d", map.GetPassability(k, c, r));
    std::printf("\nunit stamps: moving %d, standing %d\n", cell.stamp, map.Standing(c, r));
    CAIMap::SSpan spans[16];
    const int n = map.GetSpans(c, r, spans, 16);
    std::printf("obstacle spans: %d\n", n);
    // The count printed above is what GetSpans returned; the second bound keeps the loop inside
    // the array of 16 if that count is larger.
    for (int i = 0; i < n && i < 16; ++i)
        std::printf("  kind %d, transparency %d, from %d to %d AI units\n", spans[i].kind, spans[i].transparency,
                    spans[i].bottom, spans[i].top);
}

// The zone's coarse graph: its ".grp" file when there is one, else built from the map.
void PrepareGraph(CAIMap& map, const std::string& path)
{
    // "maps/hills.mpr" gives "maps/hills.grp"; a path without a dot just gets the ending added.
    const std::string grp = path.substr(0, path.find_last_of('.')) + ".grp";
    CFileStream file;
    // The tests run left to right, so a file that is absent, does not open or does not load falls
    // through to the build below.
    if (platform::FileExists(grp) && file.Open(grp, "rb") && map.GetGraph().Load(file)) {
        std::printf("coarse graph read from %s\n", grp.c_str());
        return;
    }
    // The bounds are in steps of 8 cells: a map of 256 x 256 cells passes 32 as both upper bounds.
    map.GetGraph().Build(&map, 0, map.GetWidth() / 8, 0, map.GetHeight() / 8);
}

// points holds the start x, y and then the goal x, y. The graph must be ready before the search,
// which is why the map comes in as non-const. The result is the process exit code, 1 when no path
// is found.
int PrintPath(CAIMap& map, const std::string& mapPath, int movementClass, float radius, const float* points)
{
    PrepareGraph(map, mapPath);
    // The search gets a unit that exists just here and is never added to a world; place, movement
    // class and radius are the fields filled in for it.
    CUnit unit;
    unit.m_LocalPosition = {points[0], points[1], 0.0f};
    unit.movementClass = movementClass;
    unit.collisionRadius = radius;
    CUnitPath path;
    if (!map.FindPath(&unit, {points[2], points[3], 0.0f}, path, 1.0e6f, 0.0f)) {
        std::printf("no path (incomplete %d)\n", path.incomplete);
        return 1;
    }
    std::printf("adjusted goal (%.2f, %.2f) in cell units, incomplete %d, smoothing cost %d\n", path.goalX, path.goalY,
                path.incomplete, path.smoothingCost);
    std::printf("first stretch: %zu cells to (%.2f, %.2f), final %d\n", path.goal.cells.size(),
                path.goal.GetParam1Float(), path.goal.GetParam2Float(), path.final);
    // FindPath delivers the first stretch and NextPathSegment puts the following one in path.goal,
    // so the whole route has to be gathered in a separate list. The cap of 10000 rounds ends the
    // loop even if the path never turns final.
    CRouteList cells = path.goal.cells;
    for (int i = 0; i < 10000 && !path.final; ++i) {
        map.NextPathSegment(&unit, path);
        cells.insert(cells.end(), path.goal.cells.begin(), path.goal.cells.end());
    }
    // Stretches are appended end to end, so a cell where two of them meet can be in the list
    // twice.
    RemoveRepeatedCells(cells);
    std::printf("cells: %zu\n", cells.size());
    // Ten cells go on a line: cell 0 gets the indent alone, cells 10, 20 and so on get a line
    // break first.
    for (size_t i = 0; i < cells.size(); ++i)
        std::printf("%s(%d, %d)", i % 10 == 0 ? (i == 0 ? "  " : "\n  ") : " ", cells[i].x, cells[i].y);
    std::printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args(argv + 1, argv + argc);
    if (args.empty() || std::strcmp(args[0], "--help") == 0 || std::strcmp(args[0], "-h") == 0) {
        std::fputs(kHelp, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    std::string resources;
    // Once the option and its folder are erased, args[0] is the map again. A lone "--resources"
    // stays in place and ends at the size test below with the help text.
    if (std::strcmp(args[0], "--resources") == 0 && args.size() > 1) {
        resources = std::string(args[1]) + "/";
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 2) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    const std::string path = args[0];
    if (resources.empty()) {
        // "maps/hills.mpr" gives "maps/res/", and a bare "hills.mpr" gives "res/" in the working
        // folder.
        const size_t slash = path.find_last_of("/\\");
        resources = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "res/";
    }
    // Loading the map needs the tile table from this folder, so the path has to be set first.
    g_settings.resourcesPath = resources;
    // A damaged file is reported on stderr instead of in a message box.
    SetFatalReportsThrow(true);
    CAIMap map;
    try {
        // Failure comes in two forms: a result other than 1 for a map that does not open, and a
        // thrown report for one that is damaged. Both end with exit code 1.
        if (map.Load(path.c_str()) != 1) {
            std::fprintf(stderr, "aiprobe: cannot open \"%s\"\n", path.c_str());
            return 1;
        }
    } catch (const CFatalReport& report) {
        std::fprintf(stderr, "aiprobe: %s\n", report.what());
        return 1;
    }
    float values[6];
    const std::string command = args[1];
    // args still holds the map and the command, so cell with its two numbers makes 4. A wrong
    // count or a bad number matches no command and ends at the help text.
    if (command == "cell" && args.size() == 4 && ParseFloats(&args[2], 2, values)) {
        PrintCell(map, values[0], values[1]);
        return 0;
    }
    if (command == "sight" && args.size() == 8 && ParseFloats(&args[2], 6, values)) {
        const CVector a{values[0], values[1], values[2]};
        const CVector b{values[3], values[4], values[5]};
        std::printf("visibility %.4f, largest rise %.3f\n", map.GetVisibility(a, b), map.GetMaxRise(a, b));
        return 0;
    }
    // The class is read on its own as an integer, so the floats start at args[3]: values[0] is the
    // radius and values[1] to values[4] are the two points.
    if (command == "path" && args.size() == 8 && ParseFloats(&args[3], 5, values)) {
        const int movementClass = std::atoi(args[2]);
        if (movementClass < 0 || movementClass > 7) {
            std::fputs(kHelp, stderr);
            return 2;
        }
        float points[4] = {values[1], values[2], values[3], values[4]};
        return PrintPath(map, path, movementClass, values[0], points);
    }
    std::fputs(kHelp, stderr);
    return 2;
}
