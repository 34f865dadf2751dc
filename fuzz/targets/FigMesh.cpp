// Mesh entries of the figure archives, every layout: the whole read in both section modes, the
// positions again and the bounds alone.
#include <bit>

#include "FuzzTarget.h"
#include "models/FigTestEntries.h"
#include "models/fig/FigEntry.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    // A copy at an odd offset, as an entry of a mapped archive may sit.
    std::vector<uint8_t> shifted(size + 1);
    if (size != 0)
        std::memcpy(shifted.data() + 1, data, size);
    for (const uint8_t* bytes : {data, static_cast<const uint8_t*>(shifted.data() + 1)}) {
        CMeshPartData part;
        if (ReadMeshEntry(bytes, size, {0.5f, 0.25f, 1.5f}, part, EMeshSections::ViewInEntry)) {
            // Touch every reference the way drawing does. The values are hashed by their bits: a
            // float converted to an integer is undefined for the NaNs and huge values a fuzzed
            // mesh holds.
            uint32_t sum = 0;
            for (int i = 0; i < part.indices.count; ++i) {
                const CCorner& c = part.corners.data[part.indices.data[i]];
                sum += std::bit_cast<uint32_t>(part.positions[c.position / 4].x[c.position % 4]);
                sum += std::bit_cast<uint32_t>(part.normals[c.colour / 4].z[c.colour % 4]);
                sum += std::bit_cast<uint32_t>(part.texCoords.data[c.texCoord].s);
            }
            (void)sum;
        }
        CMeshPartData copy;
        ReadMeshEntry(bytes, size, {}, copy, EMeshSections::Copy);
        CAlignedArray<CPositionBlock> positions;
        ReadMeshEntryPositions(bytes, size, {1, 1, 1}, positions);
        CBoundingVolume volume;
        ReadMeshEntryBounds(bytes, size, {1, 0, 0}, volume);
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("empty", FuzzBytes{});
    seeds.Add("plain", WriteTestFig(MakeTestQuad(1)));
    seeds.Add("fig8", WriteTestFig(MakeTestQuad(8, '8')));
    SFigTestMesh mesh6 = MakeTestQuad(6);
    mesh6.records = 1;
    seeds.Add("mesh6", WriteTestMesh6(mesh6));
    FuzzBytes cut = WriteTestFig(MakeTestQuad(8, '8'));
    cut.resize(cut.size() - 5);
    seeds.Add("fig8-cut", cut);
}

const CFuzzTarget target("FigMesh", Run, Seeds);

} // namespace
