// The game on a real X display, played from its main menu as a player plays it: a new game lands
// the hero at the top of the beach. He walks in legs up the path through the village to the gate
// in the ridge, pulls its lever to open it, walks through and up the road into the exit to the
// hills; the game asks whether the party leaves, Return says yes, and the hills load with the hero
// on their road, the frame showing ground all round him.
// Every step waits on what the game's report or its window shows, never on a guessed
// time. Skipped where Xvfb or xdotool is not installed (a failure where window tests are required).
// With BRANTOVELLE_XVFB_FRAMES naming a folder, the window's picture after each step is written
// there for a person to look at.
#include "app/XvfbSession.h"

namespace travel_test {

using namespace xvfb;

// The beach's exit to the hills and the hills' entrance from the beach (data/texts/texts/map.txt):
// x1, y1, x2, y2 in zone units.
// A new game lands the party at the top of the beach (the exit's deploy rectangle); the party
// leaves for the hills on the road beyond the gate in the ridge (its remove rectangle).
constexpr double kLanding[4] = {164, 61, 172, 67};
constexpr double kHillsExit[4] = {157, 201, 167, 211};
// The gate in the door of the ridge and its key (data/zones/island-objects.txt).
constexpr double kGate[2] = {161.25, 196.25};
constexpr int kGateKey = 3100;
// The path from the landing up through the village to the foot of the gate (the beach path and
// the gate road of data/zones/island.txt).
const std::vector<std::pair<double, double>> kRoadToTheGate = {
    {168, 78}, {169, 92}, {168, 120}, {163, 150}, {161, 176}, {161.25, 190}};
constexpr double kHillsEntrance[4] = {96, 62, 104, 70};

// The world view between the panels: the portraits above, the panels along the bottom and the
// minimap in the upper right are left out.
constexpr int kViewLeft = 40, kViewTop = 130, kViewRight = 760, kViewBottom = 450;

TEST(XvfbGame, ANewGamesHeroLeavesTheBeachForTheHills)
{
    XVFB_START_SERVER(x);
    SInstallation game;
    GameWindow window(x, game.work.Path(), game.config.Path(), game.runtime.Path());
    ASSERT_TRUE(StartNewGame(window, game));
    ASSERT_EQ("Tz1T", window.Report().zone) << "a new game opens on the beach";
    ASSERT_TRUE(window.WalkTo(400, 300));
    const int hero = window.Report().heroes.at(0);
    Traveller traveller(window, hero, "travel");
    traveller.Keep("landed");
    ASSERT_TRUE(Inside(kLanding, traveller.Place())) << "a new game lands at the top of the beach\n" << window.State();

    // The view faces north (Home): east is to the right, north up. The first leg, up the beach
    // path, gives the view's scale on the hero's row of the screen (pixels per zone unit).
    window.Xdotool({"key", "Home"});
    double pixelsPerUnit = 0;
    auto leg = [&](double x, double y, auto condition) {
        return traveller.Towards(x, y, pixelsPerUnit, condition);
    };
    auto never = [] { return false; };
    // Up the path through the village to the foot of the gate, in legs along the road.
    for (const auto& [x, y] : kRoadToTheGate)
        for (int tries = 0; tries < 12 && traveller.DistanceTo(x, y) > 2.5 && !window.Exited(); ++tries)
            ASSERT_TRUE(leg(x, y, never));
    traveller.Keep("gate");
    ASSERT_LT(traveller.DistanceTo(kRoadToTheGate.back().first, kRoadToTheGate.back().second), 3.0) << window.State();
    // Nothing on the way from the landing asked whether the party leaves.
    ASSERT_EQ(window.Report().screen, kBattle) << window.State();

    // The gate is shut in a new game: a click on it (where the last frame drew it, as the report
    // says) sends the hero to pull it, and the report shows it pulled. Then he walks through the
    // door in the ridge, which he could not while it was shut.
    auto gate = [&] {
        const SReport r = window.Report();
        const auto found = r.levers.find(kGateKey);
        return found == r.levers.end() ? SReport::SLever{-1, -1, -1} : found->second;
    };
    auto open = [&] { return gate().state == 1; };
    ASSERT_EQ(gate().state, 0) << "the gate is shut in a new game\n" << window.State();
    for (int clicks = 0; clicks < 3 && !open() && !window.Exited(); ++clicks) {
        ASSERT_TRUE(traveller.FollowHero());
        ASSERT_TRUE(window.WaitFor("the gate drawn", [&] { return gate().x >= 0; })) << window.State();
        const SReport::SLever drawn = gate();
        ASSERT_TRUE(traveller.ClickGround(drawn.x, drawn.y, open)) << drawn.x << "," << drawn.y;
    }
    ASSERT_TRUE(window.WaitFor("the gate pulled", open)) << window.State();
    traveller.Keep("pulled");
    auto beyond = [&] { return traveller.Place().second > kGate[1] + 2.0; };
    for (int tries = 0; tries < 4 && !beyond() && !window.Exited(); ++tries)
        ASSERT_TRUE(leg(kGate[0], kGate[1] + 6.0, beyond));
    traveller.Keep("through");
    ASSERT_TRUE(beyond()) << "the hero walked through the gate\n" << window.State();

    // On up the road into the exit to the hills: once he stands in it the game asks whether the
    // party leaves, and Return says yes.
    auto asked = [&] { return window.Report().screen == "CMessageBoxScreen"; };
    const double middleX = (kHillsExit[0] + kHillsExit[2]) / 2, middleY = (kHillsExit[1] + kHillsExit[3]) / 2;
    for (int tries = 0; tries < 6 && !asked() && !window.Exited(); ++tries)
        ASSERT_TRUE(leg(middleX, middleY, asked));
    ASSERT_TRUE(window.WaitFor("the question whether the party leaves", asked)) << window.State();
    ASSERT_TRUE(Inside(kHillsExit, traveller.Place()));
    traveller.Keep("asked");
    ASSERT_TRUE(window.KeyOn("CMessageBoxScreen", "Return"));

    // The hills load: the report names the zone, the hero stands on the road at their entrance from
    // the beach, and the battle screen takes input again.
    ASSERT_TRUE(window.WaitFor("the hills with the party", [&] {
        const SReport r = window.Report();
        return r.zone == "Tz2T" && r.places.count(hero) == 1 && r.screen == kBattle;
    }));
    ASSERT_TRUE(Inside(kHillsEntrance, traveller.Place()))
        << traveller.Place().first << "," << traveller.Place().second << "\n" << window.State();
    ASSERT_TRUE(traveller.FollowHero());
    // The frame shows ground all round him: every part of the view between the panels has the
    // grain of the ground's tiles, none the flat colour of the border fog.
    SPicture picture;
    const int patchWidth = (kViewRight - kViewLeft) / 3, patchHeight = (kViewBottom - kViewTop) / 2;
    auto groundEverywhere = [&] {
        picture = window.Picture();
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column)
                if (Grain(picture, kViewLeft + column * patchWidth, kViewTop + row * patchHeight, patchWidth, patchHeight) < 0.3)
                    return false;
        return true;
    };
    const bool ground = WaitUntil(groundEverywhere, 60s);
    traveller.Keep("hills");
    std::string grains;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            grains.append(" ").append(std::to_string(Grain(picture, kViewLeft + column * patchWidth,
                                                           kViewTop + row * patchHeight, patchWidth, patchHeight)));
    EXPECT_TRUE(ground) << "the share of grain in each sixth of the view:" << grains;
    EXPECT_FALSE(window.Exited());
}

} // namespace travel_test
