// mobdump <objects file>: prints a zone's objects file (".mob") in its text form.
#include <cstdio>
#include <cstring>
#include <string>

#include "writers/MobText.h"

namespace {

void Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: mobdump <objects file>\n"
                 "Prints a zone's objects file (.mob) in the text form that mobwriter reads\n"
                 "(described in data/README.md). A damaged file is refused with the fault.\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Help is recognised only as the sole argument. With a second argument the count check below
    // refuses the call with status 2.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc != 2) {
        Usage(stderr);
        return 2;
    }
    CMobFile file;
    std::string error;
    // Nothing reaches stdout unless the whole file was read, so a refused file leaves redirected
    // output empty.
    if (!file.Read(argv[1], error)) {
        std::fprintf(stderr, "mobdump: %s\n", error.c_str());
        return 1;
    }
    std::string text = PrintMobText(file);
    // Written by length, not as a C string, so a zero byte inside the text would not cut it short.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
