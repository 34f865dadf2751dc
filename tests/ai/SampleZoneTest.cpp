// The sample zone map of the installation: its slopes, water, ridge and door as the AI sees them.
#include <gtest/gtest.h>

#include "ai/AIMapFixtures.h"

using namespace ai_fixtures;

TEST(SampleZone, RidgeDoorPondAndHill)
{
    CAIMap map;
    ASSERT_EQ(LoadInstalledMap(map, "island.mpr"), 1);
    EXPECT_EQ(map.GetWidth(), 128);
    // The ridge blocks walkers, its door lets them through, and it hides what lies beyond.
    EXPECT_FALSE(map.IsPassable(3, {20.0f, 30.0f, 0}));
    EXPECT_FALSE(map.IsPassable(3, {20.0f, 29.0f, 0}));
    EXPECT_TRUE(map.IsPassable(3, {30.0f, 30.0f, 0}));
    EXPECT_FLOAT_EQ(map.GetVisibility({20, 25, 3}, {20, 35, 3}), 0.0f);
    EXPECT_FLOAT_EQ(map.GetVisibility({30, 25, 3}, {30, 35, 3}), 1.0f);
    // The pond is water too deep for class 3; its rim is mud.
    EXPECT_TRUE(map.IsWater({46, 16, 0}));
    EXPECT_FALSE(map.IsPassable(3, {46, 16, 0}));
    EXPECT_TRUE(map.IsPassable(0, {46, 16, 0}));
    EXPECT_EQ(map.GetTileRecord({46, 7.5f, 0}).Name, "mud");
    // The hill's flanks are slopes that can still be climbed.
    EXPECT_GT(map.GetSteepness({12, 40, 0}), 0.1f);
    EXPECT_TRUE(map.IsPassable(3, {12, 40, 0}));
}
