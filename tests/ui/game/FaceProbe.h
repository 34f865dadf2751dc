// What a face drawn into a frame shows: how many colours it holds (a blank or missing picture
// draws one flat colour) and how much of it is painted in the colours of a given face picture.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ui/framework/InterfaceElement.h"
#include "uiharness/UiHarness.h"

struct SFaceProbe {
    int colours = 0;     // distinct colours of the face's rectangle
    double matched = 0;  // share of its pixels that the picture's colours explain
};

// A picture's colours as a grid of 32 steps a channel, each widened by the tolerance that lighting,
// filtering and the 16-bit frame leave between a texel and the pixel it paints.
class CPictureColours {
public:
    explicit CPictureColours(const std::string& picture)
    {
        std::vector<uint32_t> argb;
        int width = 0, height = 0;
        m_Found = ReadInterfacePicture(picture, argb, width, height) && !argb.empty();
        m_Cells.assign(32 * 32 * 32, false);
        for (uint32_t texel : argb) {
            if ((texel >> 24) < 0x80)
                continue;
            const int r = static_cast<int>((texel >> 19) & 31), g = static_cast<int>((texel >> 11) & 31),
                      b = static_cast<int>((texel >> 3) & 31);
            for (int dr = -kWiden; dr <= kWiden; ++dr)
                for (int dg = -kWiden; dg <= kWiden; ++dg)
                    for (int db = -kWiden; db <= kWiden; ++db) {
                        const int cr = r + dr, cg = g + dg, cb = b + db;
                        if (cr >= 0 && cr < 32 && cg >= 0 && cg < 32 && cb >= 0 && cb < 32)
                            m_Cells[static_cast<size_t>((cr * 32 + cg) * 32 + cb)] = true;
                    }
        }
    }
    bool Found() const { return m_Found; }
    bool Holds(uint32_t rgb) const
    {
        return m_Cells[static_cast<size_t>((((rgb >> 19) & 31) * 32 + ((rgb >> 11) & 31)) * 32 + ((rgb >> 3) & 31))];
    }

private:
    static constexpr int kWiden = 1;
    bool m_Found = false;
    std::vector<bool> m_Cells;
};

inline SFaceProbe ProbeFace(const CUiHarness& harness, int left, int top, int right, int bottom,
                            const CPictureColours& picture)
{
    std::set<uint32_t> colours;
    int matched = 0, pixels = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint32_t rgb = harness.PixelAt(x, y);
            colours.insert(rgb);
            matched += picture.Holds(rgb) ? 1 : 0;
            ++pixels;
        }
    SFaceProbe probe;
    probe.colours = static_cast<int>(colours.size());
    probe.matched = pixels > 0 ? static_cast<double>(matched) / pixels : 0.0;
    return probe;
}
