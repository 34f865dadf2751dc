// The tile set of the sample zones' terrain: which tile of the tile texture shows which ground, and
// how a ground tile blends into the grass around it. The tile texture builder draws the tiles; the
// zone map builder picks them.
#pragma once
#include <algorithm>
#include <cmath>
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

// A blended tile shows its ground meeting the grass around it. Which grass it meets is told by
// its sides (the tile across the side is grass) and by its free corners (the tile across the
// corner is grass while neither side beside that corner is): a tile's other neighbours touch it
// nowhere. Sides as bits, and corners as bits, each corner between the side of its bit and the
// next: a quarter turn of a tile moves south to west, west to north and north to east, and the
// south-west corner to the north-west and so on round.
constexpr int kSouth = 1, kWest = 2, kNorth = 4, kEast = 8;
constexpr int kSouthWest = 1, kNorthWest = 2, kNorthEast = 4, kSouthEast = 8;

struct SBlendShape {
    int sides;
    int corners;
};
// Every arrangement of grass sides and free grass corners, one of each up to turns: grass on one
// side (with none, either or both far corners), on two sides meeting at a corner (with or without
// the far corner), on two facing sides, on three, on all four; or at corners only (one, two
// beside each other, two across, three, four).
constexpr int kShapeCount = 14;
constexpr SBlendShape kBlendShapes[kShapeCount] = {
    {kSouth, 0},
    {kSouth | kWest, 0},
    {kSouth | kNorth, 0},
    {kSouth | kWest | kNorth, 0},
    {15, 0},
    {kSouth, kNorthWest},
    {kSouth, kNorthEast},
    {kSouth, kNorthWest | kNorthEast},
    {kSouth | kWest, kNorthEast},
    {0, kSouthWest},
    {0, kSouthWest | kNorthWest},
    {0, kSouthWest | kNorthEast},
    {0, kSouthWest | kNorthWest | kNorthEast},
    {0, 15},
};

// The plain tile of a ground.
constexpr uint16_t PlainTile(int ground)
{
    return static_cast<uint16_t>(ground <= kRock ? ground : ground == kSand ? 3 : 4);
}
// The blended tiles of the grounds other than grass, from index 8 on: one of each shape for each
// ground, which fills the texture's 64 tiles.
constexpr uint16_t BlendTile(int ground, int shape)
{
    return static_cast<uint16_t>(8 + kShapeCount * (ground - 1) + shape);
}

// The AI tile type of every tile index of the set (the tile class of the terrain): a blended tile
// walks as its own ground; sand and path as grass; the water tiles are the rippling classes.
inline int TileClass(int index)
{
    static const int plain[8] = {0, 1, 2, 0, 0, 14, 14, 0};
    if (index < 8)
        return plain[index];
    const int ground = (index - 8) / kShapeCount + 1;
    return ground >= kGroundCount ? 0 : plain[PlainTile(ground)];
}
constexpr int kTileClassCount = 8 + kShapeCount * (kGroundCount - 1);
static_assert(kTileClassCount <= kTilesPerRow * kTilesPerRow, "the blends fill one tile texture at most");

constexpr int TurnBits(int bits, int turns)
{
    return ((bits << turns) | (bits >> (4 - turns))) & 15;
}

// The free grass corners of a tile with the given grass sides whose diagonal neighbours (as
// corner bits) are grass: a corner beside a grass side is grass already.
constexpr int FreeCorners(int sides, int diagonals)
{
    const int touched = sides | TurnBits(sides, 3); // corner i lies beside sides i and i + 1
    return diagonals & ~touched & 15;
}

// The shape and quarter turns that show grass on exactly the given sides and free corners; false
// for none at all (the plain tile).
inline bool BlendShapeOf(int sides, int corners, int& shape, int& turns)
{
    for (int s = 0; s < kShapeCount; ++s)
        for (int t = 0; t < 4; ++t)
            if (TurnBits(kBlendShapes[s].sides, t) == sides && TurnBits(kBlendShapes[s].corners, t) == corners) {
                shape = s;
                turns = t;
                return true;
            }
    return false;
}

// How far a blended tile lies in the grass at (x, y) of the unturned tile (x east, y north, 0 to
// 1): 1 on a grass side, and on a side between two tiles of other grounds a value that depends on
// that side's two corners alone (falling straight from a grass corner to the other, or from both
// to nothing in the middle), so that both tiles agree along it; inside, the patch that blends the
// four sides (which draws a diagonal coast straight across the tiles of its steps), less a round
// hollow in the middle of a tile hemmed in by grass so that its own ground still shows there.
inline float BlendField(int shape, float x, float y)
{
    const SBlendShape& b = kBlendShapes[shape];
    const auto grassSide = [&](int side) { return (b.sides & side) != 0; };
    // Corner i is grass when either side beside it is or it is a free grass corner.
    float k[4];
    for (int i = 0; i < 4; ++i)
        k[i] = ((b.sides | TurnBits(b.sides, 3) | b.corners) >> i & 1) ? 1.0f : 0.0f;
    const auto profile = [](bool grass, float from, float to, float t) {
        if (grass)
            return 1.0f;
        if (from > 0.0f && to > 0.0f)
            return std::fabs(1.0f - 2.0f * t);
        return from * (1.0f - t) + to * t;
    };
    const float south = profile(grassSide(kSouth), k[0], k[3], x);
    const float north = profile(grassSide(kNorth), k[1], k[2], x);
    const float west = profile(grassSide(kWest), k[0], k[1], y);
    const float east = profile(grassSide(kEast), k[3], k[2], y);
    const float corners = k[0] * (1.0f - x) * (1.0f - y) + k[3] * x * (1.0f - y) + k[1] * (1.0f - x) * y + k[2] * x * y;
    const float patch = (1.0f - x) * west + x * east + (1.0f - y) * south + y * north - corners;
    // The hollow: as deep as the tile is closed in by grass.
    const int grassSides = (b.sides & 1) + (b.sides >> 1 & 1) + (b.sides >> 2 & 1) + (b.sides >> 3 & 1);
    const float hollow = grassSides == 4 ? 0.75f : grassSides == 3 ? 0.3f : 0.0f;
    return patch - hollow * 16.0f * x * (1.0f - x) * y * (1.0f - y);
}

// How much grass shows at (x, y) of the unturned tile, 0 to 1; `ragged` (0 to 1, the same on every
// tile at the same place) moves the edge in and out.
inline float BlendGrassWeight(int shape, float x, float y, float ragged)
{
    const float edge = 0.62f + 0.34f * (ragged - 0.5f);
    const float t = std::clamp((BlendField(shape, x, y) - edge) / 0.12f + 0.5f, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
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
