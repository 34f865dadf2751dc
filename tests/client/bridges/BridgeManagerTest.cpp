// Bridge decks: the upward faces of part boxes answer heights, with the margins of the queries.
#include <gtest/gtest.h>

#include <cmath>

#include "client/bridges/BridgeManager.h"

namespace {

// A 4 x 2 x 1 box at (10, 20, 3), upright.
CPartBox Plank()
{
    CPartBox box;
    box.flags = CPartBox::kCarriesDecks;
    box.low = {-2.0f, -1.0f, -0.5f};
    box.high = {2.0f, 1.0f, 0.5f};
    box.radius = 10.0f;
    return box;
}

const CVector kAt{10.0f, 20.0f, 3.0f};

TEST(BridgeManagerTest, AnUprightBoxMakesItsTopFaceAlone)
{
    CBridgeManager bridges;
    bridges.Create();
    bridges.AddBoxDecks(7, Plank(), kAt, kIdentityQuaternion);
    ASSERT_EQ(bridges.GetDecks().size(), 1u);
    const CBridgeManager::Deck& deck = bridges.GetDecks().front();
    EXPECT_EQ(deck.owner, 7);
    EXPECT_FLOAT_EQ(deck.normal.z, 1.0f);
    EXPECT_FLOAT_EQ(deck.length1 * deck.length2, 8.0f);
    EXPECT_FLOAT_EQ(bridges.GetHeight({10.0f, 20.0f, 0.0f}, 0.0f), 3.5f);
}

TEST(BridgeManagerTest, EdgesHoldWithinTheMarginOfEachQuery)
{
    CBridgeManager bridges;
    bridges.AddBoxDecks(1, Plank(), kAt, kIdentityQuaternion);
    struct Case {
        float x;
        float height;
        bool onDeck;
    } cases[] = {
        {12.0f, 3.5f, true},   // on the edge
        {12.09f, 3.5f, true},  // within both margins
        {12.5f, 3.5f, false},  // the height query's margin only
        {12.6f, 1.0f, false},  // beyond both: the given height stands
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(bridges.GetHeight({c.x, 20.0f, 0.0f}, 1.0f), c.height) << c.x;
        EXPECT_EQ(bridges.IsOnDeck(c.x, 20.0f), c.onDeck) << c.x;
    }
}

TEST(BridgeManagerTest, TheHigherDeckAndAHigherGroundWin)
{
    CBridgeManager bridges;
    bridges.AddBoxDecks(1, Plank(), kAt, kIdentityQuaternion);
    bridges.AddBoxDecks(2, Plank(), {10.0f, 20.0f, 5.0f}, kIdentityQuaternion);
    EXPECT_FLOAT_EQ(bridges.GetHeight({10.0f, 20.0f, 0.0f}, 0.0f), 5.5f);
    EXPECT_FLOAT_EQ(bridges.GetHeight({10.0f, 20.0f, 0.0f}, 9.0f), 9.0f);
    CVector normal;
    float height = 0.0f;
    bridges.GetDeckAt(10.0f, 20.0f, normal, height);
    EXPECT_FLOAT_EQ(height, 5.5f);
    // Removing an owner takes its decks alone.
    bridges.RemoveOwner(2);
    EXPECT_FLOAT_EQ(bridges.GetHeight({10.0f, 20.0f, 0.0f}, 0.0f), 3.5f);
}

TEST(BridgeManagerTest, ADeckBelowZeroIsNeverTheDeckAt)
{
    CBridgeManager bridges;
    bridges.AddBoxDecks(1, Plank(), {10.0f, 20.0f, -4.0f}, kIdentityQuaternion);
    CVector normal{9.0f, 9.0f, 9.0f};
    float height = 7.0f;
    bridges.GetDeckAt(10.0f, 20.0f, normal, height);
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(normal.z, 1.0f);
    EXPECT_FLOAT_EQ(bridges.GetHeight({10.0f, 20.0f, 0.0f}, -10.0f), -3.5f);
}

TEST(BridgeManagerTest, ABoxTurnedOnItsSideMakesADeckOfTheSideNowUp)
{
    CBridgeManager bridges;
    CQuaternion turn;
    // A quarter turn about x brings the low-y side (normal (0, -1, 0)) to face up.
    CQuaternion::SetAngleAxis(turn, kQuarterTurn, {1.0f, 0.0f, 0.0f});
    bridges.AddBoxDecks(1, Plank(), kAt, turn);
    ASSERT_EQ(bridges.GetDecks().size(), 1u);
    EXPECT_NEAR(bridges.GetDecks().front().normal.z, 1.0f, 1e-5f);
    // The side lay 1 from the centre: it now stands 1 above it.
    EXPECT_NEAR(bridges.GetHeight({10.0f, 20.0f, 0.0f}, 0.0f), 4.0f, 1e-5f);
    // A face leaning too far (45 degrees) makes no deck at all.
    CBridgeManager leaning;
    CQuaternion::SetAngleAxis(turn, kQuarterTurn * 0.5f, {1.0f, 0.0f, 0.0f});
    leaning.AddBoxDecks(1, Plank(), kAt, turn);
    EXPECT_TRUE(leaning.GetDecks().empty());
}

} // namespace
