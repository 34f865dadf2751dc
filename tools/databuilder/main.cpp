// databuilder <data folder> <game folder>: builds the sample installation from the sources.
#include <cstdio>
#include <cstring>

#include "databuilder/DataBuilder.h"

namespace {

void Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: databuilder <data folder> <game folder>\n"
                 "Builds the sample installation (databases, zones, resources, settings) into the game\n"
                 "folder from the text sources of the data folder (described in data/README.md).\n"
                 "Files already written stay when a source is refused; the error names it.\n");
}

} // namespace

// Exit status is 0 for a finished build or a help request, 1 when the builder stops with an error,
// and 2 when the arguments are wrong, so a calling script can tell a refused source from a
// mistyped command.
int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    // argc counts the program's own name, so 3 means exactly two folders.
    if (argc != 3) {
        Usage(stderr);
        return 2;
    }
    CDataBuilder builder(argv[1], argv[2]);
    if (!builder.Run()) {
        std::fprintf(stderr, "databuilder: %s\n", builder.Error().c_str());
        return 1;
    }
    return 0;
}
