// The small painter the data builder's interface pictures share: a colour of three floats shaded
// into 8888 pixels, and a canvas of 8888 pixels with bevelled plates, discs, rings, thick lines
// and triangles, covering whole pixels by their centres, and words in a real font.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TilingNoise.h"
#include "platform/Text.h"

struct SColour {
    float r = 1, g = 1, b = 1;
};

inline uint32_t Argb(SColour c, float shade, float alpha = 1.0f)
{
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(alpha) << 24 | byte(c.r * shade) << 16 | byte(c.g * shade) << 8 | byte(c.b * shade);
}

// A colour of four 0..255 channels, each clamped.
inline uint32_t Argb(int a, int r, int g, int b)
{
    auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// The colour with its red, green and blue scaled by the factor; alpha kept.
inline uint32_t Shade(uint32_t colour, float factor)
{
    uint32_t out = colour & 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= static_cast<uint32_t>(std::clamp(static_cast<float>((colour >> shift) & 0xFF) * factor, 0.0f, 255.0f)) << shift;
    return out;
}

// Each channel t of the way from a to b (t clamped to 0..1), rounded.
inline uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    t = std::clamp(t, 0.0f, 1.0f);
    for (int shift : {0, 8, 16, 24}) {
        const float x = static_cast<float>((a >> shift) & 0xFF), y = static_cast<float>((b >> shift) & 0xFF);
        out |= static_cast<uint32_t>(std::lround(x + (y - x) * t)) << shift;
    }
    return out;
}

// How a plate's stone is shaded: noise of the given cell size and period, lit from above and
// darkening downwards by `fall`; its two-texel rim is 1.3 above and left and `rim` below and right.
struct SPlateLook {
    float cell = 16.0f;
    int period = 16;
    float base = 0.8f;
    float noise = 0.25f;
    float fall = 0.15f;
    float rim = 0.45f;
};

class CPainterCanvas {
public:
    CPainterCanvas(int w, int h) : width(w), height(h), argb(static_cast<size_t>(w * h), 0) {}

    void Set(int x, int y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            argb[static_cast<size_t>(y * width + x)] = c;
    }
    uint32_t Get(int x, int y) const { return argb[static_cast<size_t>(y * width + x)]; }
    // Source over the pixel with the colour's alpha times the cover (0 to 1).
    void Blend(int x, int y, uint32_t colour, float cover)
    {
        if (x < 0 || y < 0 || x >= width || y >= height || cover <= 0)
            return;
        const uint32_t under = Get(x, y);
        const float a = std::min(1.0f, cover) * static_cast<float>(colour >> 24) / 255.0f;
        uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
            const float top = static_cast<float>((colour >> shift) & 0xFF), low = static_cast<float>((under >> shift) & 0xFF);
            out |= static_cast<uint32_t>(std::lround(low + (top - low) * a)) << shift;
        }
        const float oa = static_cast<float>(under >> 24) / 255.0f;
        out |= static_cast<uint32_t>(std::lround((a + oa * (1 - a)) * 255.0f)) << 24;
        argb[static_cast<size_t>(y * width + x)] = out;
    }
    // A bevelled plate: light edges above and left, dark below and right, a fill shaded by noise.
    void Plate(int x0, int y0, int x1, int y1, SColour c, int seed, const SPlateLook& look = {})
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float n = TilingValueNoise(static_cast<float>(x) / look.cell, static_cast<float>(y) / look.cell,
                                                 look.period, seed);
                float shade = look.base + look.noise * n -
                              look.fall * static_cast<float>(y - y0) / static_cast<float>(std::max(1, y1 - y0));
                const int edge = std::min({x - x0, y - y0, x1 - 1 - x, y1 - 1 - y});
                if (edge < 2)
                    shade = (x - x0 < 2 || y - y0 < 2) && x1 - 1 - x >= 2 && y1 - 1 - y >= 2 ? 1.3f : look.rim;
                Set(x, y, Argb(c, shade));
            }
    }
    void Disc(float cx, float cy, float r, uint32_t c)
    {
        for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
            for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x)
                if (std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy) <= r)
                    Set(x, y, c);
    }
    void Ring(float cx, float cy, float r, float thickness, uint32_t c)
    {
        for (int y = static_cast<int>(cy - r) - 2; y <= static_cast<int>(cy + r) + 2; ++y)
            for (int x = static_cast<int>(cx - r) - 2; x <= static_cast<int>(cx + r) + 2; ++x)
                if (std::fabs(std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy) - r) <=
                    thickness / 2.0f)
                    Set(x, y, c);
    }
    // A thick line between two points.
    void Line(float ax, float ay, float bx, float by, float thickness, uint32_t c)
    {
        const float length = std::max(1.0f, std::hypot(bx - ax, by - ay));
        for (float t = 0.0f; t <= length; t += 0.5f)
            Disc(ax + (bx - ax) * t / length, ay + (by - ay) * t / length, thickness / 2.0f, c);
    }
    void Triangle(float ax, float ay, float bx, float by, float cx, float cy, uint32_t c)
    {
        auto side = [](float px, float py, float qx, float qy, float x, float y) {
            return (qx - px) * (y - py) - (qy - py) * (x - px);
        };
        const int x0 = static_cast<int>(std::min({ax, bx, cx})), x1 = static_cast<int>(std::max({ax, bx, cx})) + 1;
        const int y0 = static_cast<int>(std::min({ay, by, cy})), y1 = static_cast<int>(std::max({ay, by, cy})) + 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const float d1 = side(ax, ay, bx, by, px, py), d2 = side(bx, by, cx, cy, px, py),
                            d3 = side(cx, cy, ax, ay, px, py);
                if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0))
                    Set(x, y, c);
            }
    }
    // Words in a real font, centred in the rectangle.
    void Words(const std::string& text, int x0, int y0, int x1, int y1, int tenths, uint32_t colour)
    {
        std::unique_ptr<CTextFont> font = CTextFont::CreatePointFont(tenths, "Arial");
        if (!font)
            return;
        const SIZE extent = font->GetTextExtent(text.c_str(), text.size());
        int pen = x0 + ((x1 - x0) - extent.cx) / 2;
        const int base = y0 + ((y1 - y0) - font->GetLineHeight()) / 2 + font->GetAscent();
        for (char ch : text) {
            const CTextFont::Glyph& glyph = font->GetGlyph(static_cast<unsigned char>(ch));
            for (int row = 0; row < glyph.rows; ++row)
                for (int col = 0; col < glyph.width; ++col)
                    if (glyph.bits[static_cast<size_t>(row * glyph.width + col)] != 0)
                        Set(pen + glyph.left + col, base - glyph.top + row, colour);
            pen += glyph.advance;
        }
    }
    // The rows from the bottom up, for pictures that figures address with v = 1 at the top row.
    void FlipRows()
    {
        for (int y = 0; y < height / 2; ++y)
            std::swap_ranges(argb.begin() + y * width, argb.begin() + (y + 1) * width, argb.begin() + (height - 1 - y) * width);
    }

    int width, height;
    std::vector<uint32_t> argb;
};
