// What the developer console's window and the statistics panel need of the interface that shows
// them: the screen size for the 800 x 600 layout, and a surface over a rectangle of the screen on
// which they fill rectangles and draw text in their font. The interface root implements it.
#pragma once
#include <cstdint>
#include <string>

#include "platform/DDrawTypes.h"

// One text surface: coordinates are surface pixels; colours are 0xRRGGBB.
class CTextCanvas {
public:
    virtual ~CTextCanvas() = default;
    // Whether the panel's font could be made; without it the panels draw nothing.
    virtual bool HasFont() const = 0;
    virtual void FillRect(const RECT& rect, uint32_t colour) = 0;
    // Transparent background, one line, no prefix processing, left- or right-aligned in the rectangle.
    virtual void DrawText(const std::string& text, const RECT& rect, uint32_t colour, bool alignRight) = 0;
    // The width of the text in the font.
    virtual int MeasureText(const std::string& text) = 0;
    // A line of the given width in pixels.
    virtual void DrawLine(int x0, int y0, int x1, int y1, int width, uint32_t colour) = 0;
    // Shows the surface on the next frame.
    virtual void Present() {}
};

class CTextPanelHost {
public:
    static constexpr int kLayoutWidth = 800;
    static constexpr int kLayoutHeight = 600;

    virtual ~CTextPanelHost() = default;
    virtual int GetScreenWidth() const = 0;
    virtual int GetScreenHeight() const = 0;
    // A surface of the given kind over the rectangle (layout coordinates); null when none can be made.
    // The caller owns it.
    virtual CTextCanvas* CreateTextSurface(const RECT& layoutRect, int kind, const char* fontName, int pointSize) = 0;

    RECT ScaleRectToScreen(const RECT& layout) const
    {
        const int w = GetScreenWidth(), h = GetScreenHeight();
        return {layout.left * w / kLayoutWidth, layout.top * h / kLayoutHeight, layout.right * w / kLayoutWidth,
                layout.bottom * h / kLayoutHeight};
    }
    RECT ScaleRectToLayout(const RECT& screen) const
    {
        const int w = GetScreenWidth() > 0 ? GetScreenWidth() : 1, h = GetScreenHeight() > 0 ? GetScreenHeight() : 1;
        return {screen.left * kLayoutWidth / w, screen.top * kLayoutHeight / h, screen.right * kLayoutWidth / w,
                screen.bottom * kLayoutHeight / h};
    }
};
