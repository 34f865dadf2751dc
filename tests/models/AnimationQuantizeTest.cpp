// Median-cut quantisation of morph parameters and the snap to the nearest representative.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "models/animation/VectorQuantizer.h"

namespace {

bool ByXyz(const CVector& a, const CVector& b)
{
    return a.x != b.x ? a.x < b.x : (a.y != b.y ? a.y < b.y : a.z < b.z);
}

TEST(AnimationQuantizeTest, CornersOfACubeSplitAlongXThenY)
{
    std::vector<CVector> corners;
    for (float x : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float z : {-1.0f, 1.0f})
                corners.push_back({x, y, z});
    std::vector<CVector> result;
    QuantizeVectors(corners, result, 2);
    ASSERT_EQ(result.size(), 4u);
    std::sort(result.begin(), result.end(), ByXyz);
    const float expected[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(result[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(result[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(result[i].z, 0.0f);
    }
}

TEST(AnimationQuantizeTest, StepsOf1Over127AndTheWrapOfLargeComponents)
{
    std::vector<CVector> result;
    QuantizeVectors({{0.5f, 0.5f, 4.1f}, {0.5f, 0.5f, 4.1f}}, result, 1);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_FLOAT_EQ(result[0].x, 63.0f * 0.007874016f);
    EXPECT_FLOAT_EQ(result[0].y, 63.0f * 0.007874016f);
    // 4.1 x 127 truncates to 520, which the 10-bit field reads as 520 - 1024.
    EXPECT_FLOAT_EQ(result[0].z, -504.0f * 0.007874016f);

    // A negative component keeps its sign; level 0 is the exact plain mean.
    result.clear();
    QuantizeVectors({{-0.5f, 0, 0}}, result, 3);
    EXPECT_FLOAT_EQ(result.at(0).x, -63.0f * 0.007874016f);
    result.clear();
    QuantizeVectors({{0.1f, 0.2f, 0.3f}, {0.2f, 0.4f, 0.9f}}, result, 0);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_FLOAT_EQ(result[0].z, 0.6f);
    result.clear();
    QuantizeVectors({}, result, 2);
    EXPECT_TRUE(result.empty());
}

TEST(AnimationQuantizeTest, ObjectsOfOneModelSnapToAtMostFourTriples)
{
    std::vector<CVector> morphs(5, CVector{0.5f, 0.5f, 0.5f});
    morphs.push_back({0, 0, 1});
    std::vector<CVector> representatives;
    QuantizeVectors(morphs, representatives, 2);
    ASSERT_EQ(representatives.size(), 2u);
    const float q = 63.0f * 0.007874016f;
    for (int i = 0; i < 5; ++i) {
        CVector snapped = FindNearestVector(representatives, morphs[i]);
        EXPECT_FLOAT_EQ(snapped.x, q);
        EXPECT_FLOAT_EQ(snapped.z, q);
    }
    CVector last = FindNearestVector(representatives, morphs[5]);
    EXPECT_FLOAT_EQ(last.x, 0.0f);
    EXPECT_FLOAT_EQ(last.z, 127.0f * 0.007874016f);

    // Of equally near representatives the first wins; none leaves the vector as it is.
    CVector tie = FindNearestVector({{1, 0, 0}, {-1, 0, 0}}, {0, 0, 0});
    EXPECT_EQ(tie.x, 1.0f);
    EXPECT_EQ(FindNearestVector({}, {2, 3, 4}).y, 3.0f);

    // Many levels over few entries give one group an entry.
    representatives.clear();
    QuantizeVectors(morphs, representatives, 30);
    EXPECT_EQ(representatives.size(), 2u);
}

} // namespace
