#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "net/LinkHarness.h"
#include "net/endpoints/NetClient.h"
#include "net/endpoints/NetServer.h"
#include "support/QuietSessionGame.h"

using namespace nettest;

namespace {

// Records what the endpoints ask of the game; answers as a game with a loaded zone would.
class CRecordingGame : public CQuietSessionGame {
public:
    void SetNetworkZone(const std::string& zone) override { zones.push_back(zone); }
    void StartNetworkQuest(const std::string& name) override { started.push_back(name); }
    std::string GetNetworkQuestTitle() override { return "Title"; }
    bool FindNetworkQuestRecord(const std::string& name, CNetQuestRecord& record) override
    {
        if (name != "crypt_1" && name != "crypt_3") {
            return false;
        }
        record.variables = {"door"};
        record.items = {"Key"};
        record.rewards[0] = 300.0f;
        record.rewards[1] = 90.0f;
        return true;
    }
    std::vector<std::string> ListNetworkQuests(int, const std::string&) override { return {"crypt"}; }
    std::string FormatNetEventText(int type, const std::string& argument) override { return "[" + std::to_string(type) + "] " + argument; }
    bool HasQuestFile(const std::string&) override { return false; }
    void StoreQuestFile(const std::string& name, const std::vector<uint8_t>& bytes) override { stored.emplace_back(name, bytes); }
    bool ApplyPartyOperation(int type, int32_t value, const std::string& text) override
    {
        if (!inPlay) {
            return false;
        }
        operations.push_back(std::to_string(type) + " " + std::to_string(value) + " " + text);
        return true;
    }
    void ShowExchangePreview(const CNetTradeSide& offered) override { previews.push_back(offered); }
    void FinishTrade(const CNetTradeSide& received, const CNetTradeSide& given, const std::vector<uint8_t>& party) override
    {
        trades.push_back({received, given, party});
    }

    std::vector<std::string> zones;
    std::vector<std::string> started;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> stored;
    std::vector<std::string> operations;
    std::vector<CNetTradeSide> previews;
    struct STrade {
        CNetTradeSide received;
        CNetTradeSide given;
        std::vector<uint8_t> party;
    };
    std::vector<STrade> trades;
    bool inPlay = true;
};

class EndpointTest : public ::testing::Test {
protected:
    EndpointTest() : m_Clock(0x2468)
    {
        SetNetSessionGame(&m_Game);
        m_Server.Assign(NewSharedObject<CNetServer>(1, FreeUdpPort()));
        m_Server->SetSessionName("Hall");
    }
    ~EndpointTest() override
    {
        for (auto& client : m_Clients) {
            client.ReleaseAndClose();
        }
        m_Server.ReleaseAndClose();
        SetNetSessionGame(nullptr);
    }

    CNetAddress ServerAddress() { return Loopback(m_Server->GetSocket().GetLocalPort()); }

    CNetClient* Join(const std::string& name, bool host = false, const std::string& password = "")
    {
        CSharedRef<CNetClient> client(NewSharedObject<CNetClient>());
        client->GetOwnRecord()->m_Name = name;
        client->GetOwnRecord()->m_SecondName = "Human Hero";
        client->GetOwnRecord()->m_Status = 1;
        client->GetOwnRecord()->m_Host = host ? 1 : 0;
        std::vector<uint8_t> field = CNetClient::MakePasswordField(password);
        client->Connect(ServerAddress(), field.data(), field.size());
        m_Clients.push_back(client);
        Pump(0.3);
        return client.Get();
    }

    void Pump(double seconds, double step = 0.02)
    {
        for (double t = 0; t < seconds; t += step) {
            m_Server->Receive(step);
            for (auto& client : m_Clients) {
                if (client) {
                    client->Receive(step);
                }
            }
        }
    }

    static std::vector<std::string> Lines(const CNetClient* client)
    {
        std::vector<std::string> lines;
        for (const auto& line : client->GetEventLines()) {
            lines.push_back(line->m_Text);
        }
        return lines;
    }

    CFixedClock m_Clock;
    CReportCapture m_Report;
    CRecordingGame m_Game;
    CSharedRef<CNetServer> m_Server;
    std::vector<CSharedRef<CNetClient>> m_Clients;
};

TEST_F(EndpointTest, PlayersJoinWithNumbersTheHostIsAdministratorAndChatReachesEveryone)
{
    CNetClient* host = Join("Ann", true);
    CNetClient* bob = Join("Bob");
    ASSERT_EQ(host->GetState(), CNetClientLink::kActive);
    ASSERT_EQ(bob->GetState(), CNetClientLink::kActive);
    ASSERT_EQ(m_Server->GetPlayerEntries().size(), 2u);
    EXPECT_EQ(m_Server->GetPlayerEntries()[0]->m_Administrator, 1);
    EXPECT_EQ(m_Server->GetPlayerEntries()[1]->m_Administrator, 0);
    EXPECT_EQ(m_Server->GetPlayerEntries()[1]->m_PlayerNumber, 2);
    ASSERT_NE(bob->GetOwnEntry(), nullptr);
    EXPECT_EQ(bob->GetOwnEntry()->m_Name, "Bob");
    EXPECT_EQ(host->GetPlayerEntries().size(), 2u);
    // A connection line is one line for everybody, the host included; a player sees the lines from
    // its own join on.
    EXPECT_EQ(Lines(bob), (std::vector<std::string>{"[0] Bob"}));
    EXPECT_EQ(Lines(host), (std::vector<std::string>{"[0] Ann", "[0] Bob"}));
    EXPECT_EQ(m_Server->GetEventLines().size(), 2u);

    bob->SendChat("hello");
    Pump(0.3);
    EXPECT_EQ(Lines(host).back(), "^2Bob^7: hello");
    EXPECT_EQ(Lines(bob).back(), "^2Bob^7: hello");

    // A flood of chat is cut to a few lines.
    for (int i = 0; i < 40; ++i) {
        bob->SendChat("spam");
    }
    Pump(1.0);
    const std::vector<std::string> seen = Lines(host);
    EXPECT_LE(std::count(seen.begin(), seen.end(), "^2Bob^7: spam"), 6);

    // A player that claims to be the host from another port than the host's client is not.
    m_Server->SetHostClientPort(host->GetSocket().GetLocalPort());
    CNetClient* claimer = Join("Eve", true);
    EXPECT_EQ(claimer->GetState(), CNetClientLink::kActive);
    EXPECT_EQ(m_Server->GetPlayerEntries().back()->m_Administrator, 0);
    m_Clients.back().ReleaseAndClose();
    Pump(0.3);

    // The host leaves: Bob becomes administrator and learns it.
    m_Clients[0].ReleaseAndClose();
    Pump(0.3);
    ASSERT_EQ(m_Server->GetPlayerEntries().size(), 1u);
    EXPECT_EQ(bob->GetOwnEntry()->m_Administrator, 1);
}

TEST_F(EndpointTest, LoginsAreRefusedWhenFullBannedOrWithTheWrongPassword)
{
    for (int i = 0; i < 8; ++i) {
        Join("P" + std::to_string(i), i == 0);
    }
    EXPECT_EQ(m_Server->CountPeerLinks(), 8u);
    CNetClient* ninth = Join("Late");
    EXPECT_EQ(ninth->GetState(), CNetClientLink::kIdle);
    EXPECT_EQ(ninth->GetRejectReason(), 1);

    m_Server->SetMaxPlayers(20);
    m_Server->SetPassword("secret");
    CNetClient* wrong = Join("Guess", false, "secreT");
    EXPECT_EQ(wrong->GetRejectReason(), 3);
    CNetClient* right = Join("Knows", false, "secret");
    EXPECT_EQ(right->GetState(), CNetClientLink::kActive);

    // A player that is not administrator cannot kick; the administrator can, and can ban.
    m_Clients[1]->SendTextMessage(2, "Knows");
    Pump(0.3);
    EXPECT_EQ(right->GetState(), CNetClientLink::kActive);
    m_Clients[0]->SendTextMessage(3, "knows");
    Pump(0.3);
    EXPECT_EQ(right->GetState(), CNetClientLink::kIdle);
    EXPECT_EQ(m_Server->CountPeerLinks(), 8u);
    EXPECT_EQ(Lines(m_Clients[1].Get()).back(), "[3] Knows");
    // The ban holds for a new port of the same address.
    CNetClient* again = Join("Knows", false, "secret");
    EXPECT_EQ(again->GetRejectReason(), 2);
    // The administrator is never kicked, not even by itself.
    m_Clients[0]->SendTextMessage(4, std::to_string(m_Server->GetPlayerEntries()[0]->m_JoinSerial));
    Pump(0.3);
    EXPECT_EQ(m_Clients[0]->GetState(), CNetClientLink::kActive);
    EXPECT_FALSE(m_Report.Has("secret"));
}

TEST_F(EndpointTest, AcceptedLoginsThatHaveNotSpokenYetHoldTheirPlaces)
{
    m_Server->SetMaxPlayers(3);
    const std::vector<uint8_t> field = CNetClient::MakePasswordField("");
    // Each client sends its login and hears nothing more for now: the server holds it accepted.
    auto login = [&] {
        CSharedRef<CNetClient> client(NewSharedObject<CNetClient>());
        client->Connect(ServerAddress(), field.data(), field.size());
        client->Receive(0.0);
        m_Clients.push_back(client);
        m_Server->Receive(0.01);
        return client.Get();
    };
    for (int i = 0; i < 3; ++i) {
        login();
    }
    EXPECT_EQ(m_Server->GetAcceptList().size(), 3u);
    CNetClient* late = login();
    late->Receive(0.01);
    EXPECT_EQ(late->GetState(), CNetClientLink::kIdle);
    EXPECT_EQ(late->GetRejectReason(), 1);
    EXPECT_EQ(m_Server->GetAcceptList().size(), 3u);

    // The three accepted become players when they speak; none of them is dropped.
    Pump(0.3);
    EXPECT_EQ(m_Server->CountPeerLinks(), 3u);
    EXPECT_TRUE(m_Report.Has("ERROR: Update from unknown host"));
    EXPECT_FALSE(m_Report.Has("Server full"));
}

TEST_F(EndpointTest, ALateJoinerSeesOnlyLinesFromItsJoinAndAtMostFifty)
{
    Join("Ann", true);
    for (int i = 0; i < 60; ++i) {
        m_Server->AddEventLine("old " + std::to_string(i), nullptr);
    }
    CNetClient* late = Join("Late");
    for (int i = 0; i < 60; ++i) {
        m_Server->AddEventLine("new " + std::to_string(i), nullptr);
    }
    Pump(3.0);
    std::vector<std::string> lines = Lines(late);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines.front(), "new 10");
    EXPECT_EQ(lines.back(), "new 59");
    EXPECT_EQ(m_Server->GetEventLines().size(), 50u);
}

TEST_F(EndpointTest, OffersPairIntoAnExchangeThatFinishesWhenBothConfirm)
{
    CNetClient* ann = Join("Ann", true);
    CNetClient* bob = Join("Bob");
    Pump(0.3);
    CPlayerEntryMessage* bobEntry = nullptr;
    CPlayerEntryMessage* annEntry = nullptr;
    for (const auto& entry : ann->GetPlayerEntries()) {
        if (entry->m_Name == "Bob") {
            bobEntry = entry.Get();
        }
    }
    for (const auto& entry : bob->GetPlayerEntries()) {
        if (entry->m_Name == "Ann") {
            annEntry = entry.Get();
        }
    }
    ASSERT_TRUE(bobEntry && annEntry);

    ann->OpenExchange(bobEntry);
    ann->PublishExchangeOffer({5, {{1, 2, 3}}});
    Pump(0.3);
    EXPECT_EQ(Lines(bob).back(), "[10] Ann");
    bob->OpenExchange(annEntry);
    bob->PublishExchangeOffer({0, {{9}, {8, 8}}});
    Pump(0.5);
    ASSERT_NE(ann->GetCurrentExchange(), nullptr);
    ASSERT_NE(bob->GetCurrentExchange(), nullptr);
    ASSERT_FALSE(m_Game.previews.empty());
    // The exchange starts the preview over, then shows the partner's offer as it stands.
    EXPECT_TRUE(std::any_of(m_Game.previews.begin(), m_Game.previews.end(),
                            [](const CNetTradeSide& side) { return side.money == 0 && side.items.empty(); }));
    EXPECT_FALSE(m_Game.previews.back().items.empty());

    const std::vector<uint8_t> annFirst{0xA1};
    const std::vector<uint8_t> annSecond{0xA2, 0xA2};
    const std::vector<uint8_t> bobParty{0xB0};
    ann->ConfirmExchange(annFirst);
    Pump(0.3);
    // A change of Bob's offer withdraws Ann's confirmation.
    bob->PublishExchangeOffer({1, {{9}, {8, 8}}});
    Pump(0.3);
    EXPECT_EQ(ann->GetOwnOffer()->m_Confirmed, 0);
    bob->ConfirmExchange(bobParty);
    Pump(0.3);
    EXPECT_TRUE(m_Game.trades.empty());
    ann->ConfirmExchange(annSecond);
    Pump(0.5);
    // Each side gets what it receives, what it gives and its party as it gave it at the
    // confirmation the deal was made on.
    ASSERT_EQ(m_Game.trades.size(), 2u);
    for (const CRecordingGame::STrade& trade : m_Game.trades) {
        const bool annSide = trade.received.money == 1;
        EXPECT_EQ(trade.received.items.size(), annSide ? 2u : 1u);
        EXPECT_EQ(trade.given.money, annSide ? 5 : 1);
        EXPECT_EQ(trade.party, annSide ? annSecond : bobParty);
    }
    EXPECT_EQ(ann->GetCurrentExchange(), nullptr);
}

TEST_F(EndpointTest, AnOfferInAnotherPlayersNameIsIgnored)
{
    CNetClient* ann = Join("Ann", true);
    CNetClient* bob = Join("Bob");
    Join("Cid");
    Pump(0.3);
    CPlayerEntryMessage* annEntry = nullptr;
    CPlayerEntryMessage* cidEntry = nullptr;
    for (const auto& entry : bob->GetPlayerEntries()) {
        if (entry->m_Name == "Ann") {
            annEntry = entry.Get();
        }
        if (entry->m_Name == "Cid") {
            cidEntry = entry.Get();
        }
    }
    ASSERT_TRUE(annEntry && cidEntry);
    // Bob writes an offer that claims to come from Ann, to Cid.
    bob->OpenExchange(cidEntry);
    bob->GetOwnOffer()->m_OwnerEntry.Assign(annEntry);
    bob->PublishExchangeOffer({1000, {}});
    Pump(0.5);
    EXPECT_TRUE(m_Server->GetOffers().empty());
    EXPECT_TRUE(m_Report.Has("Ignoring exchange offer from 127.0.0.1:"));
    (void)ann;
}

TEST_F(EndpointTest, QuestFileBlocksAreStoredOnceAndPartyOperationsWaitForPlay)
{
    Join("Ann", true);
    CNetClient* bob = Join("Bob");
    std::vector<uint8_t> file(150);
    for (size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<uint8_t>(i * 7);
    }
    m_Server->PublishQuestFile("crypt.qst", file);
    m_Server->PublishQuestFile("../escape.qst", file);
    Pump(2.0);
    ASSERT_EQ(m_Game.stored.size(), 2u); // both clients, the file with a path is refused
    EXPECT_EQ(m_Game.stored[0].first, "crypt.qst");
    EXPECT_EQ(m_Game.stored[0].second, file);

    m_Game.inPlay = false;
    CNetPeer* bobPeer = m_Server->FindPlayerByName("Bob");
    ASSERT_NE(bobPeer, nullptr);
    m_Server->SendPartyOperation(bobPeer, 1, 250, "");
    m_Server->SendPartyOperation(bobPeer, 2, 0, "Torch");
    Pump(0.5);
    EXPECT_TRUE(m_Game.operations.empty());
    EXPECT_EQ(bob->CountPendingPartyOperations(), 2u);
    m_Game.inPlay = true;
    Pump(0.1);
    EXPECT_EQ(m_Game.operations, (std::vector<std::string>{"1 250 ", "2 0 Torch"}));
}

TEST_F(EndpointTest, AdministratorTakesAndCompletesAQuestAndRewardsAreShared)
{
    CNetClient* ann = Join("Ann", true);
    Join("Bob");
    Pump(0.3);
    ASSERT_EQ(ann->GetQuestStates().size(), 1u);
    EXPECT_EQ(ann->GetQuestStates()[0]->m_Text, "crypt_1");
    ann->SendTextMessage(1, "crypt_1");
    Pump(0.5);
    EXPECT_EQ(m_Server->GetCurrentQuestName(), "crypt");
    // The server starts it, and each client that is not the host (here both) starts it again.
    EXPECT_EQ(m_Game.started, (std::vector<std::string>{"crypt", "crypt", "crypt"}));
    EXPECT_FLOAT_EQ(m_Server->GetQuestVariable("door"), 1.0f);
    EXPECT_FLOAT_EQ(m_Server->GetQuestVariable("q.crypt.crypt.1"), 1.0f);
    m_Game.operations.clear();
    ann->SendTextMessage(1, "crypt_2x");
    m_Server->CompleteQuest("crypt");
    Pump(0.5);
    EXPECT_TRUE(m_Server->GetCurrentQuestName().empty());
    // Each of the two players: its share of experience and money; the administrator also the items.
    int experience = 0;
    for (const std::string& operation : m_Game.operations) {
        experience += operation == "0 150 " ? 1 : 0;
    }
    EXPECT_EQ(experience, 2);
}

TEST_F(EndpointTest, AQuestsItemsGoToTheAdministratorWhoeverJoinedFirst)
{
    // A guest's login can reach the server before the host's own client's, and no entry has its
    // leading unit's key yet.
    CNetClient* bob = Join("Bob");
    CNetClient* ann = Join("Ann", true);
    ASSERT_EQ(m_Server->GetPlayerEntries()[1]->m_Administrator, 1);
    // The parties hold what reaches them, so that each client's share can be counted.
    m_Game.inPlay = false;
    ann->SendTextMessage(1, "crypt_1");
    Pump(0.5);
    ASSERT_EQ(m_Server->GetCurrentQuestName(), "crypt");
    EXPECT_EQ(ann->CountPendingPartyOperations(), 1u) << "the quest's key";
    EXPECT_EQ(bob->CountPendingPartyOperations(), 0u);
}

} // namespace

namespace {

TEST_F(EndpointTest, OnlyTheFirstPlayerInTheZoneMayPauseAndThePauseIsAnnounced)
{
    CNetClient* ann = Join("Ann", true);
    CNetClient* bob = Join("Bob");
    EXPECT_EQ(m_Server->GetFirstReadyPeerKey(), -1);
    // No player has named a leading unit: -1 is nobody's key.
    EXPECT_EQ(m_Server->FindPeerByKey(-1), nullptr);
    // Bob is on his way into the session's zone: in the game, yet not ready.
    bob->GetOwnRecord()->m_Status = 3;
    bob->GetOwnRecord()->m_Key = 700;
    bob->GetOwnRecord()->RaiseVersion();
    Pump(0.3);
    EXPECT_TRUE(m_Server->IsPlayerInGame(m_Server->FindPlayerByName("Bob")));
    EXPECT_EQ(m_Server->GetFirstReadyPeerKey(), -1);
    // Bob's zone loads first with his leading unit, then Ann's.
    bob->GetOwnRecord()->m_Status = 0;
    bob->GetOwnRecord()->RaiseVersion();
    Pump(0.3);
    EXPECT_EQ(m_Server->GetFirstReadyPeerKey(), 700);
    ann->GetOwnRecord()->m_Status = 0;
    ann->GetOwnRecord()->m_Key = 600;
    ann->GetOwnRecord()->RaiseVersion();
    Pump(0.3);
    // Join order decides, not who arrived in the zone first.
    EXPECT_EQ(m_Server->GetFirstReadyPeerKey(), 600);
    ASSERT_NE(m_Server->FindPeerByKey(700), nullptr);
    EXPECT_EQ(m_Server->FindPeerByKey(700)->m_Name, "Bob");
    m_Server->AnnouncePause(600);
    Pump(0.3);
    EXPECT_EQ(Lines(bob).back(), "[12] Ann");
}

} // namespace
