// The game flow of network games on a real server world and real endpoints over the loopback:
// hosting and joining, the zones the network orders, the two-call zone change, the values kept in
// step, and the quests and briefings of network games with their quest packs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ai/brain/UnitBrain.h"
#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "game/players/Party.h"
#include "game/players/PartyStore.h"
#include "game/players/Player.h"
#include "game/server/AppPaths.h"
#include "game/server/GameDatabase.h"
#include "game/server/GameFlow.h"
#include "game/server/QuestDatabase.h"
#include "game/server/WorldServer.h"
#include "net/NetTestSupport.h"
#include "net/Network.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace fs = std::filesystem;

namespace {

const std::string kGameDir = BRANTOVELLE_GAME_DIR;

// What the flow asks of the program above the server world, recorded; the local player and the
// texts are the test's own.
class CRecordingFlowHost : public CGameFlowHost {
public:
    void ResetInterface() override {}
    void SetCursorShape(int) override {}
    void SetServerAnswerAwaited() override {}
    void SetInterfaceNetworkGame(bool on) override { calls.push_back(on ? "network on" : "network off"); }
    void ConnectToLocalServer() override { calls.push_back("connect local"); }
    void SetPartyUpload(int32_t) override {}
    void RunClientSegment() override {}
    void StartAutoplay(const std::string&) override {}
    void ReleaseLocalPort() override {}
    void SendTravel(const std::string& zone, int32_t entrance) override
    {
        calls.push_back("travel " + zone + " " + std::to_string(entrance));
    }
    void StoreCameraView(int) override {}
    void SaveCamera(CDataStream&) override {}
    bool LoadCamera(CDataStream&, bool) override { return true; }
    void SaveInterfaceState(CDataStream&) override {}
    bool LoadInterfaceState(CDataStream&, bool) override { return true; }
    CMemoryStream& InterfaceRecords() override { return records; }
    void FillInterfaceRecords() override {}
    void PlayMovie(const std::string&) override {}
    void StopAllSounds() override {}
    void ExecuteConsoleLine(const std::string&) override {}
    void AssignLocalParty(const CParty& party) override { local.AssignParty(party); }
    bool ConnectToNetworkServer() override { return false; }
    CPlayer* GetLocalPlayer() override { return &local; }
    CTextManager* GetTextBase() override { return &texts; }
    void OnQuestVariable(const std::string& name, float value) override
    {
        calls.push_back("quest " + name + " " + std::to_string(static_cast<int>(value)));
    }

    std::vector<std::string> calls;
    CMemoryStream records;
    CPlayer local;
    CTextManager texts;
};

class GameFlowNetworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadUnitDatabases(SampleResources()); }

    void SetUp() override
    {
        m_KeptResources = g_settings.resourcesPath;
        m_KeptPaths = g_appPaths;
        m_KeptMapList = g_mapList;
        g_settings.resourcesPath = kGameDir + "/res/";
        fs::create_directories(m_Work.File("maps"));
        for (const char* name : {"island.mpr", "island.mob", "hills.mpr", "hills.mob"})
            fs::copy_file(kGameDir + "/maps/" + name, m_Work.File(std::string("maps/") + name));
        ASSERT_EQ(host.texts.AddArchive(kGameDir + "/res/texts.res"), 1);
        ASSERT_EQ(host.texts.AddArchive(kGameDir + "/res/textsLmp.res"), 1);
        g_mapList.Clear();
        g_mapList.Load(host.texts);
        server.brainFactory = MakeUnitBrain;
        server.Create(g_settings);
        // The world's creation sets the paths from the settings.
        g_appPaths.resourcesPath = g_settings.resourcesPath;
        g_appPaths.workPath = m_Work.Path() + "/";
        flow.server = &server;
        flow.host = &host;
        flow.networkPort = 0;
        g_partyFileList.current.Clear(true);
    }
    void TearDown() override
    {
        flow.EndNetworkGame();
        server.Destroy();
        g_mapList = m_KeptMapList;
        g_appPaths = m_KeptPaths;
        g_settings.resourcesPath = m_KeptResources;
        g_partyFileList.current.Clear(true);
    }

    // One pass of both endpoints.
    static void PumpEndpoints(int passes)
    {
        for (int i = 0; i < passes; ++i) {
            if (g_serverLink)
                g_serverLink->Receive(0.05);
            if (g_clientLink)
                g_clientLink->Receive(0.05);
        }
    }

    TempDir m_Work;
    std::string m_KeptResources;
    CAppPaths m_KeptPaths;
    CMapList m_KeptMapList;
    CRecordingFlowHost host;
    CWorldServer server;
    CGameFlow flow;
};

TEST_F(GameFlowNetworkTest, HostingMakesBothEndpointsAndTheHostsClientJoinsItsOwnServer)
{
    EXPECT_FALSE(flow.IsNetworkGame());
    const std::string password = "0123456789abcdefghijKLMNOP";
    flow.HostNetworkGame("", 8, 2, password, true, 5);
    ASSERT_TRUE(g_serverLink && g_clientLink);
    EXPECT_EQ(GetGameDatabaseName(), "databaseLMP.res");
    EXPECT_TRUE(flow.IsNetworkGame());
    // Without a personage of one hero the player goes by the stand-in names.
    EXPECT_EQ(g_clientLink->GetOwnRecord()->m_Name, "Bug");
    EXPECT_EQ(g_clientLink->GetOwnRecord()->m_SecondName, "Human Hero");
    EXPECT_EQ(g_clientLink->GetOwnRecord()->m_Status, 1);
    EXPECT_EQ(flow.GetNetworkStartZone(), "Tz3N");
    PumpEndpoints(10);
    ASSERT_EQ(g_clientLink->GetState(), CNetClientLink::kActive);
    ASSERT_EQ(g_serverLink->GetPlayerEntries().size(), 1u);
    EXPECT_EQ(g_serverLink->GetPlayerEntries()[0]->m_Name, "Bug");
    EXPECT_EQ(g_serverLink->GetPlayerEntries()[0]->m_Administrator, 1);

    // The password counts with its first 20 characters: a player who gives just those joins, one
    // who gives others is refused.
    const int port = g_serverLink->GetSocket().GetLocalPort();
    for (const auto& [given, joins] : {std::pair{password.substr(0, 20), true}, std::pair{std::string("wrong"), false}}) {
        CSharedRef<CNetClient> other(NewSharedObject<CNetClient>());
        const std::vector<uint8_t> field = CNetClient::MakePasswordField(given);
        other->Connect(nettest::Loopback(port), field.data(), field.size());
        for (int i = 0; i < 10; ++i) {
            PumpEndpoints(1);
            other->Receive(0.05);
        }
        EXPECT_EQ(other->GetState() == CNetClientLink::kActive, joins) << given;
        other.ReleaseAndClose();
    }

    // A closed client endpoint ends the network game before it is released.
    g_clientLink->Close();
    EXPECT_FALSE(flow.IsNetworkGame());
    flow.EndNetworkGame();
    EXPECT_FALSE(g_serverLink || g_clientLink);
    EXPECT_EQ(GetGameDatabaseName(), "database.res");
}

TEST_F(GameFlowNetworkTest, JoiningMakesOnlyAClientWithThePersonagesNames)
{
    g_partyFileList.current.AddHero("", "unhuma Villager", "Ada");
    flow.HostNetworkGame("Mine", 8, 0, "", true, 0);
    flow.JoinNetworkGame();
    EXPECT_FALSE(g_serverLink);
    ASSERT_TRUE(g_clientLink);
    EXPECT_EQ(g_clientLink->GetOwnRecord()->m_Name, "Ada");
    EXPECT_EQ(g_clientLink->GetOwnRecord()->m_SecondName, "unhuma Villager");
    EXPECT_TRUE(flow.ConnectToHost("127.0.0.1:9", ""));
    EXPECT_EQ(g_clientLink->GetState(), CNetClientLink::kConnecting);

    // The start: the personage's hero takes its fixed key and the party goes to the start zone.
    flow.StartNetworkGame();
    EXPECT_EQ(g_partyFileList.current.heroes[0].unitKey, 1000011214);
    EXPECT_EQ(g_partyFileList.current.zone, "Tz1N");
    EXPECT_EQ(g_partyFileList.current.values.Get("z.MPGame1"), 1.0f);
    EXPECT_EQ(flow.command, GameCommand::GoToZone);
    EXPECT_EQ(flow.argument, "Tz1N");
    EXPECT_EQ(host.calls.back(), "network on");
}

TEST_F(GameFlowNetworkTest, AHostedZoneLeadsEveryExitToTheNetworkGameAndRefusesOtherZones)
{
    for (const char* zone : {"Nowhere", "TcampT", "TbriefT"})
        EXPECT_FALSE(flow.StartNetworkZone(zone)) << zone;

    ASSERT_TRUE(flow.StartNetworkZone("Tz1N"));
    EXPECT_EQ(server.zoneName, "Tz1N");
    EXPECT_EQ(server.gameMode, CWorldServer::kModeGameZone);
    EXPECT_EQ(server.connectionMode, CWorldServer::kConnectionHost);
    EXPECT_EQ(g_settings.drawVisibleOnly, 1);
    ASSERT_EQ(server.zoneExits.size(), 2u);
    for (const SZoneExit& exit : server.zoneExits)
        EXPECT_EQ(exit.zoneName, "MPGame1");

    // A state file that does not read starts nothing.
    fs::create_directories(m_Work.File("saves/current"));
    std::ofstream(m_Work.File("saves/current/Tz1N.sav"), std::ios::binary) << "not a zone state";
    EXPECT_FALSE(flow.StartNetworkZone("Tz1N"));
}

TEST_F(GameFlowNetworkTest, AHostWithoutAPlayingClientStartsTheOrderedZoneAtOnce)
{
    g_serverLink.Assign(NewSharedObject<CNetServer>(0, 0));
    flow.SetNetworkZone("Tz1N");
    EXPECT_EQ(flow.networkZone, "Tz1N");
    EXPECT_EQ(server.zoneName, "Tz1N");
    if (CHostInfoMessage* info = g_serverLink->MakeHostInfo(); !info->m_Zone.empty()) {
        EXPECT_EQ(info->m_Zone, "Tz1N");
    }

    // With a playing client the zone is only remembered.
    flow.EndNetworkGame();
    flow.HostNetworkGame("", 8, 0, "", true, 0);
    flow.SetNetworkZone("Tz2N");
    EXPECT_EQ(flow.networkZone, "Tz2N");
    EXPECT_EQ(server.zoneName, "Tz1N");
}

TEST_F(GameFlowNetworkTest, TheZoneChangeOfANetworkGameRunsInTwoCalls)
{
    // A client whose host information has not come: the first call orders nothing.
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    flow.networkZone = "Tz1N";
    flow.LeaveNetworkZone();
    EXPECT_EQ(flow.exitPending, 1);
    EXPECT_EQ(flow.command, GameCommand::None);
    EXPECT_EQ(g_clientLink->GetOwnRecord()->m_Status, 3);
    // The variable of the network game: a client without host information is in it.
    flow.UpdateNetworkGameVariable();
    EXPECT_EQ(host.local.party.values.Get("z.MPGame1"), 1.0f);
    // The second call travels back to the start zone.
    flow.LeaveNetworkZone();
    EXPECT_EQ(flow.exitPending, 0);
    EXPECT_EQ(g_clientLink->GetOwnRecord()->m_Status, 1);
    EXPECT_EQ(host.calls.back(), "travel Tz1N 0");

    // The host orders its own zone with the party it carries, and the command starts it.
    flow.HostNetworkGame("", 8, 0, "", true, 0);
    g_partyFileList.current.AddHero("", "unhuma Villager", "Ada");
    flow.networkZone = "Tz1N";
    flow.LeaveNetworkZone();
    EXPECT_EQ(flow.command, GameCommand::HostNetworkGame);
    EXPECT_EQ(flow.argument, "Tz1N");
    EXPECT_EQ(flow.party.zone, "Tz1N");
    ASSERT_EQ(flow.party.heroes.size(), 1u);
    flow.ProcessCommand();
    EXPECT_EQ(server.zoneName, "Tz1N");
    EXPECT_EQ(server.connectionMode, CWorldServer::kConnectionHost);
    EXPECT_EQ(host.local.party.heroes.size(), 1u);
    EXPECT_EQ(host.calls.back(), "connect local");
    EXPECT_EQ(flow.exitPending, 1);
}

// Two joiners play in the host's zone when the host changes zones: their connections enter state 6
// with their timers restarted, so however long the change takes they stay. Whether the host's world
// takes a player's game port is the player's own record alone: status 3, on its way into the
// session's zone, whatever the connection's state.
TEST_F(GameFlowNetworkTest, JoinersStayWhileTheHostChangesZonesAndOnlyAPlayerOnItsWayInIsTakenIn)
{
    flow.HostNetworkGame("", 8, 0, "", true, 0);
    CNetServer& link = *g_serverLink;
    CSharedRef<CNetClient> joiners[2];
    for (CSharedRef<CNetClient>& joiner : joiners) {
        joiner.Assign(NewSharedObject<CNetClient>());
        joiner->GetOwnRecord()->m_Status = 3;
        const std::vector<uint8_t> field = CNetClient::MakePasswordField("");
        joiner->Connect(nettest::Loopback(link.GetSocket().GetLocalPort()), field.data(), field.size());
    }
    const auto pump = [&](int passes, double seconds) {
        for (int i = 0; i < passes; ++i) {
            link.Receive(seconds);
            g_clientLink->Receive(seconds);
            for (CSharedRef<CNetClient>& joiner : joiners)
                joiner->Receive(seconds);
        }
    };
    const auto joinerPeer = [&](int i) {
        return link.FindClient(nettest::Loopback(joiners[i]->GetSocket().GetLocalPort()));
    };
    const auto playing = [&](int i) { return link.IsPlayerInGame(joinerPeer(i)); };
    const auto tell = [&](int i, int32_t status) {
        joiners[i]->GetOwnRecord()->m_Status = status;
        joiners[i]->GetOwnRecord()->RaiseVersion();
        pump(10, 0.05);
    };
    const auto startZone = [&](const char* zone) {
        link.DropHostInfo();
        CHostInfoMessage* info = link.MakeHostInfo();
        info->m_HostAddress = "127.0.0.1:8000";
        info->m_Zone = zone;
        info->RaiseVersion();
    };
    startZone("Tz1N");
    pump(20, 0.05);
    ASSERT_EQ(link.GetPlayerEntries().size(), 3u);
    ASSERT_TRUE(playing(0) && playing(1));
    // The zone loaded, the first joiner plays in it: its port stays, no new one is made.
    tell(0, 0);
    EXPECT_FALSE(playing(0));

    // Long silent before the change (the host's load of a zone, say): the wait counts afresh.
    link.Receive(45.0);
    flow.networkZone = "Tz1N";
    flow.LeaveNetworkZone();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(joinerPeer(i)->GetConnectionState(), CNetPeer::kWaitingForZone);
    link.Receive(45.0);
    ASSERT_NE(joinerPeer(0), nullptr);
    ASSERT_NE(joinerPeer(1), nullptr);

    // Through the state 6, the record decides: on its way in again, the first joiner is taken in;
    // the second, still on its way, stays so.
    EXPECT_TRUE(playing(1));
    EXPECT_FALSE(playing(0));
    tell(0, 3);
    EXPECT_TRUE(playing(0));
    tell(1, 1);
    EXPECT_FALSE(playing(1)) << "back in its own start zone";
    for (CSharedRef<CNetClient>& joiner : joiners)
        joiner.ReleaseAndClose();
}

// A texts archive of briefings and a quest pack written into the work folder.
class GameFlowQuestsTest : public GameFlowNetworkTest {
protected:
    void WriteBriefings()
    {
        CResWriter archive;
        archive.Add("briefing Ruins_1", std::string_view("#show Hero walk\n#show smith here\nHello.\n"));
        archive.Add("briefing Heroes_1", std::string_view("#show Hero\n#show hero there\n"));
        archive.Add("briefing intro_1q", std::string_view("#show Smith\n"));
        ASSERT_TRUE(archive.Write(m_Work.File("briefings.res")));
        ASSERT_EQ(host.texts.AddArchive(m_Work.File("briefings.res")), 1);
    }
    // A pack of a quest with its registry, its zone on the given map and a text.
    void WritePack(const std::string& quest, const std::string& map)
    {
        std::vector<uint8_t> registry;
        std::string error;
        ASSERT_TRUE(CompileRegSource("[quest]\nstring name = \"" + quest + "\"\nfloat exp = 10.0\n", "reg", registry,
                                     error))
            << error;
        CResWriter pack;
        pack.Add(quest + "\\quest.reg", registry);
        pack.Add(quest + "\\map.txt", "#zone " + quest + " Tamsk game\n#res\n" + map + " island\n");
        pack.Add("quest " + quest, std::string_view("Ruined Keep\n"));
        ASSERT_TRUE(pack.Write(m_Work.File("maps/" + quest + ".mq")));
    }
};

TEST_F(GameFlowQuestsTest, BriefingVariablesNameTheFirstSpeakerWhoIsNotTheHero)
{
    WriteBriefings();
    EXPECT_EQ(flow.GetBriefingVariable("Ruins_1"), "b.smith.Ruins_1");
    EXPECT_EQ(flow.GetBriefingVariable("Heroes_1"), "b.elder.Heroes_1");
    EXPECT_EQ(flow.GetBriefingVariable("Missing_1"), "b.elder.Missing_1");

    // An active briefing sets its variable; a quest name with "_" and a digit brings its texts.
    WritePack("Ruins", "zone12");
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    flow.AddNetworkQuest("Ruins_1");
    EXPECT_EQ(host.local.party.values.Get("b.smith.Ruins_1"), 1.0f);
    EXPECT_EQ(flow.addedQuestArchives.size(), 1u);
    flow.AddNetworkQuest("ab");
    EXPECT_EQ(flow.addedQuestArchives.size(), 1u);
    flow.RemoveNetworkQuest("Ruins_1");
    EXPECT_EQ(host.local.party.values.Get("b.smith.Ruins_1"), 0.0f);
}

TEST_F(GameFlowQuestsTest, HostingOffersThePacksWhoseZoneTheMapListKnows)
{
    WritePack("Ruins", "zone12");
    WritePack("Caves", "zone2");
    // A pack whose map list names another zone, and one that is no archive at all.
    {
        CResWriter pack;
        pack.Add("Lost\\map.txt", std::string_view("#zone Elsewhere Tamsk game\n#res\nzone3 island\n"));
        ASSERT_TRUE(pack.Write(m_Work.File("maps/Lost.mq")));
        std::ofstream(m_Work.File("maps/Broken.mq"), std::ios::binary) << "no archive";
    }
    flow.BuildNetworkQuestList();
    ASSERT_EQ(flow.networkQuests.size(), 2u);
    EXPECT_EQ(flow.networkQuests[0].name, "Caves");
    EXPECT_EQ(flow.networkQuests[0].islandClass, 0);
    EXPECT_EQ(flow.networkQuests[1].name, "Ruins");
    EXPECT_EQ(flow.networkQuests[1].map, "zone12");
    EXPECT_EQ(flow.networkQuests[1].islandClass, 1);
    EXPECT_NE(g_questDatabase.FindQuest("Ruins"), nullptr);
    EXPECT_TRUE(flow.addedQuestArchives.empty()) << "the texts go again once the list is built";

    // The host sends the quest's pack when its texts are added; the title comes from them.
    g_serverLink.Assign(NewSharedObject<CNetServer>(0, 0));
    EXPECT_TRUE(flow.LoadQuestTexts("Ruins"));
    EXPECT_FALSE(flow.LoadQuestTexts("Nothing"));
    EXPECT_FALSE(flow.LoadQuestTexts("..\\maps\\Ruins"));
    g_serverLink->TakeQuest("Ruins");
    EXPECT_EQ(flow.GetNetworkQuestTitle(), "Ruined");
    // The zone's script finishes the quest: only the current one ends, and then has no title.
    EXPECT_FALSE(flow.QuestFinished("Caves"));
    EXPECT_TRUE(flow.QuestFinished("Ruins"));
    EXPECT_FALSE(flow.QuestFinished("Ruins"));
    EXPECT_EQ(flow.GetNetworkQuestTitle(), "");
}

TEST_F(GameFlowQuestsTest, OneQuestIsChosenPerMapOfTheIslandClass)
{
    flow.networkQuests = {{"a", "m1", 0}, {"b", "m1", 0}, {"c", "m2", 0}, {"d", "m3", 1}};
    std::vector<std::string> names;
    flow.ChooseNetworkQuests(names, 0, "a");
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
    // A map with one quest keeps it even when it is the excluded one.
    names.clear();
    flow.ChooseNetworkQuests(names, 0, "c");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "c");
    names.clear();
    flow.ChooseNetworkQuests(names, 2, "");
    EXPECT_TRUE(names.empty());
}

TEST_F(GameFlowQuestsTest, SharedVariablesAreAnnouncedInTheOrderOfTheirNumbers)
{
    using Records = std::vector<CGameFlow::SSharedVariable>;
    host.local.mode = CGameFlow::kGameZone;
    Records records = {{"q.A.a", 1.0f, 0}, {"q.B.b", 2.0f, 1}, {"q.D.d", 4.0f, 3}};
    flow.ApplySharedVariables(records, host.local);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"quest q.A.a 1", "quest q.B.b 2"}));
    EXPECT_EQ(host.local.party.values.Get("q.B.b"), 2.0f);
    EXPECT_EQ(host.local.party.values.Get("q.D.d"), 0.0f) << "3 waits for 2";

    host.calls.clear();
    records.push_back({"q.C.c", 3.0f, 2});
    flow.ApplySharedVariables(records, host.local);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"quest q.C.c 3", "quest q.D.d 4"}));
    EXPECT_EQ(host.local.party.values.Get("q.D.d"), 4.0f);

    // Outside a game zone every value is set silently, and the sequence starts over.
    host.calls.clear();
    host.local.mode = CGameFlow::kGameMainMenu;
    records = {{"q.E.e", 5.0f, 7}, {"q.F.f", 6.0f, 9}};
    flow.ApplySharedVariables(records, host.local);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(host.local.party.values.Get("q.F.f"), 6.0f);
    EXPECT_EQ(flow.nextQuestSerial, 0u);
    // Back in a game zone far behind the highest number seen: everything up to it, in order.
    host.local.mode = CGameFlow::kGameZone;
    flow.ApplySharedVariables(records, host.local);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"quest q.E.e 5", "quest q.F.f 6"}));
    EXPECT_EQ(flow.nextQuestSerial, 10u);
}

TEST_F(GameFlowQuestsTest, TheQuestVariablesAreRebuiltFromTheNetworkGame)
{
    WriteBriefings();
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    g_clientLink->m_SessionKind = 0;
    host.local.party.values.Set("constr.current", 3.0f);
    host.local.party.values.Set("q.Old.old", 1.0f);
    host.local.party.values.Set("b.smith.intro_1q", 2.0f);
    flow.InitNetworkQuests();
    const CVarMap& values = host.local.party.values;
    EXPECT_EQ(values.Get("constr.current"), 3.0f);
    EXPECT_EQ(values.Get("q.Old.old"), 0.0f);
    EXPECT_EQ(values.Get("b.smith.constr_1"), 1.0f);
    EXPECT_EQ(values.Get("b.Smith.intro_1q"), 1.0f);
    EXPECT_EQ(values.Get("b.elder.intro_1k"), 1.0f);
    // No host information has come: the player is in the network game.
    EXPECT_EQ(values.Get("z.MPGame1"), 1.0f);

    // Single player: nothing is rebuilt.
    g_clientLink.ReleaseAndClose();
    host.local.party.values.Set("q.Old.old", 1.0f);
    flow.InitNetworkQuests();
    EXPECT_EQ(values.Get("q.Old.old"), 1.0f);
}

// The sample pack's barrow lies on the island's ground with objects of its own: hosted, it holds the
// barrow's wisp and none of the island's people, and hands out the pack's own quest rather than the
// beach's gate; the wisp laid to rest finishes the session's quest.
TEST_F(GameFlowQuestsTest, TheSampleBarrowHandsOutItsOwnQuestAndNotTheBeachs)
{
    for (const char* name : {"Barrow.mq", "barrowmound.mob"})
        fs::copy_file(kGameDir + "/maps/" + name, m_Work.File(std::string("maps/") + name));
    flow.BuildNetworkQuestList();
    ASSERT_EQ(flow.networkQuests.size(), 1u);
    ASSERT_EQ(flow.networkQuests[0].name, "Barrow");

    // The host plays as well: its zone starts with the network game on.
    g_serverLink.Assign(NewSharedObject<CNetServer>(0, 0));
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    g_serverLink->TakeQuest("Barrow");
    ASSERT_TRUE(flow.StartNetworkZone("Barrow"));
    ASSERT_EQ(server.zoneName, "Barrow");
    // A party arrives: the zone's script starts with it.
    CPlayer* player = server.GetPlayerManager()->CreatePlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->party.AddHero("", "Human Hero", "Ada"), nullptr);
    player->party.heroes[0].unitKey = 501;
    server.DeployParty(player, nullptr, true);
    ASSERT_NE(server.GetUnit(501), nullptr);
    for (int i = 0; i < 3; ++i)
        server.WorldUpdate(false);
    EXPECT_NE(server.GetUnit(5001), nullptr) << "the barrow's wisp";
    EXPECT_EQ(server.GetObject(3001), nullptr) << "the island's elder stays on the island";
    EXPECT_EQ(g_serverLink->GetQuestVariable("q.Tz1T.Tz1T"), 0.0f) << "no gate of the beach here";
    EXPECT_EQ(g_serverLink->GetQuestVariable("q.Barrow.Barrow"), 1.0f);
    EXPECT_EQ(g_serverLink->GetQuestVariable("q.Barrow.Barrow.1"), 1.0f);

    CScriptError error;
    ASSERT_TRUE(server.RunImmediateScript("WorldScript( KillUnit( GetObject( 5001 ) ) )", true, error)) << error.message;
    for (int i = 0; i < 5 && g_serverLink->GetQuestVariable("q.Barrow.Barrow") != 2.0f; ++i)
        server.WorldUpdate(false);
    EXPECT_EQ(g_serverLink->GetQuestVariable("q.Barrow.Barrow.1"), 2.0f);
    EXPECT_EQ(g_serverLink->GetQuestVariable("q.Barrow.Barrow"), 2.0f);
    EXPECT_TRUE(g_serverLink->GetCurrentQuestName().empty()) << "the session's quest is done";
}

TEST_F(GameFlowQuestsTest, QuestFilesStayInTheMapsFolder)
{
    EXPECT_TRUE(WriteQuestFile("Ruins.mq", {1, 2, 3}));
    EXPECT_TRUE(QuestFileExists("Ruins.mq"));
    EXPECT_TRUE(fs::exists(m_Work.File("maps/Ruins.mq")));
    for (const char* name : {"../Ruins.mq", "..\\x.mq", "a/b.mq", "", "c:x.mq"}) {
        EXPECT_FALSE(WriteQuestFile(name, {1})) << name;
        EXPECT_FALSE(QuestFileExists(name)) << name;
    }
}

} // namespace
