// Two copies of the game on one machine, each on its own X display and in its own work folder,
// played as players would: one hosts from the main menu through the personage and connection
// screens, the other keeps the host's address in its address book and joins it, and both see the
// two parties in the zone. Skipped where Xvfb or xdotool is not installed (a failure where window
// tests are required).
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

TEST(XvfbGame, APlayerJoinsAGameHostedFromTheConnectionScreenAndBothSeeTheTwoParties)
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

    GameWindow hosting(hostDisplay, host.work.Path(), host.config.Path(), host.runtime.Path(), arguments);
    ASSERT_TRUE(hosting.FindWindow()) << "the host's window";
    ASSERT_TRUE(OpenConnectionScreen(hosting, rects.at("MainMenu.Multiplayer"))) << "the host";
    ASSERT_TRUE(hosting.KeyOn(kConnection, "Return")) << "the host"; // the first line hosts
    ASSERT_TRUE(hosting.WaitFor("the host in its zone", [&] {
        const SReport r = hosting.Report();
        return r.inWorld && r.heroes.size() == 1;
    }));

    GameWindow joining(guestDisplay, guest.work.Path(), guest.config.Path(), guest.runtime.Path(), arguments);
    ASSERT_TRUE(joining.FindWindow()) << "the guest's window";
    ASSERT_TRUE(OpenConnectionScreen(joining, rects.at("MainMenu.Multiplayer"))) << "the guest";
    // The host's address goes into the address book; the list then shows it below the first line.
    ASSERT_TRUE(joining.ClickOn(kConnection, kAddressBookButton)) << "the guest";
    ASSERT_TRUE(joining.TypeOn(kInputBox, "127.0.0.1:" + port)) << "the guest";
    ASSERT_TRUE(joining.KeyOn(kInputBox, "Return")) << "the guest";
    ASSERT_TRUE(joining.KeyOn(kConnection, "Down")) << "the guest";
    ASSERT_TRUE(joining.KeyOn(kConnection, "Return")) << "the guest";

    // Both parties play in the host's zone, and each game shows both.
    bool hostEnded = false;
    const testing::AssertionResult together = joining.WaitFor("both parties in both games", [&] {
        if ((hostEnded = hosting.Exited()))
            return true;
        const SReport seenByHost = hosting.Report();
        const SReport seenByGuest = joining.Report();
        if (!seenByGuest.inWorld || seenByHost.heroes.size() != 2)
            return false;
        for (int hero : seenByHost.heroes)
            if (!seenByHost.Sees(hero) || !seenByGuest.Sees(hero))
                return false;
        return true;
    });
    EXPECT_TRUE(together) << "the host: " << hosting.State();
    EXPECT_FALSE(hostEnded) << "the host: " << hosting.State() << "the guest: " << joining.State();
}

} // namespace
