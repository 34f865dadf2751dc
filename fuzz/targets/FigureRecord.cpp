// The figure records that figures write and read back from a file.
#include <cstdio>

#include "FuzzTarget.h"
#include "models/FigTestEntries.h"
#include "models/figures/Figure.h"

namespace {

// Copies the input into a scratch file, because a figure reads its record from a FILE, and loads
// it into a new morph figure. When the read succeeds, each index is followed to its corner and
// from there to a position, a normal and a texture coordinate. The seeds go the other way: a test
// quad is loaded into a figure, named and written out, and the bytes of that file become the seed.
void Run(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzScratchFile("figure-record");
    WriteFuzzScratchFile(path, data, size);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    CMorphFigure figure;
    figure.Init();
    if (figure.ReadData(file)) {
        // Follow every reference the way drawing does.
        const CFigureMeshView& view = figure.m_View;
        float sum = 0;
        for (int i = 0; i < view.indexCount; ++i) {
            const CCorner& c = view.corners[view.indices[i]];
            // Positions and normals are stored four to an element, so a number splits into element
            // and lane: 6 is lane 2 of element 1. Texture coordinates are indexed directly.
            sum += view.positions[c.position / 4].x[c.position % 4] + view.normals[c.colour / 4].y[c.colour % 4] +
                   view.texCoords[c.texCoord].s;
        }
        (void)sum;
    }
    std::fclose(file);
    figure.Done();
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("empty", FuzzBytes{});
    for (int variants : {1, 8}) {
        CMorphFigure figure;
        figure.Init();
        std::vector<uint8_t> entry = WriteTestFig(MakeTestQuad(variants, variants == 8 ? '8' : '1'));
        const uint8_t* cursor = entry.data();
        figure.LoadMesh(cursor, entry.size(), {0.5f, 0.5f, 0.5f});
        figure.SetName("torso");
        const std::string path = FuzzScratchFile("figure-record-seed");
        FILE* file = std::fopen(path.c_str(), "wb+");
        if (file == nullptr)
            continue;
        figure.WriteData(file);
        // Closing flushes the buffered record, so it has to come before the file is read back by
        // path.
        std::fclose(file);
        seeds.Add(variants == 1 ? "quad" : "blended-quad", CFuzzSeeds::ReadFile(path));
        figure.Done();
    }
}

const CFuzzTarget target("FigureRecord", Run, Seeds);

} // namespace
