// fuzz_seeds: writes the seed inputs of the fuzz targets' corpora with the project's own writers.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;

namespace {

void PrintHelp()
{
    std::printf(
        "usage: fuzz_seeds [--game FOLDER] [--out FOLDER] [TARGET...]\n"
        "Writes the seeds of the targets named (all by default) as OUT/<target>/seed-<name>, after\n"
        "removing the target's old seed files; other corpus files stay. FOLDER defaults:\n"
        "  --game  %s (the sample installation)\n"
        "  --out   %s\n",
        BRANTOVELLE_GAME_DIR, BRANTOVELLE_CORPUS_DIR);
}

bool WriteSeeds(const CFuzzTarget& target, const std::string& gameFolder, const fs::path& out)
{
    CFuzzSeeds seeds(gameFolder);
    // The seeds are all made in memory before the folder is touched, so an exception while making
    // them leaves the old seed files in place.
    target.WriteSeeds(seeds);
    fs::path folder = out / target.GetName();
    std::error_code error;
    fs::create_directories(folder, error);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test: "seed-empty" is removed, while "crash-1" or "old-seed-1" stays. Clearing first keeps
    // seeds the target no longer makes from lingering.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("seed-", 0) == 0)
            fs::remove(entry.path(), error);
    for (const CFuzzSeeds::SSeed& seed : seeds.GetSeeds()) {
        std::string path = (folder / ("seed-" + seed.name)).string();
        if (!platform::WriteFileAtomic(path, seed.bytes.data(), seed.bytes.size())) {
            std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
            return false;
        }
    }
    std::printf("%s: %zu seeds\n", target.GetName(), seeds.GetSeeds().size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string gameFolder = BRANTOVELLE_GAME_DIR;
    std::string out = BRANTOVELLE_CORPUS_DIR;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        }
        // An option given last, without a value, falls through to the names: "fuzz_seeds --out"
        // then ends with "no target --out" and code 2.
        if ((arg == "--game" || arg == "--out") && i + 1 < argc)
            (arg == "--game" ? gameFolder : out) = argv[++i];
        else
            names.push_back(arg);
    }
    // Every name is checked before anything is written, so a misspelt one leaves all the corpora
    // unchanged.
    for (const std::string& name : names) {
        if (CFuzzTarget::Find(name) == nullptr) {
            std::fprintf(stderr, "fuzz_seeds: no target %s\n", name.c_str());
            return 2;
        }
    }
    CFuzzTarget::PrepareProcess();
    bool ok = true;
    for (const CFuzzTarget* target : CFuzzTarget::All()) {
        // With no names given each target is chosen; a name given twice still writes its target
        // once, since the outer loop goes over targets.
        bool named = names.empty();
        for (const std::string& name : names)
            named = named || name == target->GetName();
        // The call stands before "&& ok" so that a failed target does not keep the later ones from
        // being written, yet the failure still reaches the exit code.
        if (named)
            ok = WriteSeeds(*target, gameFolder, out) && ok;
    }
    return ok ? 0 : 1;
}
