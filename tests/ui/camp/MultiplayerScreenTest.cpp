// The multiplayer connection screen over the headless harness and the sample installation's texts,
// with real endpoints on the loopback: the hosting line, the address book file, the master server's
// list, sorting and keys, and the boxes of refused connections.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "game/players/Party.h"
#include "world/items/Item.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "masterserver/MasterServer.h"
#include "net/Network.h"
#include "net/NetTestSupport.h"
#include "net/link/AddressBook.h"
#include "platform/FileSystem.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"
#include "support/QuietSessionGame.h"
#include "support/TempDir.h"
#include "ui/camp/MultiplayerScreen.h"
#include "ui/framework/Controls.h"
#include "uiharness/UiHarness.h"

using nettest::FreeUdpPort;
using nettest::Loopback;

namespace {

CServerInfoMessage* MasterEntry(const std::string& name, int players, float ping, int kind, int port)
{
    auto* info = NewSharedObject<CServerInfoMessage>();
    info->m_Name = name;
    info->m_Players = static_cast<uint8_t>(players);
    info->m_MaxPlayers = 6;
    info->m_Ping = ping;
    info->m_SessionKind = kind;
    info->m_Address = Loopback(port);
    return info;
}

class MultiplayerScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_OldPaths = g_appPaths;
        m_OldResources = g_settings.resourcesPath;
        m_OldMaster = g_settings.masterServerName;
        m_OldParty.Assign(g_partyFileList.current);
        std::string error;
        ASSERT_TRUE(m_Harness.Start(800, 600, m_Out.Path(), error)) << error;
        Run(std::string("installation ") + BRANTOVELLE_GAME_DIR);
        g_appPaths.workPath = m_Work.Path() + "/";
        g_partyFileList.current.Clear(true);
        g_partyFileList.current.heroes.emplace_back();
        g_partyFileList.current.heroes.back().prototype = "unhuma Villager";
        g_partyFileList.current.heroes.back().name = "  Bartholomew the Bold|guest";
        SetNetSessionGame(&m_Game);
    }
    void TearDown() override
    {
        g_gameFlow.CloseNetworkEndpoints();
        SetNetSessionGame(nullptr);
        m_Harness.Stop();
        g_appPaths = m_OldPaths;
        g_settings.resourcesPath = m_OldResources;
        g_settings.masterServerName = m_OldMaster;
        g_partyFileList.current.Assign(m_OldParty);
    }

    void Run(const std::string& script)
    {
        std::istringstream lines(script);
        std::string error;
        ASSERT_TRUE(m_Harness.RunScript(lines, error)) << error;
    }
    CMultiplayerScreen* Open()
    {
        Run("screen multiplayer");
        return dynamic_cast<CMultiplayerScreen*>(m_Harness.Root().GetTopScreen());
    }
    CInterfaceScreen* Top() { return m_Harness.Root().GetTopScreen(); }
    // One step of 50 ms of the network, then an interface update (not drawn).
    void Frame(CNetServer* server = nullptr)
    {
        if (server != nullptr)
            server->Receive(0.05);
        if (g_clientLink)
            g_clientLink->Receive(0.05);
        m_Harness.Root().Update();
    }
    std::string BookPath() const { return m_Work.Path() + "/config/addrbook.ini"; }
    std::vector<uint8_t> BookBytes() const
    {
        std::vector<uint8_t> bytes;
        platform::ReadWholeFile(BookPath(), bytes);
        return bytes;
    }

    CQuietFatalReports m_Quiet;
    CQuietSessionGame m_Game;
    TempDir m_Out;
    TempDir m_Work;
    CUiHarness m_Harness;
    CAppPaths m_OldPaths;
    std::string m_OldResources;
    std::string m_OldMaster;
    CParty m_OldParty;
};

TEST_F(MultiplayerScreenTest, WithNoServersOnlyTheHostingLineShowsWithItsControls)
{
    CMultiplayerScreen* screen = Open();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetLines().size(), 1u);
    EXPECT_EQ(screen->GetSelected(), 0);
    EXPECT_EQ(screen->GetLines()[0].region, 4);
    // The name before the bar, cut to ten characters and trimmed.
    EXPECT_EQ(screen->GetEditBox()->GetText(), "Bartholo");
    EXPECT_TRUE(screen->GetEditBox()->IsVisible());
    EXPECT_TRUE(screen->GetSlider()->IsVisible());
    EXPECT_TRUE(screen->AreHostMarkersShown());
    EXPECT_EQ(screen->GetMaxPlayers(), 6);
    EXPECT_FLOAT_EQ(screen->GetLocalOnlyMarkerOffset(), -23.0f / 256.0f);
    EXPECT_FLOAT_EQ(screen->GetPasswordMarkerOffset(), 0.0f);
    EXPECT_FLOAT_EQ(screen->GetRegionMarkerOffset(0), 23.0f / 256.0f);
    EXPECT_EQ(screen->GetEntry(7), "New game by");
    // A new book is given an identifier of its own.
    ASSERT_TRUE(g_clientLink);
    EXPECT_NE(g_clientLink->GetInstallationId(), 0);

    // The hosting choices: the third region, the local-only flag off, a password typed (and kept
    // out of the box's picture).
    Run("click 500 300\nclick 450 356");
    EXPECT_EQ(screen->GetRegion(), 2);
    EXPECT_FLOAT_EQ(screen->GetRegionMarkerOffset(2), 23.0f / 256.0f);
    EXPECT_FLOAT_EQ(screen->GetRegionMarkerOffset(0), 0.0f);
    EXPECT_FALSE(screen->IsLocalOnly());
    Run("click 450 380\ntype secret");
    auto* box = dynamic_cast<CMessageBoxScreen*>(Top());
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->GetEditBox(), nullptr);
    Run("key 13 0\ntime 16");
    EXPECT_EQ(Top(), screen);
    EXPECT_TRUE(screen->HasHostPassword());
    EXPECT_FLOAT_EQ(screen->GetPasswordMarkerOffset(), -23.0f / 256.0f);
    Run("click 450 380");
    EXPECT_FALSE(screen->HasHostPassword());
}

TEST_F(MultiplayerScreenTest, TheAddressBookIsWrittenReadBackAndEdited)
{
    CMultiplayerScreen* screen = Open();
    ASSERT_NE(screen, nullptr);
    g_clientLink->SetKnownServers({}, 0x01020304);
    // The address book button on the hosting line asks for an address.
    Run("click 550 475\ntype 127.0.0.1\nkey 13 0\ntime 16");
    ASSERT_EQ(Top(), screen);
    // Chunk 1 {chunk 1 {chunk 1 {field 1 address, field 2 length 0, field 3 nothing}}, field 2 id},
    // then the empty object directory and the archive version.
    const std::vector<uint8_t> expected = {
        0x01, 0x4C,                                                               // record block, 38 bytes
        0x01, 0x48,                                                               // the book
        0x01, 0x38,                                                               // the servers
        0x01, 0x34,                                                               // one server
        0x01, 0x20, 0x02, 0x00, 0x22, 0xB8, 0x7F, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, // 127.0.0.1:8888
        0x02, 0x08, 0x00, 0x00, 0x00, 0x00,                                       // no info record
        0x03, 0x00,
        0x02, 0x08, 0x04, 0x03, 0x02, 0x01,                                       // the identifier
        0x00, 0x00,                                                               // no objects
        0x02, 0x0C, 0x02, 0x08, 0x01, 0x00, 0x00, 0x00,                           // version 1
    };
    EXPECT_EQ(BookBytes(), expected);
    ASSERT_EQ(screen->GetLines().size(), 2u);
    EXPECT_EQ(screen->GetLines()[1].kind, 1);

    // A new screen reads the book back: the server and the identifier.
    Run("key 27 0\ntime 16");
    screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(g_clientLink->GetInstallationId(), 0x01020304);
    ASSERT_EQ(screen->GetLines().size(), 2u);
    EXPECT_EQ(screen->GetLines()[1].address, Loopback(8888));
    EXPECT_EQ(screen->GetLines()[1].kind, 1);

    // The button on a server of the book forgets it, in the file too.
    Run("key 40 0\nclick 550 475");
    EXPECT_EQ(screen->GetLines().size(), 1u);
    EXPECT_TRUE(g_clientLink->GetKnownServers().empty());
    CSharedRef<CNetClient> reader(NewSharedObject<CNetClient>());
    ASSERT_TRUE(ReadAddressBook(BookBytes(), *reader));
    EXPECT_TRUE(reader->GetKnownServers().empty());
    EXPECT_EQ(reader->GetInstallationId(), 0x01020304);
    reader.ReleaseAndClose();

    // An address that does not parse adds nothing.
    Run("key 38 0\nclick 550 475\ntype no.such.host.invalid:x\nkey 13 0\ntime 16");
    EXPECT_TRUE(g_clientLink->GetKnownServers().empty());
}

TEST_F(MultiplayerScreenTest, ABrokenAddressBookIsIgnored)
{
    platform::CreateDirectory(m_Work.Path() + "/config");
    const std::string junk = "\x01\x7F not an archive at all";
    platform::WriteFileAtomic(BookPath(), junk.data(), junk.size());
    CMultiplayerScreen* screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetLines().size(), 1u);
    EXPECT_NE(g_clientLink->GetInstallationId(), 0);
}

TEST_F(MultiplayerScreenTest, TheMasterServersListFillsTheList)
{
    CMasterServer master;
    std::string error;
    ASSERT_TRUE(master.Open("127.0.0.1", 0, error)) << error;
    m_Game.master = "127.0.0.1:" + std::to_string(master.GetPort());
    CSharedRef<CNetServer> server(NewSharedObject<CNetServer>(1, FreeUdpPort()));
    server->SetSessionName("Hall");
    server->SetInstallationId(0x4321);
    server->SetAdvertise(true);
    double now = 0.0;
    for (int i = 0; i < 200 && master.CountServers() == 0; ++i, now += 0.01) {
        server->Receive(0.01);
        master.Poll(now, 5);
    }
    ASSERT_EQ(master.CountServers(), 1u);

    g_settings.masterServerName = m_Game.master;
    CMultiplayerScreen* screen = Open();
    ASSERT_NE(screen, nullptr);
    Run("click 550 450");
    ASSERT_NE(dynamic_cast<CConnectProgressBox*>(Top()), nullptr);
    // Before the list comes, the box's bar is a stub at its left end, opaque gold.
    Run("time 16\nframe progress.bmp");
    EXPECT_EQ(m_Harness.PixelAt(222, 290), 0xA06800u) << std::hex << m_Harness.PixelAt(222, 290);
    for (int i = 0; i < 400 && Top() != screen; ++i, now += 0.016) {
        master.Poll(now, 2);
        Run("time 16");
    }
    ASSERT_EQ(Top(), screen);
    ASSERT_EQ(screen->GetLines().size(), 2u);
    EXPECT_EQ(screen->GetLines()[1].name, "Hall");
    EXPECT_EQ(screen->GetLines()[1].kind, 2);
    EXPECT_EQ(screen->GetLines()[1].region, 1);
    EXPECT_EQ(screen->GetLines()[1].address.GetPort(), server->GetSocket().GetLocalPort());
    server.ReleaseAndClose();
}

TEST_F(MultiplayerScreenTest, ColumnsSortTheListAndKeysMoveTheSelection)
{
    CMultiplayerScreen* screen = Open();
    ASSERT_NE(screen, nullptr);
    g_clientLink->AddMasterEntry(MasterEntry("Crypt", 2, 0.120f, 1, 9001));
    g_clientLink->AddMasterEntry(MasterEntry("Abbey", 5, 0.300f, 7, 9002));
    g_clientLink->AddMasterEntry(MasterEntry("Bog", 1, 0.050f, 2, 9003));
    screen->BuildList();
    screen->Draw();
    auto names = [&] {
        std::string list;
        for (size_t i = 1; i < screen->GetLines().size(); ++i)
            list += screen->GetLines()[i].name + " ";
        return list;
    };
    Run("click 150 115");
    EXPECT_EQ(screen->GetSortMode(), 1);
    EXPECT_EQ(names(), "Abbey Bog Crypt ");
    Run("click 150 115");
    EXPECT_EQ(screen->GetSortMode(), 2);
    EXPECT_EQ(names(), "Crypt Bog Abbey ");
    Run("click 350 115");
    EXPECT_EQ(screen->GetSortMode(), 7);
    EXPECT_EQ(names(), "Bog Crypt Abbey ");
    Run("click 250 115");
    EXPECT_EQ(names(), "Bog Crypt Abbey ");
    EXPECT_EQ(screen->GetLines()[3].ping, 300);
    // A server of an unknown region shows the first region.
    EXPECT_EQ(screen->GetLines()[3].region, 0);
    EXPECT_EQ(screen->GetRegionName(0), "Landing beach");

    // A selected server that goes away leaves the hosting line selected.
    Run("click 200 180");
    ASSERT_EQ(screen->GetSelected(), 2);
    EXPECT_FALSE(screen->GetEditBox()->IsVisible());
    EXPECT_FALSE(screen->AreHostMarkersShown());
    g_clientLink->RemoveKnownServer(screen->GetLines()[2].address);
    screen->BuildList();
    EXPECT_EQ(screen->GetSelected(), 0);

    // Forty servers: Page Down moves fifteen lines and scrolls the selection to the last row.
    for (int i = 0; i < 40; ++i)
        g_clientLink->AddMasterEntry(MasterEntry(std::string("S").append(std::to_string(i)), 1, 0.1f, 0, 9100 + i));
    screen->BuildList();
    ASSERT_EQ(screen->GetLines().size(), 43u);
    Run("key 34 0");
    EXPECT_EQ(screen->GetSelected(), 15);
    EXPECT_EQ(screen->GetScrollTop(), 1);
    Run("key 34 0\nkey 34 0\nkey 34 0");
    EXPECT_EQ(screen->GetSelected(), 42);
    EXPECT_EQ(screen->GetScrollTop(), 28);
    Run("key 38 0");
    EXPECT_EQ(screen->GetSelected(), 41);
    EXPECT_EQ(screen->GetScrollTop(), 28);
    Run("key 33 0\nkey 33 0\nkey 33 0");
    EXPECT_EQ(screen->GetSelected(), 0);
    EXPECT_EQ(screen->GetScrollTop(), 0);
}

TEST_F(MultiplayerScreenTest, RefusedAndFailedConnectionsAreToldInABox)
{
    const struct {
        const char* what;
        bool server;
        int maxPlayers;
        const char* password;
        const char* typed;
        const char* title;
    } cases[] = {
        {"wrong password", true, 8, "opensesame", "guess", "Wrong password"},
        {"full", true, 0, "", "", "Server full"},
        {"nobody there", false, 8, "", "", "Cannot connect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSharedRef<CNetServer> server;
        const int port = FreeUdpPort();
        if (c.server) {
            server.Assign(NewSharedObject<CNetServer>(0, port));
            server->SetMaxPlayers(c.maxPlayers);
            if (*c.password != '\0')
                server->SetPassword(c.password);
        }
        // Each case starts without the book the one before wrote.
        std::remove(BookPath().c_str());
        CMultiplayerScreen* screen = Open();
        ASSERT_NE(screen, nullptr);
        g_clientLink->AddKnownServer(Loopback(port));
        // The server's answer fills its line (its password flag among it).
        for (int i = 0; i < 40; ++i)
            Frame(server.Get());
        Run("time 600");
        ASSERT_EQ(screen->GetLines().size(), 2u);
        EXPECT_EQ(screen->GetLines()[1].password, *c.password != '\0' ? 1 : 0);
        Run("key 40 0\nkey 13 0");
        if (*c.typed != '\0') {
            auto* box = dynamic_cast<CMessageBoxScreen*>(Top());
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->GetEditBox(), nullptr);
            Run(std::string("type ") + c.typed + "\nkey 13 0\ntime 16");
        }
        CMessageBoxScreen* refusal = nullptr;
        for (int i = 0; i < 200 && refusal == nullptr; ++i) {
            Frame(server.Get());
            refusal = dynamic_cast<CMessageBoxScreen*>(Top());
            if (i == 0) {
                EXPECT_TRUE(screen->IsConnectingShown());
            }
        }
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->GetTitle(), c.title);
        EXPECT_FALSE(screen->IsConnectingShown());
        Run("key 13 0\ntime 16\nkey 27 0\ntime 16");
        if (server)
            server.ReleaseAndClose();
    }
}

// The screen with a few servers of each kind, the second selected: the frame's checksum, the
// selection bar, a list line in the address book's colour, and the title: the menu board's
// Multiplayer stone alone, lit, with its gilded label, above the lists.
TEST_F(MultiplayerScreenTest, ScreenshotMatchesItsChecksum)
{
    CMultiplayerScreen* screen = Open();
    ASSERT_NE(screen, nullptr);
    g_clientLink->AddMasterEntry(MasterEntry("Crypt", 2, 0.120f, 1, 9001));
    g_clientLink->AddMasterEntry(MasterEntry("Abbey", 5, 0.300f, 3, 9002));
    screen->BuildList();
    Run(std::string("click 200 180\ntime 16\nframe multiplayer.bmp"));
    EXPECT_EQ(m_Harness.FrameChecksum(), 0x52A05417u) << std::hex << m_Harness.FrameChecksum();
    // The list's dark background, its frame, and a master server's name in the master list's colour.
    EXPECT_EQ(m_Harness.PixelAt(250, 400), 0x000000u);
    EXPECT_NE(m_Harness.PixelAt(97, 300), 0x000000u);
    EXPECT_EQ(m_Harness.PixelAt(130, 168), 0xEEE331u);
    // The selection bar in its own colour, 0xA06800 at alpha 200 over the dark list.
    EXPECT_EQ(m_Harness.PixelAt(240, 196), 0x7D5200u) << std::hex << m_Harness.PixelAt(240, 196);
    const uint32_t stone = m_Harness.PixelAt(320, 50);
    for (int shift : {16, 8, 0})
        EXPECT_GT(stone >> shift & 0xFF, 40u) << std::hex << stone;
    EXPECT_EQ(m_Harness.PixelAt(250, 50), 0x000000u) << "beside the stone: the rest of the board is hidden";
    const std::vector<uint8_t> rgb = m_Harness.FrameRgb();
    int gilded = 0;
    for (int y = 45; y < 72; ++y)
        for (int x = 330; x < 470; ++x) {
            const uint8_t* c = &rgb[(static_cast<size_t>(y) * 800 + x) * 3];
            gilded += c[0] > c[2] + 40 ? 1 : 0;
        }
    EXPECT_GT(gilded, 60) << "the label's letters";
}

} // namespace
