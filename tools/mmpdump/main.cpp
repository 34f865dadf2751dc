// mmpdump <picture.mmp>: prints an MMP picture's header and where each of its levels lies.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "writers/MMPWriter.h"

namespace {

void Usage(FILE* out)
{
    std::fprintf(out,
        "usage: mmpdump <picture.mmp>\n"
        "Prints an MMP picture's size, levels, format tag, channel table and extra data size, then the\n"
        "offset and size of each level. A damaged file is refused with the fault.\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc != 2) {
        Usage(stderr);
        return 2;
    }
    // Binary mode keeps the bytes as they are on platforms that translate line ends, which would
    // shift the offsets.
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "mmpdump: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string text, error;
    // The text is finished before any of it is printed, so a refused picture leaves stdout empty
    // and only the fault goes to stderr.
    if (!DumpMMP(bytes, text, error)) {
        std::fprintf(stderr, "mmpdump: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Written by length, so the text is neither read as a format string nor cut at a zero byte.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
