// Drawing the terrain through the real renderer on the headless software device: the view area,
// levels of detail and their vertex and triangle counts, seams, one texture change per slot, the
// top-down picture of a generated map, tile animation, waves and material levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "TerrainFixtures.h"
#include "client/Camera.h"
#include "core/math/CrtRand.h"
#include "platform/DDraw.h"
#include "render/DXDirect3DDevice.h"
#include "render/TransformPipeline.h"
#include "runtime/Settings.h"
#include "terrainprobe/TerrainPicture.h"
#include "writers/MMPWriter.h"

using namespace terrain_fixtures;

namespace {

constexpr int kSide = 256;
constexpr uint32_t kRed = 0xFFE02020;
constexpr uint32_t kBlue = 0xFF2040E0;

// The colour of each tile of the test texture: solid, except tile 5 (red left, blue right).
uint32_t TileColour(int tile)
{
    static const uint32_t colours[] = {0xFF30A030, 0xFFD0C080, 0xFF808080, 0xFF2060A0, 0xFF905020};
    return colours[tile % 5];
}

// An 8 x 8 atlas of 32-texel tiles: tile index w x 8 + c sits in column c and, as the tile tables
// turn v upside down, in picture row 7 - w counted from the top.
std::vector<uint8_t> AtlasPicture()
{
    std::vector<uint32_t> argb(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int tile = (7 - y / 32) * 8 + x / 32;
            argb[static_cast<size_t>(y * 256 + x)] = tile == 5 ? ((x % 32) < 16 ? kRed : kBlue) : TileColour(tile);
        }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(BuildMMP(MMPTagByName("8888"), 256, 256, 0, argb, {}, bytes, error)) << error;
    return bytes;
}

// Settings and camera of the test, put back afterwards; the atlas lies in the texture archive.
struct CDrawingSetUp {
    CQuietFatalReports quiet;
    CSettings savedSettings = g_settings;
    CVector savedEye = g_camera.m_LocalPosition;
    TempDir work;
    CDrawingSetUp()
    {
        g_settings.workPath = work.Path() + "/";
        g_settings.resourcesPath = work.Path() + "/res/";
        g_settings.textureQuality = 0;
        CResWriter archive;
        archive.Add("zone000.mmp", AtlasPicture());
        std::filesystem::create_directories(work.Path() + "/res");
        archive.Write(work.Path() + "/res/textures.res");
    }
    ~CDrawingSetUp()
    {
        g_settings = savedSettings;
        g_camera.m_LocalPosition = savedEye;
    }
};

struct CDrawnMap {
    CDrawingSetUp setUp;
    CMapFile file;
    CTerrainPictureView view{kSide};
    explicit CDrawnMap(const CZoneMap& map) : file(map)
    {
        EXPECT_TRUE(view.Ready());
        EXPECT_EQ(view.Terrain().LoadMap(file.path, "Oltra", false), 1);
        view.LightEvenly();
    }
    CTerrain& Terrain() { return view.Terrain(); }
    CDXDirect3DDevice& Device() { return *view.Visualizator().GetDevice(); }
};

// The pixels of a picture, less its outermost ones (they lie on the clip planes), whose colour is
// or is not the given one.
int CountInnerPixels(const rendertest::SceneImage& image, uint32_t rgb, bool equal)
{
    int count = 0;
    for (int row = 1; row < kSide - 1; ++row)
        for (int column = 1; column < kSide - 1; ++column)
            if (((image.argb[static_cast<size_t>(row * kSide + column)] & 0xFFFFFFu) == rgb) == equal)
                ++count;
    return count;
}

float FlatGround(int, int)
{
    return 2.0f;
}

uint16_t FirstTileEverywhere(int, int)
{
    return 0;
}

// One sector of flat ground under water standing at 3, of water material 0 everywhere.
CZoneMap WaterSector()
{
    CZoneMap map = MakeMap(1, 1, FlatGround, FirstTileEverywhere);
    for (int y = 0; y <= 32; ++y)
        for (int x = 0; x <= 32; ++x)
            map.SetWater(x, y, 3.0f);
    for (int t = 0; t < 256; ++t)
        map.SetWaterMaterial(t % 16, t / 16, 0);
    return map;
}

// A map loaded as a zone's terrain, its textures recorded; `loaded` is what the load answered.
struct CAtlasTerrain {
    CDrawingSetUp setUp;
    CMapFile file;
    CRecordingTextures textures;
    CTerrain terrain;
    int loaded = 0;
    explicit CAtlasTerrain(const CZoneMap& map) : file(map)
    {
        terrain.Init();
        terrain.SetTextureSource(&textures);
        loaded = terrain.LoadMap(file.path, "Oltra", false);
    }
    // The map's first sector, lit.
    CTerrainSector* FirstSector() { return terrain.GetSector(0, 0, CTerrainSector::kLit, true); }
};

} // namespace

TEST(TerrainDrawing, ViewAreaIsClampedToTheMap)
{
    CDrawingSetUp setUp;
    CMapFile file(MakeMap(4, 3, FlatGround, FirstTileEverywhere));
    CRecordingTextures textures;
    CTerrain terrain;
    terrain.Init();
    terrain.SetViewArea(50, 50, 100);
    EXPECT_GT(terrain.GetViewFirstRow(), terrain.GetViewLastRow()); // nothing loaded: empty
    terrain.SetTextureSource(&textures);
    ASSERT_EQ(terrain.LoadMap(file.path, "Oltra", false), 1);
    struct SCase {
        float x, y, r;
        int firstColumn, lastColumn, firstRow, lastRow;
    };
    const SCase cases[] = {
        {50, 50, 10.2f, 1, 1, 1, 1},     // 39.3 .. 59.7: sector 1
        {50, 50, 100, 0, 3, 0, 2},       // reaching outside: the whole map
        {63.9f, 20.2f, 0, 1, 1, 0, 0},   // 63.4 is nearest to 63: column 1
        {64.2f, 20.2f, 0, 2, 2, 0, 0},   // 63.7 is nearest to 64: column 2
        {-500, 1000, 10, 0, 0, 2, 2},    // far outside: one edge column and row
    };
    for (const SCase& c : cases) {
        terrain.SetViewArea(c.x, c.y, c.r);
        EXPECT_EQ(terrain.GetViewFirstColumn(), c.firstColumn) << c.x << "," << c.y << " r " << c.r;
        EXPECT_EQ(terrain.GetViewLastColumn(), c.lastColumn) << c.x;
        EXPECT_EQ(terrain.GetViewFirstRow(), c.firstRow) << c.y;
        EXPECT_EQ(terrain.GetViewLastRow(), c.lastRow) << c.y;
    }
    terrain.Done();
}

TEST(TerrainDrawing, LevelOfDetailByDistanceWithStrictLimits)
{
    CDrawnMap drawn(MakeMap(1, 1, FlatGround, FirstTileEverywhere));
    CTerrainSector* sector = drawn.Terrain().GetSector(0, 0, CTerrainSector::kLit, true);
    ASSERT_NE(sector, nullptr);
    const struct {
        float distance;
        int level;
    } cases[] = {{0.0f, 0}, {39.9f, 0}, {40.0f, 1}, {74.9f, 1}, {75.0f, 2}, {500.0f, 2}};
    for (const auto& c : cases) {
        // Along y from the sector's centre (16, 16, 2).
        g_camera.m_LocalPosition.x = 16.0f;
        g_camera.m_LocalPosition.y = 16.0f + c.distance;
        g_camera.m_LocalPosition.z = 2.0f;
        drawn.Terrain().ChooseSectorLOD(*sector);
        EXPECT_EQ(sector->GetLOD(), c.level) << c.distance;
    }
}

TEST(TerrainDrawing, VertexAndTriangleCountsPerLevelOfDetail)
{
    // One sector, every tile in slot 0, wholly in view from 60 units up: nothing is clipped.
    CDrawnMap drawn(MakeMap(1, 1, FlatGround, FirstTileEverywhere));
    const struct {
        float lod1, lod2;
        int level;
        uint32_t vertices, triangles;
    } cases[] = {
        {100.0f, 200.0f, 0, 256 * 9, 256 * 8},
        {10.0f, 200.0f, 1, 256 * 6, 256 * 4},
        {10.0f, 20.0f, 2, 256 * 4, 256 * 2},
    };
    for (const auto& c : cases) {
        g_settings.lod1 = c.lod1;
        g_settings.lod2 = c.lod2;
        CDXDirect3DDevice& device = drawn.Device();
        rendertest::SceneImage image;
        device.BindSurface(0, nullptr);
        device.ResetStatistics();
        ASSERT_EQ(drawn.view.DrawTopDown(16, 16, 60, image), 1);
        const CTerrainSector* sector = drawn.Terrain().GetSector(0, 0, CTerrainSector::kLit, false);
        ASSERT_NE(sector, nullptr);
        EXPECT_EQ(sector->GetLOD(), c.level);
        EXPECT_EQ(sector->GetVisibility(), 0);
        EXPECT_EQ(device.m_Vertices, c.vertices) << "level " << c.level;
        EXPECT_EQ(device.m_Triangles, c.triangles) << "level " << c.level;
        // One draw per quadrant, one texture change for the one slot with tiles.
        EXPECT_EQ(device.m_DrawCalls, 4u);
        EXPECT_EQ(device.m_TextureChanges, 1u);
    }
}

TEST(TerrainDrawing, SeamsStitchOnlyTowardACoarserVisibleNeighbour)
{
    // Three sectors in a column; the middle one at level 0 between a level 1 sector below and a
    // level 0 sector above stitches only its first tile row: 16 tiles of 7 triangles instead of 8.
    CDrawnMap drawn(MakeMap(1, 3, FlatGround, FirstTileEverywhere));
    CTerrain& terrain = drawn.Terrain();
    drawn.view.LookDown(16, 48, 120);
    CD3DVisualizator& context = drawn.view.Visualizator();
    CTerrainSector* sectors[3];
    for (int row = 0; row < 3; ++row) {
        sectors[row] = terrain.GetSector(0, row, CTerrainSector::kLit, true);
        ASSERT_NE(sectors[row], nullptr);
        sectors[row]->TestVisibility(context);
        ASSERT_TRUE(sectors[row]->IsVisible());
    }
    sectors[0]->SetLOD(1);
    sectors[1]->SetLOD(0);
    sectors[2]->SetLOD(0);
    for (CTerrainSector* s : sectors)
        s->UpdateSeams();
    EXPECT_EQ(sectors[1]->GetSeam(0), 1);
    EXPECT_EQ(sectors[1]->GetSeam(1), 0);
    EXPECT_EQ(sectors[2]->GetSeam(0), 0); // its lower neighbour is as fine as itself
    EXPECT_EQ(sectors[0]->GetSeam(0) + sectors[0]->GetSeam(1), 0);

    CDXDirect3DDevice& device = drawn.Device();
    device.ResetStatistics();
    sectors[1]->Transform(*context.GetPipeline());
    ASSERT_EQ(sectors[1]->DrawSlot(context, terrain, 0), 1);
    EXPECT_EQ(device.m_Triangles, 256u * 8u - 16u);
    EXPECT_EQ(device.m_Vertices, 256u * 9u);

    // A level 1 sector with a level 2 neighbour on its left stitches its first tile column.
    sectors[1]->SetLOD(1);
    sectors[0]->SetLOD(2);
    sectors[1]->UpdateSeams();
    EXPECT_EQ(sectors[1]->GetSeam(0), 0); // the sectors left and right of it do not exist
    // The neighbour below is no left or right one: level 1 looks only along x.
    device.ResetStatistics();
    sectors[1]->Transform(*context.GetPipeline());
    ASSERT_EQ(sectors[1]->DrawSlot(context, terrain, 0), 1);
    EXPECT_EQ(device.m_Triangles, 256u * 4u);
}

TEST(TerrainDrawing, SlotWithoutTilesChangesNoTextureAndOutsideSectorsDrawNothing)
{
    CDrawnMap drawn(MakeMap(2, 1, FlatGround, FirstTileEverywhere));
    CDXDirect3DDevice& device = drawn.Device();
    drawn.view.LookDown(16, 16, 20);
    CD3DVisualizator& context = drawn.view.Visualizator();
    drawn.Terrain().SetViewArea(16, 16, 100);
    device.BindSurface(0, nullptr);
    device.ResetStatistics();
    // Slot 1 (the first "L" texture) has no tiles anywhere.
    EXPECT_EQ(drawn.Terrain().DrawSlots(context, 1, 1), 1);
    EXPECT_EQ(device.m_TextureChanges, 0u);
    EXPECT_EQ(device.m_DrawCalls, 0u);
    // Looking away from the map (the camera under it, looking down): no sector is visible.
    drawn.view.LookDown(16, 16, -50);
    device.ResetStatistics();
    EXPECT_EQ(drawn.Terrain().DrawSlots(context, 0, 3), 1);
    EXPECT_EQ(device.m_DrawCalls, 0u);
    EXPECT_FALSE(drawn.Terrain().GetSector(0, 0, CTerrainSector::kLit, false)->IsVisible());
    // Not loaded: 0.
    drawn.Terrain().UnloadMap();
    EXPECT_EQ(drawn.Terrain().DrawGround(context), 0);
}

TEST(TerrainDrawing, TopDownPictureOfAGeneratedMap)
{
    // Two by two sectors: flat ground at 2 with a hill in the north-east and a pond in the
    // south-west whose water tiles (tile 3) lie on the surface layer; bands of tiles 1, 2 and 4;
    // tile 5 (red left, blue right) unturned at (40..42, 10..12) and turned once at (44..46, 10..12).
    CZoneMap map = MakeMap(
        2, 2,
        [](int x, int y) {
            const float d = std::hypot(static_cast<float>(x - 46), static_cast<float>(y - 46)) / 12.0f;
            const float p = std::hypot(static_cast<float>(x - 16), static_cast<float>(y - 16)) / 8.0f;
            float h = 2.0f;
            if (d < 1.0f)
                h += 6.0f * 0.5f * (1.0f + std::cos(3.14159265f * d));
            if (p < 1.0f)
                h -= 1.5f * (1.0f - p * p);
            return h;
        },
        [](int tx, int ty) -> uint16_t {
            if (ty == 24)
                return 1;
            if (tx == 24)
                return 2;
            if (tx == 28 && ty == 8)
                return 4;
            return 0;
        });
    map.SetTile(20, 5, 5);
    map.SetTile(22, 5, CZoneMap::TileWord(5, 1));
    for (int y = 0; y <= 32; ++y)
        for (int x = 0; x <= 32; ++x)
            map.SetWater(x, y, 2.0f);
    for (int ty = 0; ty < 16; ++ty)
        for (int tx = 0; tx < 16; ++tx)
            if (std::hypot(static_cast<float>(2 * tx + 1 - 16), static_cast<float>(2 * ty + 1 - 16)) < 8.0f) {
                map.SetWaterMaterial(tx, ty, 0);
                map.SetUnderwaterTile(tx, ty, 3);
            }
    CDrawnMap drawn(map);
    rendertest::SceneImage image;
    ASSERT_EQ(drawn.view.DrawTopDown(32, 32, 40, image), 1);
    if (const char* out = std::getenv("TERRAIN_PICTURE"))
        rendertest::WriteBmp(out, image);

    // The picture: 90 degrees from 38 units above the flat ground, so one unit is 128 / 38 pixels
    // and the map's centre is the picture's centre; north up.
    const auto pixel = [&](float x, float y) {
        const float k = 128.0f / 38.0f;
        const int column = static_cast<int>(std::floor(128.0f + (x - 32.0f) * k));
        const int row = static_cast<int>(std::floor(128.0f - (y - 32.0f) * k));
        return image.argb[static_cast<size_t>(row * kSide + column)] & 0xFFFFFFu;
    };
    EXPECT_EQ(pixel(5.0f, 45.0f), TileColour(0) & 0xFFFFFFu);  // plain ground
    EXPECT_EQ(pixel(20.0f, 49.0f), TileColour(1) & 0xFFFFFFu); // the band at tile row 24 (y 48..50)
    EXPECT_EQ(pixel(49.0f, 5.0f), TileColour(2) & 0xFFFFFFu);  // the band at tile column 24
    EXPECT_EQ(pixel(57.0f, 17.0f), TileColour(4) & 0xFFFFFFu);
    // Unturned, the left half of the tile is red; turned a quarter, the texture's left side lies
    // along the tile's upper edge.
    EXPECT_EQ(pixel(40.5f, 11.0f), kRed & 0xFFFFFFu);
    EXPECT_EQ(pixel(41.5f, 11.0f), kBlue & 0xFFFFFFu);
    EXPECT_EQ(pixel(45.0f, 11.5f), kRed & 0xFFFFFFu);
    EXPECT_EQ(pixel(45.0f, 10.5f), kBlue & 0xFFFFFFu);
    // The pond: its ground shows through the water, which is blended over it.
    const uint32_t pond = pixel(16.0f, 16.0f);
    EXPECT_NE(pond, TileColour(0) & 0xFFFFFFu);
    EXPECT_NE(pond, TileColour(3) & 0xFFFFFFu);
    EXPECT_EQ(image.checksum, 2378764028u) << "picture checksum";

    // Close up, 4 units above the unturned tile: its sector reaches out of the view, so its
    // quadrants are clipped, and the tile still shows red left of its middle and blue right.
    ASSERT_EQ(drawn.view.DrawTopDown(41.0f, 11.0f, 6.0f, image), 1);
    const CTerrainSector* sector = drawn.Terrain().GetSector(1, 0, CTerrainSector::kLit, false);
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(sector->GetVisibility(), 1);
    EXPECT_EQ(sector->GetQuadrantVisibility(0), 1);
    const auto close = [&](int column, int row) { return image.argb[static_cast<size_t>(row * kSide + column)] & 0xFFFFFFu; };
    EXPECT_EQ(close(112, 128), kRed & 0xFFFFFFu);  // x 40.5 (32 pixels a unit)
    EXPECT_EQ(close(144, 128), kBlue & 0xFFFFFFu); // x 41.5
    EXPECT_EQ(close(176, 100), TileColour(0) & 0xFFFFFFu); // (42.5, 11.9): the plain tile beside it
}

// A picture larger than the desktop that windowed surfaces take is read whole from the window's
// own target: the same pixels as on a large desktop, its right-hand part included.
TEST(TerrainDrawing, PictureLargerThanTheDesktopIsReadWhole)
{
    const auto halves = [](int tx, int) -> uint16_t { return tx < 8 ? 1 : 2; };
    rendertest::SceneImage large;
    {
        CDrawnMap drawn(MakeMap(1, 1, FlatGround, halves));
        ASSERT_EQ(drawn.view.DrawTopDown(16, 16, 16, large), 1);
    }
    struct SSmallDesktop {
        SSmallDesktop() { SetDesktopMode({160, 120, 32, 0}); }
        ~SSmallDesktop() { SetDesktopMode({1920, 1200, 32, 0}); }
    } small;
    CDrawnMap drawn(MakeMap(1, 1, FlatGround, halves));
    rendertest::SceneImage image;
    ASSERT_EQ(drawn.view.DrawTopDown(16, 16, 16, image), 1);
    ASSERT_EQ(image.argb.size(), static_cast<size_t>(kSide * kSide));
    EXPECT_EQ(image.argb, large.argb);
    // Below and right of the desktop's corner: the east half's tile.
    EXPECT_EQ(image.argb[static_cast<size_t>(200 * kSide + 200)] & 0xFFFFFFu, TileColour(2) & 0xFFFFFFu);
    EXPECT_EQ(image.argb[static_cast<size_t>(200 * kSide + 60)] & 0xFFFFFFu, TileColour(1) & 0xFFFFFFu);
}

TEST(TerrainDrawing, AnimatedTilesAdvanceEveryThirdTick)
{
    CZoneMap map = MakeMap(1, 1, FlatGround, FirstTileEverywhere);
    map.SetTile(0, 0, 8); // tile 8, 4 frames (8..11), class 8: restarts always
    map.framePairs = {{8, 4}};
    CAtlasTerrain loaded(map);
    CTerrain& terrain = loaded.terrain;
    ASSERT_EQ(loaded.loaded, 1);
    CTerrainSector* sector = loaded.FirstSector();
    ASSERT_NE(sector, nullptr);
    ASSERT_EQ(sector->GetAnimatedTiles().size(), 1u);
    const SAnimatedTile& tile = sector->GetAnimatedTiles()[0];
    const int start = tile.currentFrame;
    sector->Animate(terrain, 4); // not a third tick
    EXPECT_EQ(tile.currentFrame, start);
    for (int k = 1; k <= 4; ++k) {
        sector->Animate(terrain, 3 * k);
        const int frame = (start + k) % 4;
        EXPECT_EQ(tile.currentFrame, frame);
        const float* uv = terrain.GetTileUV(0, 8 + frame, 0);
        EXPECT_FLOAT_EQ(tile.first[4].u, uv[4]);
        EXPECT_FLOAT_EQ(tile.first[4].v, 1.0f - uv[13]);
    }
    terrain.SetFlags(terrain.GetFlags() & ~CTerrain::kTileAnimation);
    const int stopped = tile.currentFrame;
    sector->Animate(terrain, 30);
    EXPECT_EQ(tile.currentFrame, stopped);
    terrain.Done();
}

TEST(TerrainDrawing, WavesFollowTheWindAndLevelsRiseOnce)
{
    CAtlasTerrain loaded(WaterSector());
    CTerrain& terrain = loaded.terrain;
    ASSERT_EQ(loaded.loaded, 1);
    CTerrainSector* sector = loaded.FirstSector();
    ASSERT_NE(sector, nullptr);
    const float base = Quantized(3.0f);

    // Force 0: the surface stays at its base positions and does not glint.
    terrain.SetWindForce(0.0f);
    for (int stamp = 1; stamp < 5; ++stamp)
        sector->Animate(terrain, stamp);
    for (int k : {0, 17, 33 * 33 - 1}) {
        const CVector& p = sector->Position(1, k % 33, k / 33);
        EXPECT_FLOAT_EQ(p.z, base);
        EXPECT_FLOAT_EQ(p.x, static_cast<float>(k % 33));
        EXPECT_EQ(sector->Record(1, k % 33, k / 33).specular & 0xFFFFFFu, 0u);
    }

    // Full force: the factor 0.3, phase speed -pi/21, steps along the wind of (pi/7)(asin 0 + 1.5715823).
    terrain.SetWind(CVector{3.0f, 4.0f, 0.0f}, 2.0f);
    EXPECT_FLOAT_EQ(terrain.GetWindForce(), 1.0f);
    EXPECT_FLOAT_EQ(terrain.GetWaveFactor(), 0.3f);
    EXPECT_FLOAT_EQ(terrain.GetPhaseSpeed(), -3.14159265f / 21.0f);
    const float step = (3.14159265f / 7.0f) * 1.5715823f;
    EXPECT_NEAR(terrain.GetWindSteps().x, 0.6f * step, 1e-5f);
    EXPECT_NEAR(terrain.GetWindSteps().y, 0.8f * step, 1e-5f);
    terrain.SetClientTime(7.0f);
    sector->Animate(terrain, 5);
    // The amplitude 0.3 x 0.3: z within a quarter of it, x and y within three times it.
    const float amplitude = 0.3f * 0.3f;
    bool moved = false;
    bool glints = false;
    for (int j = 0; j <= 32; ++j)
        for (int i = 0; i <= 32; ++i) {
            const CVector& p = sector->Position(1, i, j);
            EXPECT_LE(std::fabs(p.z - base), amplitude * 0.25f + 1e-5f);
            EXPECT_LE(std::fabs(p.x - static_cast<float>(i)), amplitude * 3.0f + 1e-5f);
            moved = moved || p.z != base;
            glints = glints || (sector->Record(1, i, j).specular & 0xFFFFFFu) != 0;
        }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(glints);
    terrain.SetWindForce(0.0f);
    sector->Animate(terrain, 6);

    // Raised by 1.5 while cached: the next draw adds the difference once.
    terrain.SetMaterialLevel(0, 1.5f);
    terrain.SetMaterialLevel(0, 2.0f);
    sector->ApplyMaterialLevels();
    sector->ApplyMaterialLevels();
    EXPECT_FLOAT_EQ(sector->Position(1, 5, 5).z, base + 2.0f);
    EXPECT_FLOAT_EQ(sector->Record(1, 5, 5).basePosition.z, base + 2.0f);
    sector->Animate(terrain, 7);
    EXPECT_FLOAT_EQ(sector->Position(1, 5, 5).z, base + 2.0f);
    terrain.Done();
}

TEST(TerrainDrawing, EachRoundOfWavesStartsFromWhereTheFirstVertexStandsNow)
{
    // The waves' phases are laid at random when the terrain starts: a known seed, whatever ran before.
    CrtSrand(1);
    CAtlasTerrain loaded(WaterSector());
    CTerrain& terrain = loaded.terrain;
    ASSERT_EQ(loaded.loaded, 1);
    CTerrainSector* sector = loaded.FirstSector();
    ASSERT_NE(sector, nullptr);
    terrain.SetWind(CVector{3.0f, 4.0f, 0.0f}, 1.0f);
    terrain.SetClientTime(7.0f);
    sector->Animate(terrain, 5);
    // The first round swayed the first vertex off its rest; the second round's waves run from there.
    const CVector now = sector->Position(1, 0, 0);
    const CVector rest = sector->Record(1, 0, 0).basePosition;
    ASSERT_NE(now.x, rest.x);
    const STerrainMaterial& material = terrain.GetMaterials()[0];
    const float twoPi = 6.28318530717958f;
    const CVector w = terrain.GetWindSteps();
    auto glint = [&](const CVector& from) {
        const float start = std::fmod(w.x * from.x + w.y * from.y + twoPi, twoPi);
        const float offset = std::fmod(terrain.GetWavePhase() * material.waveAmplitude, twoPi);
        const float d = terrain.Sine(terrain.GetWavePhases()[0] + start + offset);
        const float g = terrain.GetWindForce() * material.waveAmplitude * 50.0f;
        return d < 0.0f ? 0u
                        : (static_cast<uint32_t>(std::lround(d * g * material.red)) & 0xFFu) << 16 |
                              (static_cast<uint32_t>(std::lround(d * g * material.green)) & 0xFFu) << 8 |
                              (static_cast<uint32_t>(std::lround(d * g * material.blue)) & 0xFFu);
    };
    ASSERT_NE(glint(now), glint(rest)) << "the sample must tell the two starts apart";
    sector->Animate(terrain, 7);
    EXPECT_EQ(sector->Record(1, 0, 0).specular & 0xFFFFFFu, glint(now));
    terrain.Done();
}

TEST(TerrainDrawing, SampleZonesLoadTheirTileTexturesAndDraw)
{
    CSampleGameSetUp setUp;
    const std::string& game = setUp.game;
    for (const char* zone : {"island", "hills"}) {
        CTerrainPictureView view(128);
        ASSERT_TRUE(view.Ready());
        CTerrain& terrain = view.Terrain();
        ASSERT_EQ(terrain.LoadMap(game + "/maps/" + zone + ".mpr", "Oltra", false), 1) << zone;
        ASSERT_EQ(terrain.GetTextures().size(), 1u);
        EXPECT_NE(terrain.GetTextures()[0]->GetState() & kTextureLoaded, 0u) << zone;
        view.LightBySun();
        rendertest::SceneImage image;
        EXPECT_EQ(view.DrawTopDown(terrain.GetWidth() / 2, terrain.GetHeightExtent() / 2, 80, image), 1) << zone;
    }
    {
        CTerrainPictureView view(64);
        CTerrain& terrain = view.Terrain();
        ASSERT_EQ(terrain.LoadMap(game + "/maps/island.mpr", "Oltra", false), 1);
        // The pond's water (at 236, 118), its mud shore and the ridge (along y 196).
        EXPECT_EQ(terrain.GetTileClass(236, 118), 14);
        EXPECT_EQ(terrain.GetTileClass(237, 137), 1);
        EXPECT_EQ(terrain.GetTileClass(120, 196), 2);
        // The shore's northmost mud tile at (236..238, 136..138) has grass only to its north: the
        // blend of one side, turned twice (tile 8 of the set); it is tile (6, 4) of sector (7, 4).
        CTerrainSector* sector = terrain.GetSector(7, 4, CTerrainSector::kBuilt, true);
        ASSERT_NE(sector, nullptr);
        EXPECT_EQ(sector->GetTileIndex(0, 4 * 16 + 6), 8);
        EXPECT_EQ(sector->GetTileRotation(4 * 16 + 6), 2);
    }
}

TEST(TerrainDrawing, SegmentAnimatesTheVisibleSectorsOfTheViewArea)
{
    CZoneMap map = MakeMap(2, 1, FlatGround, FirstTileEverywhere);
    map.SetTile(0, 0, 8);  // sector 0: in view
    map.SetTile(16, 0, 8); // sector 1: in the view area, but behind the camera's view
    map.framePairs = {{8, 4}};
    CDrawnMap drawn(map);
    CTerrain& terrain = drawn.Terrain();
    drawn.view.LookDown(16, 16, 10); // 8 units of view to each side: sector 1 is outside it
    terrain.SetViewArea(16, 16, 40);
    ASSERT_EQ(terrain.GetViewLastColumn(), 1);
    ASSERT_EQ(terrain.DrawGround(drawn.view.Visualizator()), 1);
    CTerrainSector* seen = terrain.GetSector(0, 0, CTerrainSector::kLit, false);
    CTerrainSector* unseen = terrain.GetSector(1, 0, CTerrainSector::kLit, false);
    ASSERT_TRUE(seen != nullptr && unseen != nullptr);
    ASSERT_TRUE(seen->IsVisible());
    ASSERT_FALSE(unseen->IsVisible());
    const int seenFrame = seen->GetAnimatedTiles()[0].currentFrame;
    const int unseenFrame = unseen->GetAnimatedTiles()[0].currentFrame;
    // Three ticks hold one third tick.
    for (int k = 0; k < 3; ++k)
        terrain.Segment();
    EXPECT_EQ(seen->GetAnimatedTiles()[0].currentFrame, (seenFrame + 1) % 4);
    EXPECT_EQ(unseen->GetAnimatedTiles()[0].currentFrame, unseenFrame);
}

TEST(TerrainDrawing, CloseViewsLeaveNoGroundUndrawnAtQuadrantBorders)
{
    // A quadrant wholly in view beside quadrants of the same sector that reach out of it: the
    // vertices along their shared border belong to both and must place both sides' tiles right.
    // Top-down views near the ground, each wholly over the flat map, must show only ground.
    CDrawnMap drawn(MakeMap(2, 2, FlatGround, FirstTileEverywhere));
    const struct {
        float x, y, height;
        int column, row, inside; // a sector and its quadrant that the view holds whole
    } cases[] = {
        {40.0f, 40.0f, 12.0f, 1, 1, 0},
        {24.0f, 40.0f, 12.0f, 0, 1, 1},
        {40.0f, 24.0f, 12.0f, 1, 0, 2},
        {24.0f, 24.0f, 12.0f, 0, 0, 3},
        {32.0f, 32.0f, 7.0f, -1, -1, -1}, // every quadrant reaches out of the view
    };
    for (const auto& c : cases) {
        rendertest::SceneImage image;
        ASSERT_EQ(drawn.view.DrawTopDown(c.x, c.y, c.height, image), 1);
        if (c.column >= 0) {
            const CTerrainSector* sector = drawn.Terrain().GetSector(c.column, c.row, CTerrainSector::kLit, false);
            ASSERT_NE(sector, nullptr);
            for (int q = 0; q < 4; ++q)
                EXPECT_EQ(sector->GetQuadrantVisibility(q), q == c.inside ? 0 : 1) << c.x << "," << c.y << " q" << q;
        }
        const int undrawn = CountInnerPixels(image, TileColour(0) & 0xFFFFFFu, false);
        EXPECT_EQ(undrawn, 0) << "view over " << c.x << "," << c.y << " from " << c.height;
    }
}

TEST(TerrainDrawing, CloseViewsOfTheIslandShowGroundEverywhere)
{
    // The sample island seen from just above its highest ground, at points on and between its
    // quadrant and sector borders: every pixel is ground, none the cleared black.
    CSampleGameSetUp setUp;
    const std::string& game = setUp.game;
    CTerrainPictureView view(kSide);
    ASSERT_TRUE(view.Ready());
    CTerrain& terrain = view.Terrain();
    ASSERT_EQ(terrain.LoadMap(game + "/maps/island.mpr", "Oltra", false), 1);
    view.LightBySun();
    float lowest = 1.0e30f, highest = -1.0e30f;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            const CTerrainSector* sector = terrain.GetSector(column, row, CTerrainSector::kLit, true);
            ASSERT_NE(sector, nullptr);
            lowest = std::min(lowest, sector->GetLowestZ());
            highest = std::max(highest, sector->GetHighestZ());
        }
    const float eye = highest + 6.0f;
    // A 90 degree view reaches as far to each side as the ground lies below the eye.
    const float reach = eye - lowest;
    int views = 0;
    for (float y : {16.0f, 24.0f, 32.0f, 40.0f, 48.0f})
        for (float x : {16.0f, 24.0f, 32.0f, 40.0f, 48.0f}) {
            if (x - reach < 0.0f || y - reach < 0.0f || x + reach > terrain.GetWidth() ||
                y + reach > terrain.GetHeightExtent())
                continue;
            ++views;
            rendertest::SceneImage image;
            ASSERT_EQ(view.DrawTopDown(x, y, eye, image), 1);
            const int black = CountInnerPixels(image, 0, true);
            EXPECT_EQ(black, 0) << "view over " << x << "," << y << " from " << eye;
        }
    EXPECT_GE(views, 9) << "the island's relief leaves too few close views: reach " << reach;
}
