/*
 * Checks that case folding changes only the letters A to Z, and that equality and ordering ignore
 * case in the same way.
 */
#include <gtest/gtest.h>

#include "platform/NoCase.h"

namespace {

TEST(NoCase, CaseIsIgnoredOnlyForLatinLetters)
{
    EXPECT_EQ(platform::LowerCase("Oltra #Quest Bandits_2"), "oltra #quest bandits_2");
    // Bytes above 127 stay as they are, whatever the locale.
    EXPECT_EQ(platform::LowerCase("\xC4\xD6x"), "\xC4\xD6x");
    EXPECT_TRUE(platform::EqualNoCase("SaveQ", "saveq"));
    EXPECT_FALSE(platform::EqualNoCase("save", "saveq"));
    // In Latin-1 these are two cases of one letter, yet they must differ.
    EXPECT_FALSE(platform::EqualNoCase("\xC4", "\xE4"));
    EXPECT_TRUE(platform::EqualNoCase("", ""));
    EXPECT_LT(platform::CompareNoCase("Apple", "banana"), 0);
    EXPECT_GT(platform::CompareNoCase("apples", "APPLE"), 0);
}

} // namespace
