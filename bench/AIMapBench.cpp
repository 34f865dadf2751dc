// The AI map: loading a 16 x 16-sector zone map, the passability recalculation that follows a
// footprint change (a door-sized 16 x 16-cell region must stay under 1 ms), and lines of sight of
// 10 to 60 units.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/navigation/map/AIMap.h"
#include "runtime/Settings.h"
#include <random>
#include <unistd.h>
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"
#include "writers/ZoneMapWriter.h"

namespace {

// A synthetic zone map is written to disk once and then drives three measurements. Zone() and
// LoadedMap() build on first use, so a benchmark picked alone still gets its data, and loading a
// map always goes through Zone(), which also points the global settings at the bench's own
// resources. The loading benchmark makes a fresh map each time, while the other two share one map
// for the whole process.
constexpr int kSectors = 16;

// Rolling hills, a lake and tiles of three kinds, written once per run.
class CBenchZone {
public:
    CBenchZone()
    {
        // The process id in the name keeps two runs at the same time from writing into, or
        // deleting, each other's folder.
        folder = std::filesystem::temp_directory_path() / ("aimapbench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "res");
        CZoneMap zone("bench", kSectors, kSectors, 51.1f);
        zone.tileTypes = {0, 1, 2};
        zone.materialKinds = {2};
        for (int y = 0; y < zone.GetVerticesY(); ++y)
            for (int x = 0; x < zone.GetVerticesX(); ++x) {
                // Heights stay within 2.5 to 5.5. The lake's level is 4.5, so hills inside its
                // circle still rise out of the water.
                const float h = 4.0f + 1.5f * std::sin(0.11f * x) * std::cos(0.07f * y);
                zone.SetGround(x, y, h);
                if (std::hypot(x - 300.0f, y - 200.0f) < 60.0f)
                    zone.SetWater(x, y, 4.5f);
            }
        for (int y = 0; y < 16 * kSectors; ++y)
            for (int x = 0; x < 16 * kSectors; ++x) {
                // One tile in eleven along each row is of type 1, shifted from row to row: x = 1,
                // y = 5 gives 22, which divides by 11.
                zone.SetTile(x, y, static_cast<uint16_t>((x * 7 + y * 3) % 11 == 0 ? 1 : 0));
                zone.SetWaterMaterial(x, y, 0);
            }
        CResWriter archive;
        zone.AddTo(archive);
        mapPath = (folder / "bench.mpr").string();
        archive.Write(mapPath);
        std::string error;
        WriteAiInfo((folder / "res" / "aiinfo.res").string(),
                    "[0]\nint CostMul = 1\n[1]\nint CostMul = 5\n[2]\nint CostMul = 71\n", error);
        // This must be set before any map loads. It is, because callers evaluate Zone() as an
        // argument of Load.
        g_settings.resourcesPath = (folder / "res").string() + "/";
    }
    ~CBenchZone() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::string mapPath;
};

CBenchZone& Zone()
{
    static CBenchZone zone;
    return zone;
}

CAIMap& LoadedMap()
{
    static CAIMap map;
    if (!map.IsLoaded())
        map.Load(Zone().mapPath.c_str());
    return map;
}

void BM_LoadZoneMap(benchmark::State& state)
{
    for (auto _ : state) {
        CAIMap map;
        benchmark::DoNotOptimize(map.Load(Zone().mapPath.c_str()));
    }
}
BENCHMARK(BM_LoadZoneMap)->Unit(benchmark::kMillisecond);

void BM_RecalcRegion(benchmark::State& state)
{
    CAIMap& map = LoadedMap();
    const int side = static_cast<int>(state.range(0));
    int x = 100;
    for (auto _ : state) {
        map.RecalcRegion(x, x + side - 1, 300, 300 + side - 1);
        // The region starts at 100, 137 and so on up to 803, then at 100 again, so successive
        // calls work on different cells.
        x = x >= 800 ? 100 : x + 37;
    }
    state.SetLabel(std::to_string(side) + "x" + std::to_string(side) + " cells");
}
BENCHMARK(BM_RecalcRegion)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_Visibility(benchmark::State& state)
{
    CAIMap& map = LoadedMap();
    struct SLine {
        CVector a, b;
    };
    std::vector<SLine> lines;
    // The fixed seed gives the same lines in every run, so that timings can be compared.
    std::mt19937 random(7);
    auto unit = [&random] { return static_cast<float>(random()) / 4294967296.0f; };
    while (lines.size() < 10000) {
        const CVector a{20.0f + 460.0f * unit(), 20.0f + 460.0f * unit(), 0.0f};
        const float length = 10.0f + 50.0f * unit();
        const float angle = 6.2831853f * unit();
        const CVector b{a.x + length * std::cos(angle), a.y + length * std::sin(angle), 0.0f};
        // A start lies between 20 and 480 and a line can be 60 long, so an end may leave the map;
        // such a line is drawn anew.
        if (b.x < 2 || b.y < 2 || b.x > 510 || b.y > 510)
            continue;
        lines.push_back({{a.x, a.y, map.GetSurfaceHeight(a) + 1.8f}, {b.x, b.y, map.GetSurfaceHeight(b) + 1.0f}});
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (const SLine& line : lines)
            sum += map.GetVisibility(line.a, line.b);
        // Using the sum keeps the compiler from dropping the visibility calls.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
    state.SetLabel("10000 lines of 10 to 60 units");
}
BENCHMARK(BM_Visibility)->Unit(benchmark::kMillisecond);

} // namespace
