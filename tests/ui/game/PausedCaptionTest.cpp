// The main window's caption says when a game of the sample installation stands paused: the pause key
// of the battle screen asks the server to pause, and the client world shows the paused caption once
// the server's status says so, and the window caption again when the game goes on.
#include "NewGameFixture.h"

#include "platform/Window.h"

namespace {

// Space, bound to the pause in the installation's keys.
constexpr int kKeyPause = 0x39;

class PausedCaptionTest : public NewGameFixture {
protected:
    PausedCaptionTest() : NewGameFixture(0) {}
    void SetUp() override
    {
        NewGameFixture::SetUp();
        // The application's window, with its caption.
        ASSERT_TRUE(platform::CreateMainWindow("Brantovelle", 800, 600));
    }
    void TearDown() override
    {
        platform::DestroyMainWindow();
        platform::ResetMessageQueue();
        NewGameFixture::TearDown();
    }
    // Steps until the client world's pause is as wanted (the request goes to the server and its
    // status comes back).
    bool StepUntilPaused(bool paused)
    {
        for (int i = 0; i < 6 && g_worldClient.paused != paused; ++i)
            Step();
        return g_worldClient.paused == paused;
    }
};

TEST_F(PausedCaptionTest, ThePauseKeyShowsThePausedCaptionUntilTheGameGoesOn)
{
    ASSERT_NE(StartNewGame(), nullptr);
    EXPECT_EQ(platform::GetMainWindowCaption(), "Brantovelle");

    Run("key 0 " + std::to_string(kKeyPause));
    ASSERT_TRUE(StepUntilPaused(true));
    EXPECT_TRUE(g_worldServer.paused);
    EXPECT_EQ(platform::GetMainWindowCaption(), "Brantovelle Paused");
    // The status of every further tick leaves it so.
    Step();
    EXPECT_EQ(platform::GetMainWindowCaption(), "Brantovelle Paused");

    Run("key 0 " + std::to_string(kKeyPause));
    ASSERT_TRUE(StepUntilPaused(false));
    EXPECT_EQ(platform::GetMainWindowCaption(), "Brantovelle");
}

} // namespace
