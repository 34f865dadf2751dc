// The hills as a party first sees them, played with the real server world, the in-process client
// world, the game flow and the interface root: a new game travels from the beach to the hills and
// the first frame there shows the zone's ground all round the hero, well inside the map, with the
// hill folk's drover at work a few steps away.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "NewGameFixture.h"
#include "api/AppAPI.h"
#include "client/terrain/Terrain.h"

namespace {

class HillsFirstViewTest : public NewGameFixture {
protected:
    HillsFirstViewTest() : NewGameFixture(0) {}
};

// The world view between the panels: the portraits above, the panels along the bottom and the
// minimap in the upper right are left out.
constexpr int kHillsViewLeft = 40, kHillsViewTop = 130, kHillsViewRight = 760, kHillsViewBottom = 450;

TEST_F(HillsFirstViewTest, TheHillsOpenOnTheRoadWithGroundAllRoundTheHero)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(g_worldServer.zoneName, "Tz1T");
    TravelWithParty("Tz2T");
    ASSERT_EQ(g_worldServer.zoneName, "Tz2T");
    screen = Screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetSelectedUnits().size(), 1u);
    const CUnit* hero = screen->GetSelectedUnits().front();
    for (int i = 0; i < 12; ++i)
        Step();
    Frame();
    Run("frame hills.bmp");

    // The hero stands on the road, far inside the band of the border fog on every side.
    CTerrain* terrain = g_worldClient.GetTerrain();
    ASSERT_NE(terrain, nullptr);
    const float width = terrain->GetWidth(), height = terrain->GetHeightExtent();
    const float fog = CAppAPI::GetBorderFogDistance();
    const CVector at = hero->m_LocalPosition;
    for (float margin : {at.x, at.y, width - at.x, height - at.y})
        EXPECT_GT(margin, fog + 30.0f) << at.x << "," << at.y;

    // Every point of the view between the panels shows ground of the map outside the fog's band:
    // the view is filled in every direction. It shows more than grass: the crag's rock and the
    // spring's water by the road.
    std::set<int> classes;
    int outside = 0, points = 0;
    for (int y = kHillsViewTop; y < kHillsViewBottom; y += 16)
        for (int x = kHillsViewLeft; x < kHillsViewRight; x += 16, ++points) {
            const CVector ground = g_worldClient.ScreenToTerrain(x, y);
            if (ground.x < fog || ground.y < fog || ground.x > width - fog || ground.y > height - fog)
                ++outside;
            else
                classes.insert(terrain->GetTileClass(ground.x, ground.y));
        }
    EXPECT_EQ(outside, 0) << "of " << points << " points of the view";
    EXPECT_TRUE(classes.count(2) == 1 && classes.count(14) == 1) << classes.size() << " kinds of ground";

    // The frame's ground has the grain of its tiles in every sixth of the view: nothing blank and
    // nothing of the fog's flat colour.
    const std::vector<uint8_t> rgb = harness.FrameRgb();
    auto pixel = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3;
        return static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2];
    };
    const int patchWidth = (kHillsViewRight - kHillsViewLeft) / 3, patchHeight = (kHillsViewBottom - kHillsViewTop) / 2;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            const int left = kHillsViewLeft + column * patchWidth, top = kHillsViewTop + row * patchHeight;
            int differing = 0, counted = 0;
            for (int y = top; y < top + patchHeight; ++y)
                for (int x = left; x + 1 < left + patchWidth; ++x, ++counted)
                    differing += pixel(x, y) != pixel(x + 1, y) ? 1 : 0;
            EXPECT_GT(static_cast<double>(differing) / counted, 0.3) << "the sixth at " << left << "," << top;
        }
    // Grass and the road's earth both show: green pixels and brown ones.
    int green = 0, brown = 0, all = 0;
    for (int y = kHillsViewTop; y < kHillsViewBottom; y += 2)
        for (int x = kHillsViewLeft; x < kHillsViewRight; x += 2, ++all) {
            const uint32_t c = pixel(x, y);
            const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF);
            green += g > r + 8 ? 1 : 0;
            brown += r > g + 8 ? 1 : 0;
        }
    EXPECT_GT(green, all / 4);
    EXPECT_GT(brown, all / 40);

    // The drover works the track a few steps from the road: he is in the first view.
    bool droverDrawn = false;
    for (const auto& drawn : g_worldClient.screenRects)
        droverDrawn = droverDrawn || (drawn.key == 4006 && drawn.rect[2] > drawn.rect[0]);
    EXPECT_TRUE(droverDrawn);
}

} // namespace
