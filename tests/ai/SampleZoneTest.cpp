// The sample zone map of the installation: its slopes, water, ridge and door as the AI sees them.
#include <gtest/gtest.h>

#include "ai/AIMapFixtures.h"

using namespace ai_fixtures;

TEST(SampleZone, RidgeDoorPondAndHill)
{
    CAIMap map;
    ASSERT_EQ(LoadInstalledMap(map, "island.mpr"), 1);
    // Ten sectors of 32 units a side, two cells a unit.
    EXPECT_EQ(map.GetWidth(), 640);
    // The ridge (along y 196) blocks walkers, its door (x 159 to 163) lets them through, and it
    // hides what lies beyond.
    EXPECT_FALSE(map.IsPassable(3, {120.0f, 196.0f, 0}));
    EXPECT_FALSE(map.IsPassable(3, {120.0f, 195.0f, 0}));
    EXPECT_TRUE(map.IsPassable(3, {161.0f, 196.0f, 0}));
    EXPECT_FLOAT_EQ(map.GetVisibility({120, 191, 3}, {120, 201, 3}), 0.0f);
    EXPECT_FLOAT_EQ(map.GetVisibility({161, 191, 3}, {161, 201, 3}), 1.0f);
    // The pond (at 236, 118) is water too deep for class 3; its rim is mud.
    EXPECT_TRUE(map.IsWater({236, 118, 0}));
    EXPECT_FALSE(map.IsPassable(3, {236, 118, 0}));
    EXPECT_TRUE(map.IsPassable(0, {236, 118, 0}));
    EXPECT_EQ(map.GetTileRecord({237, 137, 0}).Name, "mud");
    // The west hill's flanks are slopes that can still be climbed.
    EXPECT_GT(map.GetSteepness({66, 132, 0}), 0.1f);
    EXPECT_TRUE(map.IsPassable(3, {66, 132, 0}));
    // The sea off the landing beach.
    EXPECT_TRUE(map.IsWater({155, 36, 0}));
    EXPECT_FALSE(map.IsWater({155, 53, 0}));
}
