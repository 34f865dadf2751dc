// The blends of the sample zones' ground tiles: wherever two tiles meet, the grass shows the same
// on both sides of their shared side, in every turn, so that no edge of the grass steps at a tile's
// border.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TerrainFixtures.h"
#include "client/Camera.h"
#include "databuilder/GroundTiles.h"
#include "databuilder/TilingNoise.h"
#include "runtime/Settings.h"
#include "terrainprobe/TerrainPicture.h"

using namespace groundtiles;
using namespace terrain_fixtures;

namespace {

// A tile as a tile word shows it: its index in the set and its quarter turns.
struct SShownTile {
    int index;
    int turns;
};

// How much grass the tile shows at (x, y) of its square in the world (x east, y north, 0 to 1).
float GrassShownAt(SShownTile tile, float x, float y)
{
    if (tile.index == PlainTile(kGrass))
        return 1.0f;
    if (tile.index < 8)
        return 0.0f;
    // Back to the unturned tile: each turn moved its south side to the west.
    for (int t = 0; t < tile.turns; ++t) {
        const float nx = 1.0f - y;
        y = x;
        x = nx;
    }
    // The ragged edge's noise as the tile texture lays it (its rows run down from the north).
    const float ragged = 0.6f * TurnedTilingValueNoise(4.0f * x, 4.0f * (1.0f - y), 4, 77) +
                         0.4f * TurnedTilingValueNoise(8.0f * x, 8.0f * (1.0f - y), 8, 178);
    return BlendGrassWeight((tile.index - 8) % kShapeCount, x, y, ragged);
}

// The largest difference of the grass shown along the side that a tile shares with its east
// neighbour (east) or its north neighbour.
float SideMismatch(SShownTile tile, SShownTile neighbour, bool east)
{
    float worst = 0.0f;
    for (int k = 0; k <= 32; ++k) {
        const float s = static_cast<float>(k) / 32.0f;
        const float a = east ? GrassShownAt(tile, 1.0f, s) : GrassShownAt(tile, s, 1.0f);
        const float b = east ? GrassShownAt(neighbour, 0.0f, s) : GrassShownAt(neighbour, s, 0.0f);
        worst = std::max(worst, std::fabs(a - b));
    }
    return worst;
}

// The tile the zone builder lays on a sand tile with the given grass around it.
SShownTile SandTile(const auto& grassAt, int x, int y)
{
    const int sides = (grassAt(x, y - 1) ? kSouth : 0) | (grassAt(x - 1, y) ? kWest : 0) |
                      (grassAt(x, y + 1) ? kNorth : 0) | (grassAt(x + 1, y) ? kEast : 0);
    const int diagonals = (grassAt(x - 1, y - 1) ? kSouthWest : 0) | (grassAt(x - 1, y + 1) ? kNorthWest : 0) |
                          (grassAt(x + 1, y + 1) ? kNorthEast : 0) | (grassAt(x + 1, y - 1) ? kSouthEast : 0);
    int shape = 0, turns = 0;
    if (!BlendShapeOf(sides, FreeCorners(sides, diagonals), shape, turns))
        return {PlainTile(kSand), 0};
    return {BlendTile(kSand, shape), turns};
}

} // namespace

TEST(GroundBlends, EveryArrangementOfGrassMeetsItsNeighbourAlongTheSharedSide)
{
    // Every arrangement of grass and sand over the tiles that decide a pair of neighbours' tiles:
    // 4 x 3 tiles round an east-west pair, 3 x 4 round a south-north pair.
    int arrangements = 0;
    for (const bool east : {true, false}) {
        const int w = east ? 4 : 3, h = east ? 3 : 4;
        for (int grass = 0; grass < 1 << (w * h); ++grass) {
            const auto grassAt = [&](int x, int y) {
                return x >= 0 && y >= 0 && x < w && y < h && (grass >> (y * w + x) & 1) != 0;
            };
            const auto shown = [&](int x, int y) {
                return grassAt(x, y) ? SShownTile{PlainTile(kGrass), 0} : SandTile(grassAt, x, y);
            };
            const SShownTile a = shown(1, 1);
            const SShownTile b = east ? shown(2, 1) : shown(1, 2);
            ASSERT_LT(SideMismatch(a, b, east), 0.02f)
                << (east ? "east" : "north") << " grass " << grass << ": tiles " << a.index << "/" << a.turns << " and "
                << b.index << "/" << b.turns;
            ++arrangements;
        }
    }
    EXPECT_EQ(arrangements, 2 * 4096);
}

TEST(GroundBlends, ShapesShowGrassWhereItTouchesAndTheirGroundInTheMiddle)
{
    // A tile with grass on one side only is grass along that side and its own ground across the
    // rest; a tile whose only grass is a corner shows grass there; a tile closed in by grass keeps
    // its own ground in the middle; a sand tile between grass on its south and north stays open
    // along its middle from west to east, so that a path one tile wide runs on.
    struct SCase {
        SBlendShape shape;
        float x, y;
        bool grass;
    } cases[] = {
        {{kSouth, 0}, 0.5f, 0.02f, true},   {{kSouth, 0}, 0.5f, 0.6f, false},
        {{kSouth, 0}, 0.02f, 0.9f, false},  {{0, kSouthWest}, 0.04f, 0.04f, true},
        {{0, kSouthWest}, 0.5f, 0.5f, false}, {{15, 0}, 0.5f, 0.5f, false},
        {{15, 0}, 0.5f, 0.02f, true},       {{kSouth | kNorth, 0}, 0.5f, 0.5f, false},
        {{kSouth | kNorth, 0}, 0.0f, 0.5f, false}, {{kSouth | kNorth, 0}, 1.0f, 0.5f, false},
    };
    for (const SCase& c : cases) {
        int shape = -1, turns = -1;
        ASSERT_TRUE(BlendShapeOf(c.shape.sides, c.shape.corners, shape, turns));
        const float w = GrassShownAt({BlendTile(kSand, shape), turns}, c.x, c.y);
        EXPECT_EQ(w > 0.5f, c.grass) << c.shape.sides << "/" << c.shape.corners << " at " << c.x << "," << c.y << ": " << w;
    }
    // Fourteen shapes cover every arrangement, each arrangement by exactly one shape and turn.
    int blended = 0;
    for (int sides = 0; sides < 16; ++sides)
        for (int diagonals = 0; diagonals < 16; ++diagonals) {
            int shape = 0, turns = 0;
            const int corners = FreeCorners(sides, diagonals);
            if (BlendShapeOf(sides, corners, shape, turns))
                ++blended;
            else
                EXPECT_EQ(sides | corners, 0);
        }
    EXPECT_EQ(blended, 256 - 1);
}

TEST(GroundBlends, SampleZonesShowTheSameGrassOnBothSidesOfEveryTileBorder)
{
    CSampleGameSetUp setUp;
    for (const char* zone : {"island", "hills"}) {
        CTerrainPictureView view(64);
        CTerrain& terrain = view.Terrain();
        ASSERT_EQ(terrain.LoadMap(setUp.game + "/maps/" + zone + ".mpr", "Oltra", false), 1) << zone;
        const int tilesX = terrain.GetColumns() * 16, tilesY = terrain.GetRows() * 16;
        const auto tileAt = [&](int tx, int ty) {
            CTerrainSector* sector = terrain.GetSector(tx / 16, ty / 16, CTerrainSector::kBuilt, true);
            const int t = (ty % 16) * 16 + tx % 16;
            return SShownTile{sector->GetTileIndex(0, t), sector->GetTileRotation(t)};
        };
        int blends = 0, mismatches = 0;
        for (int ty = 0; ty < tilesY; ++ty)
            for (int tx = 0; tx < tilesX; ++tx) {
                const SShownTile tile = tileAt(tx, ty);
                blends += tile.index >= 8;
                for (const bool east : {true, false}) {
                    if ((east && tx + 1 == tilesX) || (!east && ty + 1 == tilesY))
                        continue;
                    const SShownTile next = east ? tileAt(tx + 1, ty) : tileAt(tx, ty + 1);
                    if (SideMismatch(tile, next, east) >= 0.02f && ++mismatches <= 5)
                        ADD_FAILURE() << zone << ": tile (" << tx << ", " << ty << ") " << tile.index << "/" << tile.turns
                                      << " and its " << (east ? "east" : "north") << " neighbour " << next.index << "/"
                                      << next.turns;
                }
            }
        EXPECT_GT(blends, 500) << zone;
        EXPECT_EQ(mismatches, 0) << zone;
    }
}
