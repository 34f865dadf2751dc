#include "core/math/IsaacRandom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(uint32_t word)
{
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", word);
    return text;
}

// The reference program seeds with all-zero words, initialises (which already runs one step) and
// prints the results of the next steps: those are our second block, drawn from index 255 down.
TEST(IsaacRandom, MatchesTheReferenceVectorsForAZeroSeed)
{
    CIsaacRandom random;
    random.InitSeeded(CIsaacRandom::Words{});
    for (int i = 0; i < CIsaacRandom::kSize; ++i)
        random.Next();
    CIsaacRandom::Words block;
    for (int i = CIsaacRandom::kSize - 1; i >= 0; --i)
        block[i] = random.Next();
    std::string first;
    for (int i = 0; i < 8; ++i)
        first += Hex(block[i]);
    EXPECT_EQ(first, "f650e4c8e448e96d98db2fb4f5fad54f433f1afbedec154ad837048746ca4f9a");
    std::string second;
    for (int i = 8; i < 16; ++i)
        second += Hex(block[i]);
    EXPECT_EQ(second, "5de3743e88381097f1d444eb823cedb66a83e1e04a5f6355c744243325890e2e");
}

TEST(IsaacRandom, DrawsEachBlockFromTheTopAndInitialisesOnce)
{
    CIsaacRandom::Words seed{};
    seed[0] = 1234;
    CIsaacRandom reference;
    reference.InitSeeded(seed);
    CIsaacRandom::Words first;
    for (int i = CIsaacRandom::kSize - 1; i >= 0; --i)
        first[i] = reference.Next();

    CIsaacRandom random;
    random.InitSeeded(seed);
    random.InitSeeded(CIsaacRandom::Words{});  // a second initialisation changes nothing
    random.Init();
    EXPECT_EQ(random.Next(), first[255]);
    for (int i = 254; i >= 0; --i)
        ASSERT_EQ(random.Next(), first[i]);
    uint32_t next = random.Next();  // the 257th is index 255 of a fresh block
    EXPECT_EQ(next, reference.Next());
}

TEST(IsaacRandom, EntropySeededGeneratorsDiffer)
{
    CIsaacRandom a, b;
    a.Init();
    b.Init();
    EXPECT_TRUE(a.IsInitialized());
    EXPECT_NE(a.Next() ^ a.Next(), b.Next() ^ b.Next());
}

}  // namespace
