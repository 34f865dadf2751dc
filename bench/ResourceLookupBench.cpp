// Name lookups in a 10,000-entry ".res" archive, hits and misses, beside a std::unordered_map of the
// same names in the same run; and the time to open such an archive.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/resources/MappedResource.h"
#include "core/resources/MappedViewResource.h"
#include "writers/ResWriter.h"

namespace {

constexpr int kEntries = 10000;

// Names shaped like the game's: a folder, a word or two, a number, an extension.
std::vector<std::string> MakeNames(uint32_t seed, int count)
{
    static const char* const folders[] = {"models\\", "textures\\", "sounds\\", "anims\\", "zones\\island\\", ""};
    static const char* const words[] = {"hero", "stone", "wall", "tree", "guard", "torch", "door", "chest", "wolf",
                                        "bridge", "string", "spell", "fire", "water", "sword", "shield"};
    static const char* const extensions[] = {".mod", ".mmp", ".wav", ".anm", ".adb", ""};
    // A fixed seed makes the generator give the same sequence, and so the same names, in every
    // run.
    std::mt19937 random(seed);
    std::vector<std::string> names;
    // Counts names before duplicates are removed, so the result can be shorter than count.
    while (static_cast<int>(names.size()) < count) {
        std::string name = folders[random() % 6];
        name += words[random() % 16];
        if (random() % 2)
            name += std::string("_") + words[random() % 16];
        name += std::to_string(random() % 1000);
        name += extensions[random() % 6];
        names.push_back(name);
    }
    // std::unique drops only neighbouring duplicates, so the sort must come first. The fixture's
    // binary search also relies on this order.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Shared input of all the benchmarks here: the image in memory serves the lookups, the file at
// path serves the opening tests.
struct SFixture {
    std::vector<std::string> names;  // in the archive
    std::vector<std::string> hits;   // the same, shuffled
    std::vector<std::string> misses; // same shapes, not in the archive
    std::vector<uint8_t> image;
    std::string path;

    SFixture()
    {
        // The 2,000 extra names make up for dropped duplicates. The resize then cuts the tail of
        // the sorted list, which leaves it sorted.
        names = MakeNames(1, kEntries + 2000);
        names.resize(kEntries);
        std::vector<std::string> others = MakeNames(2, kEntries);
        for (const std::string& name : others) {
            // A different seed can still produce some of the same names, so those found in the
            // archive are left out. This makes misses somewhat shorter than the list it comes
            // from.
            if (!std::binary_search(names.begin(), names.end(), name))
                misses.push_back(name);
        }
        hits = names;
        // Shuffled so that successive lookups do not walk through the archive's names in sorted
        // order.
        std::shuffle(hits.begin(), hits.end(), std::mt19937(3));
        std::shuffle(misses.begin(), misses.end(), std::mt19937(4));

        CResWriter writer;
        for (const std::string& name : names)
            writer.Add(name, name.data(), 16);
        writer.Build(image);
        path = (std::filesystem::temp_directory_path() / "brantovelle-lookup-bench.res").string();
        writer.Write(path);
    }
    ~SFixture()
    {
        // The overload with an error code does not throw for a file that cannot be removed, which
        // matters inside a destructor.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

const SFixture& Fixture()
{
    // Built on the first call and destroyed at normal program exit, which removes the temporary
    // file.
    static const SFixture fixture;
    return fixture;
}

// The list must not be empty, because names[i] is read before the index is checked.
void ArchiveLookup(benchmark::State& state, const std::vector<std::string>& names)
{
    CMappedViewResource archive;
    archive.Attach(Fixture().image.data(), Fixture().image.size());
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(archive.FindEntry(names[i]));
        // Wrapping by comparison avoids a division in the timed loop, and MapLookup does the same
        // to keep the two comparable.
        if (++i == names.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void MapLookup(benchmark::State& state, const std::vector<std::string>& names)
{
    // Filled before the timed loop, so only find is measured, including the hashing of the name.
    std::unordered_map<std::string, int> map;
    for (size_t i = 0; i < Fixture().names.size(); ++i)
        map.emplace(Fixture().names[i], static_cast<int>(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(names[i]));
        if (++i == names.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// Fixture() is evaluated as an argument, so even the first call builds the archive before any
// timing starts.
void BM_ArchiveLookupHit(benchmark::State& state) { ArchiveLookup(state, Fixture().hits); }
void BM_UnorderedMapLookupHit(benchmark::State& state) { MapLookup(state, Fixture().hits); }
void BM_ArchiveLookupMiss(benchmark::State& state) { ArchiveLookup(state, Fixture().misses); }
void BM_UnorderedMapLookupMiss(benchmark::State& state) { MapLookup(state, Fixture().misses); }

void BM_OpenArchive(benchmark::State& state)
{
    // Fetching the path first keeps the building of the fixture out of the timed loop.
    const std::string& path = Fixture().path;
    for (auto _ : state) {
        // A new object for each iteration, so its construction and destruction are part of the
        // measured time.
        CMappedResource archive;
        benchmark::DoNotOptimize(archive.OpenResource(path.c_str(), false));
    }
}

void BM_OpenArchiveMapped(benchmark::State& state)
{
    const std::string& path = Fixture().path;
    for (auto _ : state) {
        // Built and destroyed in each iteration as in BM_OpenArchive, on the same file, so the two
        // times can be compared directly.
        CMappedViewResource archive;
        benchmark::DoNotOptimize(archive.Open(path.c_str(), false));
    }
}

BENCHMARK(BM_ArchiveLookupHit);
BENCHMARK(BM_UnorderedMapLookupHit);
BENCHMARK(BM_ArchiveLookupMiss);
BENCHMARK(BM_UnorderedMapLookupMiss);
BENCHMARK(BM_OpenArchive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenArchiveMapped)->Unit(benchmark::kMicrosecond);

} // namespace
