// The camp's pictures: the "campinfo" atlas (the slot frame's tile, pillar, cornice and divider,
// the personage arrows and name plate, the -/+ and learn
// buttons, the scroll arrows, accept and cancel, and the eight mode buttons with their icons) and
// the four-part tables of the trade, repair and construction panels, each 256 x 256 with its
// picture in the texels (28,28)-(228,228): a wooden trade counter with 100-texel cells, a stone
// anvil bench for repairs, a mage's table with rune circles and a smith's bench with its moulds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Painter.h"
#include "TilingNoise.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

// The camp's stone: finer noise than the boxes' and a deeper fall towards the bottom.
constexpr SPlateLook kCampPlate{8.0f, 32, 0.75f, 0.3f, 0.2f, 0.4f};

// The camp's pictures are 256 x 256.
struct SPicture : CPainterCanvas {
    SPicture() : CPainterCanvas(256, 256) {}
    void Plate(int x0, int y0, int x1, int y1, SColour c, int seed) { CPainterCanvas::Plate(x0, y0, x1, y1, c, seed, kCampPlate); }
};

// Icons drawn centred in a button.
void Sword(SPicture& p, float cx, float cy, uint32_t c, uint32_t hilt)
{
    p.Line(cx - 9, cy + 9, cx + 9, cy - 9, 3, c);
    p.Line(cx - 9, cy + 3, cx - 3, cy + 9, 3, hilt);
}
void Star(SPicture& p, float cx, float cy, float r, uint32_t c)
{
    for (int k = 0; k < 5; ++k) {
        const float a = -1.5707964f + static_cast<float>(k) * 1.2566371f;
        p.Triangle(cx, cy, cx + r * std::cos(a - 0.3f) * 0.45f, cy + r * std::sin(a - 0.3f) * 0.45f,
                   cx + r * std::cos(a), cy + r * std::sin(a), c);
        p.Triangle(cx, cy, cx + r * std::cos(a + 0.3f) * 0.45f, cy + r * std::sin(a + 0.3f) * 0.45f,
                   cx + r * std::cos(a), cy + r * std::sin(a), c);
    }
}
void Coins(SPicture& p, float cx, float cy, uint32_t c, uint32_t edge)
{
    for (int k = 0; k < 3; ++k) {
        p.Disc(cx - 4 + 4 * static_cast<float>(k), cy + 5 - 4 * static_cast<float>(k), 5, edge);
        p.Disc(cx - 4 + 4 * static_cast<float>(k), cy + 5 - 4 * static_cast<float>(k), 4, c);
    }
}
void Hammer(SPicture& p, float cx, float cy, uint32_t head, uint32_t handle)
{
    p.Line(cx - 7, cy + 9, cx + 3, cy - 3, 3, handle);
    p.Line(cx - 1, cy - 9, cx + 9, cy + 1, 6, head);
}

SPicture CampInfo(SColour stone, SColour accent, int seed)
{
    SPicture p;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            p.Set(x, y, Argb(stone, 0.3f + 0.25f * TilingValueNoise(x / 32.0f, y / 32.0f, 8, seed)));
    const uint32_t light = Argb(accent, 1.0f), dark = Argb({0.12f, 0.09f, 0.06f}, 1.0f);
    const uint32_t gold = Argb({0.95f, 0.78f, 0.3f}, 1.0f), goldEdge = Argb({0.55f, 0.4f, 0.1f}, 1.0f);
    const uint32_t steel = Argb({0.8f, 0.82f, 0.88f}, 1.0f), wood = Argb({0.5f, 0.32f, 0.16f}, 1.0f);
    const uint32_t blue = Argb({0.45f, 0.65f, 1.0f}, 1.0f), red = Argb({0.9f, 0.3f, 0.2f}, 1.0f);
    // The slot frame's pieces: the tile over the panels (14,14)-(114,114), a bevelled border open
    // in the middle; the column strip (233,76)-(254,176), a fluted pillar; the cornice
    // (154,2)-(254,32) with its gold line; the divider bar (154,34)-(254,74).
    for (int y = 14; y < 114; ++y)
        for (int x = 14; x < 114; ++x) {
            const float n = TilingValueNoise(static_cast<float>(x - 14) / 10.0f, static_cast<float>(y - 14) / 10.0f, 10, seed + 20);
            const int edge = std::min({x - 14, y - 14, 113 - x, 113 - y});
            // Only the bevel is drawn: the panels behind show through the tile's open middle.
            if (edge >= 4) {
                p.Set(x, y, 0);
                continue;
            }
            const float shade = (x - 14 < 4 || y - 14 < 4 ? 0.75f : 0.2f) * (0.85f + 0.3f * n);
            p.Set(x, y, Argb(stone, shade));
        }
    for (int y = 76; y < 176; ++y)
        for (int x = 233; x < 254; ++x) {
            const float flute = 0.6f + 0.4f * std::cos(static_cast<float>(x - 233) / 21.0f * 6.2831855f * 1.5f);
            const float n = TilingValueNoise(static_cast<float>(x) / 6.0f, static_cast<float>(y) / 6.0f, 64, seed + 21);
            p.Set(x, y, Argb(stone, 0.45f + 0.35f * flute * (0.8f + 0.2f * n)));
        }
    for (int y = 2; y < 32; ++y)
        for (int x = 154; x < 254; ++x) {
            const float n = TilingValueNoise(static_cast<float>(x) / 8.0f, static_cast<float>(y) / 8.0f, 64, seed + 22);
            const float profile = 0.5f + 0.4f * std::sin(static_cast<float>(y - 2) / 30.0f * 3.1415927f);
            p.Set(x, y, y == 20 || y == 21 ? gold : Argb(stone, profile * (0.85f + 0.25f * n)));
        }
    for (int y = 34; y < 74; ++y)
        for (int x = 154; x < 254; ++x) {
            const float n = TilingValueNoise(static_cast<float>(x) / 8.0f, static_cast<float>(y) / 8.0f, 64, seed + 23);
            const float profile = 0.45f + 0.45f * std::sin(static_cast<float>(y - 34) / 40.0f * 3.1415927f);
            p.Set(x, y, std::abs(y - 54) <= 1 ? goldEdge : Argb(stone, profile * (0.85f + 0.25f * n)));
        }
    // The personage arrow (2,129)-(18,149), pointing right; the panel mirrors it for the other side.
    p.Plate(2, 129, 18, 149, stone, seed + 1);
    p.Triangle(6, 133, 6, 145, 15, 139, light);
    // The name plate (145,76)-(231,136): a scroll of parchment; the panel draws it twice, mirrored.
    const SColour parchment{0.86f, 0.76f, 0.55f};
    for (int y = 76; y < 136; ++y)
        for (int x = 145; x < 231; ++x) {
            const float n = TilingValueNoise(x / 6.0f, y / 6.0f, 64, seed + 2);
            const float curl = 1.0f - 0.35f * std::pow(std::fabs(static_cast<float>(y - 106)) / 30.0f, 3.0f);
            p.Set(x, y, Argb(parchment, (0.7f + 0.3f * n) * curl));
        }
    p.Line(145, 78, 231, 78, 3, goldEdge);
    p.Line(145, 133, 231, 133, 3, goldEdge);
    // The -/+ button (144,177)-(164,192) and the learn button (124,138)-(164,153): small plates.
    p.Plate(144, 177, 164, 192, stone, seed + 3);
    p.Plate(124, 138, 164, 153, {0.35f, 0.42f, 0.3f}, seed + 4);
    p.Line(137, 145.5f, 151, 145.5f, 2, light);
    p.Line(144, 140.5f, 144, 150.5f, 2, light);
    // The scroll arrow (130,3)-(150,13), pointing up; the panel flips it for down.
    p.Plate(130, 3, 150, 13, stone, seed + 5);
    p.Triangle(134, 11, 146, 11, 140, 5, light);
    // Accept (165,172)-(205,212) a tick, cancel (165,214)-(205,254) a cross.
    p.Plate(165, 172, 205, 212, stone, seed + 6);
    p.Line(174, 192, 182, 201, 5, Argb({0.4f, 0.9f, 0.4f}, 1.0f));
    p.Line(182, 201, 197, 181, 5, Argb({0.4f, 0.9f, 0.4f}, 1.0f));
    p.Plate(165, 214, 205, 254, stone, seed + 7);
    p.Line(175, 224, 195, 244, 5, red);
    p.Line(195, 224, 175, 244, 5, red);
    // The mode buttons, 40 x 30 each.
    struct SButton {
        int x, y;
    };
    const SButton buttons[8] = {{2, 193}, {2, 224}, {43, 224}, {84, 224}, {43, 193}, {84, 193}, {125, 193}, {125, 224}};
    for (int i = 0; i < 8; ++i) {
        const int x = buttons[i].x, y = buttons[i].y;
        p.Plate(x, y, x + 40, y + 30, stone, seed + 10 + i);
        const float cx = static_cast<float>(x) + 20, cy = static_cast<float>(y) + 15;
        switch (i) {
        case 0: // weapons
            Sword(p, cx, cy, steel, wood);
            break;
        case 1: // spells
            Star(p, cx, cy, 10, blue);
            break;
        case 2: // spell trade
            Coins(p, cx - 6, cy, gold, goldEdge);
            Star(p, cx + 8, cy - 3, 7, blue);
            break;
        case 3: // spell construction
            Hammer(p, cx - 5, cy, steel, wood);
            Star(p, cx + 9, cy - 4, 6, blue);
            break;
        case 4: // item trade
            Coins(p, cx - 6, cy, gold, goldEdge);
            Sword(p, cx + 6, cy, steel, wood);
            break;
        case 5: // item construction
            Hammer(p, cx, cy, steel, wood);
            break;
        case 6: // repair: an anvil
            p.Triangle(cx - 11, cy - 4, cx - 4, cy - 4, cx - 4, cy + 1, steel);
            p.Line(cx - 4, cy - 3, cx + 10, cy - 3, 5, steel);
            p.Line(cx - 1, cy + 1, cx - 1, cy + 7, 4, steel);
            p.Line(cx - 6, cy + 9, cx + 6, cy + 9, 3, steel);
            break;
        default: // leave: an arrow out of a door
            p.Line(cx - 10, cy - 9, cx - 10, cy + 9, 2, dark);
            p.Line(cx - 10, cy - 9, cx - 2, cy - 9, 2, dark);
            p.Line(cx - 10, cy + 9, cx - 2, cy + 9, 2, dark);
            p.Line(cx - 6, cy, cx + 6, cy, 3, light);
            p.Triangle(cx + 5, cy - 6, cx + 5, cy + 6, cx + 12, cy, light);
            break;
        }
    }
    return p;
}

// One quarter of a 400 x 400 table, at column qx and row qy of the 2 x 2 arrangement.
SPicture Table(const std::string& style, int quarter, SColour colour, SColour accent, int seed)
{
    SPicture p;
    const int qx = quarter % 2, qy = quarter / 2;
    const uint32_t groove = Argb(colour, 0.3f), rim = Argb(accent, 0.9f);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Table coordinates 0..400 over the whole table; each quarter shows 200 of them from texel 28.
            const float tx = static_cast<float>(qx * 200 + x - 28), ty = static_cast<float>(qy * 200 + y - 28);
            float shade;
            if (style == "wood") {
                // Planks along x with grain.
                const float grain = TilingValueNoise(tx / 40.0f, ty / 3.0f, 64, seed);
                const float plank = std::fmod(ty + 400.0f, 50.0f) < 2.0f ? 0.45f : 1.0f;
                shade = (0.55f + 0.35f * grain) * plank;
            } else {
                const float n = TilingValueNoise(tx / 24.0f, ty / 24.0f, 64, seed);
                const float fine = TilingValueNoise(tx / 5.0f, ty / 5.0f, 128, seed + 7);
                shade = 0.45f + 0.3f * n + 0.15f * fine;
            }
            p.Set(x, y, Argb(colour, shade));
        }
    auto toTexel = [qx, qy](float tx, float ty, float& x, float& y) {
        x = tx - static_cast<float>(qx * 200) + 28;
        y = ty - static_cast<float>(qy * 200) + 28;
    };
    if (style == "wood" || style == "anvil") {
        // Cell grooves every 100 units, a brass line between the two trade lists.
        for (int k = 0; k <= 4; ++k) {
            float ax, ay, bx, by;
            toTexel(static_cast<float>(100 * k), 0, ax, ay);
            toTexel(static_cast<float>(100 * k), 400, bx, by);
            p.Line(ax, ay, bx, by, 3, groove);
            toTexel(0, static_cast<float>(100 * k), ax, ay);
            toTexel(400, static_cast<float>(100 * k), bx, by);
            p.Line(ax, ay, bx, by, k == 2 && style == "wood" ? 5 : 3, k == 2 && style == "wood" ? rim : groove);
        }
    } else {
        // The construction tables: the result's place at the left, eight part rings at the right.
        auto ring = [&](float cx, float cy, float r) {
            float x, y;
            toTexel(cx, cy, x, y);
            p.Ring(x, y, r, 3, rim);
            p.Ring(x, y, r - 6, 1.5f, groove);
        };
        if (style == "runes") {
            ring(50, 200, 44);
            ring(150, 200, 44);
        } else {
            ring(50, 200, 44);
            ring(150, 150, 40);
            ring(150, 250, 40);
        }
        for (int k = 0; k < 8; ++k)
            ring(static_cast<float>(250 + 100 * (k / 4)), static_cast<float>(50 + 100 * (k % 4)), 40);
    }
    return p;
}

} // namespace

bool BuildCampPictures(const CRegDocument& document, const std::string& source, CResWriter& archive, std::string& error)
{
    for (const CRegSection& section : document.sections) {
        auto fail = [&](const std::string& what) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
            return false;
        };
        std::string generator, style;
        SColour colour{0.42f, 0.38f, 0.33f}, accent{0.65f, 0.84f, 0.89f};
        int seed = 1, quarter = 0;
        for (const CRegKey& key : section.keys) {
            const CRegValue& v = key.value;
            if (key.name == "Generator" && v.type == ERegType::String && v.strings.size() == 1)
                generator = v.strings[0];
            else if (key.name == "Style" && v.type == ERegType::String && v.strings.size() == 1)
                style = v.strings[0];
            else if ((key.name == "Colour" || key.name == "Accent") && v.floats.size() == 3)
                (key.name == "Colour" ? colour : accent) = SColour{v.floats[0], v.floats[1], v.floats[2]};
            else if (key.name == "Quarter" && v.ints.size() == 1 && v.ints[0] >= 1 && v.ints[0] <= 4)
                quarter = v.ints[0] - 1;
            else if (key.name == "Seed" && v.ints.size() == 1)
                seed = v.ints[0];
            else if (key.name == "Note")
                continue;
            else
                return fail("unknown key or wrong value: \"" + key.name + "\"");
        }
        SPicture picture;
        if (generator == "campinfo")
            picture = CampInfo(colour, accent, seed);
        else if (generator == "table" && (style == "wood" || style == "anvil" || style == "runes" || style == "moulds"))
            picture = Table(style, quarter, colour, accent, seed);
        else
            return fail("Generator is \"campinfo\", or \"table\" with the Style \"wood\", \"anvil\", \"runes\" or \"moulds\"");
        // The screens address the pictures with v = 1 at the top row: the rows are stored from the
        // bottom up.
        picture.FlipRows();
        std::vector<uint8_t> bytes;
        std::string what;
        if (!BuildMMP(MMPTagByName("8888"), 256, 256, 1, picture.argb, {}, bytes, what))
            return fail(what);
        archive.Add(section.name, bytes);
    }
    return true;
}
