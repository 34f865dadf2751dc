/*
 * Checks the interface's off-screen surfaces pixel by pixel: layout scaling, text and shadow,
 * storing pixels away and bringing them back, blits to the screen, grey and 16-bit copies, and
 * wrapped text. The tests draw into a surface, then read it back through GetPixel, or call Draw
 * and read the screen itself. Expected colours first go through the pixel format of the surface,
 * so that rounding in narrow channels does not count as a difference. The byte counters are static
 * and shared by the surfaces, so they are compared with their values at the start of the test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "InterfaceTestSupport.h"
#include "ui/framework/InterfaceSurface.h"

namespace {

// Rows are found by the pitch in bytes, not by the width, and only as many bytes are copied as a
// pixel has, so 16-bit and 32-bit screens both work. The top byte is masked off to leave plain
// RRGGBB.
uint32_t ScreenArgb(IDirectDrawSurface7* screen, int x, int y)
{
    const PixelLayout layout(screen->Format());
    uint32_t pixel = 0;
    std::memcpy(&pixel, screen->Bits() + static_cast<size_t>(y) * screen->Pitch() + static_cast<size_t>(x) * layout.bytes,
                static_cast<size_t>(layout.bytes));
    return layout.ToArgb(pixel) & 0xFFFFFF;
}

// The ARGB a GDI colour shows as in the surface's format (the low bits of narrow channels are lost).
uint32_t AsShown(CInterfaceSurface& surface, COLORREF colour)
{
    const PixelLayout layout(surface.GetSurface()->m_Surface->Format());
    // A COLORREF holds red in its lowest byte, so red and blue change places: 0x31B3FF becomes
    // 0xFFB331. Going to the surface's format and back then drops the bits it cannot hold.
    const uint32_t argb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    return layout.ToArgb(layout.FromArgb(argb)) & 0xFFFFFF;
}

class InterfaceSurfaceTest : public ::testing::Test, public CInterfaceFixture {};

} // namespace

TEST_F(InterfaceSurfaceTest, LayoutRectangleIsScaledToThePixelSize)
{
    // The layout is 800 x 600 over a screen of 200 x 150 pixels, so each coordinate is divided by
    // 4: left 400 becomes 100, and the height of 300 becomes 75.
    CInterfaceSurface surface(&root, RECT{400, 300, 800, 600}, 0);
    EXPECT_EQ(surface.GetWidth(), 100);
    EXPECT_EQ(surface.GetHeight(), 75);
    EXPECT_EQ(surface.GetRect().left, 100);
    EXPECT_EQ(surface.GetRect().top, 75);
    EXPECT_TRUE(surface.IsShown());
    // MoveTo takes layout units too and keeps the size: left 8 / 4 = 2, right 2 + 100 = 102.
    surface.MoveTo(8, 4);
    EXPECT_EQ(surface.GetRect().left, 2);
    EXPECT_EQ(surface.GetRect().top, 1);
    EXPECT_EQ(surface.GetRect().right, 102);
    EXPECT_EQ(surface.GetPixel(99, 74), 0u);
    EXPECT_EQ(surface.GetPixel(100, 0), 0u); // outside answers 0
}

// The text in its colour and the shadow one pixel down and right in near black; with a rectangle
// the drawing area is 2 pixels wider and higher than the scaled rectangle.
TEST_F(InterfaceSurfaceTest, TextWithShadow)
{
    CInterfaceSurface surface(&root, 0, 0, 100, 40, SURFACE_COLORKEY, false);
    const COLORREF colour = 0x31B3FF;
    const int height = surface.DrawText("Ml", RECT{}, 2, colour, 0, true);
    // The height comes back in layout units: the font's line height in pixels times 600 / 150 = 4.
    EXPECT_EQ(height, root.GetFont(2)->GetLineHeight() * 600 / 150);
    const uint32_t text = AsShown(surface, colour), shadow = AsShown(surface, kTextShadowColour);
    int textPixels = 0, shadows = 0;
    // The loops stop one short of the surface's 100 x 40 pixels, so the neighbour at (x + 1, y +
    // 1) stays inside.
    for (int y = 0; y < 39; ++y)
        for (int x = 0; x < 99; ++x) {
            const uint32_t p = surface.GetPixel(x, y) & 0xFFFFFF;
            if (p == text) {
                ++textPixels;
                const uint32_t below = surface.GetPixel(x + 1, y + 1) & 0xFFFFFF;
                // The neighbour may be text instead of shadow, since a stroke covers the shadow of
                // the one beside it.
                EXPECT_TRUE(below == text || below == shadow) << x << "," << y;
            }
            shadows += p == shadow;
        }
    EXPECT_GT(textPixels, 3);
    EXPECT_GT(shadows, 0);

    // Layout rectangle (0, 0, 4, 4) is one pixel here; the area grows to 3 x 3 pixels.
    CInterfaceSurface small(&root, 0, 0, 20, 20, SURFACE_COLORKEY, false);
    // The format works out to 0, so clipping stays on and the wide text is cut at the grown area,
    // whose last column and row are 2.
    small.DrawText("WWW", RECT{0, 0, 4, 4}, 2, 0xFFFFFF, DT_NOCLIP - DT_NOCLIP, false);
    int right = -1, bottom = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (small.GetPixel(x, y) != 0)
                right = std::max(right, x), bottom = std::max(bottom, y);
    EXPECT_LE(right, 2);
    EXPECT_LE(bottom, 2);
}

TEST_F(InterfaceSurfaceTest, StoredPixelsComeBackAndTheCountersFollow)
{
    const int allocated = CInterfaceSurface::s_AllocatedBytes, stored = CInterfaceSurface::s_StoredBytes;
    {
        CInterfaceSurface surface(&root, 0, 0, 30, 10, 0, false);
        // Size in memory is rows times pitch, which includes any padding of the rows.
        const int size = 10 * surface.GetSurface()->m_Surface->Pitch();
        EXPECT_EQ(CInterfaceSurface::s_AllocatedBytes, allocated + size);
        surface.Fill(0x0000FF);
        surface.DrawText("x", RECT{}, 0, 0x00FF00, 0, false);
        std::vector<uint32_t> before;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 30; ++x)
                before.push_back(surface.GetPixel(x, y));
        // Hiding with the second argument set moves the pixels out of the surface: their bytes
        // pass from the allocated counter to the stored one, and GetPixel answers 0 until Show
        // brings them back.
        surface.Show(false, true);
        EXPECT_FALSE(surface.IsResident());
        EXPECT_EQ(CInterfaceSurface::s_StoredBytes, stored + size);
        EXPECT_EQ(CInterfaceSurface::s_AllocatedBytes, allocated);
        EXPECT_EQ(surface.GetPixel(0, 0), 0u);
        surface.Show(true, false);
        EXPECT_EQ(CInterfaceSurface::s_StoredBytes, stored);
        EXPECT_EQ(CInterfaceSurface::s_AllocatedBytes, allocated + size);
        std::vector<uint32_t> after;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 30; ++x)
                after.push_back(surface.GetPixel(x, y));
        EXPECT_EQ(before, after);
        // Hidden once more so that the destructor runs while the pixels are stored; it must take
        // them off the stored counter as well.
        surface.Show(false, true);
    }
    EXPECT_EQ(CInterfaceSurface::s_StoredBytes, stored);
    EXPECT_EQ(CInterfaceSurface::s_AllocatedBytes, allocated);
}

TEST_F(InterfaceSurfaceTest, BlitsClipToTheScreenAndKeyOutColourZero)
{
    IDirectDrawSurface7* screen = Screen();
    DDBLTFX fx;
    fx.dwFillColor = PixelLayout(screen->Format()).FromArgb(0x404040);
    screen->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);

    // Partly off screen: only the visible part, from the matching part of the surface.
    CInterfaceSurface surface(&root, 190, 140, 210, 160, SURFACE_COLORKEY, false);
    if (CTextDC* dc = surface.GetDC()) {
        dc->FillRect({0, 0, 20, 20}, 0x0000FF);
        dc->FillRect({0, 0, 5, 5}, 0); // colour key
        surface.ReleaseDC();
    }
    // Of the 20 x 20 surface only the top left 10 x 10 is on the screen: screen (190, 140) shows
    // surface (0, 0), which is keyed out, and (199, 149) shows (9, 9).
    surface.Draw();
    EXPECT_EQ(ScreenArgb(screen, 190, 140), 0x404040u); // keyed out
    EXPECT_EQ(ScreenArgb(screen, 199, 149), AsShown(surface, 0x0000FF));
    EXPECT_EQ(ScreenArgb(screen, 189, 149), 0x404040u);

    // Wholly off screen: nothing. The whole-source bit squeezes the surface into the visible part.
    CInterfaceSurface away(&root, 300, 300, 310, 310, 0, false);
    away.Fill(0x00FF00);
    away.Draw();
    // Half of this surface lies left of the screen. Squeezed, its 20 columns share the 10 visible
    // ones, green in 0 to 4 and blue in 5 to 9; plain clipping would show blue alone.
    CInterfaceSurface squeezed(&root, -10, 0, 10, 20, SURFACE_WHOLESOURCE, false);
    if (CTextDC* dc = squeezed.GetDC()) {
        dc->FillRect({0, 0, 10, 20}, 0x00FF00);
        dc->FillRect({10, 0, 20, 20}, 0xFF0000);
        squeezed.ReleaseDC();
    }
    squeezed.Draw();
    EXPECT_EQ(ScreenArgb(screen, 0, 5), AsShown(squeezed, 0x00FF00));
    EXPECT_EQ(ScreenArgb(screen, 9, 5), AsShown(squeezed, 0xFF0000));
    EXPECT_EQ(ScreenArgb(screen, 10, 5), 0x404040u);
}

TEST_F(InterfaceSurfaceTest, GreyAndFiveSixFiveCopies)
{
    CInterfaceSurface surface(&root, 0, 0, 4, 2, 0, false);
    surface.Fill(RGB(200, 100, 40));
    surface.MakeGray();
    const uint32_t argb = surface.GetPixel(0, 0);
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    EXPECT_EQ(r, b);
    EXPECT_LT(r, 100u); // a darkened grey
    const DDPIXELFORMAT& pf = surface.GetSurface()->m_Surface->Format();
    if (pf.dwRGBBitCount == 32) {
        // The weights add up to 7 but the sum is divided by 16, which darkens the grey: (400 + 400
        // + 40) >> 4 = 52.
        EXPECT_EQ(r, (2u * 200 + 4u * 100 + 40) >> 4);
        EXPECT_EQ(g, r);
    }
    CInterfaceSurface colour(&root, 0, 0, 8, 4, 0, false);
    colour.Fill(RGB(0xFF, 0, 0));
    // The 8 x 4 picture is read back as 4 x 2, eight pixels in 5-6-5 whatever the surface's own
    // format, so pure red is 0xF800 and index 7 is the last.
    auto pixels = colour.ReadPixels16(4, 2);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0xF800);
    EXPECT_EQ(pixels[7], 0xF800);
}

TEST_F(InterfaceSurfaceTest, WrappedTextCountsEveryLine)
{
    CInterfaceSurface surface(&root, RECT{0, 0, 800, 600}, SURFACE_COLORKEY);
    // One unit more than the extent of "one two" lets both words fit while "three" has to wrap,
    // giving three lines with "four".
    const int width = root.GetTextExtent("one two", 1).cx + 1;
    // "one two " fits; "three" goes on; a line feed ends a line.
    EXPECT_EQ(surface.DrawWrappedText("one two three\nfour", RECT{0, 0, width, 20}, 0, 1, 0xFFFFFF, 0, false), 3);
    EXPECT_EQ(surface.GetPixel(5, 5), 0u); // maxLines 0 draws nothing
    // A word wider than the rectangle is not broken up and counts as one line; empty text counts
    // as one line too.
    EXPECT_EQ(surface.DrawWrappedText("incomprehensibilities", RECT{0, 0, 10, 20}, 5, 1, 0xFFFFFF, 0, false), 1);
    EXPECT_EQ(surface.DrawWrappedText("", RECT{0, 0, 10, 20}, 5, 1, 0xFFFFFF, 0, false), 1);
}
