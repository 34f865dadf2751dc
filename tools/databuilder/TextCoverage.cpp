/*
 * Walks a string glyph by glyph in the large font's pixels and adds each set pixel's share to the
 * smaller picture, on top of whatever the buffer already holds.
 */
#include "TextCoverage.h"

#include "platform/Text.h"

void AddTextCoverage(std::vector<float>& coverage, int width, int height, const CTextFont& font,
                     const std::string& text, int pen, int base, int super)
{
    // With super 4 a share is 1/16, so sixteen set pixels falling in one picture pixel add 1.
    const float share = 1.0f / static_cast<float>(super * super);
    for (char c : text) {
        const CTextFont::Glyph& glyph = font.GetGlyph(static_cast<unsigned char>(c));
        for (int row = 0; row < glyph.rows; ++row)
            for (int col = 0; col < glyph.width; ++col) {
                if (glyph.bits[static_cast<size_t>(row * glyph.width + col)] == 0)
                    continue;
                const int x = (pen + glyph.left + col) / super, y = (base - glyph.top + row) / super;
                if (x >= 0 && y >= 0 && x < width && y < height)
                    coverage[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] += share;
            }
        pen += glyph.advance;
    }
}
