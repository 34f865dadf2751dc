// The players panel of a network game hosted as a player hosts one: the main menu's hosted game
// of the Depths takes the personage to its town, a briefing zone, whose conversation screen carries
// the panel with the personage's face.
#include "ui/game/NewGameFixture.h"

#include "app/NetworkSession.h"
#include "game/players/PartyStore.h"
#include "net/Network.h"
#include "net/endpoints/NetSessionGame.h"
#include "support/NetworkGameEnd.h"
#include "ui/framework/HotRegion.h"
#include "ui/game/FaceProbe.h"
#include "ui/game/PlayersPanel.h"
#include "ui/game/conversation/ConversationScreen.h"

namespace {

class PlayersPanelGameTest : public NewGameFixture {
protected:
    PlayersPanelGameTest() : NewGameFixture(0) {}
    void TearDown() override
    {
        EndNetworkGameForNextTest();
        NewGameFixture::TearDown();
    }
    // One frame of the main loop in a network game: the links, the network's tick, the worlds and
    // the interface, drawn.
    void NetworkFrame()
    {
        if (g_serverLink)
            g_serverLink->Receive(0.02);
        if (g_clientLink)
            g_clientLink->Receive(0.02);
        TickNetwork();
        Frame();
    }
    CConversationScreen* Conversation()
    {
        return dynamic_cast<CConversationScreen*>(harness.Root().GetBottomScreen());
    }
};

struct SPersonage {
    const char* prototype;
    const char* picture;
};
const SPersonage kPersonages[] = {{"unhufe Dagny", "facef00"}, {"unhuma Bram", "facem01"}};

class PlayersPanelGameFaceTest : public PlayersPanelGameTest, public ::testing::WithParamInterface<SPersonage> {};

// A personage that the personage screen offers, hosting alone: its face, the rightmost, is the head
// model painted with its own picture, not a blank card.
TEST_P(PlayersPanelGameFaceTest, TheHostsFaceIsItsPersonagesPicture)
{
    const SPersonage personage = GetParam();
    ASSERT_NE(g_partyFileList.current.AddHero("Hero", personage.prototype, "Ada"), nullptr);
    InstallNetworkSession();
    ExitToMainMenu();
    g_gameFlow.networkPort = 0;
    g_gameFlow.HostNetworkGame("", 8, 3, "", true, 0);
    const auto panel = [this]() -> CPlayersPanel* {
        return Conversation() != nullptr ? Conversation()->playersPanel : nullptr;
    };
    for (int i = 0; i < 200 && (panel() == nullptr || panel()->GetFaceCount() == 0); ++i)
        NetworkFrame();
    ASSERT_NE(panel(), nullptr) << "the town's conversation screen carries the players panel";
    EXPECT_EQ(g_worldServer.zoneName, "Tz4N");
    NetworkFrame();
    ASSERT_EQ(panel()->GetFaceCount(), 1);

    const CPictureColours own(personage.picture);
    ASSERT_TRUE(own.Found()) << "the sample holds the personage's face picture";
    const RECT face = panel()->GetHotRegions()[0]->GetRect();
    const SFaceProbe probe = ProbeFace(harness, face.left, 0, face.right, 60, own);
    EXPECT_GT(probe.colours, 100) << "a painted head, not one flat colour";
    // The head takes most of the face's square; the rest is the town behind it.
    EXPECT_GT(probe.matched, 0.4) << "the head is painted in the picture's colours";
    // Another personage's picture explains less of it.
    for (const SPersonage& other : kPersonages) {
        if (std::string(other.picture) == personage.picture)
            continue;
        const SFaceProbe another = ProbeFace(harness, face.left, 0, face.right, 60, CPictureColours(other.picture));
        EXPECT_LT(another.matched, probe.matched) << other.picture;
    }
    // Kept as "town-<picture>.bmp" with BRANTOVELLE_FRAME_DIR.
    if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"); folder != nullptr && *folder != '\0') {
        EXPECT_TRUE(harness.WriteFrame(std::string(folder) + "/town-" + personage.picture + ".bmp"));
    }
}

INSTANTIATE_TEST_SUITE_P(Personages, PlayersPanelGameFaceTest, ::testing::ValuesIn(kPersonages),
                         [](const ::testing::TestParamInfo<SPersonage>& info) { return std::string(info.param.picture); });

} // namespace
