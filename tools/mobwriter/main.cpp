// mobwriter <text> <objects file>: writes a zone's objects file (".mob") from its text form.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "writers/MobText.h"

namespace {

// 64 shifted left by 20 is 67,108,864 bytes (64 MiB), which still fits the 32-bit unsigned type of
// the literal. ReadWholeFile gets it as the size limit.
constexpr uint64_t kMaxSourceBytes = 64u << 20;

void Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: mobwriter <text> <objects file>\n"
                 "Writes a zone's objects file (.mob) from its text form (described in data/README.md).\n"
                 "The file is written whole to a temporary file and renamed into place.\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc != 3) {
        Usage(stderr);
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(argv[1], bytes, kMaxSourceBytes)) {
        std::fprintf(stderr, "mobwriter: %s: cannot be read\n", argv[1]);
        return 1;
    }
    CMobFile file;
    std::string error;
    // The order matters: Write runs only when the parse succeeded, so a faulty text does not reach
    // the output path. Both calls report through the same string, and the short circuit leaves it
    // holding the message of the step that failed.
    if (!ParseMobText(std::string(bytes.begin(), bytes.end()), argv[1], file, error) || !file.Write(argv[2], error)) {
        std::fprintf(stderr, "mobwriter: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
