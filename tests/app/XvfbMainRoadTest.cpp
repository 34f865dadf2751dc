// The game's main road on a real X display, played by keys and clicks only: a new game lands the
// hero on the beach with the pointer drawn over the battle screen; he walks up to the door of the
// elder's hut and the party goes in; the conversation screen shows the hut's clearing behind its
// panels; a click on the elder opens his topics, "Welcome" is chosen and its phrases read to their
// end while the camera takes the staging's shots; the quest he gives is in the quest log.
// Every step waits on what the game's report or its window shows, never on a guessed time. Skipped
// where Xvfb or xdotool is not installed (a failure where window tests are required). With
// BRANTOVELLE_XVFB_FRAMES naming a folder, the window's picture after each step is written there.
#include "app/XvfbSession.h"

namespace main_road_test {

using namespace xvfb;

// The beach's door to the elder's hut (data/texts/texts/map.txt): the party leaves the beach
// standing in it.
constexpr double kHutDoor[4] = {179, 69, 183, 75};
// The elder of the hut (his key is made from his name) and the quest his welcome gives.
constexpr int kElder = 1000054752;
constexpr const char* kWelcome = "Welcome";
constexpr const char* kOldKey = "OldKey";
// The conversation screen's states: free, topics, waiting for the walkers, a phrase, finished.
constexpr int kTalkFree = 0, kTalkTopics = 1, kTalkPhrase = 3, kTalkFinished = 4;
// The rows of the topic menu: 360 x 24 pixels from (210, 440), one under the other.
RECT TopicRow(int row) { return RECT{210, 440 + 24 * row, 570, 464 + 24 * row}; }

// The pixels of the pointer's arrow in the box it covers from its hot spot (14 x 20): its dark
// outline and its light parchment fill, which the sand of the beach has neither of.
int ArrowPixels(const SPicture& picture, int x, int y)
{
    int count = 0;
    for (int dy = 0; dy < 20; ++dy)
        for (int dx = 0; dx < 14; ++dx) {
            const uint32_t c = picture.At(x + dx, y + dy);
            const int r = static_cast<int>(c >> 16 & 0xFF), g = static_cast<int>(c >> 8 & 0xFF), b = static_cast<int>(c & 0xFF);
            const bool outline = r < 0x20 && g < 0x20 && b < 0x20;
            const bool fill = r > 0xE8 && g > 0xD0 && b > 0xA0 && b < 0xC8;
            count += outline || fill ? 1 : 0;
        }
    return count;
}

TEST(XvfbGame, TheMainRoadFromANewGameToTheEldersQuest)
{
    XVFB_START_SERVER(x);
    SInstallation game;
    GameWindow window(x, game.work.Path(), game.config.Path(), game.runtime.Path());
    ASSERT_TRUE(StartNewGame(window, game));
    ASSERT_EQ("Tz1T", window.Report().zone);
    const int hero = window.Report().heroes.at(0);
    Traveller traveller(window, hero, "road");

    // The pointer is drawn over the battle screen: resting on the sand below the hero its arrow
    // shows there, and where it went on to, while the sand it left shows again.
    constexpr int kSandX = 250, kSandY = 450, kOtherX = 560;
    ASSERT_TRUE(window.WalkTo(kSandX, kSandY));
    EXPECT_TRUE(window.Report().cursorShown) << "after a new game the game shows its pointer\n" << window.State();
    const SPicture over = window.Picture();
    ASSERT_TRUE(window.WalkTo(kOtherX, kSandY));
    const SPicture away = window.Picture();
    traveller.Keep("pointer");
    EXPECT_GT(ArrowPixels(over, kSandX, kSandY), 60) << "the pointer is drawn where it rests";
    EXPECT_LT(ArrowPixels(away, kSandX, kSandY), 10) << "the sand shows where it was";
    EXPECT_GT(ArrowPixels(away, kOtherX, kSandY), 60) << "the pointer is drawn where it went";
    ASSERT_TRUE(window.WalkTo(400, 300));

    // Up the beach to the hut's door: once the hero stands in it the game asks whether the party
    // leaves, and Return says yes.
    window.Xdotool({"key", "Home"});
    double pixelsPerUnit = 0;
    auto asked = [&] { return window.Report().screen == "CMessageBoxScreen"; };
    const double doorX = (kHutDoor[0] + kHutDoor[2]) / 2, doorY = (kHutDoor[1] + kHutDoor[3]) / 2;
    for (int tries = 0; tries < 8 && !asked() && !window.Exited(); ++tries)
        ASSERT_TRUE(traveller.Towards(doorX, doorY, pixelsPerUnit, asked));
    ASSERT_TRUE(window.WaitFor("the question whether the party leaves", asked)) << window.State();
    traveller.Keep("door");
    ASSERT_TRUE(window.KeyOn("CMessageBoxScreen", "Return"));

    // The hut: the conversation screen takes input over the clearing, which its frames show: the
    // middle of the window has the grain of ground and figures, not a cleared screen's flat colour.
    ASSERT_TRUE(window.WaitFor("the elder's hut with the party", [&] {
        const SReport r = window.Report();
        return r.zone == "TbriefT" && r.screen == "CConversationScreen" && r.talk == kTalkFree;
    }));
    EXPECT_TRUE(window.Report().cursorShown) << "after the hut's load the game shows its pointer";
    ASSERT_TRUE(window.WaitFor("the elder drawn", [&] { return window.Report().drawn.count(kElder) == 1; }));
    const SReport inHut = window.AtRest();
    traveller.Keep("hut");
    const SPicture hut = window.Picture();
    EXPECT_GT(Grain(hut, 250, 150, 300, 200), 0.3) << "the clearing shows behind the panels";

    // A click on the elder opens his topics, "Welcome" among them.
    const auto elder = inHut.drawn.at(kElder);
    ASSERT_TRUE(window.Click(elder.first, elder.second));
    ASSERT_TRUE(window.WaitFor("the elder's topics", [&] { return window.Report().talk == kTalkTopics; }));
    const std::vector<std::string> topics = window.Report().topics;
    const auto welcome = std::find(topics.begin(), topics.end(), kWelcome);
    ASSERT_NE(welcome, topics.end()) << "the elder offers his welcome\n" << window.State();
    traveller.Keep("topics");
    ASSERT_TRUE(window.ClickOn("CConversationScreen", TopicRow(static_cast<int>(welcome - topics.begin()))));

    // The welcome is told: the camera leaves the hut's fixed view for the staging's shots.
    ASSERT_TRUE(window.WaitFor("the first phrase", [&] { return window.Report().talk == kTalkPhrase; }));
    ASSERT_TRUE(window.WaitFor("the staging's shot", [&] {
        const SReport r = window.Report();
        return std::hypot(r.cameraX - inHut.cameraX, r.cameraY - inHut.cameraY) > 0.5 ||
               std::fabs(r.cameraDistance - inHut.cameraDistance) > 0.5;
    }, 120s));
    traveller.Keep("phrase");
    // Each Space reads on to the next phrase; then the talk is finished and Space closes it.
    for (int phrases = 0; phrases < 40 && window.Report().talk == kTalkPhrase && !window.Exited(); ++phrases) {
        const size_t said = window.Report().said;
        window.Xdotool({"key", "space"});
        window.WaitFor("the next phrase", [&] { const SReport r = window.Report(); return r.talk != kTalkPhrase || r.said != said; }, 60s);
    }
    ASSERT_TRUE(window.WaitFor("the end of the welcome", [&] { return window.Report().talk == kTalkFinished; }));
    traveller.Keep("told");
    ASSERT_TRUE(window.KeyOn("CConversationScreen", "space"));
    ASSERT_TRUE(window.WaitFor("the hut free again", [&] { return window.Report().talk == kTalkFree; }));

    // The quest log (J) lists the elder's quest.
    ASSERT_TRUE(window.KeyOn("CConversationScreen", "j"));
    ASSERT_TRUE(window.WaitFor("the quest log with the old key's quest", [&] {
        const SReport r = window.Report();
        return r.questLog && std::find(r.quests.begin(), r.quests.end(), kOldKey) != r.quests.end();
    }));
    traveller.Keep("quests");
    EXPECT_FALSE(window.Exited());
}

} // namespace main_road_test
