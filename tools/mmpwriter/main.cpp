// mmpwriter: makes an MMP picture of any format tag, with its mip levels and alpha, from a 24-bit
// ".bmp" and an optional 8-bit alpha ".bmp".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "writers/MMPWriter.h"

namespace {

void Usage(FILE* out)
{
    std::fprintf(out,
        "usage: mmpwriter [--levels N] [--alpha alpha.bmp] <format> <picture.bmp> <output.mmp>\n"
        "Writes an MMP picture from a 24-bit .bmp. <format> is DXT1, DXT2, DXT3, 8888, 4444, 5551,\n"
        "5550, 5650, PNT2 or PNT3. --levels N keeps N mip levels (default: all, down to 1 x 1);\n"
        "--alpha takes the alpha of each pixel from an 8-bit .bmp of the same size (default 255).\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    // Stays 0 when --levels is not given. The option itself accepts nothing below 1, so 0 can
    // stand for the default.
    uint32_t levels = 0;
    std::string alphaPath;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--levels" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            // The whole word must be a number: "4x" stops at the x, and an empty word leaves end
            // at its start. By now argv[i] is the value, as the index moved on in the call above.
            if (end == argv[i] || *end != '\0' || n < 1 || n > 32) {
                std::fprintf(stderr, "mmpwriter: --levels takes a number from 1 to 32\n");
                return 2;
            }
            levels = uint32_t(n);
        } else if (arg == "--alpha" && i + 1 < argc) {
            alphaPath = argv[++i];
        } else {
            // Unknown options land here too, as does --levels or --alpha without a value. They are
            // caught by the count below: three names plus a stray word make four, and the usage is
            // printed.
            rest.push_back(arg);
        }
    }
    if (rest.size() != 3) {
        Usage(stderr);
        return 2;
    }
    const uint32_t tag = MMPTagByName(rest[0]);
    // A tag of 0 means the name is not known, and the run stops before any picture is read.
    if (tag == 0) {
        std::fprintf(stderr, "mmpwriter: unknown format %s\n", rest[0].c_str());
        return 2;
    }
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    std::vector<uint8_t> bytes;
    std::string error;
    // Reading fills the size and pixels that building needs, so the order is fixed, and error
    // comes from whichever step failed. The output is opened only after both succeed, so a bad
    // input does not empty an existing file.
    if (!ReadBmpAsArgb(rest[1], alphaPath, width, height, argb, error) ||
        !BuildMMP(tag, width, height, levels, argb, {}, bytes, error)) {
        std::fprintf(stderr, "mmpwriter: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(rest[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A stream that failed to open stays failed through the write, so this one test covers both.
    if (!out) {
        std::fprintf(stderr, "mmpwriter: cannot write %s\n", rest[2].c_str());
        return 1;
    }
    return 0;
}
