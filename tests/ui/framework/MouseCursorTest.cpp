/*
 * Drives a cursor without a thread of its own through its start and stop, its shape numbers and
 * its position. Positions are fed in through the platform's message queue and cursor position,
 * which outlive a test, so the last test resets both.
 */
#include <gtest/gtest.h>

#include "platform/Window.h"
#include "platform/WinDefs.h"
#include "ui/framework/MouseCursor.h"

TEST(MouseCursorTest, ShapesOnlyWhileRunning)
{
    CMouseCursor cursor;
    EXPECT_EQ(cursor.SetCursor(3), -1); // before the start nothing changes
    EXPECT_EQ(cursor.GetCursor(), -1);
    cursor.Init(false, nullptr, 0, true);
    EXPECT_EQ(cursor.SetCursor(3), 0);
    EXPECT_EQ(cursor.SetCursor(-1), -1);
    EXPECT_EQ(cursor.GetCursor(), 3);
    cursor.Stop();
    EXPECT_EQ(cursor.GetCursor(), -1);
}

// The position comes from the mouse messages, is clamped to the screen (its width and height
// included) and stays put while dragging.
TEST(MouseCursorTest, PositionIsClampedAndFrozenWhileDragging)
{
    CMouseCursor cursor;
    cursor.Init(false, nullptr, 0, true);
    cursor.SetScreenSize(640, 480);
    const struct {
        int x, y, wantX, wantY;
    } cases[] = {{10, 20, 10, 20}, {700, 500, 640, 480}, {-5, 3, 0, 3}};
    for (const auto& c : cases) {
        // The casts keep a negative x out of y's half: -5 is packed as 0xFFFB and must be read
        // back as signed to be clamped to 0, not 640.
        platform::PostMessage(WM_MOUSEMOVE, 0, (static_cast<int64_t>(static_cast<uint16_t>(c.y)) << 16) |
                                                   static_cast<uint16_t>(c.x));
        cursor.Update();
        EXPECT_EQ(cursor.x, c.wantX);
        EXPECT_EQ(cursor.y, c.wantY);
    }
    platform::SetCursorPos(100, 100);
    cursor.Update();
    cursor.SetDragging(true);
    platform::SetCursorPos(300, 300);
    // The move to 300 is not lost: the first Update after dragging ends picks it up.
    EXPECT_FALSE(cursor.Update());
    EXPECT_EQ(cursor.x, 100);
    cursor.SetDragging(false);
    EXPECT_TRUE(cursor.Update());
    EXPECT_EQ(cursor.x, 300);
    platform::ResetMessageQueue();
    platform::SetCursorPos(0, 0);
}
