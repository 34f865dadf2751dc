// The players panel over a real session on the loopback: a server, the local client endpoint and
// other players' clients. Faces, their order, textures and pictures, the status lines, exchange
// offers and their withdrawal, and the administrator's kick pick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "api/AppAPI.h"
#include "core/resources/TextManager.h"
#include "game/server/AppPaths.h"
#include "models/interface/I3DFigure.h"
#include "net/NetTestSupport.h"
#include "net/Network.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "support/QuietFatalReports.h"
#include "support/QuietSessionGame.h"
#include "support/TempDir.h"
#include "ui/framework/HotRegion.h"
#include "ui/game/FaceProbe.h"
#include "ui/game/PlayersPanel.h"
#include "uiharness/UiHarness.h"

using nettest::FreeUdpPort;
using nettest::Loopback;

namespace {

// The players' heroes and the face pictures the sample holds for them.
struct SPlayerHero {
    const char* name;
    const char* prototype;
    const char* picture;
};
const SPlayerHero kHeroes[] = {{"Me", "unhuma Villager", "face03"}, {"Ann", "unhufe Dagny", "facef00"},
                               {"Bob", "unhuma Bram", "facem01"},   {"Cid", "unhuma Archer", "face04"},
                               {"Dee", "unhufe Edda", "facef01"}};

class PlayersPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_OldResources = g_settings.resourcesPath;
        std::string error;
        ASSERT_TRUE(m_Harness.Start(800, 600, m_Out.Path(), error)) << error;
        std::istringstream installation(std::string("installation ") + BRANTOVELLE_GAME_DIR + "\n");
        ASSERT_TRUE(m_Harness.RunScript(installation, error)) << error;
        // The game reads its units database at start-up: the faces are found through it.
        LoadUnitDatabases(SampleResources());
        SetNetSessionGame(&m_Game);
        m_Server.Assign(NewSharedObject<CNetServer>(0, FreeUdpPort()));
        m_Panel = std::make_unique<CPlayersPanel>(&m_Harness.Root(), &m_PickMode);
    }
    void TearDown() override
    {
        m_Panel.reset();
        for (CSharedRef<CNetClient>& other : m_Others)
            other.ReleaseAndClose();
        g_clientLink.ReleaseAndClose();
        m_Server.ReleaseAndClose();
        SetNetSessionGame(nullptr);
        m_Harness.Stop();
        g_settings.resourcesPath = m_OldResources;
    }

    CNetClient* Connect(CSharedRef<CNetClient>& client, const std::string& name, bool host)
    {
        client.Assign(NewSharedObject<CNetClient>());
        client->GetOwnRecord()->m_Name = name;
        client->GetOwnRecord()->m_SecondName = "unhuma Villager";
        for (const SPlayerHero& hero : kHeroes)
            if (name == hero.name)
                client->GetOwnRecord()->m_SecondName = hero.prototype;
        client->GetOwnRecord()->m_Status = 1;
        client->GetOwnRecord()->m_Host = host ? 1 : 0;
        if (host)
            m_Server->SetHostClientPort(client->GetSocket().GetLocalPort());
        const std::vector<uint8_t> field = CNetClient::MakePasswordField("");
        client->Connect(Loopback(m_Server->GetSocket().GetLocalPort()), field.data(), field.size());
        Pump(0.3);
        return client.Get();
    }
    CNetClient* Other(const std::string& name)
    {
        m_Others.emplace_back();
        return Connect(m_Others.back(), name, false);
    }
    void Pump(double seconds)
    {
        for (double t = 0; t < seconds; t += 0.02) {
            m_Server->Receive(0.02);
            if (g_clientLink)
                g_clientLink->Receive(0.02);
            for (CSharedRef<CNetClient>& other : m_Others)
                if (other)
                    other->Receive(0.02);
        }
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& player : m_Panel->GetPlayers())
            names.push_back(player->m_Name);
        return names;
    }
    // Ann logs in first, then this client as "Me", then Bob, Cid and Dee: five faces, two textures.
    void MeAmongFourOthers()
    {
        Other("Ann");
        Connect(g_clientLink, "Me", false);
        Other("Bob");
        Other("Cid");
        Other("Dee");
        Pump(0.5);
    }
    // The conversation screen drawn in the harness as the frame of that name, kept in
    // BRANTOVELLE_FRAME_DIR when it is set.
    void DrawConversation(const std::string& frame)
    {
        std::string error;
        std::istringstream script("screen conversation\ntime 16\nframe " + frame + "\n");
        ASSERT_TRUE(m_Harness.RunScript(script, error)) << error;
        if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"); folder != nullptr && *folder != '\0')
            std::filesystem::copy_file(m_Out.File(frame), std::string(folder) + "/" + frame,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    void ClickFace(int face)
    {
        const RECT& rect = m_Panel->GetHotRegions()[static_cast<size_t>(face)]->GetRect();
        m_Panel->SetHandled(false);
        m_Panel->OnLButtonDown(1, (rect.left + rect.right) / 2, 40);
    }

    CQuietFatalReports m_Quiet;
    CQuietSessionGame m_Game;
    TempDir m_Out;
    CUiHarness m_Harness;
    std::string m_OldResources;
    CSharedRef<CNetServer> m_Server;
    std::vector<CSharedRef<CNetClient>> m_Others;
    int m_PickMode = 0;
    std::unique_ptr<CPlayersPanel> m_Panel;
};

TEST_F(PlayersPanelTest, WithoutALocalPlayerRecordThereAreNoFaces)
{
    Other("Ann");
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    m_Panel->Refresh();
    m_Panel->Tick();
    EXPECT_EQ(m_Panel->GetFaceCount(), 0);
    EXPECT_TRUE(m_Panel->GetHotRegions().empty());
    EXPECT_TRUE(m_Panel->GetStatusLines().empty());
}

TEST_F(PlayersPanelTest, TheLocalPlayerIsRightmostAndFiveFacesTakeTwoTextures)
{
    ASSERT_NO_FATAL_FAILURE(MeAmongFourOthers());
    m_Panel->Refresh();
    ASSERT_EQ(m_Panel->GetFaceCount(), 5);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Me", "Ann", "Bob", "Cid", "Dee"}));
    const RECT& first = m_Panel->GetHotRegions()[0]->GetRect();
    EXPECT_EQ(first.left, 744);
    EXPECT_EQ(first.right, 800);
    EXPECT_EQ(m_Panel->GetHotRegions()[4]->GetRect().left, 744 - 4 * 56);
    ASSERT_EQ(m_Panel->GetFigures().size(), 5u);
    const std::vector<CI3DFigure*>& faces = m_Panel->GetFigures();
    ASSERT_NE(faces[0]->m_Texture, nullptr);
    EXPECT_EQ(faces[3]->m_Texture, faces[0]->m_Texture);
    EXPECT_NE(faces[4]->m_Texture, faces[0]->m_Texture);
    EXPECT_EQ(m_Panel->GetFaceTiles()[3], std::make_pair(128, 128));
    EXPECT_EQ(m_Panel->GetFaceTiles()[4], std::make_pair(0, 0));
    // Everybody stands at the base.
    m_Panel->Tick();
    ASSERT_EQ(m_Panel->GetStatusLines().size(), 5u);
    EXPECT_EQ(m_Panel->GetStatusLines()[0].first, "At base");
    EXPECT_EQ(m_Panel->GetStatusLines()[0].second, "");
}

TEST_F(PlayersPanelTest, AClickOffersAnExchangeAndASecondWithdrawsIt)
{
    CNetClient* me = Connect(g_clientLink, "Me", false);
    CNetClient* ann = Other("Ann");
    Pump(0.3);
    m_Panel->Refresh();
    ASSERT_EQ(m_Panel->GetFaceCount(), 2);

    // One's own face only clicks.
    ClickFace(0);
    EXPECT_TRUE(m_Panel->IsHandled());
    EXPECT_FALSE(IsAlive(me->GetOwnOffer()));

    ClickFace(1);
    ASSERT_TRUE(IsAlive(me->GetOwnOffer()));
    EXPECT_EQ(me->GetOwnOffer()->m_TargetEntry.Get(), m_Panel->GetPlayers()[1].Get());
    m_Panel->Tick();
    EXPECT_EQ(m_Panel->GetStatusLines()[1].second, "We offer");
    Pump(0.5);
    // Ann sees the offer coming from "Me".
    ASSERT_FALSE(ann->GetReceivedOffers().empty());

    ClickFace(1);
    EXPECT_FALSE(IsAlive(me->GetOwnOffer()));
    m_Panel->Tick();
    EXPECT_EQ(m_Panel->GetStatusLines()[1].second, "");

    // An offer that Ann makes shows under her face.
    ann->OpenExchange(ann->GetPlayerEntries()[0].Get()->m_Name == "Me" ? ann->GetPlayerEntries()[0].Get()
                                                                       : ann->GetPlayerEntries()[1].Get());
    Pump(0.5);
    m_Panel->Tick();
    EXPECT_EQ(m_Panel->GetStatusLines()[1].second, "Offers");
}

TEST_F(PlayersPanelTest, InTheKickPickAClickSendsTheCommandForThatPlayer)
{
    Connect(g_clientLink, "Me", true);
    Other("Ann");
    Pump(0.3);
    m_Panel->Refresh();
    ASSERT_EQ(m_Panel->GetFaceCount(), 2);
    ASSERT_EQ(m_Server->GetPlayerEntries().size(), 2u);
    m_PickMode = 1;
    ClickFace(1);
    EXPECT_EQ(m_PickMode, 0);
    Pump(0.5);
    ASSERT_EQ(m_Server->GetPlayerEntries().size(), 1u);
    EXPECT_EQ(m_Server->GetPlayerEntries()[0]->m_Name, "Me");
}

// The status captions stand in cells as wide as the faces above them (56), centred; each of them
// leaves a few pixels to the next, so that a row of players reads as separate words. Drawn in the
// network town's conversation screen (kept as "players.bmp" with BRANTOVELLE_FRAME_DIR).
TEST_F(PlayersPanelTest, EveryStatusCaptionFitsUnderItsFace)
{
    Connect(g_clientLink, "Me", false);
    CNetClient* ann = Other("Ann");
    Other("Bob");
    Pump(0.5);
    ann->OpenExchange(ann->GetPlayerEntries()[0].Get()->m_Name == "Me" ? ann->GetPlayerEntries()[0].Get()
                                                                       : ann->GetPlayerEntries()[1].Get());
    Pump(0.5);
    ASSERT_NO_FATAL_FAILURE(DrawConversation("players.bmp"));

    CTextManager* texts = CAppAPI::GetTextManager();
    ASSERT_NE(texts, nullptr);
    for (const char* key : {"lmp_status_zone", "lmp_status_base", "lmp_status_camp", "lmp_status_connect",
                            "lmp_exch_we_offer", "lmp_exch_they_offer"}) {
        std::string text;
        ASSERT_TRUE(texts->GetText(key, text)) << key;
        const int width = m_Harness.Root().GetTextExtent(text.c_str(), 0).cx;
        EXPECT_LE(width, 52) << key << ": \"" << text << "\"";
    }
}

// Each face is its player's head painted with the picture of its hero's face, tiles of the first
// texture and the fifth face's of the second alike; none is a blank card. Kept as "faces.bmp" with
// BRANTOVELLE_FRAME_DIR.
TEST_F(PlayersPanelTest, EveryFaceShowsThePictureOfItsPlayersHero)
{
    ASSERT_NO_FATAL_FAILURE(MeAmongFourOthers());
    ASSERT_NO_FATAL_FAILURE(DrawConversation("faces.bmp"));

    // The local player first, then the others in the session's order, from the right.
    for (size_t face = 0; face < std::size(kHeroes); ++face) {
        const SPlayerHero& hero = kHeroes[face];
        SCOPED_TRACE(hero.name);
        const CPictureColours own(hero.picture);
        ASSERT_TRUE(own.Found()) << hero.picture;
        const int left = 744 - CPlayersPanel::kFaceWidth * static_cast<int>(face);
        const SFaceProbe probe = ProbeFace(m_Harness, left, 0, left + CPlayersPanel::kFaceWidth, 60, own);
        EXPECT_GT(probe.colours, 100) << "a painted head, not one flat colour";
        EXPECT_GT(probe.matched, 0.4) << "painted in the colours of " << hero.picture;
        for (const SPlayerHero& other : kHeroes) {
            if (&other == &hero)
                continue;
            const SFaceProbe another =
                ProbeFace(m_Harness, left, 0, left + CPlayersPanel::kFaceWidth, 60, CPictureColours(other.picture));
            EXPECT_LT(another.matched, probe.matched) << "rather than those of " << other.picture;
        }
    }
}

} // namespace

