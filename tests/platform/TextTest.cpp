/*
 * Checks fonts and text drawing without a window. Canvas owns a block of 32-bit pixels and a
 * CTextDC that draws into it, so a test draws first and then looks at single pixels or at the
 * bounds of one colour. Glyph widths depend on the installed faces, so expected widths and line
 * heights are taken from the font itself and not written as numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Text.h"

namespace {

DDPIXELFORMAT Format32()
{
    DDPIXELFORMAT format;
    format.dwFlags = DDPF_RGB;
    format.dwRGBBitCount = 32;
    format.dwRBitMask = 0xFF0000;
    format.dwGBitMask = 0x00FF00;
    format.dwBBitMask = 0x0000FF;
    return format;
}

struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels;
    // Has to stay declared after pixels: members are initialised in declaration order, and dc is
    // given the address of that buffer.
    CTextDC dc;
    Canvas(int w, int h)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h),
          dc(reinterpret_cast<uint8_t*>(pixels.data()), w * 4, w, h, Format32())
    {
    }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // The columns and rows that hold the colour.
    RECT Bounds(uint32_t colour) const
    {
        // Starts inside out, so the first hit sets all four sides. Right and bottom are one past
        // the last hit: a single pixel at (3, 4) gives {3, 4, 4, 5}, while no hit leaves right and
        // bottom at -1.
        RECT r = {width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) == colour) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r;
    }
};

} // namespace

// The interface's point fonts at 96 dpi: 10.4, 11.2 and 14.4 points, and the 75-point probe whose
// height gives the scale 1.0.
TEST(TextFontTest, PointFontsTakeTheirHeightAtNinetySixDpi)
{
    // The height is tenths * 96 / 720, rounded and negated: 104 gives 13.87 and so -14, 144 gives
    // 19.2 and so -19.
    const struct {
        int tenths;
        int height;
    } cases[] = {{104, -14}, {112, -15}, {144, -19}, {750, -100}};
    for (const auto& c : cases) {
        auto font = CTextFont::CreatePointFont(c.tenths, "Times New Roman");
        ASSERT_NE(font, nullptr) << "the Liberation faces are installed";
        EXPECT_EQ(font->GetLogHeight(), c.height) << c.tenths;
        // A negative height measures the characters alone, so a whole line is taller than that.
        EXPECT_GT(font->GetLineHeight(), -c.height);
    }
    EXPECT_EQ(CTextFont::CreatePointFont(0, "Times New Roman"), nullptr);
}

TEST(TextFontTest, ExtentsAddUpAndMonoIsFixedPitch)
{
    auto serif = CTextFont::CreatePointFont(112, "Times New Roman");
    const SIZE ab = serif->GetTextExtent("ab", 2);
    EXPECT_EQ(ab.cx, serif->GetTextExtent("a", 1).cx + serif->GetTextExtent("b", 1).cx);
    EXPECT_EQ(ab.cy, serif->GetLineHeight());
    EXPECT_GT(serif->GetTextExtent("W", 1).cx, serif->GetTextExtent("i", 1).cx);
    EXPECT_EQ(serif->GetTextExtent("", 0).cx, 0);
    auto mono = CTextFont::CreatePointFont(112, "Courier New");
    EXPECT_EQ(mono->GetTextExtent("W", 1).cx, mono->GetTextExtent("i", 1).cx);
}

TEST(TextFontTest, BytesDecodeThroughTheCodePage)
{
    EXPECT_EQ(DecodeCodePageText("\x80\xE9", 2, 0), std::u32string(U"\u20AC\u00E9"));
    // A lead byte and its trail byte are one character; a lone lead byte at the end is shown as '?'.
    EXPECT_EQ(DecodeCodePageText("a\x82\xA0", 3, 932), std::u32string(U"a\u3042"));
    EXPECT_EQ(DecodeCodePageText("a\x82", 2, 932), std::u32string(U"a?"));
}

TEST(TextDrawTest, TextIsDrawnInItsColourInsideTheRectangleOnly)
{
    Canvas canvas(120, 40);
    auto font = CTextFont::CreatePointFont(144, "Times New Roman");
    canvas.dc.SelectFont(font.get());
    canvas.dc.SetBkMode(TRANSPARENT);
    // RGB puts red in the lowest byte, so this colour is the number 0x302010, while the canvas
    // pixels hold it as 0x102030.
    canvas.dc.SetTextColor(RGB(0x10, 0x20, 0x30));
    RECT rect = {10, 5, 50, 30};
    const int height = canvas.dc.DrawText("WWWWWWWW", -1, &rect, 0);
    EXPECT_EQ(height, font->GetLineHeight());
    const RECT drawn = canvas.Bounds(0x102030);
    EXPECT_GE(drawn.left, 10);
    EXPECT_LE(drawn.right, 50); // clipped at the right edge
    // Eight W's are wider than the 40 columns of the rectangle, so the ink reaches the last one,
    // column 49, and stops there.
    EXPECT_EQ(drawn.right, 50);
    EXPECT_GE(drawn.top, 5);
    // Each pixel is either untouched or exactly the text colour, so glyph edges are not blended
    // with the background.
    for (uint32_t p : canvas.pixels)
        EXPECT_TRUE(p == 0 || p == 0x102030);
}

TEST(TextDrawTest, AlignmentPlacesTheLine)
{
    auto font = CTextFont::CreatePointFont(112, "Times New Roman");
    const int width = font->GetTextExtent("Ok", 2).cx;
    const struct {
        uint32_t format;
        int left; // pen start of the line
    } cases[] = {{DT_LEFT, 0}, {DT_CENTER, (100 - width) / 2}, {DT_RIGHT, 100 - width}};
    // Holds the ink bounds of the left-aligned line, so DT_LEFT must stay the first case.
    // Comparing with it cancels the small gap between the pen start and the first glyph's ink.
    RECT reference{};
    for (const auto& c : cases) {
        Canvas canvas(100, 30);
        canvas.dc.SelectFont(font.get());
        canvas.dc.SetBkMode(TRANSPARENT);
        canvas.dc.SetTextColor(0xFFFFFF);
        RECT rect = {0, 0, 100, 30};
        canvas.dc.DrawText("Ok", -1, &rect, c.format);
        const RECT drawn = canvas.Bounds(0xFFFFFF);
        if (c.format == DT_LEFT)
            reference = drawn;
        EXPECT_EQ(drawn.left - reference.left, c.left) << c.format;
        EXPECT_EQ(drawn.top, reference.top);
    }
}

TEST(TextDrawTest, WordBreakAndLineEndsMakeLines)
{
    Canvas canvas(200, 200);
    auto font = CTextFont::CreatePointFont(112, "Times New Roman");
    canvas.dc.SelectFont(font.get());
    const int line = font->GetLineHeight();
    const int word = font->GetTextExtent("alpha beta", 10).cx;
    // Exactly as wide as "alpha beta", so those two words fit on the first line and "gamma" moves
    // to the second.
    RECT rect = {0, 0, word, 0};
    EXPECT_EQ(canvas.dc.DrawText("alpha beta gamma", -1, &rect, DT_CALCRECT | DT_WORDBREAK), 2 * line);
    EXPECT_EQ(rect.bottom, 2 * line);
    EXPECT_EQ(rect.right, word);
    // A word wider than the rectangle is kept whole on one line and not split.
    rect = {0, 0, 10, 0};
    EXPECT_EQ(canvas.dc.DrawText("unbreakable", -1, &rect, DT_CALCRECT | DT_WORDBREAK), line);
    rect = {0, 0, 200, 0};
    // "\r\n" counts as one line end; taken as two it would give four lines.
    EXPECT_EQ(canvas.dc.DrawText("one\r\ntwo\nthree", -1, &rect, DT_CALCRECT), 3 * line);
    EXPECT_EQ(canvas.dc.DrawText("one\ntwo", -1, &rect, DT_CALCRECT | DT_SINGLELINE), line);
    // A single '&' is a prefix mark; "&&" is one ampersand.
    RECT r = {0, 0, 200, 0};
    canvas.dc.DrawText("a&b", -1, &r, DT_CALCRECT);
    EXPECT_EQ(r.right, font->GetTextExtent("ab", 2).cx);
    r = {0, 0, 200, 0};
    canvas.dc.DrawText("a&b", -1, &r, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(r.right, font->GetTextExtent("a&b", 3).cx);
}

TEST(TextDrawTest, FramesFillsAndPixels)
{
    Canvas canvas(10, 8);
    // The part off the canvas is cut away, and right and bottom are exclusive: (2, 1) is the last
    // pixel filled and (3, 1) stays clear.
    canvas.dc.FillRect({-5, -5, 3, 2}, RGB(1, 2, 3));
    EXPECT_EQ(canvas.At(2, 1), 0x010203u);
    EXPECT_EQ(canvas.At(3, 1), 0u);
    canvas.dc.FrameRect({4, 2, 8, 6}, RGB(0xFF, 0, 0));
    EXPECT_EQ(canvas.At(4, 2), 0xFF0000u);
    EXPECT_EQ(canvas.At(7, 5), 0xFF0000u);
    EXPECT_EQ(canvas.At(5, 3), 0u);
    EXPECT_EQ(canvas.dc.GetPixel(4, 2), RGB(0xFF, 0, 0));
    // Column 10 is just outside a canvas ten pixels wide, which gives the invalid colour value.
    EXPECT_EQ(canvas.dc.GetPixel(10, 0), 0xFFFFFFFFu);
}
