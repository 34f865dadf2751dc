// The game on a real X display, played from its main menu as a player plays it: a new game, the
// mouse wheel zooms the view in, clicks on the ground walk the hero to the bandits' camp, a click
// on the swordsman sends him to fight until the bandits fall, a click on a body loots it and the
// quest log shows the camp's quest done. Every step waits on what the game's report or its window
// shows. Skipped where Xvfb or xdotool is not installed. With BRANTOVELLE_XVFB_FRAMES naming a
// folder, the window's picture after each step is written there for a person to look at.
#include "app/XvfbSession.h"

namespace {

using namespace xvfb;

const char* const kMainMenu = "CMainMenuScreen";
const char* const kBattle = "CBattleScreen";
constexpr int kBanditKey = 3002;
constexpr int kArcherKey = 3003;

bool IsDead(const SReport& report, int key)
{
    return std::find(report.dead.begin(), report.dead.end(), key) != report.dead.end();
}

// The open middle of the battle view, where no panel lies over the world.
bool InTheOpen(const std::pair<int, int>& point)
{
    return point.first > 200 && point.first < 600 && point.second > 120 && point.second < 420;
}

// Pixels of the rectangle clearly green (the quest log's check marks and "Done").
int GreenPixels(const SPicture& picture, int left, int top, int right, int bottom)
{
    int green = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint32_t rgb = picture.At(x, y);
            const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
            green += g > r + 50 && g > b + 60 ? 1 : 0;
        }
    return green;
}

// Pixels that differ between two pictures of the same size over the rectangle.
int ChangedPixels(const SPicture& a, const SPicture& b, int left, int top, int right, int bottom)
{
    int changed = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            changed += a.At(x, y) != b.At(x, y) ? 1 : 0;
    return changed;
}

class XvfbFight {
public:
    explicit XvfbFight(GameWindow& window) : m_window(window) {}

    // Writes the window's picture for a person to look at, when asked to.
    void Keep(const std::string& step)
    {
        if (const char* folder = std::getenv("BRANTOVELLE_XVFB_FRAMES"); folder != nullptr && *folder != '\0')
            m_window.Picture().WriteBmp(std::string(folder) + "/fight-" + std::to_string(++m_shots) + "-" + step + ".bmp");
    }
    // The report once the units drawn stay where they are over half a second: the view has come
    // to rest.
    SReport AtRest()
    {
        SReport last = m_window.Report();
        auto sampled = std::chrono::steady_clock::now();
        WaitUntil(
            [&] {
                if (std::chrono::steady_clock::now() - sampled < 500ms)
                    return false;
                const SReport now = m_window.Report();
                const bool still = now.drawn == last.drawn;
                last = now;
                sampled = std::chrono::steady_clock::now();
                return still;
            },
            60s);
        return last;
    }
    // Clicks the unit where the view at rest shows it in the open; false when it does not.
    bool ClickUnit(int key)
    {
        const SReport report = AtRest();
        const auto found = report.drawn.find(key);
        if (found == report.drawn.end() || !InTheOpen(found->second))
            return false;
        if (!m_window.WalkTo(found->second.first, found->second.second))
            return false;
        m_window.Xdotool({"click", "1"});
        return true;
    }
    // Clicks the unit until the condition holds, a few times over (a unit on the move may have
    // left the point clicked).
    template <class Condition>
    bool ClickUnitUntil(int key, Condition condition, std::chrono::seconds each)
    {
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (condition())
                return true;
            if (ClickUnit(key) && WaitUntil([&] { return condition() || m_window.Exited(); }, each))
                return condition();
        }
        return condition();
    }

private:
    GameWindow& m_window;
    int m_shots = 0;
};

TEST(XvfbGame, ANewGamesHeroZoomsWalksFightsTheBanditsLootsAndReadsTheQuestLog)
{
    if (!HasTools())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer x;
    if (!x.IsUp())
        GTEST_SKIP() << "Xvfb did not start";
    SInstallation game;
    const std::map<std::string, RECT> rects = ReadMenuRects(game.work.Path(), {{"MainMenu", "NewGame"}});
    ASSERT_EQ(1u, rects.size());

    GameWindow window(x, game.work.Path(), game.config.Path(), game.runtime.Path());
    XvfbFight fight(window);
    ASSERT_TRUE(window.FindWindow());
    ASSERT_TRUE(window.ClickOn(kMainMenu, rects.at("MainMenu.NewGame"), 300s));
    ASSERT_TRUE(window.KeyOn("CDifficultyScreen", "Return"));
    ASSERT_TRUE(WaitUntil([&] { const SReport r = window.Report(); return !r.zone.empty() && !r.places.empty(); }, 300s));
    ASSERT_TRUE(window.WaitForScreen(kBattle, 120s));
    ASSERT_TRUE(window.WalkTo(400, 300)) << window.ReportText();
    const int hero = window.Report().heroes.at(0);

    // Three notches of the wheel towards the screen bring the eye nearer: the world looks larger.
    ASSERT_TRUE(WaitUntil([&] { return window.Report().cameraDistance > 0.0f; }, 60s));
    fight.AtRest();
    const float far = window.Report().cameraDistance;
    const SPicture before = window.Picture();
    ASSERT_FALSE(before.Empty());
    fight.Keep("start");
    window.Xdotool({"click", "--repeat", "3", "--delay", "200", "4"});
    EXPECT_TRUE(WaitUntil([&] { return window.Report().cameraDistance < far * 0.9f; }, 120s))
        << far << " -> " << window.Report().cameraDistance;
    fight.AtRest();
    const SPicture nearer = window.Picture();
    fight.Keep("zoomed");
    EXPECT_GT(ChangedPixels(before, nearer, 200, 120, 600, 420), 400 * 300 / 4) << "the zoom changed the view";

    // The view faces north (Home) and follows the hero (T); clicks up and to the right of him walk
    // him north-east to the camp beyond the ridge until the swordsman stands in the open.
    window.Xdotool({"key", "Home"});
    window.Xdotool({"key", "t"});
    bool sighted = false;
    for (int leg = 0; leg < 16 && !sighted; ++leg) {
        const SReport start = window.Report();
        ASSERT_TRUE(window.WalkTo(560, 220));
        window.Xdotool({"click", "1"});
        // He sets off, then stops at the point or sights the swordsman.
        WaitUntil(
            [&] {
                const SReport now = window.Report();
                return now.places.count(hero) != 0 && start.places.count(hero) != 0 &&
                       std::hypot(now.places.at(hero).first - start.places.at(hero).first,
                                  now.places.at(hero).second - start.places.at(hero).second) > 1.0;
            },
            60s);
        const SReport now = fight.AtRest();
        const auto found = now.drawn.find(kBanditKey);
        sighted = found != now.drawn.end() && InTheOpen(found->second);
    }
    fight.Keep("camp");
    ASSERT_TRUE(sighted) << window.ReportText();

    // A click on the swordsman sends the hero to fight him until he falls.
    EXPECT_TRUE(fight.ClickUnitUntil(kBanditKey, [&] { return IsDead(window.Report(), kBanditKey); }, 240s))
        << window.ReportText();
    fight.Keep("swordsman");
    ASSERT_FALSE(IsDead(window.Report(), hero)) << window.ReportText();

    // The archer shoots from behind the fire: the hero is sent at him while he stands, and a click
    // on a body in view sends the hero to loot it; the emptied body leaves the world.
    bool archerDead = false, looted = false;
    const auto deadline = std::chrono::steady_clock::now() + 600s;
    while (!(archerDead && looted) && std::chrono::steady_clock::now() < deadline && !window.Exited()) {
        // A click that missed the archer and fell on the zone's exit behind him asks whether the
        // party leaves: it stays.
        if (window.Report().screen == "CMessageBoxScreen") {
            window.Xdotool({"key", "Escape"});
            ASSERT_TRUE(window.WaitForScreen(kBattle, 60s)) << window.ReportText();
        }
        const SReport now = fight.AtRest();
        archerDead = archerDead || IsDead(now, kArcherKey);
        bool acted = false;
        for (int body : {kBanditKey, kArcherKey})
            if (!looted && !acted && IsDead(now, body) && fight.ClickUnit(body)) {
                acted = true;
                looted = WaitUntil([&] { return !window.Report().Sees(body); }, 120s);
                if (looted)
                    fight.Keep("looted");
            }
        if (!acted && !archerDead && fight.ClickUnit(kArcherKey)) {
            acted = true;
            WaitUntil([&] { return IsDead(window.Report(), kArcherKey); }, 240s);
        }
        if (!acted)
            WaitUntil([&] { return window.Report().drawn != now.drawn; }, 5s);
    }
    EXPECT_TRUE(archerDead) << window.ReportText();
    EXPECT_TRUE(looted) << window.ReportText();
    ASSERT_FALSE(window.Exited());

    // The quest key opens the log: the camp's quest first with its check mark, both bandits
    // "Done" in green.
    window.Xdotool({"key", "j"});
    ASSERT_TRUE(window.WaitForScreen("CQuestLogScreen", 120s)) << window.ReportText();
    SPicture log;
    EXPECT_TRUE(WaitUntil(
        [&] {
            log = window.Picture();
            return GreenPixels(log, 60, 30, 82, 54) > 40 && GreenPixels(log, 150, 265, 260, 340) > 80;
        },
        60s))
        << GreenPixels(log, 60, 30, 82, 54) << " " << GreenPixels(log, 150, 265, 260, 340);
    fight.Keep("questlog");
    EXPECT_FALSE(window.Exited());
}

} // namespace
