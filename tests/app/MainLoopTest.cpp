/*
 * Checks the game loop in three ways: its time arithmetic on a bare CLoopState, whole idle passes
 * against the global worlds and interface, and the path of window messages through MainWindowProc,
 * RouteInput and PumpMessages. The fixture resets those globals before each of its tests and
 * replaces the clock with a number the test moves by hand, so elapsed times are exact. A test that
 * needs time to go by runs one pass first, because the first measurement gives 0 and only sets the
 * starting point. The startup text tests stand apart and need just a temporary folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "runtime/Settings.h"
#include "runtime/TickLength.h"
#include "app/Application.h"
#include "app/MainLoop.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "game/server/WorldServer.h"
#include "platform/DDraw.h"
#include "platform/Time.h"
#include "platform/WinDefs.h"
#include "platform/Window.h"
#include "render/Visualizator.h"
#include "support/TempDir.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceScreen.h"

namespace {

TEST(MainLoopArithmetic, ElapsedTimeIsMeasuredAndLimited)
{
    CLoopState loop;
    EXPECT_EQ(0u, MeasureElapsed(loop, 5000)); // the first pass
    EXPECT_EQ(40u, MeasureElapsed(loop, 5040));
    // The unsigned difference 4 - 5040 wraps to a huge value, which LimitElapsed has to turn into
    // 0 rather than into a full five ticks.
    EXPECT_EQ(0u, LimitElapsed(MeasureElapsed(loop, 4), 55, false, 15)); // the clock went back
    // The cap follows the tick length: 5 * 55 = 275 and 5 * 27 = 135. While capturing, the
    // measured time is ignored and each frame lasts one movie frame, rounded up. 0x80000000 still
    // counts as a long wait and is capped, while 0xFFFFFFF0 counts as a step back.
    struct Case {
        uint32_t elapsed;
        uint32_t tick;
        bool capture;
        int fps;
        uint32_t expected;
    } cases[] = {
        {40, 55, false, 15, 40},
        {400, 55, false, 15, 275},        // five ticks at most
        {400, 27, false, 15, 135},
        {0xFFFFFFF0u, 55, false, 15, 0},  // a clock that went backwards
        {0x80000000u, 55, false, 15, 275},
        {10, 55, true, 15, 67},           // capture: ceil(1000 / 15)
        {10, 55, true, 30, 34},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, LimitElapsed(c.elapsed, c.tick, c.capture, c.fps)) << c.elapsed;
}

TEST(MainLoopArithmetic, AccumulatorsFollowTheClientSpeed)
{
    // Only the client's share is scaled: 100 ms at speed 0.5 adds 50, while the server gets the
    // full 100. The second call puts the speed back to 1 before adding, so the client reaches 50 +
    // 100 = 150.
    CLoopState loop;
    loop.clientSpeed = 0.5f;
    AccumulateElapsed(loop, 100, true);
    EXPECT_EQ(100u, loop.serverAccumulator);
    EXPECT_EQ(50u, loop.clientAccumulator);
    AccumulateElapsed(loop, 100, false); // the local player is not in the world: speed 1
    EXPECT_EQ(1.0f, loop.clientSpeed);
    EXPECT_EQ(150u, loop.clientAccumulator);

    loop.clientAccumulator = 0x4000000u;
    AccumulateElapsed(loop, 100, false); // above the limit: reset
    EXPECT_EQ(0u, loop.clientAccumulator);
}

TEST(MainLoopArithmetic, ClientSpeedFromTheBalance)
{
    // Balances from 0 to 1 leave the speed at 1. A negative balance slows the client, -1 giving
    // e^-0.1 = 0.9048374, and a larger one speeds it up; the extremes show the limits 0.1 and 10.
    struct Case {
        float balance, speed;
    } cases[] = {
        {-1.0f, 0.9048374f}, {-100.0f, 0.1f}, {0.0f, 1.0f}, {0.5f, 1.0f},
        {1.0f, 1.0f},        {4.0f, 1.1f},    {1e6f, 10.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.speed, ComputeClientSpeed(c.balance), 1e-6f) << c.balance;
}

// A screen that keeps the last input call as "Name a b c".
class CInputRecorder : public CInterfaceScreen {
public:
    // The string belongs to the test and is only written through the pointer, so it must outlive
    // all input sent to this screen.
    CInputRecorder(CInterface3D* owner, std::string* last) : CInterfaceScreen(owner), m_Last(last) {}
    void Create() override {}
    void Destroy() override {}
    void OnMouseMove(uint32_t k, int x, int y) override { Set("MouseMove", k, x, y); }
    void OnLButtonDown(uint32_t k, int x, int y) override { Set("LButtonDown", k, x, y); }
    void OnRButtonDblClk(uint32_t k, int x, int y) override { Set("RButtonDblClk", k, x, y); }
    int OnMouseWheel(uint32_t k, int d, int x, int y) override
    {
        // Set holds three numbers and the wheel has four, so y is appended afterwards.
        Set("MouseWheel", k, d, x);
        m_Last->append(" ").append(std::to_string(y));
        return 1;
    }
    void OnKeyDown(uint32_t k, int r, int f) override { Set("KeyDown", k, r, f); }
    void OnKeyUp(uint32_t k, int r, int f) override { Set("KeyUp", k, r, f); }
    void OnChar(uint32_t k, int r, int f) override { Set("Char", k, r, f); }

private:
    // The 64-bit parameters take both the unsigned key flags and negative ints without changing
    // their value, so -120 is recorded as -120.
    void Set(const char* name, int64_t a, int64_t b, int64_t c)
    {
        *m_Last = std::string(name) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
    }
    std::string* m_Last;
};

// Runs the loop's window handling against the stand-in interface, with a clock of our own.
class MainLoopTest : public ::testing::Test {
protected:
    // The loop, the worlds and the visualizator are process-wide, so whatever an earlier test left
    // in them is cleared here. The visualizator stays released until a test calls Activate.
    void SetUp() override
    {
        platform::ResetMessageQueue();
        // The lambda reads the fixture's own member through this, so TearDown has to remove it
        // before the fixture is destroyed.
        platform::SetTimeSource([this] { return now; });
        g_loop = CLoopState();
        g_application = CApplication();
        g_interface.Reset();
        g_interface.SetWorkFolder(m_work.Path());
        g_interface.Create();
        g_worldServer.Destroy();
        g_worldClient.Destroy();
        g_worldClient.SetCamera(&g_camera);
        g_camera.advancedTicks = 0;
        GetVisualizator()->Release();
        g_tickLength = kNormalTickLength;
    }
    void TearDown() override
    {
        g_interface.Reset();
        platform::SetTimeSource(nullptr);
        platform::ResetMessageQueue();
        GetVisualizator()->Release();
    }
    // The visualizator is created before the activation message, since IsActive is asked of it
    // afterwards.
    void Activate()
    {
        CSettings settings;
        GetVisualizator()->Create(settings);
        MainWindowProc(WM_ACTIVATE, WA_ACTIVE, 0);
    }
    uint32_t now = 1000;
    TempDir m_work;
};

TEST_F(MainLoopTest, ActiveFramesTickBothWorldsOnTheFixedTick)
{
    // The first pass sets the starting time. The next one has 120 ms to spend: two ticks of 55 and
    // a rest of 10 in the accumulator. The camera is advanced by about 2 for the ticks and by 120
    // / 55 = 2.18 for the frame, 4.18 in all.
    Activate();
    RunIdlePass();
    now += 120;
    RunIdlePass();
    EXPECT_EQ(2, g_worldServer.tick);
    EXPECT_EQ(2, g_worldClient.tick); // no local player: the client ticks without updates
    EXPECT_EQ(10u, g_loop.serverAccumulator);
    // One tick per client segment, then the frame's whole elapsed time once more.
    EXPECT_NEAR(2 * 55 * 0.0181818 + 120.0 / 55.0, g_camera.advancedTicks, 1e-3);
    EXPECT_TRUE(g_loop.routingFlag);
}

TEST_F(MainLoopTest, AnInactiveWindowOwesNothingAfterwards)
{
    Activate();
    RunIdlePass();
    MainWindowProc(WM_ACTIVATE, WA_INACTIVE, 0);
    RunIdlePass();
    EXPECT_FALSE(GetVisualizator()->IsActive());
    EXPECT_FALSE(g_loop.routingFlag);
    // The pass after these ten minutes still moves the loop's last time on, though nothing is
    // ticked. Otherwise the 600020 ms would be capped at 275 on return and give five server ticks
    // at once; as it is, only the 20 ms after activation count.
    now += 10 * 60 * 1000;
    RunIdlePass();
    MainWindowProc(WM_ACTIVATE, WA_ACTIVE, 0);
    now += 20;
    RunIdlePass();
    EXPECT_EQ(0, g_worldServer.tick);
    EXPECT_EQ(20u, g_loop.serverAccumulator);
}

TEST_F(MainLoopTest, AFailedTickStopsTheFramesTicking)
{
    Activate();
    RunIdlePass();
    // 200 ms hold three ticks of 55. The server runs all three, but the client has no queued
    // update to work on and runs none.
    now += 200;
    g_worldClient.connectionLost = false;
    g_worldClient.localPlayerInWorld = true; // the client waits for server updates
    RunIdlePass();
    EXPECT_EQ(3, g_worldServer.tick);
    EXPECT_EQ(0, g_worldClient.tick);
    // One more millisecond is far too little for a tick, so the client's tick is paid from the
    // time it still owes; the single queued update allows just one.
    g_worldClient.queuedUpdates = 1;
    now += 1;
    RunIdlePass();
    EXPECT_EQ(1, g_worldClient.tick);
}

TEST_F(MainLoopTest, MessagesGoToTheRouterOnlyAfterADrawnFrame)
{
    platform::Message msg;
    platform::PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, platform::MakeLParam(10, 20));
    // Before the first frame a mouse message goes to the window procedure: the interface sees nothing.
    ASSERT_TRUE(platform::GetMessage(msg));
    MainWindowProc(msg.message, msg.wParam, msg.lParam);
    EXPECT_EQ(nullptr, g_interface.GetTopScreen());
    std::string lastInput;
    g_interface.SetScreen(new CInputRecorder(&g_interface, &lastInput));

    // Mouse positions are read as unsigned words, so 65535 does not become -1. The wheel step is
    // the signed high word of wParam, with the key flags below it; message 0xCC54 carries the step
    // as the whole wParam and no flags. For keys, the low word of lParam is the repeat count and
    // the high word is passed as a signed 16-bit number: 0xC01E gives -16354 and 0x202D gives
    // 8237. WM_SYSKEYDOWN arrives as an ordinary key down.
    struct Case {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
        const char* expected;
    } cases[] = {
        {WM_MOUSEMOVE, 0, platform::MakeLParam(65535, 3), "MouseMove 0 65535 3"},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, platform::MakeLParam(1, 2), "RButtonDblClk 2 1 2"},
        {WM_MOUSEWHEEL, (static_cast<uint64_t>(static_cast<uint16_t>(-120)) << 16) | MK_SHIFT, platform::MakeLParam(5, 6),
         "MouseWheel 4 -120 5 6"},
        {0xCC54, 240, platform::MakeLParam(7, 8), "MouseWheel 0 240 7 8"},
        {WM_KEYDOWN, 'A', 0x001E0001, "KeyDown 65 1 30"},
        {WM_KEYUP, 'A', static_cast<int64_t>(0xC01E0001u), "KeyUp 65 1 -16354"},
        {WM_SYSKEYDOWN, 'X', 0x202D0001, "KeyDown 88 1 8237"},
        {WM_CHAR, 'a', 0x001E0001, "Char 97 1 30"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(1, RouteInput(c.message, c.wParam, c.lParam));
        EXPECT_EQ(c.expected, lastInput);
    }
}

TEST_F(MainLoopTest, AltF4QuitsOnlyWhenQuittingIsAllowed)
{
    platform::Message msg;
    // While quitting is not allowed, neither the key nor a direct call may leave anything in the
    // queue; QuitApplication reports this by returning false.
    SetQuitAllowed(false);
    RouteInput(WM_SYSKEYDOWN, VK_F4, 0x203E0001);
    EXPECT_FALSE(platform::PeekMessage(msg, false));
    EXPECT_FALSE(QuitApplication(3));
    SetQuitAllowed(true);
    RouteInput(WM_SYSKEYDOWN, VK_F4, 0x203E0001);
    // The peek leaves the message in the queue, so GetMessage can then show that it is a quit: it
    // returns false, with the exit code in wParam. Alt+F4 gives code 0, and QuitApplication passes
    // on its argument.
    ASSERT_TRUE(platform::PeekMessage(msg, false));
    EXPECT_FALSE(platform::GetMessage(msg));
    EXPECT_EQ(0u, msg.wParam);
    EXPECT_TRUE(QuitApplication(3));
    EXPECT_FALSE(platform::GetMessage(msg));
    EXPECT_EQ(3u, msg.wParam);
}

TEST_F(MainLoopTest, CloseBecomesQuitThroughTheWindowProcedure)
{
    platform::PostMessage(WM_CLOSE, 0, 0);
    platform::Message msg;
    int handled = 0;
    while (platform::GetMessage(msg)) {
        MainWindowProc(msg.message, msg.wParam, msg.lParam);
        // Ends the test if closing never leads to a quit message, as the loop would otherwise have
        // no guaranteed end.
        ASSERT_LT(++handled, 5);
    }
    EXPECT_EQ(0u, msg.wParam);
    // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so the 3 checks that the
    // command is still recognised with those bits set.
    EXPECT_EQ(0, MainWindowProc(WM_SYSCOMMAND, SC_SCREENSAVE | 3, 0));
    EXPECT_EQ(0, MainWindowProc(WM_SYSCOMMAND, SC_MONITORPOWER, 2));
}

TEST_F(MainLoopTest, PumpingKeepsAQuitForTheLoop)
{
    platform::PostMessage(WM_PAINT, 0, 0);
    platform::PostQuitMessage(4);
    // Pumping must not swallow the quit: the main loop learns of it from GetMessage returning
    // false, and needs the exit code 4 intact.
    PumpMessages();
    platform::Message msg;
    EXPECT_FALSE(platform::GetMessage(msg));
    EXPECT_EQ(4u, msg.wParam);
}

TEST(StartupMessages, ShortOrMissingFilesGiveTheBuiltInTexts)
{
    // Fewer than two lines give both built-in texts, never a mix, and a line end after the only
    // line does not count as a second. Lines are trimmed, and an empty line between others is kept
    // so that later texts hold their index.
    TempDir dir;
    const CStringArray builtIn = {"This Game requires DX7 in order to run!",
                                  "Not enough free disk space - play on your own risk!"};
    EXPECT_EQ(builtIn, ReadStartupMessages(dir.File("missing.txt")));
    EXPECT_EQ(builtIn, ReadStartupMessages(dir.Write("one.txt", "only one line")));
    EXPECT_EQ(builtIn, ReadStartupMessages(dir.Write("one-ended.txt", "only one line\r\n")));
    EXPECT_EQ((CStringArray{"First", "Second"}), ReadStartupMessages(dir.Write("two.txt", " First \r\nSecond\r\n")));
    EXPECT_EQ((CStringArray{"First", "", "Third"}), ReadStartupMessages(dir.Write("gap.txt", "First\n\nThird\n")));
    // The length is passed because the literal contains a zero byte, at which a plain C string
    // would end.
    std::string damaged("\0\xff\n\x01", 4);
    EXPECT_EQ(builtIn, ReadStartupMessages(dir.Write("bin.txt", damaged))); // nothing before the zero byte
    // Reading stops at the zero byte, but two lines come before it, which is enough for the file
    // to be used.
    std::string cut("One\nTwo\0Three\nFour", 18);
    EXPECT_EQ((CStringArray{"One", "Two"}), ReadStartupMessages(dir.Write("cut.txt", cut)));
}


// A frame is cleared, begun, ended and presented by the visualizator: the presented picture holds the
// clear colour; without "present" the scene is drawn but not shown; an inactive window or an interface
// that is not ready draws nothing.
TEST_F(MainLoopTest, FramesAreDrawnThroughTheVisualizator)
{
    Activate();
    CD3DVisualizator* visualizator = GetVisualizator();
    ASSERT_TRUE(visualizator->IsActive());
    visualizator->clearColor = 0xFF0000FF;
    uint32_t shown = 0;
    // Reads the first pixel in either depth. In 16 bits, pure blue is 0x001F and is translated to
    // the 32-bit clear colour; in other depths the top byte is filled in, as it need not hold an
    // alpha value.
    SetPresenter([&](const PresentedFrame& frame) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, frame.pixels, frame.format.dwRGBBitCount / 8);
        shown = frame.format.dwRGBBitCount == 16 ? (pixel == 0x001F ? 0xFF0000FFu : pixel) : (pixel | 0xFF000000u);
    });
    g_interface.screenReady = true;
    // The counters run on from earlier use, so the checks compare against their values at this
    // point.
    const uint32_t scenes = visualizator->scenes, flips = visualizator->flips;
    RenderFrame(true, true);
    EXPECT_EQ(visualizator->scenes, scenes + 1);
    EXPECT_EQ(visualizator->flips, flips + 1);
    EXPECT_EQ(shown, 0xFF0000FFu);
    RenderFrame(false, true);
    EXPECT_EQ(visualizator->scenes, scenes + 2);
    EXPECT_EQ(visualizator->flips, flips + 1);

    g_interface.screenReady = false;
    RenderFrame(true, true);
    // Made ready again so that the inactive window alone is what stops the next frame.
    g_interface.screenReady = true;
    MainWindowProc(WM_ACTIVATE, WA_INACTIVE, 0);
    RenderFrame(true, true);
    EXPECT_EQ(visualizator->scenes, scenes + 2);
    EXPECT_EQ(visualizator->flips, flips + 1);
    // The presenter refers to the local variable shown, so it must be removed before the test
    // returns.
    SetPresenter(nullptr);
}

} // namespace
