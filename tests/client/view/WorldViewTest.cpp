// The client world showing the sample island: its zone load, the daylight by the hour, whole frames
// at four hours and in a cave (checksums, and the pixels the light rules decide), and picking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "client/Camera.h"
#include "client/Sky.h"
#include "client/WorldClient.h"
#include "client/grid/ObjectGrid.h"
#include "client/prints/PrintsDatabase.h"
#include "client/terrain/Terrain.h"
#include "core/math/CrtRand.h"
#include "core/streams/MemoryStream.h"
#include "models/figures/Figure.h"
#include "game/server/AppPaths.h"
#include "game/server/ZoneStartBlock.h"
#include "render/DXDirect3DDevice.h"
#include "render/FrameCapture.h"
#include "render/TLPipeline.h"
#include "render/materials/Material.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "render/textures/Texture.h"
#include "world/objects/MapObject.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "support/IslandClientView.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "support/WorldFrame.h"

namespace {

constexpr float kViewPi = 3.14159265358979f;
constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 120;

uint32_t Argb(int r, int g, int b) { return 0xFF000000u | static_cast<uint32_t>(r << 16 | g << 8 | b); }

class WorldViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each new hour relights the whole ground at once (the game spreads it over the ticks that
        // follow), so that a frame right after a change of hour shows that hour's light.
        g_settings.terrainLightingFreq = 0;
        settings = g_settings;
        ASSERT_TRUE(view.Open(kFrameWidth, kFrameHeight));
    }
    bool LoadIsland(int32_t cave) { return view.LoadZone(cave); }
    // The camera over the meadows south of the island's ridge, looking north towards it, low
    // enough to see the horizon.
    void LookOverIsland(float pitch)
    {
        CTerrain& terrain = *client.GetTerrain();
        camera.SetLookAt({terrain.GetWidth() * 0.5f, terrain.GetHeightExtent() * 0.45f, 0.0f});
        camera.distance = 14.0f;
        camera.pitch = pitch;
        camera.SetYaw(0.0f);
    }
    // A hut on the ground where the south view looks (the spot), the camera looking down at it
    // from 16 units; null when it is not made.
    CMapObject* PlaceHut(int32_t key, CVector& spot)
    {
        CTerrain& terrain = *client.GetTerrain();
        spot = {terrain.GetWidth() * 0.5f, terrain.GetHeightExtent() * 0.45f, 0.0f};
        CMapObject* hut = view.PlaceOnGround(ClassId::CBuilding, key, "hut", spot);
        camera.SetLookAt(spot);
        camera.distance = 16.0f;
        camera.pitch = 1.0f;
        camera.SetYaw(0.0f);
        return hut;
    }
    // The shadow's decal is the ground under it, cut to its square: every vertex and the middle of
    // every triangle lie on the terrain, and the texture coordinates stay within the picture.
    void ExpectDecalOnTheGround(const CObject3DClientSpecific& half)
    {
        const std::vector<CPositionBlock>& blocks = half.GetDecalBlocks();
        const std::vector<CTexCoord>& coords = half.GetDecalTexCoords();
        const std::vector<uint16_t>& indices = half.GetDecalIndices();
        ASSERT_FALSE(indices.empty());
        ASSERT_EQ(indices.size() % 3, 0u);
        ASSERT_LE(coords.size(), 4 * blocks.size());
        auto vertex = [&](size_t i) {
            return CVector{blocks[i / 4].x[i % 4], blocks[i / 4].y[i % 4], blocks[i / 4].z[i % 4]};
        };
        for (size_t i = 0; i < coords.size(); ++i) {
            const CVector p = vertex(i);
            EXPECT_NEAR(p.z, client.GetTerrainHeight(p.x, p.y), 0.02f) << i;
            EXPECT_GE(coords[i].s, 0.0f);
            EXPECT_LE(coords[i].s, 1.0f);
            EXPECT_GE(coords[i].t, 0.0f);
            EXPECT_LE(coords[i].t, 1.0f);
        }
        for (size_t k = 0; k < indices.size(); k += 3) {
            ASSERT_LT(indices[k + 2], coords.size());
            const CVector a = vertex(indices[k]), b = vertex(indices[k + 1]), c = vertex(indices[k + 2]);
            const CVector m{(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f};
            EXPECT_NEAR(m.z, client.GetTerrainHeight(m.x, m.y), 0.02f) << "triangle " << k / 3;
        }
    }
    CFramePicture Frame(float hour)
    {
        client.SetTimeOfDay(hour);
        // The scene starts by clearing to the background, which the previous frame's light set.
        return DrawWorldFrame(client, display);
    }

    CQuietFatalReports quiet;
    CIslandClientView view;
    CSettings settings;
    CD3DVisualizator& display = view.display;
    CCamera& camera = view.camera;
    CWorldClient& client = view.client;
};

TEST_F(WorldViewTest, TheZoneLoadTakesTheMapTheGridsTheLightAndTheSky)
{
    ASSERT_TRUE(LoadIsland(0));
    CTerrain* terrain = client.GetTerrain();
    ASSERT_TRUE(terrain->IsLoaded());
    const int columns = static_cast<int>(std::lround(terrain->GetWidth())) / 16;
    EXPECT_TRUE(client.GetObjectGrid().IsUsable(static_cast<uint32_t>(columns - 1), 0));
    EXPECT_FALSE(client.GetObjectGrid().IsUsable(static_cast<uint32_t>(columns), 0));
    EXPECT_EQ(client.islandName, "tamsk");
    EXPECT_EQ(client.GetSky()->GetTextureName(), "Sky00");
    EXPECT_TRUE(client.GetSky()->IsRotating());
    EXPECT_FLOAT_EQ(terrain->GetWindForce(), settings.defaultWindForce);
    // Hour 12 of the island's preset: (255, 250, 235) sun, (120, 170, 230) sky.
    client.SetTimeOfDay(12.0f);
    client.ApplyDaylight();
    EXPECT_NEAR(client.sunColour[1], 250.0f / 255.0f, 1e-5f);
    EXPECT_EQ(display.clearColor, Argb(120, 170, 230));

    ASSERT_TRUE(LoadIsland(1));
    EXPECT_EQ(client.GetSky()->GetTextureName(), "Sky01");
    EXPECT_FALSE(client.GetSky()->IsRotating());
    EXPECT_NE(client.GetTerrain()->GetFlags() & 1u, 0u);
    client.SetTimeOfDay(12.0f);
    client.ApplyDaylight();
    // The cave's fixed light, whatever the hour.
    EXPECT_NEAR(client.sunColour[0], 120.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(client.ambientColour[0], 60.0f / 255.0f, 1e-5f);
    EXPECT_EQ(display.clearColor, Argb(0, 0, 0));
    const CVector& sun = display.GetLight()->direction;
    EXPECT_NEAR(sun.z, -0.70710677f, 1e-5f);
}

TEST_F(WorldViewTest, DaylightFollowsTheHour)
{
    ASSERT_TRUE(LoadIsland(0));
    struct Case {
        float hour, elevationDegrees, fogStart;
    } cases[] = {
        {0.0f, 75.0f, 50.0f}, {3.0f, 41.25f, 60.0f}, {4.0f, 30.0f, 70.0f}, {12.0f, 60.0f, 90.0f}, {20.0f, 30.0f, 70.0f},
    };
    for (const Case& c : cases) {
        const CVector d = CWorldClient::SunDirectionAt(c.hour);
        EXPECT_NEAR(std::asin(-d.z) * 180.0f / kViewPi, c.elevationDegrees, 1e-3f) << c.hour;
        const float azimuth = c.hour / 24.0f * 2.0f * kViewPi, elevation = c.elevationDegrees * kViewPi / 180.0f;
        EXPECT_NEAR(d.x, std::cos(elevation) * std::cos(azimuth), 1e-5f) << c.hour;
        EXPECT_NEAR(d.y, std::cos(elevation) * std::sin(azimuth), 1e-5f) << c.hour;
        EXPECT_FLOAT_EQ(CWorldClient::FogStartAt(c.hour, settings), c.fogStart) << c.hour;
    }
    // Half way between hours 5 and 6 of the preset: the sun's and the ambient's blends.
    client.SetTimeOfDay(5.5f);
    client.ApplyDaylight();
    EXPECT_NEAR(client.sunColour[0], (150.0f + 255.0f) / 2.0f / 255.0f, 1e-5f);
    const float ambient5 = (40.0f + (110.0f - 40.0f) / 2.0f) / 255.0f;
    EXPECT_NEAR(client.ambientColour[0], (ambient5 + 110.0f / 255.0f) / 2.0f, 1e-5f);
    EXPECT_EQ(display.GetAmbientColor(), 0xFF000000u | static_cast<uint32_t>(std::lround(client.ambientColour[0] * 255.0f)) << 16 |
                                             static_cast<uint32_t>(std::lround(client.ambientColour[1] * 255.0f)) << 8 |
                                             static_cast<uint32_t>(std::lround(client.ambientColour[2] * 255.0f)));
    // The terrain is relit once per game hour: half an hour twice relights it once.
    client.SetTimeOfDay(10.0f);
    EXPECT_EQ(client.ApplyDaylight(), 1);
    client.SetTimeOfDay(10.5f);
    EXPECT_EQ(client.ApplyDaylight(), 0);
    client.SetTimeOfDay(11.0f);
    EXPECT_EQ(client.ApplyDaylight(), 1);
    // The day wrapped: the hour is applied again.
    client.SetTimeOfDay(0.2f);
    EXPECT_EQ(client.ApplyDaylight(), 1);
}

TEST_F(WorldViewTest, APresetFillsTheHoursBetweenItsKeysOnly)
{
    TempDir work;
    std::filesystem::create_directories(work.Path() + "/config");
    std::ofstream(work.Path() + "/config/Test.ini")
        << "[sunlight]\nhour00=0,0,0\nhour12=240,120,24\nhour20=10,10,10\nhour18=20,20,20\nhour99=1,2,3\nhour05=1,2\n"
           "[ambient]\nhour03=30,30,30\n";
    const std::string oldWork = g_appPaths.workPath;
    g_appPaths.workPath = work.Path() + "/";
    const auto before = client.sunlightTable;
    EXPECT_EQ(client.LoadLighting("Test.ini"), 1);
    EXPECT_EQ(client.LoadLighting("Missing.ini"), 1);
    g_appPaths.workPath = oldWork;
    // An even ramp from 0 to 12; the bad keys set nothing.
    EXPECT_NEAR(client.sunlightTable[6][0], 120.0f / 255.0f, 1e-5f);
    EXPECT_NEAR(client.sunlightTable[5][2], 10.0f / 255.0f, 1e-5f);
    EXPECT_FLOAT_EQ(client.sunlightTable[6][3], 1.0f);
    // 13 to 17 are filled up to 20; 18 then comes after 20 and fills nothing; 19 and 21 keep theirs.
    EXPECT_NEAR(client.sunlightTable[16][0], (240.0f + 4.0f * (10.0f - 240.0f) / 8.0f) / 255.0f, 1e-5f);
    EXPECT_NEAR(client.sunlightTable[18][0], 20.0f / 255.0f, 1e-5f);
    EXPECT_EQ(client.sunlightTable[21], before[21]);
    // A section that does not name hour 0 ramps from whatever entry 0 held.
    EXPECT_NEAR(client.ambientTable[1][0], client.ambientTable[0][0] + (30.0f / 255.0f - client.ambientTable[0][0]) / 3.0f, 1e-5f);
}

TEST_F(WorldViewTest, FramesOfTheIslandAtFourHoursAndInACave)
{
    ASSERT_TRUE(LoadIsland(0));
    LookOverIsland(0.12f);
    struct Case {
        float hour;
        uint32_t sky;
    } cases[] = {{0.0f, Argb(10, 15, 40)}, {6.0f, Argb(170, 180, 210)}, {12.0f, Argb(120, 170, 230)}, {20.0f, Argb(60, 50, 100)}};
    uint32_t checksums[5] = {};
    float groundBrightness[4] = {};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CFramePicture frame = Frame(cases[i].hour);
        // Above the horizon the sky dome covers the background (the hour's sky colour) with its blue
        // texture, lit by the hour's ambient light and tinted by the sun.
        for (const uint32_t top : {frame.At(2, 2), frame.At(kFrameWidth - 3, 2)}) {
            EXPECT_NE(top, cases[i].sky) << cases[i].hour;
            EXPECT_GT(top & 0xFF, (top >> 8) & 0xFF) << cases[i].hour;
            EXPECT_GT(top & 0xFF, (top >> 16) & 0xFF) << cases[i].hour;
        }
        const uint32_t ground = frame.At(kFrameWidth / 2, kFrameHeight - 4);
        EXPECT_NE(ground, cases[i].sky) << cases[i].hour;
        groundBrightness[i] = static_cast<float>(((ground >> 16) & 0xFF) + ((ground >> 8) & 0xFF) + (ground & 0xFF));
        if (cases[i].hour == 6.0f || cases[i].hour == 12.0f) {
            // In the morning as at noon the meadow below is green; the ridge's rock across the
            // horizon is not.
            EXPECT_GT((ground >> 8) & 0xFF, ((ground >> 16) & 0xFF) + 20) << std::hex << ground;
            const uint32_t ridge = frame.At(kFrameWidth / 8, kFrameHeight * 7 / 24);
            EXPECT_LT((ridge >> 8) & 0xFF, ((ridge >> 16) & 0xFF) + 10) << std::hex << ridge;
            // The path up to the gate crosses the meadow to the right: trodden earth, more red
            // than green.
            const uint32_t path = frame.At(kFrameWidth * 4 / 5, kFrameHeight * 3 / 4);
            EXPECT_GT((path >> 16) & 0xFF, ((path >> 8) & 0xFF) + 15) << std::hex << path;
        }
        checksums[i] = frame.Checksum();
        if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"))
            WriteFramePicture(std::string(folder) + "/island-" + std::to_string(static_cast<int>(cases[i].hour)) + ".bmp", frame);
    }
    // The ground is darkest at midnight and brightest at noon.
    EXPECT_LT(groundBrightness[0], groundBrightness[1]);
    EXPECT_LT(groundBrightness[1], groundBrightness[2]);
    EXPECT_LT(groundBrightness[3], groundBrightness[2]);

    ASSERT_TRUE(LoadIsland(1));
    LookOverIsland(0.12f);
    const CFramePicture cave = Frame(12.0f);
    // In a cave the dome is unlit: black.
    EXPECT_EQ(cave.At(2, 2), Argb(0, 0, 0));
    checksums[4] = cave.Checksum();
    if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"))
        WriteFramePicture(std::string(folder) + "/cave.bmp", cave);
    // Pinned again after looking: the meadow running to the ridge and its gate on the horizon, the
    // path winding up to the gate with ragged edges that run on from tile to tile; dark blue at
    // midnight, a green meadow and an earth path in the warm early sun at six, a fresh green at noon
    // under the blue sky, dusky under the purple sky at eight; in the cave the same ground under a
    // black dome.
    const uint32_t expected[5] = {0x4ce6b107, 0x1e444172, 0x518a8d76, 0x7b9b9c4b, 0x761f3ca0};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(checksums[i], expected[i]) << "frame " << i << std::hex << " checksum 0x" << checksums[i];
}

// A new game starts at the top of the landing beach of the island's south coast (its deploy area
// runs from 164, 61 to 172, 67 in the map list) with the first view turned to 325 degrees, up the
// path into the village: seen from the game's default distance and pitch there, the zone fills the
// frame; nothing below the horizon is the fog's colour, the beach's sand lies in front and the
// village's grass beyond.
TEST_F(WorldViewTest, TheLandingBeachFillsTheFirstViewInEveryDirection)
{
    ASSERT_TRUE(LoadIsland(0));
    const CVector landing{168.0f, 64.0f, 0.0f};
    EXPECT_EQ(client.GetTerrain()->GetBorderFog(landing), 255);
    camera.SetLookAt(landing);
    camera.distance = g_settings.cameraDefaultDistanceToCarrier;
    camera.pitch = kViewPi / 4.0f;
    camera.SetYaw(325.0f * kViewPi / 180.0f);
    const CFramePicture frame = Frame(12.0f);
    if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"))
        WriteFramePicture(std::string(folder) + "/landing.bmp", frame);
    const uint32_t sky = Argb(120, 170, 230);
    const auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 24)
                return false;
        return true;
    };
    int fogged = 0, probes = 0;
    for (int y = kFrameHeight / 3; y < kFrameHeight; y += 5)
        for (int x = 0; x < kFrameWidth; x += 5, ++probes)
            fogged += near(frame.At(x, y), sky) ? 1 : 0;
    EXPECT_EQ(fogged, 0) << fogged << " of " << probes << " ground probes are the fog colour";
    const auto channel = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    // The sand in front, all along the frame's foot: more red than blue.
    for (const int x : {kFrameWidth / 4, kFrameWidth * 3 / 4}) {
        const uint32_t sand = frame.At(x, kFrameHeight - 6);
        EXPECT_GT(channel(sand, 16), channel(sand, 0) + 20) << x << " " << std::hex << sand;
    }
    // The village's grass beyond the beach to the upper left: green over red and blue.
    const uint32_t grass = frame.At(kFrameWidth / 8, kFrameHeight / 6);
    EXPECT_GT(channel(grass, 8), channel(grass, 0)) << std::hex << grass;
    EXPECT_GT(channel(grass, 8), channel(grass, 16)) << std::hex << grass;
    // The fire pit's grey ash a few steps ahead, up the path (neither green nor sandy).
    const uint32_t ash = frame.At(66, 45);
    EXPECT_LT(std::abs(channel(ash, 16) - channel(ash, 8)), 12) << std::hex << ash;
    EXPECT_LT(std::abs(channel(ash, 8) - channel(ash, 0)), 30) << std::hex << ash;
}

// A hut at noon casts its shadow on the ground: a 64 x 64 picture of its parts along the sun, laid
// on the ground beside it, half dark; the frame without shadows is lighter there and the same
// elsewhere.
TEST_F(WorldViewTest, AHutCastsItsShadowOnTheGroundAtNoon)
{
    ASSERT_TRUE(LoadIsland(0));
    CVector spot;
    CMapObject* hut = PlaceHut(7301, spot);
    ASSERT_NE(hut, nullptr);
    g_settings.buildingShadow = 1;
    // Objects fade out across the border fog's band of 32 m along the map's border, as the ground
    // does: the hut in the middle shows in full, an object 16 m into the band at half.
    IClientObjectWorld* services = client.AsClientObjectWorld();
    EXPECT_EQ(services->GetEdgeFade(spot), 255);
    EXPECT_EQ(services->GetEdgeFade({17.0f, spot.y, 0.0f}), 127);
    EXPECT_EQ(services->GetEdgeFade({0.0f, 0.0f, 0.0f}), 0);
    // A screen that narrows the band (the main menu to 6 m) narrows it for the objects too.
    const float band = g_settings.borderFogDistance;
    g_settings.borderFogDistance = 6.0f;
    EXPECT_EQ(services->GetEdgeFade({4.0f, spot.y, 0.0f}), 127);
    EXPECT_EQ(services->GetEdgeFade({17.0f, spot.y, 0.0f}), 255);
    g_settings.borderFogDistance = band;

    g_settings.shadowQuality = 0;
    client.stateWord &= ~CWorldClient::kShadowsBit;
    const CFramePicture plain = Frame(12.0f);
    g_settings.shadowQuality = 1;
    client.stateWord |= CWorldClient::kShadowsBit;
    const CFramePicture shaded = Frame(12.0f);
    EXPECT_EQ(client.lastDrawnStatics, 1);
    auto* half = dynamic_cast<CObject3DClientSpecific*>(hut->GetHalf3D());
    ASSERT_NE(half, nullptr);
    ASSERT_NE(half->GetShadowTexture(), nullptr);
    EXPECT_STREQ(half->GetShadowTexture()->GetName(), "SR7301");
    ExpectDecalOnTheGround(*half);

    int darker = 0, lighter = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            const auto sum = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
            const uint32_t a = plain.At(x, y), b = shaded.At(x, y);
            if (sum(b) + 30 < sum(a))
                ++darker;
            else if (sum(b) > sum(a))
                ++lighter;
        }
    }
    EXPECT_GT(darker, 100) << "the shadow covers part of the frame";
    EXPECT_EQ(lighter, 0) << "a shadow only darkens";
    if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"))
        WriteFramePicture(std::string(folder) + "/hut-shadow.bmp", shaded);
    // Pinned again after looking: the white hut on the meadow, its shadow to its left, the path
    // passing on its right.
    const auto red = [](uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); };
    const auto green = [](uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); };
    EXPECT_GT(green(shaded.At(30, 60)), red(shaded.At(30, 60)) + 20) << "the meadow";
    EXPECT_GT(red(shaded.At(117, 62)), green(shaded.At(117, 62)) + 15) << "the path";
    EXPECT_EQ(shaded.Checksum(), 0x02f2d137u) << std::hex << "checksum 0x" << shaded.Checksum();
}

// A pine on the landing beach at noon throws its shadow on the sand beside a pool of blood: both lie
// on the ground through the one decal builder. Against the frame without shadows the shadow only
// darkens, and only sand; the blood takes the green out of the sand it lies on.
TEST_F(WorldViewTest, APineOnTheBeachCastsItsShadowOnTheSandAtNoonBesideAPrint)
{
    ASSERT_TRUE(LoadIsland(0));
    const CVector spot{167.0f, 63.0f, 0.0f};
    CMapObject* pine = view.PlaceOnGround(ClassId::CTree, 7303, "pine", spot);
    ASSERT_NE(pine, nullptr) << "made and dressed";
    // The game reads the prints database at start-up.
    const CPrintsDatabase oldPrints = g_printsDatabase;
    ASSERT_EQ(g_printsDatabase.Load(std::string(BRANTOVELLE_GAME_DIR) + "/res/"), 1);
    CrtSrand(11);
    client.SpawnBloodPrint(spot.x + 2.5f, spot.y - 1.5f, 0.6f, 0.6f, 0, 0);
    camera.SetLookAt({spot.x, spot.y - 1.0f, spot.z});
    camera.distance = 12.0f;
    camera.pitch = 1.1f;
    camera.SetYaw(0.0f);
    g_settings.floraShadow = 1;

    g_settings.shadowQuality = 0;
    client.stateWord &= ~CWorldClient::kShadowsBit;
    const CFramePicture plain = Frame(12.0f);
    g_settings.shadowQuality = 1;
    client.stateWord |= CWorldClient::kShadowsBit;
    const CFramePicture shaded = Frame(12.0f);
    auto* half = dynamic_cast<CObject3DClientSpecific*>(pine->GetHalf3D());
    ASSERT_NE(half, nullptr);
    ExpectDecalOnTheGround(*half);
    if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR")) {
        WriteFramePicture(std::string(folder) + "/beach-plain.bmp", plain);
        WriteFramePicture(std::string(folder) + "/beach-shadow.bmp", shaded);
    }
    const auto sum = [](uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    const auto red = [](uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); };
    const auto blue = [](uint32_t c) { return static_cast<int>(c & 0xFF); };
    int darker = 0, lighter = 0, darkSand = 0;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x) {
            const uint32_t a = plain.At(x, y), b = shaded.At(x, y);
            if (sum(b) + 30 < sum(a)) {
                ++darker;
                darkSand += red(a) > blue(a) + 20 ? 1 : 0;
            } else if (sum(b) > sum(a)) {
                ++lighter;
            }
        }
    EXPECT_GT(darker, 100) << "the shadow covers part of the sand";
    EXPECT_GT(darkSand, darker * 9 / 10) << "what the shadow darkens is sand";
    EXPECT_EQ(lighter, 0) << "a shadow only darkens";
    // The pool lies where it was spilt, its mesh on the sand.
    ASSERT_EQ(client.bloodPrints.size(), 1u);
    EXPECT_FALSE(client.bloodPrints.front().meshIndices.empty());
    client.bloodPrints.clear();
    const CFramePicture noBlood = Frame(12.0f);
    int bloodied = 0;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            bloodied += ((shaded.At(x, y) >> 8) & 0xFF) + 10 < ((noBlood.At(x, y) >> 8) & 0xFF) ? 1 : 0;
    EXPECT_GT(bloodied, 20) << "the pool shows";
    // Pinned after looking: the white pine on the sand below the village's grass and path, its
    // shadow falling to its lower left on the sand, the dark red pool to its lower right.
    const uint32_t shadow = shaded.At(55, 62), sand = plain.At(55, 62), pool = shaded.At(111, 76);
    EXPECT_GT(red(sand), blue(sand) + 20) << std::hex << sand;
    EXPECT_LT(sum(shadow) + 60, sum(sand)) << std::hex << shadow;
    EXPECT_GT(red(pool), ((pool >> 8) & 0xFF) + 15) << std::hex << pool;
    EXPECT_LT(sum(pool), 200u) << std::hex << pool;
    EXPECT_EQ(shaded.Checksum(), 0x73e8a221u) << std::hex << "checksum 0x" << shaded.Checksum();
    g_printsDatabase = oldPrints;
}

// A placed object is lit by the hour's ambient colour besides the sun: a face turned away from the
// sun shows exactly its material's emissive colour plus the ambient of the island's preset (at noon
// (110, 110, 105) of 255), and no face is darker than that.
TEST_F(WorldViewTest, AHutsFacesAwayFromTheSunShowTheAmbientOfTheHour)
{
    ASSERT_TRUE(LoadIsland(0));
    CVector spot;
    CMapObject* hut = PlaceHut(7302, spot);
    ASSERT_NE(hut, nullptr);
    const CFramePicture frame = Frame(12.0f);
    ASSERT_EQ(client.lastDrawnStatics, 1);
    EXPECT_EQ(display.GetAmbientColor(), Argb(110, 110, 105));

    auto* half = dynamic_cast<CObject3DClientSpecific*>(hut->GetHalf3D());
    ASSERT_NE(half, nullptr);
    int checkedParts = 0;
    for (auto* group = half->GetFirstPart(); group != nullptr; group = half->GetNextPart()) {
        ASSERT_NE(group->material, nullptr);
        const float* emissive = group->material->params.emissive;
        const auto channel = [&](int i, int ambient) {
            return static_cast<uint32_t>(std::lround(std::min(1.0f, emissive[i] + ambient / 255.0f) * 255.0f));
        };
        const uint32_t shaded = 0xFF000000u | channel(0, 110) << 16 | channel(1, 110) << 8 | channel(2, 105);
        for (CFigure* part : group->parts) {
            ASSERT_NE(part->GetState() & FIGURE_COLOURS_COMPUTED, 0u) << part->GetName();
            int atAmbient = 0, darker = 0;
            for (int i = 0; i < part->m_Diffuse.GetSize(); ++i) {
                const uint32_t c = part->m_Diffuse[i];
                for (int shift = 0; shift < 24; shift += 8)
                    darker += ((c >> shift) & 0xFF) < ((shaded >> shift) & 0xFF) ? 1 : 0;
                atAmbient += c == shaded ? 1 : 0;
            }
            EXPECT_EQ(darker, 0) << part->GetName();
            EXPECT_GT(atAmbient, 0) << part->GetName() << ": its faces away from the sun";
            ++checkedParts;
        }
    }
    EXPECT_GE(checkedParts, 4);
    // The hut's wall towards the camera is in its own shade, lit by the ambient alone: its pixels are
    // far from black.
    const uint32_t wall = frame.At(kFrameWidth / 2, kFrameHeight / 2 + 28);
    EXPECT_GT(((wall >> 16) & 0xFF) + ((wall >> 8) & 0xFF) + (wall & 0xFF), 150u) << std::hex << wall;
}

// The sky is drawn from both sides and leaves the device culling clockwise; the ground keeps that
// mode, so the objects drawn after it show their fronts only: the hut's wall towards the camera is
// drawn, its far side is not asked of the rasteriser.
TEST_F(WorldViewTest, TheObjectsAfterTheGroundAreDrawnWithTheirBackFacesCulled)
{
    ASSERT_TRUE(LoadIsland(0));
    CVector spot;
    ASSERT_NE(PlaceHut(7303, spot), nullptr);
    const CFramePicture frame = Frame(12.0f);
    ASSERT_EQ(client.lastDrawnStatics, 1);
    uint32_t cull = 0;
    display.GetDevice()->m_Device->GetRenderState(D3DRENDERSTATE_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<uint32_t>(D3DCULL_CW));
    const uint32_t wall = frame.At(kFrameWidth / 2, kFrameHeight / 2 + 28);
    EXPECT_GT(((wall >> 16) & 0xFF) + ((wall >> 8) & 0xFF) + (wall & 0xFF), 150u) << std::hex << wall;
}

TEST_F(WorldViewTest, PickingFindsTheGroundPointUnderAScreenPosition)
{
    // No view yet: the default point.
    client.defaultPoint = {1.0f, 2.0f, 3.0f};
    EXPECT_FLOAT_EQ(client.ScreenToWorld(10, 10).y, 2.0f);
    ASSERT_TRUE(LoadIsland(0));
    LookOverIsland(0.6f);
    Frame(12.0f);
    CTransformPipeline& pipeline = *display.GetPipeline();
    struct Case {
        int x, y;
    } cases[] = {{80, 60}, {20, 100}, {150, 70}, {5, 115}};
    for (const Case& c : cases) {
        const CVector p = client.ScreenToTerrain(c.x, c.y);
        EXPECT_NEAR(p.z, client.GetTerrainHeight(p.x, p.y), 0.01f) << c.x << "," << c.y;
        // Projected back, the point lands on the pixel it was picked at (the search stops within 0.01
        // of the ground, a little more than that on the screen where the view grazes it).
        pipeline.PushMatrix(STACK_SCREEN_BASE, pipeline.Top(STACK_CAMERA_VIEW));
        const float* m = pipeline.Top(STACK_SCREEN_BASE);
        const float w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
        const float sx = (m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]) / w;
        const float sy = (m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]) / w;
        pipeline.PopMatrix(STACK_SCREEN_BASE);
        EXPECT_NEAR(sx, static_cast<float>(c.x), 0.1f);
        EXPECT_NEAR(sy, static_cast<float>(c.y), 0.1f);
        const CVector q = client.ScreenToWorld(c.x, c.y);
        EXPECT_NEAR(q.x, p.x, 0.05f);
    }
}

} // namespace

// Seen from low over a plateau's edge, the ground behind the eye crosses the near plane in some
// quadrants of a sector while the rest of the sector lies wholly in view: nothing of the ground may
// show above the horizon (once the ground drew long slivers across the sky there).
TEST_F(WorldViewTest, GroundCutByTheNearPlaneLeavesTheSkyAboveTheHorizonAlone)
{
    ASSERT_TRUE(LoadIsland(0));
    struct Pose {
        float pitch, yaw;
    } poses[] = {{0.3f, 1.57f}, {0.3f, 3.14f}};
    for (const Pose& pose : poses) {
        camera.SetLookAt({20.0f, 20.0f, 0.0f});
        camera.distance = g_settings.cameraDefaultDistanceToCarrier;
        camera.pitch = pose.pitch;
        camera.SetYaw(pose.yaw);
        const CFramePicture frame = Frame(12.0f);
        const uint32_t keep = client.stateWord;
        client.stateWord &= ~0x100u; // the ground's layer
        const CFramePicture sky = Frame(12.0f);
        client.stateWord = keep;
        int differing = 0;
        for (int y = 0; y < kFrameHeight / 4; ++y)
            for (int x = 0; x < kFrameWidth; ++x)
                differing += frame.At(x, y) != sky.At(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "pitch " << pose.pitch << " yaw " << pose.yaw;
        if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"))
            WriteFramePicture(std::string(folder) + "/near-" + std::to_string(static_cast<int>(pose.yaw * 100)) + ".bmp", frame);
    }
}
