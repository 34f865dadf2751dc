// Two copies of the game on one machine, each on its own X display and in its own work folder,
// played as players would: one hosts a game of the Depths from the main menu through the
// personage and connection screens, the other keeps the host's address in its address book and
// joins it. Each plays its own town first; the host takes the network quest from the elder of its
// town and its quest's key reaches it, the host's party goes into the quest's zone, the guest's
// follows through its town's exit, and each battle screen shows the other's hero as present. Skipped
// where Xvfb or xdotool is not installed (a failure where window tests are required).
#include "app/XvfbSession.h"

#include "game/players/Party.h"
#include "net/NetTestSupport.h"
#include "support/GameDatabases.h"

namespace {

using namespace xvfb;

const char* const kConnection = "CMultiplayerScreen";
const char* const kInputBox = "CMessageBoxScreen";

// The connection screen's address book button.
const RECT kAddressBookButton = {490, 465, 620, 489};

// Main menu, Multiplayer, the personage screen's only personage, on to the connection screen.
testing::AssertionResult OpenConnectionScreen(GameWindow& game, const RECT& multiplayer)
{
    if (testing::AssertionResult menu = game.ClickOn(kMainMenu, multiplayer); !menu)
        return menu;
    if (testing::AssertionResult personage = game.KeyOn("CPersonageScreen", "Return"); !personage)
        return personage;
    return game.WaitForScreen(kConnection);
}

// The elder of the network towns and the quest he hands out there.
constexpr int kElder = 1000054752;
constexpr const char* kQuest = "Barrow_1";
constexpr int kQuestKey = 18;
// The conversation screen's states: free, topics, a phrase, finished.
constexpr int kTalkFree = 0, kTalkTopics = 1, kTalkPhrase = 3, kTalkFinished = 4;
RECT TopicRow(int row) { return RECT{210, 440 + 24 * row, 570, 464 + 24 * row}; }
// The middle of the town's exit, where a party arrives (data/texts/textsLmp/map-LMP.txt).
constexpr double kTownExitX = 32, kTownExitY = 21;
// The connection screen's choice of the Depths (the fourth region) for a hosted game.
const RECT kDepths = {460, 310, 670, 331};

bool Has(const std::vector<int>& list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

TEST(XvfbGame, PlayersMeetInTheZoneOfTheNetworkQuestThatTheHostTookInItsTown)
{
    if (!HasTools())
        XVFB_CANNOT_RUN("Xvfb or xdotool is not installed");
    XServer hostDisplay, guestDisplay;
    if (!hostDisplay.IsUp() || !guestDisplay.IsUp())
        XVFB_CANNOT_RUN("Xvfb did not start");
    SInstallation host, guest;
    const std::map<std::string, RECT> rects = ReadMenuRects(host.work.Path(), {{"MainMenu", "Multiplayer"}});
    ASSERT_EQ(1u, rects.size()) << "the main menu's Multiplayer button";
    // Each player has one stored personage of the network games.
    LoadUnitDatabases(host.work.Path() + "/res/", "databaseLMP.res");
    for (auto [installation, name] : {std::pair{&host, "Ann"}, std::pair{&guest, "Bob"}}) {
        CParty personage;
        ASSERT_NE(nullptr, personage.AddHero("Hero", "Human Hero", name));
        std::filesystem::create_directories(installation->work.Path() + "/mp");
        ASSERT_TRUE(personage.SaveFile(installation->work.Path() + "/mp/", "1.mp"));
    }
    // The game port of this test's host, out of the way of other tests.
    const std::string port = std::to_string(nettest::FreeUdpPort());
    const std::vector<std::string> arguments = {"-netport_" + port};

    // The host chooses the Depths and hosts from the first line; accepted by its own server, it
    // plays its town, where the elder offers the network quest.
    GameWindow hosting(hostDisplay, host.work.Path(), host.config.Path(), host.runtime.Path(), arguments);
    ASSERT_TRUE(hosting.FindWindow()) << "the host's window";
    ASSERT_TRUE(OpenConnectionScreen(hosting, rects.at("MainMenu.Multiplayer"))) << "the host";
    ASSERT_TRUE(hosting.ClickOn(kConnection, kDepths)) << "the host";
    ASSERT_TRUE(hosting.KeyOn(kConnection, "Return")) << "the host";
    const auto inTown = [](GameWindow& game) {
        return game.WaitFor("the town", [&] {
            const SReport r = game.Report();
            return r.inWorld && r.zone == "Tz4N" && r.screen == "CConversationScreen" && r.talk == kTalkFree;
        });
    };
    ASSERT_TRUE(inTown(hosting)) << "the host: " << hosting.State();

    // The guest joins by the address book and plays its own town.
    GameWindow joining(guestDisplay, guest.work.Path(), guest.config.Path(), guest.runtime.Path(), arguments);
    ASSERT_TRUE(joining.FindWindow()) << "the guest's window";
    ASSERT_TRUE(OpenConnectionScreen(joining, rects.at("MainMenu.Multiplayer"))) << "the guest";
    ASSERT_TRUE(joining.ClickOn(kConnection, kAddressBookButton)) << "the guest";
    ASSERT_TRUE(joining.TypeOn(kInputBox, "127.0.0.1:" + port)) << "the guest";
    ASSERT_TRUE(joining.KeyOn(kInputBox, "Return")) << "the guest";
    // The player waits for the host's line to answer: the game it joins takes the line's kind.
    ASSERT_TRUE(joining.WaitFor("the host's line answered", [&] { return Has(joining.Report().serverKinds, 3); }))
        << joining.State();
    ASSERT_TRUE(joining.KeyOn(kConnection, "Down")) << "the guest";
    ASSERT_TRUE(joining.KeyOn(kConnection, "Return")) << "the guest";
    ASSERT_TRUE(inTown(joining)) << "the guest: " << joining.State();
    EXPECT_EQ(joining.Report().partyZone, "Tz4N");

    // The host asks the elder and takes the quest: its briefing told to the end.
    ASSERT_TRUE(hosting.WaitFor("the elder drawn", [&] { return hosting.Report().drawn.count(kElder) == 1; }))
        << hosting.State();
    const auto elder = hosting.AtRest().drawn.at(kElder);
    ASSERT_TRUE(hosting.Click(elder.first, elder.second));
    ASSERT_TRUE(hosting.WaitFor("the elder's topics", [&] { return hosting.Report().talk == kTalkTopics; }));
    const std::vector<std::string> topics = hosting.Report().topics;
    const auto quest = std::find(topics.begin(), topics.end(), kQuest);
    ASSERT_NE(quest, topics.end()) << "the elder offers the network quest\n" << hosting.State();
    ASSERT_TRUE(hosting.ClickOn("CConversationScreen", TopicRow(static_cast<int>(quest - topics.begin()))));
    ASSERT_TRUE(hosting.WaitFor("the first phrase", [&] { return hosting.Report().talk == kTalkPhrase; }));
    for (int phrases = 0; phrases < 40 && hosting.Report().talk == kTalkPhrase && !hosting.Exited(); ++phrases) {
        const size_t said = hosting.Report().said;
        hosting.Xdotool({"key", "space"});
        hosting.WaitFor("the next phrase", [&] { const SReport r = hosting.Report(); return r.talk != kTalkPhrase || r.said != said; }, 60s);
    }
    ASSERT_TRUE(hosting.WaitFor("the end of the briefing", [&] { return hosting.Report().talk == kTalkFinished; }));
    ASSERT_TRUE(hosting.KeyOn("CConversationScreen", "space"));

    // The quest's key reaches the administrator; the host's party leaves its town for the quest's
    // zone, which the host now hosts, and the guest's party follows through its own town's exit.
    ASSERT_TRUE(hosting.WaitFor("the quest's key with the host", [&] { return Has(hosting.Report().questKeys, kQuestKey); }))
        << hosting.State();
    // The town's exit is open now: the host walks its hero back down the path into it.
    const int hostHero = hosting.Report().heroes.at(0);
    Traveller traveller(hosting, hostHero, "host");
    traveller.Keep("quest-taken");
    double pixelsPerUnit = 0;
    const auto left = [&] { return hosting.Report().zone != "Tz4N"; };
    for (int tries = 0; tries < 8 && !left() && !hosting.Exited(); ++tries)
        ASSERT_TRUE(traveller.Towards(kTownExitX, kTownExitY, pixelsPerUnit, left)) << hosting.State();
    bool hostEnded = false;
    const testing::AssertionResult together = joining.WaitFor("both parties in the quest's zone", [&] {
        if ((hostEnded = hosting.Exited()))
            return true;
        const SReport seenByHost = hosting.Report();
        const SReport seenByGuest = joining.Report();
        if (seenByHost.zone != "Barrow" || seenByGuest.partyZone != "Barrow" || !seenByGuest.inWorld ||
            seenByHost.heroes.size() != 2)
            return false;
        for (int hero : seenByHost.heroes)
            if (!seenByHost.Sees(hero) || !seenByGuest.Sees(hero))
                return false;
        return true;
    });
    ASSERT_TRUE(together) << "the host: " << hosting.State() << "the guest: " << joining.State();
    ASSERT_FALSE(hostEnded) << "the host: " << hosting.State() << "the guest: " << joining.State();

    traveller.Keep("together");
    // Each battle screen shows both heroes as present, and nobody absent.
    const std::vector<int> heroes = hosting.Report().heroes;
    for (GameWindow* game : {&hosting, &joining})
        EXPECT_TRUE(game->WaitFor("both players present", [&] {
            const SReport r = game->Report();
            return r.screen == "CBattleScreen" && Has(r.portraits, heroes[0]) && Has(r.portraits, heroes[1]) &&
                   r.absent.empty();
        })) << game->State();
}

} // namespace
