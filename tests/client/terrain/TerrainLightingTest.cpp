#include <gtest/gtest.h>

#include <cmath>

#include "TerrainFixtures.h"
#include "client/terrain/LightLinkPool.h"
#include "render/materials/Light.h"
#include "runtime/Settings.h"

using namespace terrain_fixtures;

namespace {

struct CLitTerrain {
    CQuietFatalReports quiet;
    CRecordingTextures textures;
    CMapFile file;
    CTerrain terrain;
    CLight sun;
    explicit CLitTerrain(const CZoneMap& map) : file(map)
    {
        terrain.Init();
        terrain.SetTextureSource(&textures);
        EXPECT_EQ(terrain.LoadMap(file.path, "Oltra", false), 1);
        sun.Init();
        // From the east, 45 degrees up, white.
        sun.SetDirection({1.0f, 1.0f, 1.0f}, {-0.70710677f, 0.0f, -0.70710677f});
        const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
        terrain.SetLightingPeriod(0);
        terrain.SetLighting(&sun, ambient);
    }
};

uint32_t Rgb(uint32_t colour)
{
    return colour & 0xFFFFFFu;
}

} // namespace

TEST(TerrainLighting, SunAndAmbientBytesAtChosenVertices)
{
    // Flat ground with a wall at x = 20 that shades the ground west of it from the eastern sun.
    CZoneMap map = MakeMap(1, 1, [](int x, int) { return x == 20 ? 9.0f : 2.0f; });
    CLitTerrain t(map);
    CTerrain& terrain = t.terrain;
    g_settings.borderFogDistance = 4.0f;
    CTerrainSector* sector = terrain.GetSector(0, 0, CTerrainSector::kLit, true);
    ASSERT_NE(sector, nullptr);
    // Flat ground facing up: the sun's cosine 0.7071 -> 180 per channel; alpha 255; no fog inside.
    const STerrainVertex& flat = sector->Record(0, 10, 10);
    EXPECT_EQ(flat.diffuse, 0xFFB4B4B4u);
    EXPECT_EQ(flat.specular, 0xFF000000u);
    // Border fog at the edge vertex in the specular top byte.
    EXPECT_EQ(sector->Record(0, 0, 10).specular >> 24, 0u);
    // The slope facing the sun is brighter than flat ground, the one facing away darker.
    EXPECT_GT(Rgb(sector->Record(0, 21, 10).diffuse) & 0xFF, 0xB4u);
    EXPECT_LT(Rgb(sector->Record(0, 19, 10).diffuse) & 0xFF, 0xB4u);

    // Self-shadowing: west of the wall the ground sees only ambient light (0.2 -> 51).
    terrain.SetFlags(terrain.GetFlags() | CTerrain::kSelfShadowing);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    terrain.SetLighting(&t.sun, ambient);
    sector = terrain.GetSector(0, 0, CTerrainSector::kLit, true);
    EXPECT_EQ(sector->Record(0, 15, 10).diffuse, 0xFF333333u);
    EXPECT_EQ(sector->Record(0, 25, 10).diffuse, 0xFFB4B4B4u);
}

TEST(TerrainLighting, PointLightsLinkWithinTheirRangeAndRelight)
{
    CZoneMap map = MakeMap(2, 1, [](int, int) { return 2.0f; });
    CLitTerrain t(map);
    CTerrain& terrain = t.terrain;
    CTerrainSector* left = terrain.GetSector(0, 0, CTerrainSector::kLit, true);
    CTerrainSector* right = terrain.GetSector(1, 0, CTerrainSector::kLit, true);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    const uint32_t before = left->Record(0, 30, 10).diffuse;
    const size_t linksBefore = CLightLinkPool::Get().GetLinksInUse();

    CLight torch;
    torch.Init();
    torch.SetPosition({1.0f, 0.5f, 0.0f}, {30.0f, 10.0f, 3.0f});
    torch.squaredRange = 4.0f;
    torch.attenuation = 1.0f / 8.0f;
    terrain.AddLight(&torch);
    EXPECT_EQ(torch.GetRefCount(), 1);
    // Within range: the 9 vertices whose squared distance is below 4 (the light is 1 above the ground).
    EXPECT_NE(left->Record(0, 30, 10).lights, nullptr);
    EXPECT_NE(left->Record(0, 31, 10).lights, nullptr);
    // Exactly at the range: no link.
    EXPECT_EQ(left->Record(0, 30, 12).lights, nullptr);
    EXPECT_GT(left->Record(0, 30, 10).diffuse & 0xFF0000u, before & 0xFF0000u);
    const size_t linked = CLightLinkPool::Get().GetLinksInUse() - linksBefore;
    EXPECT_EQ(linked, 9u);

    // Across the sector edge: the old sector keeps no link, the new one has them.
    terrain.MoveLight(&torch, {10.0f, 0.0f, 0.0f});
    torch.lightPosition = CVector{40.0f, 10.0f, 3.0f};
    EXPECT_EQ(left->Record(0, 30, 10).lights, nullptr);
    EXPECT_EQ(left->Record(0, 30, 10).diffuse, before);
    EXPECT_NE(right->Record(0, 8, 10).lights, nullptr);

    terrain.RemoveLight(&torch);
    EXPECT_EQ(torch.GetRefCount(), 0);
    EXPECT_EQ(CLightLinkPool::Get().GetLinksInUse(), linksBefore);
    EXPECT_EQ(right->Record(0, 8, 10).diffuse, before);
}

TEST(TerrainLighting, RelightPeriodSpreadsTheSectorsInRowOrder)
{
    CZoneMap map = MakeMap(2, 2, [](int, int) { return 2.0f; });
    CLitTerrain t(map);
    CTerrain& terrain = t.terrain;
    for (auto [c, r] : {std::pair{1, 1}, {0, 0}, {1, 0}, {0, 1}})
        ASSERT_NE(terrain.GetSector(c, r, CTerrainSector::kLit, true), nullptr);
    terrain.SetLightingPeriod(15);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    terrain.SetLighting(&t.sun, ambient);
    // k x 14 / 4: 0, 3.5 -> 4, 7, 10.5 -> 11 (nearest), in (row, column) order.
    EXPECT_EQ(terrain.GetSector(0, 0, CTerrainSector::kLoaded, false)->GetState() & CTerrainSector::kLit, 0u);
    EXPECT_EQ(terrain.GetSector(1, 0, CTerrainSector::kLoaded, false)->GetRelightCountdown(), 4);
    EXPECT_EQ(terrain.GetSector(0, 1, CTerrainSector::kLoaded, false)->GetRelightCountdown(), 7);
    EXPECT_EQ(terrain.GetSector(1, 1, CTerrainSector::kLoaded, false)->GetRelightCountdown(), 11);
    for (int i = 0; i < 4; ++i)
        terrain.Segment();
    EXPECT_EQ(terrain.GetSector(1, 0, CTerrainSector::kLoaded, false)->GetState() & CTerrainSector::kLit, 0u);
    EXPECT_NE(terrain.GetSector(0, 1, CTerrainSector::kLoaded, false)->GetState() & CTerrainSector::kLit, 0u);
}
