// The median cut that shares morph settings among a zone's objects of one model.
#include "game/server/zone/VectorQuantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kStep = 0.007874016f;

TEST(VectorQuantizer, CutsAlongTheWidestAxisIntoFourMeans)
{
    std::vector<CVector> corners;
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float z : {-1.0f, 1.0f})
                corners.push_back({x, y, z});
    std::vector<CVector> means;
    QuantizeVectors(corners, means, 2);
    ASSERT_EQ(means.size(), 4u);
    // Split along x, then y: every group holds two corners that differ only in z.
    for (const CVector& mean : means) {
        EXPECT_NEAR(std::fabs(mean.x), 127 * kStep, 1e-6f);
        EXPECT_NEAR(std::fabs(mean.y), 127 * kStep, 1e-6f);
        EXPECT_EQ(mean.z, 0.0f);
    }
    EXPECT_LT(means[0].x, 0.0f);
    EXPECT_LT(means[0].y, 0.0f);
    EXPECT_GT(means[3].x, 0.0f);
    EXPECT_GT(means[3].y, 0.0f);
}

TEST(VectorQuantizer, KeysWrapInTenBitsAndLevelZeroTakesThePlainMean)
{
    std::vector<CVector> out;
    // Two equal vectors are one entry of weight 2; one level keeps one group.
    QuantizeVectors({{0.5f, 4.1f, -0.5f}, {0.5f, 4.1f, -0.5f}}, out, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 63 * kStep);
    EXPECT_EQ(out[0].y, (520 - 1024) * kStep);
    EXPECT_EQ(out[0].z, -63 * kStep);

    out.clear();
    QuantizeVectors({{0.5f, 0, 0}, {0.25f, 0, 0}}, out, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 0.375f);

    // Values a file may hold that no int can: quantised without fault.
    out.clear();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QuantizeVectors({{nan, 1e30f, -std::numeric_limits<float>::infinity()}}, out, 2);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 0.0f);
}

TEST(VectorQuantizer, TheFirstOfEquallyNearRepresentativesWins)
{
    const std::vector<CVector> representatives = {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}};
    EXPECT_EQ(FindNearestVector(representatives, {1, 0, 0}).x, 0.0f);
    EXPECT_EQ(FindNearestVector(representatives, {1.9f, 0, 0}).x, 2.0f);
    EXPECT_EQ(FindNearestVector({}, {3, 0, 0}).x, 3.0f);
}

} // namespace
