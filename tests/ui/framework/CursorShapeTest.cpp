// The cursor's shapes: frames, hot spots, masks, the frame clock, the cut at the screen's edges and
// the drawing over the screen's pixels.
#include <gtest/gtest.h>

#include <vector>

#include "render/MMPHeader.h"
#include "ui/framework/MouseCursor.h"

namespace {

std::vector<int> Sides(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// A picture of the given frames, each frame filled with its colour but for a transparent first
// column.
std::vector<uint32_t> Frames(int frames, int size, uint32_t colour)
{
    std::vector<uint32_t> argb(static_cast<size_t>(frames * size * size), colour);
    for (int y = 0; y < size; ++y)
        for (int f = 0; f < frames; ++f)
            argb[static_cast<size_t>(y * frames * size + f * size)] = 0xFF000000u; // black: see-through
    return argb;
}

TEST(CursorShapeTest, FramesHotSpotAndMask)
{
    CCursorShape shape;
    ASSERT_TRUE(shape.Build(Frames(3, 32, 0xFF102030), 96, 32, 32, 16, 32));
    EXPECT_EQ(3, shape.frameCount);
    EXPECT_EQ(32, shape.frameWidth);
    EXPECT_EQ(32, shape.frameHeight);
    EXPECT_EQ(32, shape.hotX);
    EXPECT_EQ(16, shape.hotY);
    EXPECT_EQ(0xFFFFFFFFu, shape.mask[0]);
    EXPECT_EQ(0u, shape.mask[1]);
    CCursorShape small;
    ASSERT_TRUE(small.Build(Frames(1, 16, 0xFFFFFFFF), 16, 16, 32, 16, 16));
    EXPECT_EQ(16, small.hotX); // scaled by 16 / 32
    EXPECT_EQ(8, small.hotY);
    CCursorShape bad;
    EXPECT_FALSE(bad.Build({}, 0, 0, 0, 0, 32));
    EXPECT_FALSE(bad.Build(std::vector<uint32_t>(8 * 16), 8, 16, 0, 0, 32)); // narrower than high
    // Frames larger than the cursor's size would not fit the surfaces that keep what lies under it.
    const struct {
        int width, height, cursorSize;
    } tooLarge[] = {{64, 64, 32}, {128, 64, 32}, {4092, 33, 32}, {32, 32, 16}};
    for (const auto& c : tooLarge)
        EXPECT_FALSE(bad.Build(Frames(c.width / c.height, c.height, 0xFFFFFFFF), c.width, c.height, 0, 0, c.cursorSize))
            << c.width << " x " << c.height << " for size " << c.cursorSize;
    CMouseCursor cursor;
    cursor.Init(false, nullptr, 0, true);
    CCursorShape large;
    ASSERT_TRUE(large.Build(Frames(1, 64, 0xFFFFFFFF), 64, 64, 0, 0, 64));
    cursor.SetShape(CURSOR_DEFAULT, large);
    EXPECT_EQ(0, cursor.GetShapes()[CURSOR_DEFAULT].frameCount) << "a shape built for a larger cursor is refused";
    cursor.Stop();

    // Pictures come as 8888 MMP files; other bytes are refused.
    std::vector<uint32_t> argb = Frames(2, 4, 0xFFABCDEF);
    std::vector<uint8_t> file(CMMPHeader::kSize + argb.size() * 4);
    ASSERT_GT(WriteMMP8888(file.data(), file.size(), 8, 4, argb.data()), 0u);
    std::vector<uint32_t> read;
    int w = 0, h = 0;
    ASSERT_TRUE(CCursorShape::ReadPicture(file.data(), file.size(), read, w, h));
    EXPECT_EQ(8, w);
    EXPECT_EQ(4, h);
    EXPECT_EQ(argb, read);
    EXPECT_FALSE(CCursorShape::ReadPicture(file.data(), file.size() - 1, read, w, h));
    EXPECT_FALSE(CCursorShape::ReadPicture(file.data(), 10, read, w, h));
}

TEST(CursorShapeTest, AnimationClockKeepsTheRemainder)
{
    CMouseCursor cursor;
    cursor.Init(false, nullptr, 0, true);
    CCursorShape shape;
    ASSERT_TRUE(shape.Build(Frames(3, 32, 0xFF808080), 96, 32, 0, 0, 32));
    // The wait shape is the fourth of the table.
    cursor.SetShape(CURSOR_WAIT, shape);
    cursor.SetCursor(CURSOR_WAIT);
    cursor.animationClock = 1000;
    EXPECT_FALSE(cursor.AdvanceAnimation(1100));
    EXPECT_TRUE(cursor.AdvanceAnimation(1300)); // two steps of 125 ms, 50 ms kept
    EXPECT_EQ(1250u, cursor.animationClock);
    const auto frame = [&] { return cursor.GetShapes()[CURSOR_WAIT].currentFrame; };
    EXPECT_EQ(2, frame());
    cursor.AdvanceAnimation(1375);
    EXPECT_EQ(0, frame()); // wraps after the third frame
    cursor.Stop();
}

TEST(CursorShapeTest, EdgesCutTheShapeAndTheDrawingKeepsSeeThroughPixels)
{
    CMouseCursor cursor;
    cursor.Init(false, nullptr, 0, true);
    cursor.SetScreenSize(64, 48);
    CCursorShape shape;
    ASSERT_TRUE(shape.Build(Frames(1, 32, 0xFFFF0000), 32, 32, 0, 0, 32));
    cursor.SetShape(CURSOR_DEFAULT, shape);
    cursor.SetCursor(CURSOR_DEFAULT);
    cursor.x = 50;
    cursor.y = 40;
    RECT next, source;
    ASSERT_TRUE(cursor.PlaceShape(next, source));
    EXPECT_EQ((std::vector<int>{50, 40, 64, 48}), Sides(next));
    EXPECT_EQ((std::vector<int>{0, 0, 14, 8}), Sides(source));
    cursor.x = 64; // the position may equal the screen's width
    EXPECT_FALSE(cursor.PlaceShape(next, source));

    // Drawn at (2, 1) over a 32-bit and a 16-bit screen: the first column stays as it was.
    cursor.x = 2;
    cursor.y = 1;
    ASSERT_TRUE(cursor.PlaceShape(next, source));
    std::vector<uint32_t> screen32(64 * 48, 0x11223344);
    cursor.Compose(screen32.data(), 64 * 4, 32, next, source);
    EXPECT_EQ(0x11223344u, screen32[1 * 64 + 2]);
    EXPECT_EQ(0xFFFF0000u, screen32[1 * 64 + 3]);
    EXPECT_EQ(0x11223344u, screen32[0 * 64 + 3]);
    std::vector<uint16_t> screen16(64 * 48, 0x1234);
    cursor.Compose(screen16.data(), 64 * 2, 16, next, source);
    EXPECT_EQ(0x1234, screen16[1 * 64 + 2]);
    EXPECT_EQ(0xF800, screen16[1 * 64 + 3]);
    cursor.Stop();
}

} // namespace
