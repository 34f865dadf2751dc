// figwriter <output> <model.txt>...: makes the entries of models from their text descriptions.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "writers/FigText.h"
#include "writers/ResWriter.h"

namespace {

// The exit code tells the caller who asked: --help prints this to stdout and ends with 0, while
// too few arguments send it to stderr and end with 2.
void Usage(FILE* out)
{
    std::fprintf(out,
        "usage: figwriter <output> <model.txt>...\n"
        "Reads each model's text description (see data/README.md, \"Figures\"; the model is named after\n"
        "the file) and writes its entries: <model>.lnk with the parts and their parents, and\n"
        "<model><part>.fig for every part. An output ending in \".res\" becomes one archive holding\n"
        "every entry; any other output is a folder that gets one file per entry.\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc < 3) {
        Usage(stderr);
        return 2;
    }
    const std::string output = argv[1];
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    // Entries of all the models gather in one list and nothing is written inside this loop, so a
    // third description that fails to parse leaves the output untouched even when the first two
    // were good.
    for (int i = 2; i < argc; ++i) {
        std::vector<uint8_t> bytes;
        if (!platform::ReadWholeFile(argv[i], bytes, 16u << 20)) {
            std::fprintf(stderr, "figwriter: cannot read %s\n", argv[i]);
            return 1;
        }
        CRegDocument document;
        SFigModel model;
        std::string error;
        // Each step feeds the next, and || stops at the first failure, so error holds the reason
        // of the step that failed. The model takes its name from the path without folder and
        // extension: "figures/wolf.txt" makes "wolf".
        if (!ParseRegSource(std::string(bytes.begin(), bytes.end()), argv[i], document, error) ||
            !ParseFigModel(document, std::filesystem::path(argv[i]).stem().string(), argv[i], model, error) ||
            !BuildFigModel(model, entries, error)) {
            std::fprintf(stderr, "figwriter: %s\n", error.c_str());
            return 1;
        }
    }
    // The name must be longer than the ending itself and match its case: "a.res" makes an archive,
    // while ".res" or "A.RES" makes a folder.
    const bool archive = output.size() > 4 && output.compare(output.size() - 4, 4, ".res") == 0;
    if (archive) {
        CResWriter writer;
        for (const auto& [name, bytes] : entries)
            writer.Add(name, bytes);
        if (!writer.Write(output)) {
            std::fprintf(stderr, "figwriter: %s: %s\n", output.c_str(),
                writer.GetError().empty() ? "cannot be written" : writer.GetError().c_str());
            return 1;
        }
    } else {
        std::error_code failed;
        // The error_code form does not throw. Its result is not looked at, because a folder that
        // could not be made shows up as a failed write of the first entry below.
        std::filesystem::create_directories(output, failed);
        for (const auto& [name, bytes] : entries) {
            const std::string path = (std::filesystem::path(output) / name).string();
            // The first failed file ends the run with code 1, and the files written before it stay
            // in the folder.
            if (!platform::WriteFileAtomic(path, bytes.data(), bytes.size())) {
                std::fprintf(stderr, "figwriter: %s cannot be written\n", path.c_str());
                return 1;
            }
        }
    }
    std::printf("%zu entries written to %s\n", entries.size(), output.c_str());
    return 0;
}
