// The game on a real X display, played as a player would: the main menu starts a new game, the
// party walks, the escape menu saves, the game quits, starts again, loads the save and finds the
// party where it stood. The game takes no scripted input: the events go into its window through
// the X server. Skipped where Xvfb or xdotool is not installed (a failure where window tests are
// required).
#include "app/XvfbSession.h"

namespace {

using namespace xvfb;

bool SamePlaces(const SReport& a, const SReport& b, double tolerance)
{
    if (a.places.size() != b.places.size() || a.places.empty())
        return false;
    for (const auto& [key, place] : a.places) {
        auto other = b.places.find(key);
        if (other == b.places.end() || std::fabs(place.first - other->second.first) > tolerance ||
            std::fabs(place.second - other->second.second) > tolerance)
            return false;
    }
    return true;
}

std::string Places(const SReport& report)
{
    std::ostringstream text;
    for (const auto& [key, place] : report.places)
        text << key << " (" << place.first << ", " << place.second << ") ";
    return text.str();
}

// No hero's brain is moving or following (actions 1 and 6): on a busy machine the server may not
// tick between two reports, so places alone do not tell a walk that goes on from a stopped party.
bool NoneMoving(const SReport& report)
{
    if (report.orders.empty())
        return false;
    for (const auto& [key, orders] : report.orders)
        if (orders.action == 1 || orders.action == 6)
            return false;
    return true;
}

// The party stands still when no brain moves it and two reports about a second of the game's time
// apart agree.
SReport WaitForStillParty(GameWindow& game)
{
    SReport last;
    auto sampled = std::chrono::steady_clock::now();
    const testing::AssertionResult still = game.WaitFor("the party standing still", [&] {
        SReport now = game.Report();
        if (!GameWindow::GameWentOn(last, now, sampled, GameWindow::kSecondOfTicks, 0))
            return false;
        const bool same = !now.zone.empty() && NoneMoving(now) && SamePlaces(now, last, 0.001);
        last = now;
        sampled = std::chrono::steady_clock::now();
        return same;
    });
    EXPECT_TRUE(still);
    return last;
}

// Out through the menus: the escape menu's exit to the main menu, its confirmation, then the main
// menu's exit, which asks nothing.
void QuitThroughTheMenus(GameWindow& game, const std::map<std::string, RECT>& rects)
{
    ASSERT_TRUE(game.KeyOn(kBattle, "Escape"));
    ASSERT_TRUE(game.ClickOn("CEscMenuScreen", rects.at("EscMenu.ExitMM")));
    ASSERT_TRUE(game.KeyOn("CMessageBoxScreen", "Return"));
    ASSERT_TRUE(game.ClickOn(kMainMenu, rects.at("MainMenu.ExitGame"))) << "back at the main menu";
    EXPECT_EQ(0, game.Wait(kPatience)) << game.State();
}

TEST(XvfbGame, ANewGameSavedFromTheEscapeMenuLoadsWithThePartyWhereItStood)
{
    XVFB_START_SERVER(x);
    SInstallation game;
    const std::map<std::string, RECT> rects =
        ReadMenuRects(game.work.Path(), {{"MainMenu", "LoadGame"}, {"MainMenu", "ExitGame"},
                                         {"EscMenu", "SaveGame"}, {"EscMenu", "ExitMM"}});
    ASSERT_EQ(4u, rects.size()) << "the menus' button rectangles";

    SReport saved;
    {
        GameWindow window(x, game.work.Path(), game.config.Path(), game.runtime.Path());
        ASSERT_TRUE(StartNewGame(window, game));
        const SReport started = WaitForStillParty(window);
        ASSERT_FALSE(started.places.empty());
        // The party walks: a click on the ground beside it sends the selected hero there.
        ASSERT_TRUE(window.WaitForScreen(kBattle));
        ASSERT_TRUE(window.Click(520, 380));
        EXPECT_TRUE(window.WaitFor("the party walking", [&] { return !SamePlaces(window.Report(), started, 0.5); }));
        EXPECT_FALSE(SamePlaces(WaitForStillParty(window), started, 0.5)) << "the party did not walk";

        ASSERT_TRUE(window.KeyOn(kBattle, "Escape"));
        ASSERT_TRUE(window.ClickOn("CEscMenuScreen", rects.at("EscMenu.SaveGame")));
        // The world stands still under the menus: what the report shows now is what is saved.
        ASSERT_TRUE(window.WaitForScreen("CSaveLoadScreen"));
        saved = window.Report();
        ASSERT_TRUE(window.KeyOn("CSaveLoadScreen", "Return")); // a new save on the first line
        const std::filesystem::path info = std::filesystem::path(game.work.Path()) / "saves" / "save1" / "info.sav";
        ASSERT_TRUE(window.WaitFor("the save", [&] { return std::filesystem::exists(info); }));
        QuitThroughTheMenus(window, rects);
    }
    {
        GameWindow window(x, game.work.Path(), game.config.Path(), game.runtime.Path());
        ASSERT_TRUE(window.FindWindow());
        ASSERT_TRUE(window.ClickOn(kMainMenu, rects.at("MainMenu.LoadGame")));
        ASSERT_TRUE(window.KeyOn("CSaveLoadScreen", "Return")); // the newest save, first in the list
        ASSERT_TRUE(WaitForParty(window)) << "the saved zone with the party";
        const SReport loaded = window.Report();
        EXPECT_EQ(saved.zone, loaded.zone);
        EXPECT_TRUE(SamePlaces(saved, loaded, 0.05))
            << "the party stands elsewhere after the load: " << Places(saved) << " saved, " << Places(loaded) << " loaded";
        QuitThroughTheMenus(window, rects);
    }
}

} // namespace
