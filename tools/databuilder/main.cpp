// databuilder <data folder> <game folder>: builds the sample installation from the sources.
#include <cstdio>

#include "databuilder/DataBuilder.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: databuilder <data folder> <game folder>\n");
        return 2;
    }
    CDataBuilder builder(argv[1], argv[2]);
    if (!builder.Run()) {
        std::fprintf(stderr, "databuilder: %s\n", builder.Error().c_str());
        return 1;
    }
    return 0;
}
