// The inventory screens' pictures: the strips' sheets (cells, end pieces with their arrows, the
// category buttons of the three grids), the slot sheet of the panels ("campslots"), the rune icons
// ("modifiers2"), the four quarters of the backdrop behind the personage, and one picture for every
// item the sample databases can make, under the texture name the item asks for. The places on the
// sheets are the ones the panels' figures read; an item's picture fills the 128-texel square that
// its flat card shows. Colours come from the source; everything is derived from it and the sample
// databases, so a build always makes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "IconPictures.h"
#include "Painter.h"
#include "SkinLayers.h"
#include "TilingNoise.h"
#include "core/resources/MappedResource.h"
#include "platform/Text.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/items/ItemWorkshop.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

// Declared by hand instead of through a header, so a change to the signature at its definition
// shows up only when the program is linked. LoadSampleItemDatabases calls it with a throwaway
// archive and reads the tables back out of that.
bool AddItemDatabases(const std::string& dataFolder, CResWriter& archive, std::string& error);

namespace inventory_pictures {

// Side of every sheet and backdrop, and the default side of SPicture. The sheet functions use
// literal texel positions laid out for 256, so changing this value alone would not rescale them.
constexpr int kSize = 256;
// Side of a quest item's picture. The battle skills' pictures use it too, because they have the
// same size.
constexpr int kQuestSize = 64;
constexpr float kPi = 3.14159265f;

// Falls back when the key is missing or does not hold exactly four integers, so a colour with only
// three parts is replaced whole and never half read. The order in the source is alpha, red, green,
// blue.
uint32_t SourceColour(const CRegSection& section, const char* name, uint32_t fallback)
{
    const CRegKey* key = section.Find(name);
    if (key == nullptr || key->value.ints.size() != 4)
        return fallback;
    const auto& v = key->value.ints;
    return Argb(v[0], v[1], v[2], v[3]);
}

// A square canvas with the drawing helpers shared by sheets and items. Rectangles are half open:
// x0 and y0 are painted, x1 and y1 are not, so neighbouring areas can share a coordinate without
// overlapping.
struct SPicture : CPainterCanvas {
    explicit SPicture(int side = kSize) : CPainterCanvas(side, side) {}

    // Overwrites the texel, alpha included, and does no clipping of its own. Callers do pass
    // positions beyond the edge: the backdrop's poles, for one, reach y 259 on a 256-texel
    // picture.
    void Put(int x, int y, uint32_t c) { Set(x, y, c); }
    // Noisy stone or metal: the colour shaded by tiling noise.
    void Textured(int x0, int y0, int x1, int y1, uint32_t colour, int seed, float depth = 0.35f)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float n = TilingValueNoise(static_cast<float>(x) / 12.0f, static_cast<float>(y) / 12.0f, 32, seed);
                // Depth is the full swing of the brightness around 1. For noise from 0 to 1, the
                // default 0.35 gives factors from 0.825 to 1.175, so the average colour stays the
                // one asked for.
                Put(x, y, Shade(colour, 1.0f - depth / 2 + depth * n));
            }
    }
    // A bevelled frame of the given border around a rectangle: light above and left, dark below
    // and right.
    void Bevel(int x0, int y0, int x1, int y1, int border, uint32_t colour, int seed)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // The distances to the left, top, right and bottom sides, each 0 on the outermost
                // texel. The smallest tells which ring of the frame a texel belongs to; anything
                // at border or deeper is left as it was, which is why the callers fill the
                // rectangle with Textured first.
                const int l = x - x0, t = y - y0, r = x1 - 1 - x, b = y1 - 1 - y;
                const int edge = std::min({l, t, r, b});
                if (edge >= border)
                    continue;
                const float n = TilingValueNoise(static_cast<float>(x) / 8.0f, static_cast<float>(y) / 8.0f, 32, seed);
                // The nearer pair of sides decides between light and dark. A tie counts as light,
                // so the texels on the diagonal at the top right and bottom left corners belong to
                // the bright sides.
                float f = (std::min(l, t) <= std::min(r, b)) ? 1.25f : 0.6f;
                f *= 0.85f + 0.3f * n;
                // The first and the last ring are darkened, which outlines the frame on both
                // sides. With a border of 15 these are the rings 0 and 14.
                if (edge == 0 || edge == border - 1)
                    f *= 0.7f;
                Put(x, y, Shade(colour, f));
            }
    }
    void Disc(float cx, float cy, float r, const std::function<uint32_t(float d, float angle)>& paint)
    {
        // The box is one texel larger than the circle on each side so that the soft rim, which
        // reaches half a texel past r, is not cut off.
        for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y)
            for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
                // Distances are measured from the texel's centre. The y difference is negated for
                // the angle because y grows downwards, so a positive angle means the upper half;
                // the helmet, the shield-like icon and the plate's rim rely on that sign.
                const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                const float d = std::sqrt(dx * dx + dy * dy);
                // The last texel of the rim is blended by how much of it is covered: with r = 3 a
                // texel at distance 3.2 gets 0.3. The paint function can therefore be given a
                // distance up to half a texel larger than r.
                if (d <= r + 0.5f)
                    Blend(x, y, paint(d, std::atan2(-dy, dx)), std::min(1.0f, r + 0.5f - d));
            }
    }
    void Line(float ax, float ay, float bx, float by, float width, uint32_t c)
    {
        // The length is kept at 1 or more so that a line whose ends coincide still draws a dot and
        // does not divide by zero below.
        const float len = std::max(1.0f, std::hypot(bx - ax, by - ay));
        // A square brush of the given width is stamped every half texel, close enough to leave no
        // gaps at any slope. Texels are overwritten several times with the same colour, so a
        // translucent colour would not build up, and the edges stay hard.
        for (float t = 0; t <= len; t += 0.5f) {
            const float x = ax + (bx - ax) * t / len, y = ay + (by - ay) * t / len;
            for (float dy = -width / 2; dy <= width / 2; dy += 0.5f)
                for (float dx = -width / 2; dx <= width / 2; dx += 0.5f)
                    Put(static_cast<int>(x + dx), static_cast<int>(y + dy), c);
        }
    }
    void Polygon(const std::vector<std::pair<float, float>>& points, uint32_t c)
    {
        float minY = 1e9f, maxY = -1e9f;
        for (const auto& p : points)
            minY = std::min(minY, p.second), maxY = std::max(maxY, p.second);
        // Fills by scan lines under the even-odd rule. Each row is tested at its centre, the
        // crossings with the outline are collected and sorted, and the texels between the first
        // and second, third and fourth and so on are painted.
        for (int y = static_cast<int>(minY); y <= static_cast<int>(maxY); ++y) {
            std::vector<float> xs;
            const float fy = static_cast<float>(y) + 0.5f;
            for (size_t i = 0; i < points.size(); ++i) {
                const auto& a = points[i];
                const auto& b = points[(i + 1) % points.size()];
                // One end counts as inside the test and the other does not, so a corner shared by
                // two edges is crossed once and the crossings stay paired. A horizontal edge never
                // passes, which also keeps the division in the next line away from zero.
                if ((a.second <= fy && b.second > fy) || (b.second <= fy && a.second > fy))
                    xs.push_back(a.first + (fy - a.second) / (b.second - a.second) * (b.first - a.first));
            }
            std::sort(xs.begin(), xs.end());
            // Both ends are rounded the same way and the right one is excluded, so polygons that
            // share an edge meet without a gap or a doubled column. Crossings at 20.4 and 88.0
            // paint x 20 to 87.
            for (size_t i = 0; i + 1 < xs.size(); i += 2)
                for (int x = static_cast<int>(std::lround(xs[i])); x < static_cast<int>(std::lround(xs[i + 1])); ++x)
                    Put(x, y, c);
        }
    }
};

// ---- small icons, drawn into a square of side s at (x, y) ----

void IconStar(SPicture& p, float x, float y, float s, uint32_t c)
{
    // Five rays from the middle, 72 degrees apart. The first has angle 0 and points straight up,
    // because the sine drives x and the cosine is subtracted from y.
    for (int k = 0; k < 5; ++k) {
        const float a = static_cast<float>(k) * 2 * kPi / 5;
        p.Line(x + s / 2, y + s / 2, x + s / 2 + s * 0.4f * std::sin(a), y + s / 2 - s * 0.4f * std::cos(a), s / 10, c);
    }
}

void IconBlade(SPicture& p, float x, float y, float s, uint32_t metal, uint32_t grip)
{
    // All positions are fractions of s, so one drawing serves every size. The blade rises to the
    // upper right; the guard crosses it at a right angle and is drawn after it, so it covers the
    // blade's lower end.
    p.Line(x + s * 0.25f, y + s * 0.75f, x + s * 0.85f, y + s * 0.15f, s * 0.1f, metal);
    p.Line(x + s * 0.18f, y + s * 0.6f, x + s * 0.4f, y + s * 0.82f, s * 0.07f, grip);
    p.Line(x + s * 0.1f, y + s * 0.9f, x + s * 0.27f, y + s * 0.73f, s * 0.07f, grip);
}

void IconScroll(SPicture& p, float x, float y, float s, uint32_t parchment, uint32_t ink)
{
    const int x0 = static_cast<int>(x + s * 0.2f), x1 = static_cast<int>(x + s * 0.8f);
    const int y0 = static_cast<int>(y + s * 0.15f), y1 = static_cast<int>(y + s * 0.85f);
    // A sine over the rows gives the sheet faint waves about 21 texels apart, with the brightness
    // between 0.7 and 1.
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            p.Put(xx, yy, Shade(parchment, 0.85f + 0.15f * std::sin(static_cast<float>(yy) * 0.3f)));
    // Four lines of writing, 13 percent of s apart. Their width would drop below a texel on the
    // small buttons (28 / 40 = 0.7), so it is held at 1; on an item card of 120 it is 3.
    for (int k = 1; k < 5; ++k)
        p.Line(static_cast<float>(x0) + s * 0.08f, static_cast<float>(y0) + s * 0.13f * static_cast<float>(k),
               static_cast<float>(x1) - s * 0.08f, static_cast<float>(y0) + s * 0.13f * static_cast<float>(k), std::max(1.0f, s / 40), ink);
    // The rolled ends are drawn last, over the sheet's first and last rows, and stick out two
    // texels on either side.
    p.Line(static_cast<float>(x0) - 2, static_cast<float>(y0), static_cast<float>(x1) + 2, static_cast<float>(y0), s * 0.06f, Shade(parchment, 0.6f));
    p.Line(static_cast<float>(x0) - 2, static_cast<float>(y1), static_cast<float>(x1) + 2, static_cast<float>(y1), s * 0.06f, Shade(parchment, 0.6f));
}

void IconRune(SPicture& p, float x, float y, float s, uint32_t stone, uint32_t glow, const std::string& letters)
{
    p.Disc(x + s / 2, y + s / 2, s * 0.42f, [&](float d, float) { return Shade(stone, 1.15f - 0.5f * d / (s * 0.42f)); });
    // The letter size follows the square: 126 for the buttons' 28 texels, 144 for the 32-texel
    // sheet cells and 504 for the loot card's 112. The floor of 60 matters only for squares under
    // 14 texels.
    p.Words(letters, static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + s), static_cast<int>(y + s),
            std::max(60, static_cast<int>(s * 4.5f)), glow);
}

void IconOrb(SPicture& p, float x, float y, float s, uint32_t colour)
{
    p.Disc(x + s / 2, y + s / 2, s * 0.45f, [&](float d, float) {
        // The distance as a share of the radius. The near-white middle has turned fully into the
        // colour at about 0.71 (1 / 1.4). Beyond 0.85 the mask cuts the alpha to 0x9F at most and
        // leaves the colour bits alone, which gives the orb a translucent rim.
        const float t = d / (s * 0.45f);
        return Mix(Argb(255, 255, 255, 240), colour, std::min(1.0f, t * 1.4f)) & (t > 0.85f ? 0x9FFFFFFFu : 0xFFFFFFFFu);
    });
}

// ---- the strips' sheets ----

// The category icons of the three grids, left column modes 0 to 2, right column 3 to 5.
void ModeIcon(SPicture& p, int grid, int mode, float x, float y, float s, uint32_t gold)
{
    const uint32_t steel = Argb(255, 200, 205, 215), wood = Argb(255, 120, 80, 40), parchment = Argb(255, 220, 200, 150);
    const uint32_t schools[3] = {Argb(255, 230, 80, 30), Argb(255, 140, 200, 255), Argb(255, 110, 170, 70)};
    // Grid and mode are folded into one number, six to a grid: grid 0 has cases 0 to 5, grid 1 has
    // 6 to 11, grid 2 has 12 to 17. Grid 2, mode 1 is case 13. Any other number draws nothing and
    // leaves the bare button.
    switch (grid * 6 + mode) {
    case 0: IconScroll(p, x, y, s, parchment, Argb(255, 80, 50, 30)); break;
    case 1: IconRune(p, x, y, s, Argb(255, 110, 110, 120), Argb(255, 140, 220, 255), "R"); break;
    case 2: IconBlade(p, x, y, s, steel, wood); break;
    // A colour of 0 has no alpha, which is how the ring, the half discs and the other cut-out
    // shapes here mark the texels that do not belong to them.
    case 3: p.Disc(x + s / 2, y + s / 2, s * 0.3f, [&](float d, float) { return d > s * 0.2f ? gold : 0u; }); break;
    case 4:
        p.Disc(x + s * 0.35f, y + s * 0.35f, s * 0.2f, [&](float d, float) { return d > s * 0.1f ? gold : 0u; });
        p.Line(x + s * 0.45f, y + s * 0.45f, x + s * 0.85f, y + s * 0.85f, s * 0.1f, gold);
        break;
    case 5: IconStar(p, x, y, s, gold); break;
    // The mode picks the school's colour directly, which stays within the three entries because
    // only modes 0 to 2 of grid 1 arrive here.
    case 6: case 7: case 8: IconOrb(p, x, y, s, schools[mode]); break;
    case 9: IconRune(p, x, y, s, Argb(255, 110, 110, 120), Argb(255, 255, 220, 120), "r"); break;
    case 10: IconRune(p, x, y, s, Argb(255, 110, 110, 120), Argb(255, 140, 220, 255), "e"); break;
    case 11: case 17: IconStar(p, x, y, s, gold); break;
    case 12: IconBlade(p, x, y, s, steel, wood); break;
    case 13: p.Polygon({{x + s * .35f, y + s * .15f}, {x + s * .55f, y + s * .15f}, {x + s * .55f, y + s * .7f}, {x + s * .85f, y + s * .7f}, {x + s * .85f, y + s * .85f}, {x + s * .35f, y + s * .85f}}, Shade(wood, 1.3f)); break;
    case 14: p.Disc(x + s / 2, y + s * 0.6f, s * 0.35f, [&](float, float a) { return a > 0 ? steel : 0u; }); break;
    case 15:
        p.Disc(x + s / 2, y + s * 0.62f, s * 0.25f, [&](float, float) { return Argb(255, 200, 40, 40); });
        p.Line(x + s / 2, y + s * 0.2f, x + s / 2, y + s * 0.4f, s * 0.12f, Argb(255, 180, 160, 120));
        break;
    case 16: p.Polygon({{x + s * .15f, y + s * .65f}, {x + s * .3f, y + s * .4f}, {x + s * .85f, y + s * .4f}, {x + s * .7f, y + s * .65f}}, steel); break;
    default: break;
    }
}

void StripSheet(SPicture& p, const CRegSection& section)
{
    const uint32_t stone = SourceColour(section, "Stone", Argb(255, 60, 56, 52));
    const uint32_t frame = SourceColour(section, "Frame", Argb(255, 150, 110, 60));
    const uint32_t gold = SourceColour(section, "Gold", Argb(255, 236, 196, 80));
    const uint32_t cell = SourceColour(section, "Cell", Argb(255, 34, 32, 30));
    // The buttons are drawn unless the source says otherwise: a missing key or one without numbers
    // counts as yes, and only a first value of 0 turns them off.
    const bool buttons = section.Find("Buttons") == nullptr || section.Find("Buttons")->value.ints.empty() ||
                         section.Find("Buttons")->value.ints[0] != 0;
    p.Textured(0, 0, kSize, kSize, stone, 41);
    // The cell: a dark recess inside a bronze frame of 15 texels.
    p.Textured(14, 14, 114, 114, cell, 43, 0.25f);
    // The frame lies inside the cell's 100 texels, so 70 stay open in the middle, from 29 to 98
    // both ways.
    p.Bevel(14, 14, 114, 114, 15, frame, 47);
    // The end piece and its lit copy 50 texels to the right: a column of bronze with an arrow
    // groove, bright where more cells lie beyond.
    for (int lit = 0; lit < 2; ++lit) {
        // The plain piece covers x 142 to 191 and the lit one 192 to 241. Both are drawn by the
        // same code and differ in the grain and in the arrow's colour, so the arrow does not move
        // when the screen swaps one for the other.
        const int x0 = 142 + 50 * lit;
        p.Textured(x0, 14, x0 + 50, 114, Shade(frame, 0.8f), 53 + lit);
        p.Bevel(x0, 14, x0 + 50, 114, 4, frame, 59);
        const uint32_t arrow = lit ? gold : Shade(frame, 0.55f);
        p.Polygon({{static_cast<float>(x0 + 3), 52.0f}, {static_cast<float>(x0 + 17), 64.0f}, {static_cast<float>(x0 + 3), 76.0f}}, arrow);
    }
    // The buttons take the rows from 130 down, below the cell and the end pieces, so a sheet
    // without them keeps plain stone there.
    if (!buttons)
        return;
    // The category buttons: grid 2 at x 2, grid 1 at 86, grid 0 at 170.
    const int gridX[3] = {170, 86, 2};
    for (int grid = 0; grid < 3; ++grid)
        for (int mode = 0; mode < 6; ++mode) {
            // Buttons are 40 texels wide at a pitch of 42: modes 0 to 2 run down the left column
            // and 3 to 5 down the right. Grid 0, mode 4 lands at x = 170 + 42 = 212 and y = 130 +
            // 42 = 172. The last column ends at 252 and the last row at 254, just inside the
            // sheet.
            const int x0 = gridX[grid] + (mode >= 3 ? 42 : 0), y0 = 130 + 42 * (mode % 3);
            p.Textured(x0, y0, x0 + 40, y0 + 40, Shade(stone, 1.2f), 61);
            p.Bevel(x0, y0, x0 + 40, y0 + 40, 3, frame, 67);
            // An inset of 6 on each side leaves 28 of the 40 texels for the icon, clear of the
            // 3-texel frame.
            ModeIcon(p, grid, mode, static_cast<float>(x0 + 6), static_cast<float>(y0 + 6), 28.0f, gold);
        }
}

void SlotSheet(SPicture& p, const CRegSection& section)
{
    const uint32_t stone = SourceColour(section, "Stone", Argb(255, 58, 54, 50));
    const uint32_t frame = SourceColour(section, "Frame", Argb(255, 150, 110, 60));
    const uint32_t quick = SourceColour(section, "Quick", Argb(255, 60, 70, 52));
    const uint32_t spell = SourceColour(section, "Spell", Argb(255, 44, 48, 78));
    p.Textured(0, 0, kSize, kSize, stone, 71);
    // Weapon and background cells, then the quick items' greener cells.
    p.Textured(14, 14, 114, 114, Shade(stone, 0.75f), 73);
    p.Bevel(14, 14, 114, 114, 15, frame, 79);
    p.Textured(142, 14, 242, 114, quick, 83);
    p.Bevel(142, 14, 242, 114, 15, frame, 89);
    // The spell items' bluish cells.
    p.Textured(14, 142, 114, 242, spell, 97);
    p.Bevel(14, 142, 114, 242, 15, Shade(frame, 0.9f), 101);
    // The column edges, corners and dividers: bronze bars with a bright rim.
    p.Textured(233, 76, 254, 176, Shade(frame, 0.9f), 103);
    for (int x = 233; x < 254; ++x)
        p.Put(x, 76, Shade(frame, 1.4f));
    p.Textured(154, 2, 254, 32, Shade(frame, 0.9f), 107);
    p.Bevel(154, 2, 254, 32, 3, frame, 109);
    p.Textured(154, 34, 254, 74, Shade(frame, 0.8f), 113);
    p.Bevel(154, 34, 254, 74, 3, frame, 127);
    // Eight studs, at x 158 to 242, along the middle line of the bar whose rows run from 34 to 73.
    for (int x = 158; x < 250; x += 12)
        p.Disc(static_cast<float>(x), 54, 3, [&](float, float) { return Shade(frame, 1.4f); });
    // The round plate under every item.
    p.Disc(192, 192, 35, [&](float d, float a) {
        // Beyond a distance of 30 lies the metal rim, bright in its upper half and dark in the
        // lower, like the bevels. Inside it the stone fades from 0.9 in the middle to 0.6, so that
        // the plate looks hollow.
        const float rim = d > 30 ? (a > 0 ? 1.3f : 0.6f) : 0.9f - 0.3f * d / 30.0f;
        return Shade(d > 30 ? frame : Shade(stone, 0.7f), rim);
    });
}

void RuneSheet(SPicture& p, const CRegSection& section)
{
    const uint32_t stone = SourceColour(section, "Stone", Argb(255, 96, 96, 110));
    const uint32_t glow = SourceColour(section, "Glow", Argb(255, 140, 220, 255));
    // Eight cells of 32 texels in a row fill the sheet exactly with 64 runes. The rune's index is
    // its cell: 13 sits at x 160, y 32.
    for (int k = 0; k < 64; ++k) {
        const int x = (k % 8) * 32, y = (k / 8) * 32;
        // Reads the global spell table, so the sample databases must be loaded before a sheet is
        // drawn. An index without a rune still gets its stone, with no letters on it.
        const CRuneRecord* rune = g_spellDatabase.GetRune(k);
        IconRune(p, static_cast<float>(x), static_cast<float>(y), 32.0f, stone, glow, rune != nullptr ? rune->Code() : "");
    }
}

void Backdrop(SPicture& p, const CRegSection& section)
{
    // One quarter of a tent's inside, lit by a fire in the middle of the whole picture.
    const CRegKey* quarterKey = section.Find("Quarter");
    const int quarter = quarterKey != nullptr && !quarterKey->value.ints.empty() ? quarterKey->value.ints[0] : 1;
    const uint32_t canvas = SourceColour(section, "Canvas", Argb(255, 120, 90, 60));
    const uint32_t fire = SourceColour(section, "Fire", Argb(255, 255, 170, 70));
    // Quarters count row by row: 1 and 2 above, 3 and 4 below, with 1 taken when the source names
    // none. The offset is where the quarter starts in the whole picture of 400 by 400 layout
    // units.
    const float ox = (quarter == 2 || quarter == 4) ? 200.0f : 0.0f, oy = quarter >= 3 ? 200.0f : 0.0f;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Texels 28..228 cover the quarter's 200 layout units.
            const float gx = ox + static_cast<float>(x - 28), gy = oy + static_cast<float>(y - 28);
            // Noise, folds and light are all computed from the whole picture's coordinates and not
            // from x and y. Texel 228 of quarter 1 and texel 28 of quarter 2 are the same place
            // (200) and get the same colour, so the quarters join without a seam and their margins
            // repeat the neighbour.
            const float n = TilingValueNoise(gx / 20.0f, gy / 20.0f, 64, 131);
            const float folds = 0.85f + 0.15f * std::sin(gx * 0.08f + 2.0f * n);
            // The brightness is 1.3 at the fire and falls by 1 over 260 units, down to 0.25 from
            // 273 units on, so the far corners are dim but never black.
            const float light = std::clamp(1.3f - std::hypot(gx - 200.0f, gy - 330.0f) / 260.0f, 0.25f, 1.3f);
            uint32_t c = Shade(canvas, folds * light);
            // Below the fire's height the ground replaces the canvas. It takes the grain and the
            // light but not the folds.
            if (gy > 330.0f)
                c = Shade(Argb(255, 70, 55, 40), (0.8f + 0.3f * n) * light);
            // The fire's own colour is mixed in near it only: 35 percent at its centre and nothing
            // from 70 units on.
            p.Put(x, y, Mix(c, fire, std::clamp(0.35f - std::hypot(gx - 200.0f, gy - 340.0f) / 200.0f, 0.0f, 0.35f)));
        }
    // The tent poles.
    for (float pole : {60.0f, 340.0f}) {
        // Both poles are placed in every quarter, and the one that belongs to the neighbour falls
        // outside the picture. In quarter 1 the poles come to x 88 and 368, in quarter 2 to -112
        // and 168.
        const float x = pole - ox + 28;
        p.Line(x, 0, x, kSize, 6, Argb(255, 80, 55, 30));
    }
}

// ---- items ----

struct SItemLook {
    uint32_t metal = Argb(255, 180, 182, 190);
};

// The order matters: the figure code is tested before the class, so a material with code "st" or
// "mi" keeps that colour whatever its class. Null is allowed and gives a neutral grey.
// BuildInventoryPictures also hands this function to AddSkinLayers, so a change here reaches the
// skin layers as well as the cards.
uint32_t MaterialColour(const CItemMaterial* m)
{
    if (m == nullptr)
        return Argb(255, 170, 170, 175);
    if (m->figureCode == "st")
        return Argb(255, 215, 220, 232);
    if (m->figureCode == "mi")
        return Argb(255, 170, 200, 245);
    if (m->materialClass == "wood")
        return m->name == "yew" ? Argb(255, 150, 100, 55) : Argb(255, 125, 85, 45);
    if (m->materialClass == "hide")
        return Argb(255, 140, 95, 60);
    return Argb(255, 150, 150, 158);
}

uint32_t SchoolColour(int school)
{
    static const uint32_t colours[] = {Argb(255, 240, 90, 30),  Argb(255, 140, 200, 255), Argb(255, 120, 180, 70),
                                       Argb(255, 60, 120, 230), Argb(255, 230, 230, 255), Argb(255, 230, 90, 120),
                                       Argb(255, 180, 120, 230)};
    // The bound 6 is the last index of the table and has to grow with it. A school outside the
    // range takes the nearest end: -1 gives the first colour and 9 the last.
    return colours[std::clamp(school, 0, 6)];
}

// Draws at fixed positions for a 128-texel square. The type is the weapon's prototype type, and
// any number without a case of its own is drawn as the staff. Later strokes cover earlier ones, so
// heads and guards come after their shafts.
void WeaponIcon(SPicture& p, int type, uint32_t metal)
{
    const uint32_t wood = Argb(255, 110, 72, 38), leather = Argb(255, 90, 55, 35);
    switch (type) {
    case 0: // sword
        p.Line(30, 100, 102, 28, 9, metal);
        p.Line(26, 84, 46, 104, 6, Argb(255, 190, 150, 60));
        p.Line(14, 116, 30, 100, 7, leather);
        break;
    case 1: // axe
        p.Line(24, 110, 88, 30, 7, wood);
        p.Polygon({{78, 18}, {110, 30}, {108, 62}, {84, 50}}, metal);
        break;
    case 2: // dagger
        p.Line(44, 86, 96, 34, 7, metal);
        p.Line(38, 72, 58, 92, 5, Argb(255, 190, 150, 60));
        p.Line(28, 102, 44, 86, 6, leather);
        break;
    case 3: // spear
        p.Line(14, 114, 98, 30, 5, wood);
        p.Polygon({{92, 22}, {114, 14}, {106, 36}}, metal);
        break;
    case 4: // hammer
        p.Line(30, 110, 80, 40, 7, wood);
        p.Polygon({{64, 20}, {100, 52}, {86, 66}, {50, 34}}, metal);
        break;
    case 5: // bow
        for (float t = -1.2f; t <= 1.2f; t += 0.01f)
            p.Disc(64 + 44 * std::sin(t) - 10, 64 - 50 * t / 1.2f, 3.5f, [&](float, float) { return metal; });
        p.Line(54, 14, 54, 114, 1.5f, Argb(255, 230, 225, 200));
        break;
    case 6: { // crossbow: the stock from the butt (lower left) to the stirrup, the steel prod across
              // its front bent back at the tips, the string from the tips to the nut, the trigger below
        const uint32_t steel = Argb(255, 175, 180, 190), string = Argb(255, 230, 225, 200);
        // Two unit vectors at a right angle: d runs along the stock to the upper right, n across
        // it. The nut lies 30 texels back along the stock from the prod's centre (92, 36), at
        // about (71, 57).
        const float dx = 0.7071f, dy = -0.7071f, nx = 0.7071f, ny = 0.7071f;
        const float px = 92, py = 36, nutX = px - 30 * dx, nutY = py - 30 * dy;
        p.Line(20, 108, 100, 28, 10, metal);
        p.Line(20, 108, 34, 94, 13, Shade(metal, 0.8f));
        for (const float side : {-1.0f, 1.0f}) {
            float lx = px, ly = py;
            for (int k = 1; k <= 12; ++k) {
                const float a = static_cast<float>(k) / 12.0f;
                // Each half of the prod is twelve short lines. They go outwards in proportion to a
                // and back with its square, which gives the curve; at a = 1 a tip is 42 texels out
                // and 12 back, about (113, 74) on the lower side. The width shrinks from 5 to 3.
                const float x = px + side * 42 * a * nx - 12 * a * a * dx, y = py + side * 42 * a * ny - 12 * a * a * dy;
                p.Line(lx, ly, x, y, 5.0f - 2.0f * a, steel);
                lx = x, ly = y;
            }
            // After the loop lx and ly hold the tip, so the string starts exactly where the prod
            // ends.
            p.Line(lx, ly, nutX, nutY, 1.5f, string);
        }
        p.Line(nutX - 4 * dx, nutY - 4 * dy, nutX + 2 * dx, nutY + 2 * dy, 6, Argb(255, 60, 60, 66));
        p.Line(48, 80, 48 + 10 * nx, 80 + 10 * ny, 3, Argb(255, 60, 60, 66));
        p.Disc(104, 24, 7, [&](float d, float) { return d > 4.5f ? steel : 0u; });
        break;
    }
    default: // staff
        p.Line(24, 114, 96, 22, 8, metal);
        p.Disc(98, 20, 10, [&](float, float) { return Argb(255, 120, 200, 255); });
        break;
    }
}

// Like WeaponIcon, drawn at fixed positions within 128 texels, even though armour outside slot 0
// gets a 256-texel picture and so fills only its upper left quarter. Slots 3 and 6 share a
// drawing, and every slot without a case takes the boot.
void ArmorIcon(SPicture& p, int slot, uint32_t metal)
{
    switch (slot) {
    case 0: // helmet
        // Only the upper half of the disc is painted, which makes the dome. The brim is then laid
        // over the straight cut at y 70.
        p.Disc(64, 70, 40, [&](float d, float a) { return a > 0 ? Shade(metal, 1.2f - 0.5f * d / 40) : 0u; });
        p.Line(24, 70, 104, 70, 8, Shade(metal, 0.8f));
        p.Line(64, 30, 64, 92, 5, Shade(metal, 0.7f));
        break;
    case 1: // jacket
        p.Polygon({{34, 24}, {94, 24}, {116, 58}, {100, 66}, {96, 112}, {32, 112}, {28, 66}, {12, 58}}, metal);
        p.Line(64, 30, 64, 108, 3, Shade(metal, 0.6f));
        break;
    case 2: // leg armour: a pair of greaves, each with its knee cop
        for (const float x : {40.0f, 88.0f}) {
            p.Polygon({{x - 18, 30}, {x + 18, 30}, {x + 13, 108}, {x - 13, 108}}, metal);
            p.Line(x, 40, x, 104, 3, Shade(metal, 0.65f));
            p.Disc(x, 28, 15, [&](float d, float) { return Shade(metal, 1.25f - 0.45f * d / 15); });
        }
        break;
    case 3: // arms
    case 6: // hands
        p.Polygon({{40, 20}, {84, 20}, {92, 76}, {104, 92}, {90, 110}, {44, 110}, {36, 76}}, metal);
        for (int k = 0; k < 4; ++k)
            p.Line(48.0f + 10 * k, 100, 48.0f + 10 * k, 116, 6, Shade(metal, 0.8f));
        break;
    default: // lower legs, feet
        p.Polygon({{44, 14}, {74, 14}, {74, 86}, {112, 96}, {112, 114}, {40, 114}}, metal);
        p.Line(44, 86, 74, 86, 4, Shade(metal, 0.7f));
        break;
    }
}

// The item pictures double as the skin layers of the same name that the client lays on the units
// wearing them: a weapon's and the head armour's layers go into the 128-texel lower skin, the other
// armour's into the 256-texel upper skin, and a layer of another size is refused. The card of an
// item reads the square (0, 0)-(128, 128) at the bottom of a 256-texel square, so the 128-texel
// pictures show there whole.
// The old key, as its figure (figures/initqu.txt) lays its 64-texel picture from the front: the
// square (-0.8, -0.8)-(0.8, 0.8) of the figure, 40 texels a metre-unit, the bow above the shaft
// and the bit to the right. Worn bronze, lit from the upper left, with a dark patina in its pits.
void QuestKeyIcon(SPicture& p)
{
    const uint32_t bronze = Argb(255, 176, 128, 62), patina = Argb(255, 74, 92, 66);
    auto metal = [&](float x, float y, float light) {
        // Patina appears only where the noise exceeds 0.62, and its share is capped at 0.8, so
        // some bronze shows through everywhere. The light is clamped before the grain is applied,
        // which keeps stacked effects from burning out or going black.
        const float n = TilingValueNoise(x / 5.0f, y / 5.0f, 16, 1701);
        const uint32_t worn = Mix(bronze, patina, std::clamp((n - 0.62f) * 3.0f, 0.0f, 0.8f));
        return Shade(worn, std::clamp(light, 0.35f, 1.45f) * (0.88f + 0.24f * n));
    };
    // The bow: a ring round (32, 15.2), lit on its upper left rim.
    const float cx = 32.0f, cy = 15.2f, inner = 8.4f, outer = 12.4f;
    for (int y = 0; y < 32; ++y)
        for (int x = 14; x < 50; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < inner || d > outer)
                continue;
            // Across is -1 at the ring's inner edge, 0 in the middle and 1 at the outer edge. Its
            // square darkens both edges, which makes the flat ring look like a round rod.
            const float across = (d - (inner + outer) / 2) / ((outer - inner) / 2);
            // Adds light where the ring faces the upper left, up to about 0.49, and takes the same
            // away at the lower right.
            const float facing = -(dx + dy) / std::max(d, 0.001f) * 0.35f;
            p.Put(x, y, metal(static_cast<float>(x), static_cast<float>(y), 1.05f + facing - 0.35f * across * across));
        }
    // Collar, shaft and the bit's two wards: boxes lit across their width.
    auto bar = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // The light runs over each box's own width, from left to right. On the 4-texel
                // shaft the factors are 1.175, 1.025, 0.875 and 0.725.
                const float t = (static_cast<float>(x - x0) + 0.5f) / static_cast<float>(x1 - x0);
                p.Put(x, y, metal(static_cast<float>(x), static_cast<float>(y), 1.25f - 0.6f * t));
            }
    };
    // The collar overlaps the bottom of the ring, which ends at 27.6, and the shaft starts inside
    // the collar, so the parts hang together. Both wards begin at x 34, the column where the shaft
    // ends.
    bar(28, 26, 36, 30);
    bar(30, 28, 34, 61);
    bar(34, 53, 41, 60);
    bar(34, 49, 39, 52);
}

// Asked only for items to which IconPictureSide gives no size. The slot is looked at for armour
// alone, where 0 is the head piece. With a side of 256 the drawing from ItemIcon still keeps to
// the upper left 128 texels.
int ItemPictureSize(CItem& item)
{
    // A quest item's picture is the 64-texel square its figure and the briefings lay into the
    // last rows of a 256-texel texture.
    if (item.GetItemType() == ItemType::Quest)
        return kQuestSize;
    if (item.GetItemType() == ItemType::Weapon || (item.GetItemType() == ItemType::Armor && item.GetSlot() == 0))
        return 128;
    return kSize;
}

// The picture of one item, in the 128-texel square its card shows.
void ItemIcon(SPicture& p, CItem& item)
{
    const CItemPrototype* prototype = item.GetPrototype();
    // The material may be missing; MaterialColour accepts null, so the cases below need no check
    // of their own.
    const CItemMaterial* material = g_itemDatabase.materials.Get(item.GetMaterialIndex());
    switch (item.GetItemType()) {
    case ItemType::Weapon:
        WeaponIcon(p, static_cast<CItemWeapon&>(item).GetPrototypeType(), MaterialColour(material));
        break;
    case ItemType::Armor:
        ArmorIcon(p, item.GetSlot(), MaterialColour(material));
        break;
    case ItemType::Spell: {
        const CSpell* spell = item.GetSpell();
        // A spell item without a spell, or one whose prototype is not found, is drawn with the
        // first school's colour.
        const CSpellPrototype* sp = spell != nullptr ? GetSpellPrototype(*spell) : nullptr;
        IconScroll(p, 4, 4, 120, Argb(255, 225, 205, 160), Argb(255, 90, 60, 40));
        IconOrb(p, 40, 40, 48, SchoolColour(sp != nullptr ? sp->school : 0));
        break;
    }
    case ItemType::Quest:
        QuestKeyIcon(p);
        break;
    case ItemType::Quick: {
        const std::string category = prototype != nullptr ? prototype->category : std::string();
        // The tests run from the most certain sign to the least: wand, written spell or scroll,
        // trap, then tools. The tools' test looks at a skill bonus and excludes potions by
        // category, and whatever is left is drawn as a potion, so a new kind needs its branch
        // before that last one.
        const int kind = item.GetPrototypeKind();
        if (kind == CQuickItemPrototype::kWandKind) {
            p.Line(24, 110, 96, 30, 9, MaterialColour(material));
            p.Disc(98, 28, 12, [&](float d, float) { return Mix(Argb(255, 255, 255, 255), Argb(255, 90, 160, 255), d / 12); });
        } else if (kind == CQuickItemPrototype::kSpellTextKind || category == "scroll") {
            IconScroll(p, 4, 4, 120, Argb(255, 225, 205, 160), Argb(255, 130, 40, 30));
        } else if (kind == CQuickItemPrototype::kTrapKind) {
            // The jaws: a closed ring from 34 to 38 and teeth out to 44. The angle is cut into
            // steps of a sixth of a radian, and only the even ones are painted beyond 38, which
            // leaves gaps between the teeth.
            p.Disc(64, 70, 44, [&](float d, float a) { return d > 34 && ((static_cast<int>((a + kPi) * 6) % 2) == 0 || d < 38) ? Argb(255, 150, 150, 155) : 0u; });
            p.Line(20, 70, 108, 70, 5, Argb(255, 110, 110, 115));
        } else if (kind == 0 && category != "potion" && item.GetUseSkillBonus(1) != 0) {
            for (int k = 0; k < 3; ++k)
                p.Line(30.0f + 12 * k, 110, 70.0f + 14 * k, 22, 4, Argb(255, 190, 190, 200));
        } else {
            p.Disc(64, 76, 36, [&](float d, float a) { return Mix(Argb(255, 255, 140, 140), Argb(255, 170, 20, 30), d / 36 + 0.2f * std::sin(a)); });
            p.Line(64, 22, 64, 44, 16, Argb(255, 200, 215, 225));
            p.Line(64, 14, 64, 22, 12, Argb(255, 140, 100, 60));
        }
        break;
    }
    case ItemType::Loot: {
        const auto& loot = static_cast<CItemLoot&>(item);
        if (loot.lootKind == CLootPrototype::kMaterialLoot) {
            const CItemMaterial* m = g_itemDatabase.materials.Get(loot.targetIndex);
            const uint32_t c = MaterialColour(m);
            // The shape follows the material's class: logs for wood, a skin for hide, and an ingot
            // for everything else, including a target that has no material.
            if (m != nullptr && m->materialClass == "wood") {
                for (int k = 0; k < 3; ++k)
                    p.Line(20, 50.0f + 14 * k, 108, 40.0f + 14 * k, 12, Shade(c, 1.0f - 0.1f * k));
            } else if (m != nullptr && m->materialClass == "hide") {
                p.Polygon({{22, 30}, {60, 20}, {104, 28}, {110, 90}, {70, 108}, {24, 98}}, c);
            } else {
                // Three faces of one block, top, front and side, told apart by brightness alone.
                // They share their corner points, so the polygon fill leaves no gaps between them.
                p.Polygon({{20, 84}, {40, 52}, {108, 52}, {88, 84}}, Shade(c, 1.2f));
                p.Polygon({{20, 84}, {88, 84}, {88, 100}, {20, 100}}, Shade(c, 0.8f));
                p.Polygon({{88, 84}, {108, 52}, {108, 68}, {88, 100}}, Shade(c, 0.6f));
            }
        } else if (loot.lootKind == CLootPrototype::kInstructionLoot) {
            // The target index means a different table for each instruction kind: 3 points to the
            // spell prototypes and 4 to the runes, in step with the counts in ListSampleItems. The
            // other kinds share one scroll, whatever their target.
            if (loot.instructionKind == 3) {
                const CSpellPrototype* sp = g_spellDatabase.GetPrototype(loot.targetIndex);
                IconOrb(p, 20, 20, 88, SchoolColour(sp != nullptr ? sp->school : 0));
            } else if (loot.instructionKind == 4) {
                const CRuneRecord* rune = g_spellDatabase.GetRune(loot.targetIndex);
                IconRune(p, 8, 8, 112, Argb(255, 110, 110, 122), Argb(255, 140, 220, 255), rune != nullptr ? rune->Code() : "");
            } else {
                IconScroll(p, 4, 4, 120, Argb(255, 215, 200, 165), Argb(255, 60, 70, 140));
            }
        } else {
            p.Disc(64, 64, 34, [&](float d, float) { return d > 22 ? Argb(255, 236, 196, 80) : 0u; });
            p.Disc(64, 32, 10, [&](float d, float) { return Mix(Argb(255, 255, 255, 255), Argb(255, 200, 30, 60), d / 10); });
        }
        break;
    }
    }
}

// The sample databases, read from the builder's own database step into the game's tables.
bool LoadSampleItemDatabases(const std::string& dataFolder, std::string& error)
{
    // The tables are written to an archive in memory and read back through the same readers that
    // take the stored form, so nothing is put on disk and the pictures match what the database
    // step produces.
    CResWriter scratch;
    if (!AddItemDatabases(dataFolder, scratch, error))
        return false;
    std::vector<uint8_t> image;
    if (!scratch.Build(image)) {
        error = scratch.GetError();
        return false;
    }
    // Declared after the image so that it is destroyed first: the archive is attached to those
    // bytes, and the image must stay in place and unchanged while it is read.
    CMappedResource archive;
    if (!archive.Attach(image.data(), image.size())) {
        error = "the item databases do not read back";
        return false;
    }
    uint32_t size = 0;
    const uint8_t* spells = archive.GetResource("spells.sdb", &size);
    if (spells == nullptr || !ReadSpellDatabase(g_spellDatabase, spells, size, error))
        return false;
    const uint8_t* items = archive.GetResource("items.idb", &size);
    return items != nullptr && ReadItemDatabase(g_itemDatabase, items, size, error);
}

// Every item the databases make: each prototype in each material of its class (or none), each
// material, instruction, spell prototype and rune as loot, and a spell item of each prototype.
void ListSampleItems(CItemWorkshop& workshop, std::vector<CItem*>& out)
{
    CItemManager& items = *workshop.GetItemManager();
    // Creation can give null, and such items are dropped here, so the list never holds a null
    // pointer and its users do not test for one.
    auto add = [&out](CItem* item) {
        if (item != nullptr)
            out.push_back(item);
    };
    // By name, as the game makes them, so that the material lands in the kind word.
    auto eachMaterial = [&](int32_t type, const CItemPrototype& p, int index) {
        (void)type, (void)index;
        // Materials are matched by class. One named yew turns a prototype into its name plus
        // ".yew"; a prototype whose class fits no material is asked for once by its bare name.
        bool any = false;
        for (int m = 0; m < g_itemDatabase.materials.Size(); ++m)
            if (g_itemDatabase.materials.Get(m)->materialClass == p.materialClass) {
                add(items.CreateItemByName(p.name + "." + g_itemDatabase.materials.Get(m)->name));
                any = true;
            }
        if (!any)
            add(items.CreateItemByName(p.name));
    };
    for (int i = 0; i < g_itemDatabase.weapons.Size(); ++i)
        eachMaterial(static_cast<int32_t>(ItemType::Weapon), *g_itemDatabase.weapons.Get(i), i);
    for (int i = 0; i < g_itemDatabase.armors.Size(); ++i)
        eachMaterial(static_cast<int32_t>(ItemType::Armor), *g_itemDatabase.armors.Get(i), i);
    for (int i = 0; i < g_itemDatabase.quickItems.Size(); ++i)
        eachMaterial(static_cast<int32_t>(ItemType::Quick), *g_itemDatabase.quickItems.Get(i), i);
    for (int i = 0; i < g_itemDatabase.questItems.Size(); ++i)
        add(items.CreateItem(static_cast<int32_t>(ItemType::Quest), i, 0, -1));
    for (int i = 0; i < g_itemDatabase.loot.Size(); ++i) {
        const CLootPrototype& p = *g_itemDatabase.loot.Get(i);
        // The target is set on the finished item, before it joins the list, so that anything asked
        // of it later sees its target. If the item is not a loot item the cast gives null, which
        // add ignores.
        auto loot = [&](int target) {
            auto* item = dynamic_cast<CItemLoot*>(items.CreateItem(static_cast<int32_t>(ItemType::Loot), i, 0, -1));
            if (item != nullptr)
                item->targetIndex = target;
            add(item);
        };
        int targets = 1;
        if (p.lootKind == CLootPrototype::kMaterialLoot)
            targets = g_itemDatabase.materials.Size();
        else if (p.lootKind == CLootPrototype::kInstructionLoot) {
            // The position in this array is the instruction kind, and each count is the size of
            // the table that kind's target points into. A kind outside 0 to 4 gives no targets and
            // so no items.
            const int counts[5] = {g_itemDatabase.weapons.Size(), g_itemDatabase.armors.Size(), g_itemDatabase.quickItems.Size(),
                                   static_cast<int>(g_spellDatabase.prototypes.size()), static_cast<int>(g_spellDatabase.runes.size())};
            targets = p.instructionKind >= 0 && p.instructionKind < 5 ? counts[p.instructionKind] : 0;
        }
        // Plain loot keeps the target of its own prototype and is made once. The other kinds are
        // made once for every target, so their prototype's target is not used.
        if (p.lootKind == CLootPrototype::kPlainLoot)
            loot(p.targetIndex);
        else
            for (int t = 0; t < targets; ++t)
                loot(t);
    }
    // The spell items come last. BuildInventoryPictures draws the first item that claims a texture
    // name, so the order of this function decides which one that is when names coincide.
    for (const CSpellPrototype& sp : g_spellDatabase.prototypes)
        add(items.CreateSpellItem(sp.key, workshop.GetSpellManager()));
}

// Stores a square picture under the name exactly as given, so item callers add ".mmp" themselves.
// On failure nothing is added, and the error carries only the reason; the callers put the source,
// section and name in front.
bool AddPicture(CResWriter& archive, const std::string& name, const SPicture& picture, const char* format, std::string& error)
{
    // The panels address their pictures with v = 1 at the top row: rows go in from the bottom up.
    const int side = picture.width;
    std::vector<uint32_t> rows(picture.argb.size());
    // Row 0 goes to the last place: in a 64-texel picture the top row is copied to row 63. The
    // drawing code can so count y downwards from the top throughout.
    for (int y = 0; y < side; ++y)
        std::copy_n(picture.argb.begin() + y * side, side, rows.begin() + (side - 1 - y) * side);
    std::vector<uint8_t> bytes;
    if (!BuildMMP(MMPTagByName(format), static_cast<uint32_t>(side), static_cast<uint32_t>(side), 1, rows, {}, bytes, error))
        return false;
    archive.Add(name, bytes);
    return true;
}

} // namespace inventory_pictures

// Loads the sample tables first, because both the rune sheet and the items read them, then turns
// every section of the source into one sheet or, for "items", into a whole set of pictures and
// skin layers. The first failure ends the build with false and an error naming the source;
// pictures added before it stay in the archive.
bool BuildInventoryPictures(const CRegDocument& document, const std::string& source, CResWriter& archive,
                            std::string& error)
{
    using namespace inventory_pictures;
    // The sources sit in data/textures/: the databases are two folders up from the file.
    const std::string dataFolder = std::filesystem::path(source).parent_path().parent_path().string();
    // The folder comes from the path alone: a source data/textures/x gives data. A source kept at
    // another depth would look for the databases in the wrong place.
    if (!LoadSampleItemDatabases(dataFolder, error)) {
        error = source + ": the sample item databases: " + error;
        return false;
    }
    for (const CRegSection& section : document.sections) {
        const CRegKey* sheet = section.Find("Sheet");
        // A missing key or one with several strings becomes an empty kind, which matches no branch
        // and ends in the error message that lists the valid ones.
        const std::string kind = sheet != nullptr && sheet->value.strings.size() == 1 ? sheet->value.strings[0] : "";
        std::string what;
        if (kind == "items") {
            // The workshop whose managers create the items is declared before the list and lives
            // until the section is done. The raw pointers in the list are used only within that
            // time, and nothing here deletes them.
            CItemWorkshop workshop;
            std::vector<CItem*> items;
            ListSampleItems(workshop, items);
            std::set<std::string> made;
            for (CItem* item : items) {
                // Many items can share a texture name. The first one draws it and the rest are
                // skipped, as are items without a name.
                const std::string name = item->GetTextureName();
                if (name.empty() || !made.insert(name).second)
                    continue;
                // Weapons, quick items and spells take the battle columns' pictures (IconPictures.cpp);
                // spell prototypes and runes their card drawing shrunk to the same 64 texels.
                const int side = IconPictureSide(*item);
                SPicture picture(side != 0 ? side : ItemPictureSize(*item));
                // The card drawing is needed when it is the whole picture (side 0) and under a
                // weapon's strip (side 128), where it has to come first because the strip goes
                // over it. A 64-texel icon starts from an empty picture.
                if (side == 0 || side == 128)
                    ItemIcon(picture, *item);
                // Reached for items that have an icon size but no icon painter. The card is drawn
                // at full size on a separate canvas and its 128-texel square averaged down, since
                // ItemIcon's fixed positions would run off a 64-texel picture.
                if (side != 0 && !PaintIconPicture(*item, picture)) {
                    SPicture card(kSize);
                    ItemIcon(card, *item);
                    ShrinkPicture(card, 128, picture);
                }
                if (!AddPicture(archive, name + ".mmp", picture, "DXT3", what)) {
                    error = source + ": [" + section.name + "] " + name + ": " + what;
                    return false;
                }
            }
            // The battle skills' pictures, on the spell items' card in the skills column.
            for (const int skill : {9, 11}) {
                SPicture picture(kQuestSize);
                PaintSkillPicture(skill, picture);
                char name[32];
                // Padded to four digits, which gives skill0009.mmp and skill0011.mmp.
                std::snprintf(name, sizeof name, "skill%04d.mmp", skill);
                if (!AddPicture(archive, name, picture, "DXT3", what)) {
                    error = source + ": [" + section.name + "] " + name + ": " + what;
                    return false;
                }
            }
            // Gets the full list, repeats of a texture name included, and must run while the
            // workshop is still alive.
            if (!AddSkinLayers(section, items, &MaterialColour, archive, what)) {
                error = source + ": [" + section.name + "] " + what;
                return false;
            }
            // This section has stored its pictures under the items' own names, so it skips the
            // single sheet below, which is stored under the section's name.
            continue;
        }
        SPicture picture;
        if (kind == "strip")
            StripSheet(picture, section);
        else if (kind == "slots")
            SlotSheet(picture, section);
        else if (kind == "runes")
            RuneSheet(picture, section);
        else if (kind == "backdrop")
            Backdrop(picture, section);
        else {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name +
                    "] Sheet is \"strip\", \"slots\", \"runes\", \"backdrop\" or \"items\"";
            return false;
        }
        if (!AddPicture(archive, section.name, picture, "4444", what)) {
            error = source + ": [" + section.name + "] " + what;
            return false;
        }
    }
    // The tables are global and would otherwise keep the sample data after this step. They are
    // emptied only after the loop, when each workshop and its items are gone and no sheet is left
    // to read them.
    g_itemDatabase.Clear();
    g_spellDatabase.Clear();
    return true;
}
