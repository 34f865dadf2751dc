// The battle interface's pictures: the panel sheet (dials, tabs, frame strip, markers, slot icons)
// and the sheet of digits and word labels that the flying hit points show. Their places on the
// sheets are the ones the screens' figures read; colours come from the source; words are drawn with
// the platform's fonts. Everything is derived from the source, so a build always makes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Painter.h"
#include "TilingNoise.h"
#include "platform/Text.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

constexpr int kSheet = 256;
constexpr float kSheetPi = 3.14159265f;

struct SSheet : CPainterCanvas {
    SSheet() : CPainterCanvas(kSheet, kSheet) {}
    void Put(int x, int y, uint32_t colour) { Set(x, y, colour); }
};

// A colour of the source by name ("int[] Name = a, r, g, b"), or the fallback.
uint32_t SourceColour(const CRegSection& section, const char* name, uint32_t fallback)
{
    const CRegKey* key = section.Find(name);
    if (key == nullptr || key->value.ints.size() != 4)
        return fallback;
    const auto& v = key->value.ints;
    return Argb(v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF, v[3] & 0xFF);
}

// Metal with a little grain: the colour shaded by tiling noise.
uint32_t Metal(uint32_t colour, int x, int y, int seed)
{
    const float n = TilingValueNoise(static_cast<float>(x) / 16.0f, static_cast<float>(y) / 16.0f, 16, seed);
    return Shade(colour, 0.8f + 0.4f * n);
}

void Disc(SSheet& s, float cx, float cy, float r, const std::function<uint32_t(int, int, float, float)>& paint)
{
    for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
        for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d <= r + 0.5f)
                s.Blend(x, y, paint(x, y, d, std::atan2(-dy, dx)), std::min(1.0f, r + 0.5f - d));
        }
}

void Rect(SSheet& s, int x0, int y0, int x1, int y1, uint32_t colour, int bevel)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            float f = 1.0f;
            if (x - x0 < bevel || y - y0 < bevel)
                f = 1.35f;
            else if (x1 - 1 - x < bevel || y1 - 1 - y < bevel)
                f = 0.6f;
            s.Put(x, y, Shade(colour, f));
        }
}

void Line(SSheet& s, float x0, float y0, float x1, float y1, float width, uint32_t colour)
{
    const float len = std::max(1.0f, std::hypot(x1 - x0, y1 - y0));
    for (float t = 0; t <= len; t += 0.5f) {
        const float x = x0 + (x1 - x0) * t / len, y = y0 + (y1 - y0) * t / len;
        for (float dy = -width / 2; dy <= width / 2; dy += 0.5f)
            for (float dx = -width / 2; dx <= width / 2; dx += 0.5f)
                s.Put(static_cast<int>(x + dx), static_cast<int>(y + dy), colour);
    }
}

void BattleSheet(SSheet& s, const CRegSection& section)
{
    const uint32_t bronze = SourceColour(section, "Bronze", Argb(255, 150, 110, 50));
    const uint32_t stone = SourceColour(section, "Stone", Argb(255, 52, 48, 44));
    const uint32_t gold = SourceColour(section, "Gold", Argb(255, 236, 196, 80));
    const uint32_t night = SourceColour(section, "Night", Argb(255, 24, 34, 80));
    const uint32_t day = SourceColour(section, "Day", Argb(255, 120, 170, 230));
    // The ground of the sheet: dark stone.
    for (int y = 0; y < kSheet; ++y)
        for (int x = 0; x < kSheet; ++x)
            s.Put(x, y, Metal(stone, x, y, 7));
    // The speed dial: a bronze back with its three sectors, a face half day and half night.
    Disc(s, 174, 81, 80, [&](int x, int y, float d, float a) {
        (void)a;
        const uint32_t rim = d > 76 ? Shade(bronze, 0.6f) : Metal(bronze, x, y, 11);
        return d < 35 ? stone : rim;
    });
    Disc(s, 174, 81, 65, [&](int x, int y, float d, float a) {
        const bool upper = a > 0;
        uint32_t sky = upper ? day : night;
        sky = Shade(sky, 0.7f + 0.3f * (1.0f - d / 65.0f));
        // A few stars by night.
        if (!upper && TilingValueNoise(static_cast<float>(x) / 2, static_cast<float>(y) / 2, 128, 3) > 0.93f)
            sky = Argb(255, 255, 255, 220);
        return sky;
    });
    Disc(s, 174, 41, 10, [&](int, int, float, float) { return gold; });                   // the sun
    Disc(s, 174, 121, 9, [&](int, int, float, float) { return Argb(255, 220, 220, 235); }); // the moon
    Disc(s, 178, 118, 8, [&](int, int, float, float) { return Shade(night, 0.8f); });
    // The quest log button: a parchment disc with a mark.
    Disc(s, 174, 81, 32, [&](int x, int y, float d, float) {
        return d > 29 ? Shade(bronze, 0.7f) : Metal(Argb(255, 222, 200, 150), x, y, 19);
    });
    Rect(s, 171, 64, 177, 88, Argb(255, 120, 40, 20), 0);
    Rect(s, 171, 92, 177, 98, Argb(255, 120, 40, 20), 0);
    // The rim marker: a gold wedge.
    for (int y = 2; y <= 19; ++y) {
        const float half = 11.0f * static_cast<float>(19 - y) / 17.0f;
        for (int x = static_cast<int>(104 - half); x <= static_cast<int>(104 + half); ++x)
            s.Put(x, y, Shade(gold, 0.8f + 0.4f * static_cast<float>(19 - y) / 17.0f));
    }
    // The slide arrow.
    for (int y = 105; y < 117; ++y) {
        const float half = 7.0f * static_cast<float>(117 - y) / 12.0f;
        for (int x = static_cast<int>(67.5f - half); x <= static_cast<int>(67.5f + half); ++x)
            s.Put(x, y, gold);
    }
    // The portraits' bars: hit points red, mana blue, full from left to right; their frame strip;
    // the camera marker, an eye.
    for (int y = 9; y < 22; ++y)
        for (int x = 9; x < 73; ++x)
            s.Put(x, y, Shade(Argb(255, 200, 30, 30), 0.7f + 0.6f * static_cast<float>(22 - y) / 13.0f));
    for (int y = 35; y < 48; ++y)
        for (int x = 9; x < 73; ++x)
            s.Put(x, y, Shade(Argb(255, 40, 80, 210), 0.7f + 0.6f * static_cast<float>(48 - y) / 13.0f));
    for (int y = 96; y < 101; ++y)
        for (int x = 27; x < 90; ++x)
            s.Put(x, y, Shade(gold, y == 96 ? 1.2f : 0.9f));
    Disc(s, 44, 160, 9, [&](int, int, float d, float) { return d < 4 ? stone : gold; });
    // The unit panel's height ruler, one cell of its grid (85, 2)-(90, 42), a man's height in the
    // world: a thin line across at its top and a short tick halfway down its left edge, on a clear
    // ground. The panel stretches a cell over most of the portrait, so the marks are one texel thin.
    for (int y = 2; y < 42; ++y)
        for (int x = 85; x < 90; ++x) {
            const int row = y - 2;
            const int reach = row == 0 ? 5 : (row == 20 ? 2 : 0);
            s.Put(x, y, x - 85 < reach ? Shade(gold, 1.1f) : Argb(0, 20, 18, 16));
        }
    // The frame strip: bronze with a bright edge.
    for (int y = 55; y < 60; ++y)
        for (int x = 4; x < 90; ++x)
            s.Put(x, y, Shade(Metal(bronze, x, y, 23), y == 55 ? 1.4f : 1.0f));
    // The two tabs: the log (lines) and the items (a bag).
    Rect(s, 2, 128, 32, 148, bronze, 2);
    for (int k = 0; k < 3; ++k)
        Line(s, 8, static_cast<float>(133 + 5 * k), 26, static_cast<float>(133 + 5 * k), 1, stone);
    Rect(s, 2, 150, 32, 170, bronze, 2);
    Disc(s, 17, 162, 6, [&](int, int, float, float) { return Argb(255, 110, 70, 30); });
    Rect(s, 14, 153, 20, 157, Argb(255, 110, 70, 30), 0);
    // The unit panel's four page tabs, bronze with an icon each: the portrait (a head and
    // shoulders), the body parts (a man), the statistics (lines of figures), the effects (a star).
    const int tabs[4][2] = {{47, 62}, {69, 62}, {3, 94}, {233, 112}};
    for (const auto& tab : tabs)
        Rect(s, tab[0], tab[1], tab[0] + 20, tab[1] + 30, bronze, 2);
    Disc(s, 57, 72, 4.5f, [&](int, int, float, float) { return stone; });
    for (int y = 78; y < 88; ++y) {
        const int half = std::min(7, 2 + (y - 78));
        Line(s, static_cast<float>(57 - half), static_cast<float>(y), static_cast<float>(57 + half), static_cast<float>(y), 1, stone);
    }
    Disc(s, 79, 68, 3, [&](int, int, float, float) { return stone; });
    Line(s, 79, 71, 79, 80, 2, stone);  // the trunk
    Line(s, 73, 74, 85, 74, 2, stone);  // the arms
    Line(s, 79, 80, 75, 88, 2, stone);  // the legs
    Line(s, 79, 80, 83, 88, 2, stone);
    for (int k = 0; k < 4; ++k)
        Line(s, 7, static_cast<float>(100 + 6 * k), static_cast<float>(k % 2 == 0 ? 19 : 15), static_cast<float>(100 + 6 * k), 1, stone);
    for (int k = 0; k < 5; ++k) {
        const float a = static_cast<float>(k) * 2 * kSheetPi / 5;
        Line(s, 243, 127, 243 + 7 * std::sin(a), 127 - 7 * std::cos(a), 2, gold);
    }
    // The more-effects mark: a gold cross on bronze.
    Rect(s, 211, 2, 227, 18, bronze, 1);
    Line(s, 219, 5, 219, 15, 2, gold);
    Line(s, 214, 10, 224, 10, 2, gold);
    // The unit panel's bars, full from left to right: hit points red (64..164, 154..159), mana
    // blue (161..166), and the body parts' short bar (64..114) in three colour bands 7 texels apart
    // down the sheet: healthy green, hurt yellow, nearly lost red. Each has its frame strip behind
    // it, bronze ends around a dark groove.
    const auto bar = [&](int x0, int y0, int x1, uint32_t colour) {
        for (int y = y0; y < y0 + 5; ++y)
            for (int x = x0; x < x1; ++x)
                s.Put(x, y, Shade(colour, 0.7f + 0.6f * static_cast<float>(y0 + 5 - y) / 5.0f));
    };
    const auto groove = [&](int x0, int y0, int x1) {
        for (int y = y0; y < y0 + 5; ++y)
            for (int x = x0; x < x1; ++x) {
                const bool end = x < x0 + 5 || x >= x1 - 5;
                s.Put(x, y, end || y == y0 ? Shade(bronze, y == y0 ? 1.3f : 1.0f) : Argb(255, 18, 16, 14));
            }
    };
    bar(64, 154, 164, Argb(255, 200, 30, 30));
    groove(59, 147, 169);
    bar(64, 161, 164, Argb(255, 40, 80, 210));
    bar(64, 126, 114, Argb(255, 60, 190, 60));
    bar(64, 133, 114, Argb(255, 220, 200, 40));
    bar(64, 140, 114, Argb(255, 210, 40, 30));
    groove(59, 119, 119);
    // The movement dial: four slices around (2, 254), crawl to run.
    const uint32_t slices[4] = {Argb(255, 120, 50, 40), Argb(255, 90, 60, 120), Argb(255, 60, 120, 60),
                                Argb(255, 190, 120, 40)};
    Disc(s, 2, 254, 80, [&](int x, int y, float d, float a) {
        const int k = std::clamp(static_cast<int>(a / (kSheetPi / 8)), 0, 3);
        const float edge = std::fabs(std::fmod(a, kSheetPi / 8)) * d;
        uint32_t c = Metal(slices[k], x, y, 29 + k);
        if (d > 76 || edge < 1.2f)
            c = Shade(bronze, 0.7f);
        return c;
    });
    // The swarm button's three pictures, 86 and 123 texels apart: a formation, one man, mixed.
    const float centres[3] = {2, 88, 125};
    for (int p = 0; p < 3; ++p)
        Disc(s, centres[p], 254, 32, [&](int x, int y, float d, float) {
            return d > 29 ? Shade(bronze, 0.6f) : Metal(p == 2 ? Argb(255, 90, 90, 90) : Argb(255, 70, 90, 110), x, y, 37);
        });
    const float dots[][2] = {{10, 246}, {18, 246}, {10, 238}, {96, 240}};
    for (int k = 0; k < 3; ++k)
        Disc(s, dots[k][0], dots[k][1], 3, [&](int, int, float, float) { return gold; });
    Disc(s, dots[3][0], dots[3][1], 4, [&](int, int, float, float) { return gold; });
    // The slot icons: frame, weapon, spell, follow, science, potion.
    for (int cell = 0; cell < 6; ++cell) {
        const int u = 160 + 32 * (cell % 3), v = 170 + 32 * (cell / 3);
        Rect(s, u, v, u + 32, v + 32, Shade(bronze, 0.8f), 2);
        Rect(s, u + 3, v + 3, u + 29, v + 29, stone, 0);
    }
    Line(s, 197, 197, 215, 176, 3, Argb(255, 210, 215, 225)); // a blade
    Line(s, 196, 188, 204, 196, 2, gold);                      // its guard
    for (int k = 0; k < 5; ++k) {                              // a star
        const float a = static_cast<float>(k) * 2 * kSheetPi / 5;
        Line(s, 240, 186, 240 + 11 * std::sin(a), 186 - 11 * std::cos(a), 2, Argb(255, 140, 200, 255));
    }
    Disc(s, 170, 222, 3, [&](int, int, float, float) { return gold; }); // footprints
    Disc(s, 180, 214, 3, [&](int, int, float, float) { return gold; });
    Disc(s, 208, 218, 7, [&](int, int, float, float) { return Argb(255, 160, 160, 170); }); // a gear
    Disc(s, 208, 218, 3, [&](int, int, float, float) { return stone; });
    Disc(s, 240, 222, 7, [&](int, int, float, float) { return Argb(255, 200, 40, 40); }); // a potion
    Rect(s, 238, 208, 242, 215, Argb(255, 180, 160, 120), 0);
}

void NumberSheet(SSheet& s, const CRegSection& section)
{
    const uint32_t ink = SourceColour(section, "Ink", Argb(255, 255, 255, 255));
    const uint32_t marker = SourceColour(section, "Marker", Argb(255, 255, 255, 255));
    // Digits in a grid of four columns, 32 x 40 texels a cell, drawn large and white: the numbers
    // take their colour from the quad.
    for (int d = 0; d < 10; ++d) {
        const int u = (d % 4) * 32, v = (d / 4) * 40;
        s.Words(std::to_string(d), u, v, u + 32, v + 40, 260, ink);
    }
    // The labels: rows 118, 156 and 194, each 38 texels high across the sheet.
    const std::string labels[3] = {"critical", "crippled", "experience"};
    for (int k = 0; k < 3; ++k) {
        const CRegKey* key = section.Find(("Label" + std::to_string(k + 1)).c_str());
        const std::string text = key != nullptr && key->value.strings.size() == 1 ? key->value.strings[0] : labels[k];
        s.Words(text, 0, 118 + 38 * k, 256, 156 + 38 * k, 220, ink);
    }
    // The order marker: a downward chevron in the top right cell.
    for (int y = 4; y < 36; ++y) {
        const float half = 60.0f * static_cast<float>(36 - y) / 32.0f;
        for (int x = static_cast<int>(192 - half); x <= static_cast<int>(192 + half); ++x)
            if (std::fabs(static_cast<float>(x) - 192) > half - 14)
                s.Put(x, y, marker);
    }
}

} // namespace

bool BuildInterfaceSheets(const CRegDocument& document, const std::string& source, CResWriter& archive,
                            std::string& error)
{
    for (const CRegSection& section : document.sections) {
        const CRegKey* sheet = section.Find("Sheet");
        if (sheet == nullptr || sheet->value.strings.size() != 1) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] Sheet is \"battle\" or \"numbers\"";
            return false;
        }
        SSheet picture;
        if (sheet->value.strings[0] == "battle")
            BattleSheet(picture, section);
        else if (sheet->value.strings[0] == "numbers")
            NumberSheet(picture, section);
        else {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] unknown Sheet \"" +
                    sheet->value.strings[0] + "\"";
            return false;
        }
        // The screens address the sheets with v = 1 at the picture's top row: the rows are stored
        // from the bottom up.
        std::vector<uint32_t> rows(picture.argb.size());
        for (int y = 0; y < kSheet; ++y)
            std::copy_n(picture.argb.begin() + y * kSheet, kSheet, rows.begin() + (kSheet - 1 - y) * kSheet);
        std::vector<uint8_t> bytes;
        std::string what;
        if (!BuildMMP(MMPTagByName("4444"), kSheet, kSheet, 0, rows, {}, bytes, what)) {
            error = source + ": [" + section.name + "] " + what;
            return false;
        }
        archive.Add(section.name, bytes);
    }
    return true;
}
