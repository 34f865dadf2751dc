/*
 * Checks that a seed fixes the generator's sequence and that its values stay between 0 and
 * kCrtRandMax.
 */
#include "core/math/CrtRand.h"

#include <gtest/gtest.h>

namespace {

TEST(CrtRand, MatchesTheClassicRuntimeSequences)
{
    struct Case {
        uint32_t seed;
        int expected[5];
    };
    const Case cases[] = {
        {1, {41, 18467, 6334, 26500, 19169}},
        {12345, {7584, 19164, 25795, 22125, 5828}},
    };
    for (const Case& c : cases) {
        CrtSrand(c.seed);
        for (int expected : c.expected)
            EXPECT_EQ(CrtRand(), expected) << "seed " << c.seed;
    }
    CrtSrand(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        int value = CrtRand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, kCrtRandMax);
    }
    // The generator's state outlives this test, so it is left at a fixed seed.
    CrtSrand(1);
}

}  // namespace
