/*
 * Checks that names map to object ids from 1000000000 to 1999999999, regardless of ASCII letter
 * case.
 */
#include "core/objects/NameObjectId.h"

#include <gtest/gtest.h>

namespace {

TEST(NameObjectId, NamesHashIntoTheirOwnRangeIgnoringCase)
{
    EXPECT_EQ(NameToObjectId(""), 1000000000);
    // Fits hash = hash * 5 + upper-cased byte, kept to 32 bits: 'A' is 65 and 'B' 66, so 65 * 5 +
    // 66 = 391.
    EXPECT_EQ(NameToObjectId("ab"), 1000000391);
    EXPECT_EQ(NameToObjectId("Zombie_Lord_17"), 1589151249);
    EXPECT_EQ(NameToObjectId("zOMBIE_lORD_17"), NameToObjectId("Zombie_Lord_17"));
    // Bytes above 127 count as unsigned and are not upper-cased.
    EXPECT_EQ(NameToObjectId("\xE9"), 1000000233);
    EXPECT_TRUE(IsNameObjectId(NameToObjectId("a long name that wraps the hash around many times")));
}

TEST(NameObjectId, RangeBounds)
{
    EXPECT_FALSE(IsNameObjectId(999999999));
    EXPECT_TRUE(IsNameObjectId(1000000000));
    EXPECT_TRUE(IsNameObjectId(1999999999));
    EXPECT_FALSE(IsNameObjectId(2000000000));
    EXPECT_FALSE(IsNameObjectId(-1));
}

} // namespace
