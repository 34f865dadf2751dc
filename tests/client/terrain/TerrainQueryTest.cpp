#include <gtest/gtest.h>

#include <cmath>

#include "TerrainFixtures.h"
#include "render/materials/Light.h"
#include "runtime/Settings.h"

using namespace terrain_fixtures;

namespace {

// A tilted plane: exact at vertices, and the same plane between them.
float Tilted(int x, int y)
{
    return 1.0f + 0.25f * static_cast<float>(x) + 0.125f * static_cast<float>(y);
}

struct CLoadedTerrain {
    CQuietFatalReports quiet;
    CRecordingTextures textures;
    CMapFile file;
    CTerrain terrain;
    explicit CLoadedTerrain(const CZoneMap& map) : file(map)
    {
        terrain.Init();
        terrain.SetTextureSource(&textures);
        EXPECT_EQ(terrain.LoadMap(file.path, "Oltra", false), 1);
    }
};

} // namespace

TEST(TerrainQueries, HeightsOnAnAnalyticField)
{
    CLoadedTerrain t(MakeMap(2, 2, Tilted));
    CTerrain& terrain = t.terrain;
    EXPECT_EQ(terrain.GetCachedSectorCount(), 0u);
    terrain.GetHeight(5.0f, 7.0f, 0);
    EXPECT_EQ(terrain.GetCachedSectorCount(), 1u);
    // Exact at vertices, on sector edges too (x = 32 reads column 32 of sector 0).
    for (auto [x, y] : {std::pair{0, 0}, {5, 7}, {32, 10}, {40, 32}, {63, 63}})
        EXPECT_FLOAT_EQ(terrain.GetHeight(static_cast<float>(x), static_cast<float>(y), 0), Quantized(Tilted(x, y))) << x << "," << y;
    const CVector* edge = terrain.GetVertex(32, 10, 0);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(terrain.GetSector(0, 0, CTerrainSector::kLoaded, false)->Position(0, 32, 10).z, edge->z);
    // Between vertices: the plane through them.
    for (auto [x, y] : {std::pair{10.3f, 4.6f}, {31.9f, 0.2f}, {33.5f, 47.25f}})
        EXPECT_NEAR(terrain.GetHeight(x, y, 0), 1.0f + 0.25f * x + 0.125f * y, 2e-3f) << x << "," << y;
    // Outside: 0 for both layers, and tile class 8.
    for (auto [x, y] : {std::pair{-3.0f, 5.0f}, {70.0f, 5.0f}, {5.0f, 1.0e9f}}) {
        EXPECT_EQ(terrain.GetHeight(x, y, 0), 0.0f);
        EXPECT_EQ(terrain.GetHeight(x, y, 1), 0.0f);
        EXPECT_EQ(terrain.GetTileClass(x, y), 8);
    }
    // The far edge has no cell beyond it to walk: the answer there is 0 too.
    EXPECT_EQ(terrain.GetHeight(64.0f, 64.0f, 0), 0.0f);
}

TEST(TerrainQueries, PlaneHeightOfADegenerateTriangleIsTheMean)
{
    EXPECT_FLOAT_EQ(PlaneHeight({0, 0, 1}, {1, 1, 2}, {2, 2, 6}, 0.5f, 0.2f), 3.0f);
    EXPECT_FLOAT_EQ(PlaneHeight({0, 0, 1}, {1, 0, 2}, {0, 1, 3}, 0.5f, 0.5f), 2.5f);
}

TEST(TerrainQueries, WaterDepthAndTileClasses)
{
    CZoneMap map = MakeMap(2, 1, [](int, int) { return 2.0f; }, [](int tx, int) { return static_cast<uint16_t>(tx % 16); });
    // A pond in the first sector: ground 1.0 under water at 3.0 over tiles 2..5.
    for (int y = 0; y <= 12; ++y)
        for (int x = 0; x <= 12; ++x) {
            map.SetGround(x, y, 1.0f);
            map.SetWater(x, y, 3.0f);
        }
    for (int ty = 0; ty < 6; ++ty)
        for (int tx = 0; tx < 6; ++tx) {
            map.SetWaterMaterial(tx, ty, 0);
            map.SetUnderwaterTile(tx, ty, 9);
        }
    map.SetTile(20, 3, CZoneSector::kNone);
    CLoadedTerrain t(map);
    CTerrain& terrain = t.terrain;
    float ground = 0;
    float depth = 0;
    terrain.GetGroundAndWater(4.5f, 4.5f, ground, depth);
    EXPECT_EQ(ground, Quantized(1.0f));
    EXPECT_FLOAT_EQ(depth, Quantized(3.0f) - Quantized(1.0f));
    // The second sector has one layer: no water, depth 0.
    terrain.GetGroundAndWater(40.5f, 4.5f, ground, depth);
    EXPECT_EQ(depth, 0.0f);
    // Under water the surface tile's class, else the ground tile's; no tile is class 15.
    EXPECT_EQ(terrain.GetTileClass(4.4f, 4.4f), 9);
    EXPECT_EQ(terrain.GetTileClass(14.4f, 30.0f), 7);
    EXPECT_EQ(terrain.GetTileClass(40.6f, 6.6f), 15);
    // A surface vertex without material sits at its grid point at height 0; its ground is deeper.
    CTerrainSector* sector = terrain.GetSector(0, 0, CTerrainSector::kBuilt, true);
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(sector->Position(1, 20, 20).z, 0.0f);
    EXPECT_FLOAT_EQ(sector->Record(0, 20, 20).waterDepth, -Quantized(2.0f));
    EXPECT_EQ(sector->Record(1, 4, 4).material, 0);
    // 36 surface tiles and the 16 ground tiles of column 9.
    EXPECT_EQ(sector->GetClassCounts()[9], 52);
}

TEST(TerrainQueries, BorderFog)
{
    CLoadedTerrain t(MakeMap(2, 2, Tilted));
    CTerrain& terrain = t.terrain;
    g_settings.borderFogDistance = 8.0f;
    EXPECT_EQ(terrain.GetBorderFog({-10.0f, 30.0f, 0}), 0);
    EXPECT_EQ(terrain.GetBorderFog({33.5f, 33.5f, 0}), 255);
    EXPECT_EQ(terrain.GetBorderFog({9.0f, 55.0f, 0}), 255);
    // 5 units in: 4 short of the clear band at 9, half fogged.
    EXPECT_EQ(terrain.GetBorderFog({5.0f, 40.0f, 0}), 127);
    // In a corner both distances count: sqrt(3^2 + 4^2) = 5.
    EXPECT_EQ(terrain.GetBorderFog({6.0f, 5.0f, 0}), 255 - 159);
    terrain.SetFlags(terrain.GetFlags() & ~CTerrain::kBorderFog);
    EXPECT_EQ(terrain.GetBorderFog({-10.0f, 30.0f, 0}), 255);
}

TEST(TerrainQueries, SectorCacheKeepsRecentSectorsAndReusesOldOnes)
{
    CLoadedTerrain t(MakeMap(2, 1, Tilted));
    CTerrain& terrain = t.terrain;
    CTerrainSector* first = terrain.GetSector(0, 0, CTerrainSector::kLoaded, true);
    ASSERT_NE(first, nullptr);
    terrain.Segment();
    EXPECT_NE(terrain.GetSector(1, 0, CTerrainSector::kLoaded, true), first);
    EXPECT_EQ(terrain.GetCachedSectorCount(), 2u);
    // After more than 240 frames of disuse a sector is reused for the next new one.
    for (int i = 0; i < 242; ++i)
        terrain.Segment();
    terrain.UnloadMap();
    ASSERT_EQ(terrain.LoadMap(t.file.path, "Oltra", false), 1);
    CTerrainSector* a = terrain.GetSector(0, 0, CTerrainSector::kLoaded, true);
    for (int i = 0; i < 241; ++i)
        terrain.Segment();
    CTerrainSector* b = terrain.GetSector(1, 0, CTerrainSector::kLoaded, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(terrain.GetCachedSectorCount(), 1u);
    EXPECT_EQ(terrain.GetSector(0, 0, CTerrainSector::kLoaded, false), nullptr);
}
