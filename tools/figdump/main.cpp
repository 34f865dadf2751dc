// figdump [--morph p1 p2 p3] <entry.fig | entry.lnk | archive.res model>: prints what figure entries hold.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/resources/MappedViewResource.h"
#include "platform/FileSystem.h"
#include "writers/FigWriter.h"

namespace {

void Usage(FILE* out)
{
    std::fprintf(out,
        "usage: figdump [--morph p1 p2 p3] <entry.fig>\n"
        "       figdump <entry.lnk>\n"
        "       figdump [--morph p1 p2 p3] <archive.res> <model>\n"
        "Prints a FIG entry's layout, header counts, type codes and bounds, blended at the morph\n"
        "parameters (0 0 0 when not given), and the box of its positions; a part list's parts and\n"
        "their parents; or, for a model in an archive, its part list and then every part's entry\n"
        "(<model><part>.fig). A damaged entry is refused with the fault.\n");
}

// The name alone picks the reader: a ".lnk" ending, in lower case and with something before it,
// means a part list, and anything else is read as a figure entry. The morph values matter only to
// figures. Faults go to stderr and return false, so stdout carries only the listing.
bool DumpOne(const std::string& name, const std::vector<uint8_t>& bytes, const float morph[3])
{
    std::string text, error;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lnk") == 0) {
        std::vector<std::pair<std::string, std::string>> parts;
        if (!ReadLnk(bytes, parts, error)) {
            std::fprintf(stderr, "figdump: %s: %s\n", name.c_str(), error.c_str());
            return false;
        }
        std::printf("%s: %zu parts\n", name.c_str(), parts.size());
        for (const auto& [part, parent] : parts)
            std::printf("  %s%s%s\n", part.c_str(), parent.empty() ? "" : " <- ", parent.c_str());
        return true;
    }
    if (!DumpFig(bytes, morph[0], morph[1], morph[2], text, error)) {
        std::fprintf(stderr, "figdump: %s: %s\n", name.c_str(), error.c_str());
        return false;
    }
    std::printf("%s: %s", name.c_str(), text.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    float morph[3] = {0, 0, 0};
    int first = 1;
    // More than four arguments guarantees that argv[2] to argv[4] exist. The entry itself is
    // checked below: "--morph 0 0 1" alone gives argc 5 and first 5, so rest is 0 and the usage is
    // shown.
    if (argc > 4 && std::strcmp(argv[1], "--morph") == 0) {
        for (int i = 0; i < 3; ++i) {
            char* end = nullptr;
            morph[i] = std::strtof(argv[2 + i], &end);
            // strtof stops at the first character it cannot use, so "0.5x" leaves end on the x,
            // and an empty argument leaves end at its start. Both are refused.
            if (end == argv[2 + i] || *end != '\0') {
                Usage(stderr);
                return 2;
            }
        }
        first = 5;
    }
    const int rest = argc - first;
    if (rest != 1 && rest != 2) {
        Usage(stderr);
        return 2;
    }
    const std::string path = argv[first];
    if (rest == 1) {
        std::vector<uint8_t> bytes;
        if (!platform::ReadWholeFile(path, bytes, 1u << 30)) {
            std::fprintf(stderr, "figdump: cannot read %s\n", path.c_str());
            return 1;
        }
        return DumpOne(path, bytes, morph) ? 0 : 1;
    }
    CMappedViewResource archive;
    if (!archive.Open(path.c_str(), false)) {
        std::fprintf(stderr, "figdump: cannot open %s\n", path.c_str());
        return 1;
    }
    const std::string model = argv[first + 1];
    // Copies the entry out of the archive into the caller's vector, replacing what it held, so one
    // vector serves the part list and then each part in turn.
    auto entry = [&](const std::string& name, std::vector<uint8_t>& bytes) {
        uint32_t size = 0;
        const uint8_t* data = archive.GetResource(name.c_str(), &size);
        if (data == nullptr)
            return false;
        bytes.assign(data, data + size);
        return true;
    };
    std::vector<uint8_t> bytes;
    if (!entry(model + ".lnk", bytes)) {
        std::fprintf(stderr, "figdump: %s holds no %s.lnk\n", path.c_str(), model.c_str());
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> parts;
    std::string error;
    // DumpOne prints the list but does not hand its parts back, so the same bytes are read a
    // second time to get the names for the loop.
    if (!DumpOne(model + ".lnk", bytes, morph) || !ReadLnk(bytes, parts, error))
        return 1;
    bool ok = true;
    for (const auto& part : parts) {
        // Part names in the list lack the model's prefix: model "tree" with part "top" gives
        // "treetop.fig".
        const std::string name = model + part.first + ".fig";
        if (!entry(name, bytes)) {
            // A missing part is noted in its place in the listing and the loop goes on, but the
            // exit status becomes 1.
            std::printf("%s: missing\n", name.c_str());
            ok = false;
            continue;
        }
        // DumpOne stands before "&& ok" so that it still runs after an earlier part has failed;
        // the other way round, the first fault would silence the remaining parts.
        ok = DumpOne(name, bytes, morph) && ok;
    }
    return ok ? 0 : 1;
}
