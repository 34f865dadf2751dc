// The game on a real X display, played from its main menu as a player plays it: a new game, the
// mouse wheel zooms the view in, clicks on the ground walk the hero to the bandits' camp, a click
// on the swordsman sends him to fight until he falls, Ctrl+1 casts the hero's heal (its mana spent,
// his wounds closing), the archer falls too, a click on a body loots it, the heal cast right after
// the loot keeps the game in the zone and the quest log shows the camp's quest done. Every step waits on what the game's report or its window
// shows, never on a guessed time; the view is put back on the hero (T) before each click, and what
// the fight has already done (a bandit who fell to the hero's blows on his way) counts as done.
// Skipped where Xvfb or xdotool is not installed (a failure where window tests are required).
// With BRANTOVELLE_XVFB_FRAMES naming a folder, the window's picture after each step is written
// there, with the steps taken, for a person to look at.
#include "app/XvfbSession.h"

#include <optional>

namespace {

using namespace xvfb;

constexpr int kBanditKey = 3002;
constexpr int kArcherKey = 3003;
// Where the swordsman guards the bandits' camp, on the knoll beyond the pond north-east of the
// landing beach (data/zones/island-objects.txt).
constexpr double kCampX = 232, kCampY = 166;

// Whether the unit fell: the server world has him dead, or the window shows him so.
bool IsDead(const SReport& report, int key)
{
    const auto there = report.server.find(key);
    return (there != report.server.end() && !there->second.alive) ||
           std::find(report.dead.begin(), report.dead.end(), key) != report.dead.end();
}

// The open middle of the battle view, where no panel lies over the world.
bool InTheOpen(const std::pair<int, int>& point)
{
    return point.first > 200 && point.first < 600 && point.second > 120 && point.second < 420;
}

// Where the last frame showed the unit, when that is in the open middle of the view.
std::optional<std::pair<int, int>> InView(const SReport& report, int key)
{
    const auto found = report.drawn.find(key);
    if (found == report.drawn.end() || !InTheOpen(found->second))
        return std::nullopt;
    return found->second;
}

// The hero's distance from the point of the zone (far when the report does not place him).
double DistanceTo(const SReport& report, int hero, double x, double y)
{
    const auto place = report.places.find(hero);
    return place == report.places.end() ? 1e9 : std::hypot(place->second.first - x, place->second.second - y);
}

// Where to look for a unit out of view: where the game's server world has it (the client world
// shows only what the party sees, and keeps a unit that ran out of sight where it last saw him),
// else the camp.
std::pair<double, double> WhereToLook(const SReport& report, int key)
{
    const auto there = report.server.find(key);
    return there == report.server.end() ? std::pair{kCampX, kCampY} : std::pair{there->second.x, there->second.y};
}

// Whether the hero's server half is set on the unit: his brain acts on it or his order targets it.
bool SetOn(const SReport& report, int hero, int key)
{
    const auto o = report.orders.find(hero);
    return o != report.orders.end() && (o->second.object == key || o->second.target == key);
}

// Where the server world has the unit and the hero, for the trail.
std::string Places(const SReport& report, int hero, int key)
{
    const auto [x, y] = WhereToLook(report, key);
    const auto at = report.places.find(hero);
    char text[128];
    std::snprintf(text, sizeof text, " (%d at %.1f,%.1f, the hero at %.1f,%.1f)", key, x, y,
                  at == report.places.end() ? -1.0 : at->second.first, at == report.places.end() ? -1.0 : at->second.second);
    return text;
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
    XvfbFight(GameWindow& window, int hero) : m_window(window), m_hero(hero) {}

    // Writes the window's picture for a person to look at, with what the test did so far, when
    // asked to.
    void Keep(const std::string& step)
    {
        if (const char* folder = std::getenv("BRANTOVELLE_XVFB_FRAMES"); folder != nullptr && *folder != '\0') {
            m_window.Picture().WriteBmp(std::string(folder) + "/fight-" + std::to_string(++m_shots) + "-" + step + ".bmp");
            Note("kept the picture " + step);
            std::ofstream(std::string(folder) + "/fight-trail.txt") << Trail();
        }
    }
    // What the test did so far and the game's last report, for a failure's message.
    std::string Trail() const { return m_trail + "\n" + m_window.ReportText(); }

    // A click that missed a unit and fell on the zone's exit asks whether the party leaves: it
    // stays.
    void StayInTheZone()
    {
        if (m_window.Report().screen == "CMessageBoxScreen") {
            Note("the exit's question answered: stay");
            m_window.Xdotool({"key", "Escape"});
            m_window.WaitForScreen(kBattle, 60s);
        }
    }
    // The view follows the hero again (T puts it on the selected hero): the report's look-at
    // point comes to where he stands.
    void FollowHero()
    {
        StayInTheZone();
        m_window.Xdotool({"key", "t"});
        WaitUntil(
            [&] {
                const SReport now = m_window.Report();
                return DistanceTo(now, m_hero, now.cameraX, now.cameraY) < 1.0 || m_window.Exited();
            },
            60s);
    }
    // Moves the cursor onto the unit where the view shows it in the open, and clicks once two
    // reports in a row show the unit standing under the cursor: the archer runs to keep his
    // distance, and a click that misses him falls on the ground (a walk, or the zone's exit
    // behind him). False when the unit is not in view.
    bool ClickUnit(int key)
    {
        auto standing = [&](std::pair<int, int>& at) {
            const SReport first = m_window.Report();
            const auto before = InView(first, key);
            if (!before)
                return false;
            WaitUntil([&] { return m_window.Report().drawn != first.drawn; }, 2s);
            const auto after = InView(m_window.Report(), key);
            if (!after || std::abs(after->first - before->first) > 3 || std::abs(after->second - before->second) > 3)
                return false;
            at = *after;
            return true;
        };
        for (int attempt = 0; attempt < 20; ++attempt) {
            std::pair<int, int> at;
            if (!standing(at)) {
                if (!InView(m_window.Report(), key))
                    return false;
                continue;
            }
            if (!m_window.WalkTo(at.first, at.second))
                return false;
            const SReport now = m_window.Report();
            const auto still = InView(now, key);
            if (still && std::abs(still->first - now.cursorX) <= 4 && std::abs(still->second - now.cursorY) <= 6) {
                m_window.Xdotool({"click", "1"});
                Note("clicked " + std::to_string(key) + " at " + std::to_string(now.cursorX) + "," + std::to_string(now.cursorY) +
                     Places(now, m_hero, key));
                return true;
            }
        }
        return false;
    }
    // One leg of the walk towards the point of the zone: the view on the hero, a click on the
    // ground from him towards the point (the view faces north: east is to the right, north up),
    // and the leg ends where he stops or as soon as the condition holds.
    template <class Condition>
    void WalkTowards(double x, double y, Condition condition)
    {
        FollowHero();
        const SReport start = m_window.Report();
        const auto place = start.places.find(m_hero);
        if (place == start.places.end())
            return;
        const auto drawn = start.drawn.find(m_hero);
        const std::pair<int, int> from = drawn != start.drawn.end() ? drawn->second : std::pair{400, 300};
        const double dx = x - place->second.first, dy = y - place->second.second, length = std::hypot(dx, dy);
        if (length < 0.5)
            return;
        const int toX = std::clamp(from.first + static_cast<int>(std::lround(130 * dx / length)), 220, 580);
        const int toY = std::clamp(from.second - static_cast<int>(std::lround(130 * dy / length)), 140, 400);
        if (!m_window.WalkTo(toX, toY))
            return;
        m_window.Xdotool({"click", "1"});
        char note[128];
        std::snprintf(note, sizeof note, "from %.1f,%.1f clicked %d,%d", place->second.first, place->second.second, toX, toY);
        Note(note);
        m_window.WaitForWalk(m_hero, place->second, condition, 30s, 120s);
    }
    // A step of the hero away from the point of the view, where he would stand over it: a click
    // there picks whichever of the two shows the smaller picture, and a body lying at his feet is
    // larger than he is. (Towards it, when asked: a body drawn at the view's edge, behind a panel.)
    void StepAsideFrom(std::pair<int, int> point, bool towards = false)
    {
        FollowHero();
        const SReport start = m_window.Report();
        const std::pair<double, double> at = m_window.PlaceOf(m_hero);
        const auto drawn = start.drawn.find(m_hero);
        const std::pair<int, int> from = drawn != start.drawn.end() ? drawn->second : std::pair{400, 300};
        double dx = from.first - point.first, dy = from.second - point.second;
        if (towards)
            dx = -dx, dy = -dy;
        const double length = std::hypot(dx, dy);
        dx = length < 1.0 ? 0.0 : dx / length, dy = length < 1.0 ? 1.0 : dy / length;
        const int toX = std::clamp(from.first + static_cast<int>(std::lround(110 * dx)), 220, 580);
        const int toY = std::clamp(from.second + static_cast<int>(std::lround(110 * dy)), 140, 400);
        if (!m_window.WalkTo(toX, toY))
            return;
        m_window.Xdotool({"click", "1"});
        Note(std::string(towards ? "stepped towards " : "stepped aside to ") + std::to_string(toX) + "," +
             std::to_string(toY));
        m_window.WaitForWalk(m_hero, at, [] { return false; }, 30s, 120s);
    }
    // Whether the hero has neither moved nor been hurt or healed for five minutes of the test's
    // orders: a hero held in place would keep the test waiting until its deadline, so it ends the
    // step that waits on him at once, with the trail.
    bool HeroHeld()
    {
        const SReport now = m_window.Report();
        const auto unit = now.server.find(m_hero);
        const auto clock = std::chrono::steady_clock::now();
        if (unit == now.server.end() || !m_heroSeen || !(unit->second == m_heroLast)) {
            if (unit != now.server.end())
                m_heroLast = unit->second, m_heroSeen = true;
            m_heroSince = clock;
            return false;
        }
        if (clock - m_heroSince < kHeldFor)
            return false;
        if (!m_heldNoted)
            Note("the hero has stood still for five minutes of orders at " + std::to_string(unit->second.x) + "," +
                 std::to_string(unit->second.y));
        m_heldNoted = true;
        return true;
    }
    // Sends the hero at the unit until the condition holds or the time is up: the view on the
    // hero, a click on the unit where it shows, and a wait that follows what the game reports:
    // the server takes the order (the hero's brain set on the unit), and the wait lasts as long as
    // the hero stays on him (a chase after a bandit who runs lasts as long as it lasts on a slow
    // machine). A click that the server did not take, or an order that ended, is made again; a
    // unit out of view is looked for by a walk towards where the server world has him (the
    // archer flees a hero as far as the beach under the ridge).
    template <class Condition>
    bool ClickUnitUntil(int key, Condition condition, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        const auto over = [&] {
            return condition() || m_window.Exited() || m_window.Report().screen == "CMessageBoxScreen" ||
                   std::chrono::steady_clock::now() > deadline || HeroHeld();
        };
        while (!condition() && !m_window.Exited() && std::chrono::steady_clock::now() < deadline && !HeroHeld()) {
            FollowHero();
            if (ClickUnit(key)) {
                if (!WaitUntil([&] { return over() || SetOn(m_window.Report(), m_hero, key); }, 60s)) {
                    Note("the server did not take the order" + Places(m_window.Report(), m_hero, key));
                } else {
                    // The fight goes on while the hero or the unit moves or is hurt; a minute in
                    // which neither does has stalled it, and the unit is clicked again.
                    const auto stateOf = [&](SReport report) { return std::pair{report.server[m_hero], report.server[key]}; };
                    auto last = stateOf(m_window.Report());
                    auto changed = std::chrono::steady_clock::now();
                    WaitUntil(
                        [&] {
                            const SReport now = m_window.Report();
                            if (over() || !SetOn(now, m_hero, key))
                                return true;
                            const auto state = stateOf(now);
                            if (state != last)
                                last = state, changed = std::chrono::steady_clock::now();
                            return std::chrono::steady_clock::now() - changed > 60s;
                        },
                        kPatience);
                    if (!condition())
                        Note("the hero left off" + Places(m_window.Report(), m_hero, key));
                    continue;
                }
            }
            const SReport now = m_window.Report();
            const auto [x, y] = WhereToLook(now, key);
            if (DistanceTo(now, m_hero, x, y) > 4.0)
                WalkTowards(x, y, [&] { return condition() || InView(m_window.Report(), key).has_value(); });
            else
                WaitUntil([&] { return condition() || InView(m_window.Report(), key).has_value(); }, 10s);
        }
        return condition();
    }

private:
    void Note(const std::string& line)
    {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_start);
        m_trail += std::to_string(seconds.count()) + " s: " + line + "\n";
    }

    static constexpr auto kHeldFor = 300s;
    GameWindow& m_window;
    int m_hero;
    SReport::SServerUnit m_heroLast;
    bool m_heroSeen = false;
    bool m_heldNoted = false;
    std::chrono::steady_clock::time_point m_heroSince = std::chrono::steady_clock::now();
    int m_shots = 0;
    std::string m_trail;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

TEST(XvfbGame, ANewGamesHeroZoomsWalksFightsHealsHimselfLootsAndReadsTheQuestLog)
{
    XVFB_START_SERVER(x);
    SInstallation game;
    GameWindow window(x, game.work.Path(), game.config.Path(), game.runtime.Path());
    ASSERT_TRUE(StartNewGame(window, game));
    ASSERT_TRUE(window.WalkTo(400, 300));
    const int hero = window.Report().heroes.at(0);
    XvfbFight fight(window, hero);

    // Three notches of the wheel towards the screen bring the eye nearer: the world looks larger.
    ASSERT_TRUE(window.WaitFor("the camera", [&] { return window.Report().cameraDistance > 0.0f; }));
    window.AtRest();
    const float far = window.Report().cameraDistance;
    const SPicture before = window.Picture();
    ASSERT_FALSE(before.Empty());
    fight.Keep("start");
    window.Xdotool({"click", "--repeat", "3", "--delay", "200", "4"});
    EXPECT_TRUE(window.WaitFor("the view nearer", [&] { return window.Report().cameraDistance < far * 0.9f; }))
        << far << " -> " << window.Report().cameraDistance;
    window.AtRest();
    const SPicture nearer = window.Picture();
    fight.Keep("zoomed");
    EXPECT_GT(ChangedPixels(before, nearer, 200, 120, 600, 420), 400 * 300 / 4) << "the zoom changed the view";

    // The view faces north (Home) and follows the hero; clicks on the ground walk him north-east
    // past the village and the pond to the camp, until he is near it and the swordsman stands in view (or has
    // already fallen: the bandits fall on the hero as he comes, and he hits back).
    window.Xdotool({"key", "Home"});
    auto atTheCamp = [&] {
        const SReport now = window.Report();
        return IsDead(now, kBanditKey) || DistanceTo(now, hero, kCampX, kCampY) < 5.0 ||
               (DistanceTo(now, hero, kCampX, kCampY) < 12.0 && InView(now, kBanditKey).has_value());
    };
    // (The swordsman walks in and out of the open middle: whether the hero arrived is read once.)
    const auto walkDeadline = std::chrono::steady_clock::now() + kPatience;
    bool arrived = false;
    while (!(arrived = atTheCamp()) && !window.Exited() && std::chrono::steady_clock::now() < walkDeadline)
        fight.WalkTowards(kCampX, kCampY, atTheCamp);
    fight.Keep("camp");
    ASSERT_TRUE(arrived) << fight.Trail();

    // A click on the swordsman sends the hero to fight him until he falls.
    EXPECT_TRUE(fight.ClickUnitUntil(kBanditKey, [&] { return IsDead(window.Report(), kBanditKey); }, kPatience))
        << fight.Trail();
    fight.Keep("swordsman");
    ASSERT_FALSE(IsDead(window.Report(), hero)) << fight.Trail();

    // Wounded by the swordsman, the hero casts the heal he starts with at once (Ctrl with the first
    // spell's key): the server spends its mana and the wounds close.
    fight.StayInTheZone();
    ASSERT_TRUE(window.WaitForScreen(kBattle, 60s)) << fight.Trail();
    const SReport beforeCast = window.Report();
    ASSERT_EQ(beforeCast.vitals.count(hero), 1u) << fight.Trail();
    const SReport::SVitals wounded = beforeCast.vitals.at(hero);
    window.Xdotool({"key", "ctrl+1"});
    SReport::SVitals cast;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const SReport now = window.Report();
            if (now.vitals.count(hero) == 1)
                cast = now.vitals.at(hero);
            return cast.mana < wounded.mana || window.Exited();
        },
        120s))
        << "mana " << wounded.mana << " -> " << cast.mana << "\n" << fight.Trail();
    EXPECT_LT(cast.mana, wounded.mana) << "the heal was cast";
    if (wounded.hitPoints < wounded.maxHitPoints) {
        EXPECT_TRUE(WaitUntil([&] { return window.Report().vitals[hero].hitPoints > wounded.hitPoints || window.Exited(); }, 60s))
            << "hit points " << wounded.hitPoints << " of " << wounded.maxHitPoints << "\n" << fight.Trail();
    }
    fight.Keep("healed");

    // The archer shoots from behind the fire: the hero is sent at him until he falls.
    EXPECT_TRUE(fight.ClickUnitUntil(kArcherKey, [&] { return IsDead(window.Report(), kArcherKey); }, kPatience))
        << fight.Trail();
    fight.Keep("archer");
    ASSERT_FALSE(IsDead(window.Report(), hero)) << fight.Trail();

    // A click on a body in view sends the hero to loot it; the emptied body leaves the world.
    bool looted = false;
    const auto lootDeadline = std::chrono::steady_clock::now() + kPatience;
    while (!looted && !window.Exited() && std::chrono::steady_clock::now() < lootDeadline && !fight.HeroHeld()) {
        fight.FollowHero();
        const SReport now = window.Report();
        const auto heroAt = now.drawn.find(hero);
        bool acted = false;
        for (int body : {kBanditKey, kArcherKey}) {
            const auto bodyAt = InView(now, body);
            if (acted || !IsDead(now, body) || !bodyAt)
                continue;
            acted = true;
            if (heroAt != now.drawn.end() && std::abs(heroAt->second.first - bodyAt->first) < 40 &&
                std::abs(heroAt->second.second - bodyAt->second) < 60)
                fight.StepAsideFrom(*bodyAt);
            else if (fight.ClickUnit(body))
                looted = WaitUntil([&] { return !window.Report().Sees(body) || window.Exited(); }, 60s) &&
                         !window.Exited();
        }
        // A body drawn outside the open middle (the hero already at the camp, the swordsman fallen
        // a few steps from it) is walked towards; one out of sight is looked for where the game
        // shows it.
        for (int body : {kBanditKey, kArcherKey}) {
            const auto bodyAt = now.drawn.find(body);
            if (acted || !IsDead(now, body) || bodyAt == now.drawn.end())
                continue;
            acted = true;
            fight.StepAsideFrom(bodyAt->second, true);
        }
        if (!acted) {
            const auto [x, y] = WhereToLook(now, IsDead(now, kBanditKey) ? kBanditKey : kArcherKey);
            fight.WalkTowards(x, y, [&] {
                const SReport seen = window.Report();
                return InView(seen, kBanditKey).has_value() || InView(seen, kArcherKey).has_value();
            });
        }
    }
    fight.Keep("looted");
    EXPECT_TRUE(looted) << fight.Trail();
    ASSERT_FALSE(window.Exited());

    // Right after the loot the heal is cast again: the game stays in the zone (once the client
    // fell out of its game to the main menu here) and the server spends the mana.
    const SReport afterLoot = window.Report();
    ASSERT_EQ(afterLoot.vitals.count(hero), 1u) << fight.Trail();
    const int manaAfterLoot = afterLoot.vitals.at(hero).mana;
    window.Xdotool({"key", "ctrl+1"});
    int manaNow = manaAfterLoot;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const SReport now = window.Report();
            if (now.vitals.count(hero) == 1)
                manaNow = now.vitals.at(hero).mana;
            return manaNow < manaAfterLoot || now.zone.empty() || window.Exited();
        },
        120s))
        << fight.Trail();
    EXPECT_LT(manaNow, manaAfterLoot) << "the heal after the loot was cast\n" << fight.Trail();
    // The client keeps its game for a while after the cast.
    WaitUntil([&] { return window.Report().zone.empty() || window.Exited(); }, 10s);
    const SReport afterHeal = window.Report();
    ASSERT_FALSE(afterHeal.zone.empty()) << "the game left the zone after the heal\n" << fight.Trail();
    fight.Keep("healed-after-loot");

    // The quest key opens the log: the camp's quest first with its check mark, both bandits
    // "Done" in green.
    fight.StayInTheZone();
    window.Xdotool({"key", "j"});
    ASSERT_TRUE(window.WaitForScreen("CQuestLogScreen")) << fight.Trail();
    SPicture log;
    EXPECT_TRUE(window.WaitFor("the quest done in the log", [&] {
        log = window.Picture();
        return GreenPixels(log, 60, 30, 82, 54) > 40 && GreenPixels(log, 150, 265, 260, 340) > 80;
    })) << GreenPixels(log, 60, 30, 82, 54) << " " << GreenPixels(log, 150, 265, 260, 340);
    fight.Keep("questlog");
    EXPECT_FALSE(window.Exited());
}

} // namespace
