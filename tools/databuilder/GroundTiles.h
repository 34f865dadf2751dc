// The tile set of the sample zones' terrain: which tile of the tile texture shows which ground, and
// how a ground tile blends into the grass around it. The tile texture builder draws the tiles; the
// zone map builder picks them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace groundtiles {

// Grounds a tile can show. The first three keep the tile indices (and AI tile types) they had.
enum EGround : int { kGrass = 0, kMud = 1, kRock = 2, kSand = 3, kPath = 4, kGroundCount = 5 };

constexpr int kTilesPerRow = 8;
constexpr int kTextureSize = 512;
constexpr int kTileSize = 64;
// The terrain shows a tile from 8 texels in from each side (so that filtered and smaller mip levels
// do not reach the next tile); the margin repeats the tile's far side.
constexpr int kTileMargin = 8;

// The surface layer's tiles: open water near the shore and far from it.
constexpr uint16_t kShallowWater = 5;
constexpr uint16_t kDeepWater = 6;

// Grass shows along the sides of a blended tile: one side (south when unturned), two sides
// meeting at a corner (south and west), two facing sides (south and north), three sides (all but
// east), or all four.
enum EShape : int { kEdge = 0, kCorner = 1, kStrip = 2, kEnd = 3, kIslet = 4, kShapeCount = 5 };
// Sides as bits: a quarter turn of a tile moves south to west, west to north, north to east.
constexpr int kSouth = 1, kWest = 2, kNorth = 4, kEast = 8;
constexpr int kShapeSides[kShapeCount] = {kSouth, kSouth | kWest, kSouth | kNorth, kSouth | kWest | kNorth, 15};

// The plain tile of a ground.
constexpr uint16_t PlainTile(int ground)
{
    return static_cast<uint16_t>(ground <= kRock ? ground : ground == kSand ? 3 : 4);
}
// The blended tiles of the grounds other than grass, from index 8 on: 8 for each ground.
constexpr uint16_t BlendTile(int ground, int shape)
{
    return static_cast<uint16_t>(8 + 8 * (ground - 1) + shape);
}

// The AI tile type of every tile index of the set (the tile class of the terrain): a blended tile
// walks as its own ground; sand and path as grass; the water tiles are the rippling classes.
inline int TileClass(int index)
{
    static const int plain[8] = {0, 1, 2, 0, 0, 14, 14, 0};
    if (index < 8)
        return plain[index];
    const int ground = (index - 8) / 8 + 1;
    return ground >= kGroundCount ? 0 : plain[PlainTile(ground)];
}
constexpr int kTileClassCount = 8 + 8 * (kGroundCount - 1);

// The quarter turns and shape that put grass on exactly the given sides; false for no side.
inline bool ShapeOfSides(int sides, int& shape, int& turns)
{
    for (int s = 0; s < kShapeCount; ++s)
        for (int t = 0; t < 4; ++t) {
            const int m = kShapeSides[s];
            const int turned = ((m << t) | (m >> (4 - t))) & 15;
            if (turned == sides) {
                shape = s;
                turns = t;
                return true;
            }
        }
    return false;
}

// The names the zone sources give the grounds; -1 for a name that is none of them.
inline int GroundByName(const std::string& name)
{
    static const char* const names[kGroundCount] = {"grass", "mud", "rock", "sand", "path"};
    for (int g = 0; g < kGroundCount; ++g)
        if (name == names[g])
            return g;
    return -1;
}

// What a built zone map shows on each tile (two world units a side): its ground and whether water
// covers it. The objects of the zone are scattered by it.
struct SZoneGrounds {
    int tilesX = 0;
    int tilesY = 0;
    std::vector<int> grounds;
    std::vector<uint8_t> watered;
    // The tile's ground, or -1 outside the map or under water.
    int DryGroundAt(float x, float y) const
    {
        if (!(x >= 0.0f && y >= 0.0f))
            return -1;
        const int tx = static_cast<int>(x / 2.0f);
        const int ty = static_cast<int>(y / 2.0f);
        if (tx >= tilesX || ty >= tilesY)
            return -1;
        const size_t t = static_cast<size_t>(ty * tilesX + tx);
        return watered[t] ? -1 : grounds[t];
    }
};

} // namespace groundtiles
