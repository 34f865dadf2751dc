/*
 * Checks message boxes, the clock and the mouse through the replaceable functions behind them.
 * These replacements are global and some capture a test's local variables by reference, so each is
 * taken out again before its test ends.
 */
#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "platform/Mouse.h"
#include "platform/Time.h"
#include "platform/WinDefs.h"

using namespace platform;

namespace {

TEST(MessageBox, HookAnswersFirstThenTheConsoleWithTheFirstButton)
{
    std::string seen;
    SetMessageBoxHook([&](const std::string& text, const std::string& caption, uint32_t type) {
        seen = caption + "|" + text + "|" + std::to_string(type);
        return IDCANCEL;
    });
    // The backend gives a different answer from the hook, so IDCANCEL below proves that the hook
    // is asked first.
    SetMessageBoxBackend([](const std::string&, const std::string&, uint32_t) { return IDNO; });
    EXPECT_EQ(MessageBox("Continue?", "Brantovelle", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    // 33 is MB_OKCANCEL (1) plus MB_ICONQUESTION (32), so the type arrives with its icon bits.
    EXPECT_EQ(seen, "Brantovelle|Continue?|33");

    SetMessageBoxHook(nullptr);
    EXPECT_EQ(MessageBox("Sure?", "Brantovelle", MB_YESNO), IDNO) << "the backend when no hook";
    // With neither hook nor backend the text goes to stderr and the first button answers: Yes for
    // MB_YESNO, OK for the others.
    SetMessageBoxBackend(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("Sure?", "Brantovelle", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox("Low disk space", "Brantovelle", MB_OKCANCEL), IDOK);
    EXPECT_EQ(MessageBox("Error", "Brantovelle", MB_OK | MB_ICONERROR), IDOK);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Brantovelle: Low disk space"), std::string::npos);
}

TEST(Time, ReplacedClockWrapsAndRealOneReturns)
{
    // Adding 0x20 to 0xFFFFFFF0 wraps to 0x10, and the unsigned difference is still 0x20.
    uint32_t now = 0xFFFFFFF0u;
    SetTimeSource([&] { return now; });
    const uint32_t before = TimeGetTime();
    now += 0x20;
    EXPECT_EQ(TimeGetTime() - before, 0x20u) << "differences survive the wrap";
    SetTimeSource(nullptr);
    const uint32_t start = TimeGetTime();
    Sleep(5);
    EXPECT_GE(TimeGetTime() - start, 5u);
}

TEST(Mouse, StateOnlyWhileAcquired)
{
    bool relative = false;
    bool refuse = false;
    MouseSource source;
    source.setRelative = [&](bool on) {
        if (refuse)
            return false;
        relative = on;
        return true;
    };
    source.read = [] {
        MouseState state;
        state.x = 3;
        state.y = -2;
        state.buttons[1] = 0x80;
        return state;
    };
    SetMouseSource(source);

    MouseDevice mouse;
    MouseState state;
    // A value left from before shows that a failed GetState overwrites the state with zeros.
    state.x = 99;
    EXPECT_FALSE(mouse.GetState(state));
    EXPECT_EQ(state.x, 0) << "a zero state while not acquired";
    ASSERT_TRUE(mouse.Acquire());
    EXPECT_TRUE(relative);
    ASSERT_TRUE(mouse.GetState(state));
    EXPECT_EQ(state.x, 3);
    EXPECT_EQ(state.y, -2);
    EXPECT_EQ(state.buttons[1], 0x80);
    mouse.Unacquire();
    EXPECT_FALSE(relative);
    // When the source refuses relative mode, Acquire must fail and leave the device not acquired.
    refuse = true;
    EXPECT_FALSE(mouse.Acquire());
    EXPECT_FALSE(mouse.IsAcquired());
    SetMouseSource(MouseSource{});
}

} // namespace
