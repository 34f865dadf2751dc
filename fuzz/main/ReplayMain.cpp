// fuzz_replay: runs saved inputs through a fuzz target once each, with no fuzzing, so that the
// tests keep every corpus file (seeds and the inputs of fixed findings) passing.
#include <algorithm>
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
        "usage: fuzz_replay TARGET PATH...\n"
        "       fuzz_replay --list\n"
        "Runs every file named, and every file in the folders named, through the fuzz target once.\n"
        "Fails when a path holds no file; a fault ends the run through the sanitizers.\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        PrintHelp();
        // Asking for help succeeds, while a call without arguments prints the same text but counts
        // as a usage error.
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--list") {
        for (const CFuzzTarget* target : CFuzzTarget::All())
            std::printf("%s\n", target->GetName());
        return 0;
    }
    const CFuzzTarget* target = CFuzzTarget::Find(args[0]);
    if (target == nullptr || args.size() < 2) {
        std::fprintf(stderr, "fuzz_replay: %s\n", target == nullptr ? "no such target" : "no path given");
        return 2;
    }
    std::vector<std::string> files;
    for (size_t i = 1; i < args.size(); ++i) {
        std::error_code error;
        // A folder contributes only the regular files directly inside it; its subfolders are not
        // entered. The error code overloads make a path that cannot be examined answer false
        // instead of throwing.
        if (fs::is_directory(args[i], error)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(args[i], error))
                if (entry.is_regular_file())
                    files.push_back(entry.path().string());
        } else if (fs::is_regular_file(args[i], error)) {
            files.push_back(args[i]);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "fuzz_replay: no input for %s\n", target->GetName());
        return 1;
    }
    // Directory iteration has no fixed order, so sorting makes each run take the inputs in the
    // same sequence, and a fault shows up at the same point. A file reached through two arguments
    // stays in the list twice and runs twice.
    std::sort(files.begin(), files.end());
    CFuzzTarget::PrepareProcess();
    for (const std::string& file : files) {
        std::vector<uint8_t> bytes;
        // An unreadable file stops the run with a failure, so the count printed at the end stands
        // only when each listed input was really run.
        if (!platform::ReadWholeFile(file, bytes)) {
            std::fprintf(stderr, "fuzz_replay: cannot read %s\n", file.c_str());
            return 1;
        }
        // As libFuzzer does, an empty input still comes with a valid pointer.
        static const uint8_t none = 0;
        // Run absorbs fatal reports, so an input the reader refuses counts as passed and the loop
        // goes on.
        target->Run(bytes.empty() ? &none : bytes.data(), bytes.size());
    }
    std::printf("%s: %zu inputs\n", target->GetName(), files.size());
    return 0;
}
