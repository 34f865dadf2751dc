// The client world's prints on the sample island: parameters by the tile class under the point, dry
// and wet, bloody feet, the switches, the reveal of hidden footprints, the segment that ages and
// removes them, the zone change that clears them, and their fitted meshes and drawing.
#include "PrintsFixture.h"

#include "client/bridges/BridgeManager.h"
#include "core/math/CrtRand.h"
#include "render/FrameCapture.h"
#include "render/materials/Light.h"
#include "runtime/TickLength.h"
#include "support/WorldFrame.h"

using namespace prints_fixtures;

TEST_F(PrintsWorldTest, PrintsTakeTheParametersOfTheTileClassDryOrWet)
{
    ASSERT_TRUE(LoadIsland());
    const CVector at = Middle();
    const int c = TileClass(at.x, at.y);
    client.SpawnBloodPrint(at.x, at.y, 0.3f, 0.9f, 1, 0);
    client.SpawnFootPrint(at.x + 20.0f, at.y, 0.1f, 0.2f, 0.5f, 3, 1.0f, 1, -1);
    client.SpawnFirePrint(at.x, at.y + 20.0f, 0.5f, 0.5f, 0.0f, 0.7f);
    ASSERT_EQ(client.bloodPrints.size(), 1u);
    ASSERT_EQ(client.footPrints.size(), 1u);
    ASSERT_EQ(client.firePrints.size(), 1u);
    EXPECT_EQ(client.bloodPrints.front().life, 1100 + c);
    EXPECT_FLOAT_EQ(client.bloodPrints.front().baseAlpha, 0.5f);
    EXPECT_EQ(client.footPrints.front().life, 100 + TileClass(at.x + 20.0f, at.y));
    EXPECT_EQ(client.footPrints.front().textureNumber, -1);
    // Fire takes its opacity from the caller.
    EXPECT_EQ(client.firePrints.front().life, 2100 + TileClass(at.x, at.y + 20.0f));
    EXPECT_FLOAT_EQ(client.firePrints.front().baseAlpha, 0.7f);

    // Rain (and snow) take the wet triple; the packet's mode reaches the weather at once.
    client.SetRain(1, 0.0f);
    client.SpawnBloodPrint(at.x, at.y, 0.3f, 0.9f, 1, 0);
    EXPECT_EQ(client.bloodPrints.back().life, 1200 + c);
    EXPECT_FLOAT_EQ(client.bloodPrints.back().baseAlpha, 0.25f);
    client.SetRain(2, 0.0f);
    client.GetWeather().UpdateIntensity(static_cast<float>(client.tick));
    client.SpawnFootPrint(at.x, at.y + 5.0f, 0.1f, 0.2f, 0.5f, 3, 1.0f, 1, -1);
    EXPECT_EQ(client.footPrints.back().life, 200 + TileClass(at.x, at.y + 5.0f));

    // A wet triple of opacity 0 makes nothing on that class in rain, while dry weather still does.
    g_printsDatabase.footTable[static_cast<size_t>(c)].wet.opacity = 0.0f;
    const size_t feet = client.footPrints.size();
    EXPECT_EQ(client.SpawnFootPrint(at.x, at.y, 0.1f, 0.2f, 0.0f, 0, 1.0f, 1, -1), 0) << "stood in the pool";
    client.bloodPrints.clear();
    EXPECT_EQ(client.SpawnFootPrint(at.x, at.y, 0.1f, 0.2f, 0.0f, 0, 1.0f, 1, -1), -1);
    EXPECT_EQ(client.footPrints.size(), feet + 1) << "only the bloody one";
    client.SetRain(0, 0.0f);
    client.GetWeather().UpdateIntensity(static_cast<float>(client.tick));
    client.SpawnFootPrint(at.x, at.y, 0.1f, 0.2f, 0.0f, 0, 1.0f, 1, -1);
    EXPECT_EQ(client.footPrints.size(), feet + 2);
}

TEST_F(PrintsWorldTest, OutsideTheMapAndBeyondTheTablesTheClassesDecide)
{
    ASSERT_TRUE(LoadIsland());
    // Outside the map the ground is class 8.
    client.SpawnBloodPrint(-50.0f, -50.0f, 0.3f, 0.9f, 0, 0);
    ASSERT_EQ(client.bloodPrints.size(), 1u);
    EXPECT_EQ(client.bloodPrints.front().life, 1108);
    // A table shorter than the class makes nothing there.
    g_printsDatabase.bloodTable.resize(8);
    g_printsDatabase.fireTable.clear();
    client.SpawnBloodPrint(-50.0f, -50.0f, 0.3f, 0.9f, 0, 0);
    client.SpawnFirePrint(-50.0f, -50.0f, 1, 1, 0, 1.0f);
    EXPECT_EQ(client.bloodPrints.size(), 1u);
    EXPECT_TRUE(client.firePrints.empty());
    // Fire needs an opacity above 0, and counts of at least 1.
    FillTable(g_printsDatabase.fireTable, 2000);
    client.SpawnFirePrint(-50.0f, -50.0f, 1, 1, 0, 0.0f);
    g_printsDatabase.fireTable[8].dry.fadeTicks = 0;
    client.SpawnFirePrint(-50.0f, -50.0f, 1, 1, 0, 1.0f);
    EXPECT_TRUE(client.firePrints.empty());
}

TEST_F(PrintsWorldTest, AFootThatSteppedIntoBloodLeavesBloodyPrintsUntilItsOwnerCleansIt)
{
    ASSERT_TRUE(LoadIsland());
    const CVector at = Middle();
    // Blood kind 2 (the high half of the variant), and a marked pool next to it.
    client.SpawnBloodPrint(at.x, at.y, 0.5f, 0.5f, 1 | 2 << 16, 0);
    client.SpawnBloodPrint(at.x + 10.0f, at.y, 0.5f, 0.5f, 3 << 16, 1);
    ASSERT_EQ(client.bloodPrints.size(), 2u);
    // Reach: one distance, the pool's half size plus the foot's mean half size (0.65): a foot off
    // the pool's corner, inside a box of that reach, stays clean.
    EXPECT_EQ(client.SpawnFootPrint(at.x + 0.66f, at.y, 0.1f, 0.2f, 0.0f, 0, 1.0f, 1, -1), -1);
    EXPECT_EQ(client.footPrints.back().textureNumber, -1);
    EXPECT_EQ(client.SpawnFootPrint(at.x + 0.6f, at.y - 0.6f, 0.1f, 0.2f, 0.0f, 0, 1.0f, 1, -1), -1);
    EXPECT_EQ(client.footPrints.back().textureNumber, -1);
    EXPECT_EQ(client.SpawnFootPrint(at.x + 0.45f, at.y - 0.45f, 0.1f, 0.2f, 0.0f, 0, 1.0f, 1, -1), 2);
    EXPECT_EQ(client.footPrints.back().textureNumber, 2);
    EXPECT_EQ(client.footPrints.back().textureName, "footprints3");
    // The next steps far from blood, given the kind, stay bloody with the blood's parameters; the
    // call reports no new pool.
    const float far = at.y + 30.0f;
    EXPECT_EQ(client.SpawnFootPrint(at.x, far, 0.1f, 0.2f, 0.0f, 0, 1.0f, 1, 2), -1);
    EXPECT_EQ(client.footPrints.back().textureNumber, 2);
    EXPECT_EQ(client.footPrints.back().life, 1100 + TileClass(at.x, far));
    EXPECT_EQ(client.SpawnFootPrint(at.x, far, 0.1f, 0.2f, 0.0f, 0, 1.0f, 1, -1), -1);
    EXPECT_EQ(client.footPrints.back().textureNumber, -1);
    // The marked pool never makes feet bloody.
    EXPECT_EQ(client.SpawnFootPrint(at.x + 10.0f, at.y, 0.1f, 0.2f, 0.0f, 0, 1.0f, 1, -1), -1);

    // With footprints switched off nothing is made and no blood is found.
    g_settings.enableFootprints = 0;
    const size_t count = client.footPrints.size();
    EXPECT_EQ(client.SpawnFootPrint(at.x, at.y, 0.1f, 0.2f, 0.0f, 0, 1.0f, 1, -1), -1);
    EXPECT_EQ(client.footPrints.size(), count);
    g_settings.enableBloodprints = 0;
    g_settings.enableFireprints = 0;
    client.SpawnBloodPrint(at.x, at.y, 0.5f, 0.5f, 0, 0);
    client.SpawnFirePrint(at.x, at.y, 1, 1, 0, 1.0f);
    EXPECT_EQ(client.bloodPrints.size(), 2u);
    EXPECT_TRUE(client.firePrints.empty());
}

TEST_F(PrintsWorldTest, HiddenFootprintsShowWhenAHeroComesNearEnough)
{
    ASSERT_TRUE(LoadIsland());
    const CVector at = Middle();
    client.SpawnFootPrint(at.x, at.y, 0.1f, 0.2f, 0.0f, 0, 2.0f, 0, -1);
    client.SpawnFootPrint(at.x + 6.0f, at.y, 0.1f, 0.2f, 0.0f, 0, 2.0f, 0, -1);
    ASSERT_EQ(client.footPrints.size(), 2u);
    EXPECT_FALSE(client.footPrints.front().visible);
    EXPECT_EQ(client.footPrints.front().Draw(), 1) << "a hidden print draws nothing";
    // Notice distance 2 x factor 1.5 = 3: both lie exactly 3 away.
    client.RevealFootPrints({at.x + 3.0f, at.y + 0.0f, 100.0f}, 1.5f);
    EXPECT_TRUE(client.footPrints.front().visible);
    EXPECT_TRUE(client.footPrints.back().visible);
    client.SpawnFootPrint(at.x + 10.0f, at.y, 0.1f, 0.2f, 0.0f, 0, 2.0f, 0, -1);
    client.RevealFootPrints({at.x + 3.0f, at.y, 0.0f}, 1.5f);
    EXPECT_FALSE(client.footPrints.back().visible);
}

TEST_F(PrintsWorldTest, TheSegmentAgesThePrintsUnlessPausedAndAZoneChangeClearsThem)
{
    ASSERT_TRUE(LoadIsland());
    const CVector at = Middle();
    g_printsDatabase.footTable.assign(16, CFootPrintRecord());
    for (CFootPrintRecord& record : g_printsDatabase.footTable)
        record.dry = {1.0f, 3, 2};
    client.SpawnFootPrint(at.x, at.y, 0.1f, 0.2f, 0.0f, 0, 1.0f, 1, -1);
    client.SpawnBloodPrint(at.x, at.y, 0.3f, 0.9f, 0, 0);
    client.Segment();
    ASSERT_EQ(client.footPrints.size(), 1u);
    EXPECT_EQ(client.footPrints.front().life, 2);
    EXPECT_FLOAT_EQ(client.footPrints.front().alpha, 1.0f);
    client.paused = true;
    client.Segment();
    EXPECT_EQ(client.footPrints.front().life, 2);
    client.paused = false;
    client.Segment();
    EXPECT_FLOAT_EQ(client.footPrints.front().alpha, 0.5f);
    client.Segment();
    EXPECT_TRUE(client.footPrints.empty()) << "the third update leaves no life";
    EXPECT_EQ(client.bloodPrints.size(), 1u);
    ASSERT_TRUE(LoadIsland());
    EXPECT_TRUE(client.bloodPrints.empty());
}

TEST_F(PrintsWorldTest, APrintIsFittedToTheGroundAndDrawnWithinItsRectangle)
{
    ASSERT_TRUE(LoadIsland());
    // A flat piece of dry ground near the middle.
    const CVector middle = Middle();
    auto flat = [&](const CVector& p) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (client.GetTerrainHeight(p.x + dx, p.y + dy) != client.GetTerrainHeight(p.x, p.y) ||
                    client.SampleHeight(p.x + dx, p.y + dy) != client.GetTerrainHeight(p.x, p.y))
                    return false;
        return true;
    };
    CVector at = middle;
    for (int r = 0; r < 30 && !flat(at); ++r)
        for (int k = 0; k < 8 && !flat(at); ++k)
            at = {middle.x + r * std::cos(k * kPi / 4.0f), middle.y + r * std::sin(k * kPi / 4.0f), 0.0f};
    at = {std::round(at.x), std::round(at.y), 0.0f};
    ASSERT_TRUE(flat(at));
    at.z = client.GetTerrainHeight(at.x, at.y);
    // An unturned splat of kind 0 in the atlas's top left cell.
    CrtSrand(7);
    client.SpawnBloodPrint(at.x, at.y, 1.0f, 1.0f, 0, 0);
    CBloodPrint& pool = client.bloodPrints.front();
    pool.textureTurn = 0.0f;
    pool.angle = 0.0f;
    pool.FitMesh();
    ASSERT_FALSE(pool.meshIndices.empty());
    ASSERT_EQ(pool.meshIndices.size() % 3, 0u);
    const size_t count = pool.meshTexCoords.size();
    for (size_t i = 0; i < count; ++i) {
        const CPositionBlock& b = pool.meshVertices[i / 4];
        const float x = b.x[i % 4], y = b.y[i % 4], z = b.z[i % 4];
        EXPECT_GE(x, at.x - 1.0f - 1e-3f);
        EXPECT_LE(x, at.x + 1.0f + 1e-3f);
        EXPECT_GE(y, at.y - 1.0f - 1e-3f);
        EXPECT_LE(y, at.y + 1.0f + 1e-3f);
        // On the ground, raised by 0.01.
        EXPECT_NEAR(z, client.GetTerrainHeight(x, y) + 0.01f, 0.05f);
        // Texture coordinates: the place within the quad, s from its fourth corner (hx, hy) to its
        // third (-hx, hy) and t from the fourth to the first (hx, -hy), mapped into the quarter cell.
        const CTexCoord& t = pool.meshTexCoords[i];
        EXPECT_NEAR(t.s, ((at.x + 1.0f) - x) / 2.0f * 0.25f, 1e-3f);
        EXPECT_NEAR(t.t, ((at.y + 1.0f) - y) / 2.0f * 0.25f, 1e-3f);
    }
    // The triangles cover the rectangle's area (the ground is nearly flat under 2 x 2).
    float area = 0.0f;
    auto point = [&](uint16_t i) {
        const CPositionBlock& b = pool.meshVertices[i / 4];
        return CVector{b.x[i % 4], b.y[i % 4], 0.0f};
    };
    for (size_t k = 0; k < pool.meshIndices.size(); k += 3) {
        const CVector a = point(pool.meshIndices[k]), b = point(pool.meshIndices[k + 1]), c = point(pool.meshIndices[k + 2]);
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0f;
    }
    EXPECT_NEAR(area, 4.0f, 0.01f);

    // A print whose centre lies on a deck is laid on the deck only: without the deck's figure here,
    // nothing.
    CBridgeManager& bridges = client.GetBridges();
    CBridgeManager::Deck* deck = nullptr;
    ASSERT_EQ(bridges.AddDeck({at.x - 3.0f, at.y - 3.0f, at.z + 2.0f}, {at.x + 3.0f, at.y - 3.0f, at.z + 2.0f},
                              {at.x - 3.0f, at.y + 3.0f, at.z + 2.0f}, {0.0f, 0.0f, 1.0f}, &deck),
              1);
    deck->centre = at;
    deck->radius = 5.0f;
    ASSERT_TRUE(bridges.IsOnDeck(at.x, at.y));
    pool.FitMesh();
    EXPECT_TRUE(pool.meshIndices.empty());
    bridges.Clear();

    // Drawn from above: the splat darkens the ground it lies on, and only there.
    camera.SetLookAt(at);
    camera.distance = 8.0f;
    camera.pitch = 0.9f;
    camera.SetYaw(0.0f);
    auto frame = [&] { return DrawWorldFrame(client, display); };
    pool.FitMesh();
    // Wholly in view: the last block's unused places repeat the mesh's first point, so that every
    // point the transform sees lies on the screen (as for a mesh of whole blocks).
    CPositionBlock& last = pool.meshVertices.back();
    for (size_t i = pool.meshTexCoords.size(); i < 4 * pool.meshVertices.size(); ++i) {
        last.x[i % 4] = pool.meshVertices[0].x[0];
        last.y[i % 4] = pool.meshVertices[0].y[0];
        last.z[i % 4] = pool.meshVertices[0].z[0];
    }
    pool.alpha = 1.0f;
    pool.baseAlpha = 1.0f;
    const CFramePicture with = frame();
    client.bloodPrints.clear();
    const CFramePicture without = frame();
    if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR")) {
        WriteFramePicture(std::string(folder) + "/blood.bmp", with);
        WriteFramePicture(std::string(folder) + "/no-blood.bmp", without);
    }
    int changed = 0, redder = 0;
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            if (with.At(x, y) != without.At(x, y)) {
                ++changed;
                const uint32_t a = with.At(x, y), b = without.At(x, y);
                redder += ((a >> 8) & 0xFF) < ((b >> 8) & 0xFF);
            }
    EXPECT_GT(changed, 20);
    EXPECT_LT(changed, kFrameWidth * kFrameHeight / 2);
    EXPECT_GT(redder, changed / 2) << "blood takes the green out of the ground";
}

TEST_F(PrintsWorldTest, BloodTakesTheSunsColourAndWithRelightOnTheLightThatReachesIt)
{
    ASSERT_TRUE(LoadIsland());
    const CVector at = Middle();
    client.SpawnBloodPrint(at.x, at.y, 0.3f, 0.9f, 0, 0);
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(v * 255.0f)); };
    EXPECT_EQ(client.bloodPrints.front().colour, 0x01000000u | byte(client.sunColour[0]) << 16 |
                                                     byte(client.sunColour[1]) << 8 | byte(client.sunColour[2]));
    // Without the setting the colour stays; with it the pool turns the grey of the sun's intensity,
    // then again only once the countdown from "LightingFreq" has run out.
    client.UpdatePrints();
    const uint32_t sunColour = client.bloodPrints.front().colour;
    g_settings.enableBloodprintsRelight = 1;
    g_settings.shadowLightingFreq = 110;
    client.UpdatePrints();
    const CLight* sun = display.GetLight();
    ASSERT_NE(sun, nullptr);
    const uint32_t grey = byte(std::clamp(sun->GetIntensityAt({}), 0.0f, 1.0f));
    EXPECT_EQ(client.bloodPrints.front().colour, 0xFF000000u + grey * 0x010101u);
    EXPECT_NE(client.bloodPrints.front().colour, sunColour);
    client.bloodPrints.front().colour = 0;
    client.UpdatePrints();
    EXPECT_EQ(client.bloodPrints.front().colour, 0u) << "55 of 110 ms";
    client.UpdatePrints();
    EXPECT_EQ(client.bloodPrints.front().colour, 0xFF000000u + grey * 0x010101u);
}
