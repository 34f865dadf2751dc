/*
 * Checks the message queue and the main window's part in it, with no window backend set. Messages
 * are posted from the test itself, from other threads, from a signal handler and by window calls,
 * then taken with PeekMessage or GetMessage. The queue outlives each test, so the fixture empties
 * it before and after.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "platform/WinDefs.h"
#include "platform/Window.h"

using namespace platform;

namespace {

class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetWindowBackend(nullptr);
        ResetMessageQueue();
    }
    void TearDown() override
    {
        // The window goes first, because destroying it can leave a WM_DESTROY that the reset then
        // clears.
        DestroyMainWindow();
        ResetMessageQueue();
    }
};

TEST_F(MessageQueueTest, MessagesComeInOrderAndPeekWithoutRemovalKeepsThem)
{
    PostMessage(WM_KEYDOWN, 'A', 1);
    PostMessage(WM_CHAR, 'a', 1);
    Message msg;
    // False leaves the message in the queue, so the second peek and the GetMessage after it see
    // the same key again.
    ASSERT_TRUE(PeekMessage(msg, false));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    ASSERT_TRUE(PeekMessage(msg, false));
    EXPECT_EQ(msg.message, WM_KEYDOWN);

    ASSERT_TRUE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.wParam, uint64_t('A'));
    ASSERT_TRUE(PeekMessage(msg, true));
    EXPECT_EQ(msg.message, WM_CHAR);
    EXPECT_FALSE(PeekMessage(msg, true));
}

TEST_F(MessageQueueTest, QuitComesAfterWhatWasPostedAndCarriesTheExitCode)
{
    // The quit is posted first but delivered last: it waits until the queue has no other message.
    // GetMessage returns false for it but still fills in the message, whose 64-bit wParam gives -1
    // again when cast to int.
    PostQuitMessage(-1);
    PostMessage(WM_PAINT, 0, 0);
    Message msg;
    ASSERT_TRUE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_PAINT);
    EXPECT_FALSE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(static_cast<int>(msg.wParam), -1);
    EXPECT_FALSE(PeekMessage(msg, true)) << "the quit is taken once";
}

TEST_F(MessageQueueTest, GetMessageWaitsForAnotherThread)
{
    std::thread poster([] {
        // The delay lets the main thread reach its wait, so the post has to wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(10, 20));
    });
    Message msg;
    EXPECT_TRUE(GetMessage(msg));
    poster.join();
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    EXPECT_EQ(LOWORD(msg.lParam), 10);
    EXPECT_EQ(HIWORD(msg.lParam), 20);
}

TEST_F(MessageQueueTest, CloseRequestsBecomeOneCloseMessage)
{
    RequestClose();
    RequestClose();
    Message msg;
    ASSERT_TRUE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_CLOSE);
    EXPECT_FALSE(PeekMessage(msg, true));

    // Requests merge only while one is pending. After the first WM_CLOSE was taken, a new request
    // gives a new message and also wakes a waiting GetMessage.
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        RequestClose();
    });
    ASSERT_TRUE(GetMessage(msg));
    closer.join();
    EXPECT_EQ(msg.message, WM_CLOSE);
}

TEST_F(MessageQueueTest, TerminationSignalAsksToClose)
{
    InstallCloseSignals();
    // raise returns only after the handler has run in this thread, so the request is already there
    // when GetMessage looks.
    std::raise(SIGTERM);
    Message msg;
    ASSERT_TRUE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_CLOSE);
    std::signal(SIGTERM, SIG_DFL);
}

TEST_F(MessageQueueTest, DefaultCloseDestroysTheWindow)
{
    ASSERT_TRUE(CreateMainWindow("test", 640, 480));
    EXPECT_EQ(DefWindowProc(WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(MainWindowExists());
    Message msg;
    ASSERT_TRUE(PeekMessage(msg, true));
    EXPECT_EQ(msg.message, WM_DESTROY);
    EXPECT_EQ(DefWindowProc(WM_PAINT, 0, 0), 0);
    EXPECT_FALSE(PeekMessage(msg, true));
}

TEST_F(MessageQueueTest, HeadlessWindowIsActivatedWhenFirstShown)
{
    ASSERT_TRUE(CreateMainWindow("test", 640, 480));
    Message msg;
    EXPECT_FALSE(PeekMessage(msg, true)) << "nothing before it is shown";
    ShowMainWindow(SW_SHOWNORMAL);
    ASSERT_TRUE(PeekMessage(msg, true));
    EXPECT_EQ(msg.message, WM_ACTIVATE);
    // The low word holds the activation state and the high word the minimised flag, which is 0
    // here.
    EXPECT_EQ(LOWORD(msg.wParam), WA_ACTIVE);
    EXPECT_EQ(HIWORD(msg.wParam), 0);

    ShowMainWindow(SW_MINIMIZE);
    EXPECT_TRUE(IsMainWindowIconic());
    ShowMainWindow(SW_RESTORE);
    EXPECT_FALSE(IsMainWindowIconic());
    EXPECT_FALSE(PeekMessage(msg, true)) << "activated once only";
}

TEST(MakeLParam, PacksWordsAndKeepsTheSignOfTheHighWord)
{
    // 0xE03E has its top bit set, so the packed value is negative and shifting it right by 16
    // gives -8130. Bit 29 of the whole is bit 13 of the high word, which is set in 0xE03E.
    const int64_t lParam = MakeLParam(0x1234, 0xE03E);
    EXPECT_EQ(LOWORD(lParam), 0x1234);
    EXPECT_EQ(HIWORD(lParam), 0xE03E);
    EXPECT_EQ(lParam >> 16, static_cast<int16_t>(0xE03E));
    EXPECT_TRUE(lParam & (1 << 29));
}

} // namespace
