// The interface pictures: the "saveload" atlas of the boxes and menus (bevelled buttons with their
// icons, selection markers, group plates and the frame strip on carved stone) and the cursor
// shapes (arrows, weapons, an hourglass that turns, scroll arrows, markers), each an 8888 MMP
// picture drawn from the parameters of its section.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Painter.h"
#include "TilingNoise.h"
#include "writers/CursorWriter.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

using CPicture = CPainterCanvas;

// The atlas of the message boxes, the save and load screen and the options: buttons at their texel
// rectangles, the two marker squares, the group plate and the frame strip.
CPicture Atlas(SColour stone, SColour accent, int seed)
{
    CPicture p(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            p.Set(x, y, Argb(stone, 0.35f + 0.3f * TilingValueNoise(x / 32.0f, y / 32.0f, 8, seed)));
    const uint32_t light = Argb(accent, 1.0f), dark = Argb({0.1f, 0.08f, 0.06f}, 1.0f);
    // Delete (2, 2)-(76, 50): a bin; OK (81, 2)-(155, 50): a tick; Cancel (160, 2)-(234, 50): a cross.
    p.Plate(2, 2, 76, 50, stone, seed + 1);
    p.Plate(81, 2, 155, 50, stone, seed + 2);
    p.Plate(160, 2, 234, 50, stone, seed + 3);
    p.Line(28, 16, 50, 16, 3, dark);
    p.Line(31, 19, 33, 38, 3, dark);
    p.Line(47, 19, 45, 38, 3, dark);
    p.Line(33, 38, 45, 38, 3, dark);
    p.Line(36, 13, 42, 13, 2, dark);
    p.Line(103, 27, 113, 37, 5, light);
    p.Line(113, 37, 133, 15, 5, light);
    p.Line(176, 12, 198, 36, 5, Argb({0.9f, 0.3f, 0.2f}, 1.0f));
    p.Line(198, 12, 176, 36, 5, Argb({0.9f, 0.3f, 0.2f}, 1.0f));
    // Markers: plain (209, 55)-(230, 76).
    p.Plate(209, 55, 230, 76, stone, seed + 4);
    // The selected marker: a texture offset of -23/256 in v shows the square 23 texels below the
    // plain one.
    p.Plate(209, 78, 230, 99, stone, seed + 4);
    p.Disc(219.5f, 88.5f, 5.0f, light);
    // The chosen marker (+23/256: the square 23 texels above the plain one) lies in the cancel
    // button's lower right, which carries it as an inset stud beside its cross.
    p.Plate(209, 32, 230, 53, stone, seed + 5);
    p.Disc(219.5f, 42.5f, 5.0f, Argb({0.95f, 0.75f, 0.3f}, 1.0f));
    // The global map's turn buttons (81, 55)-(129, 103) and (134, 55)-(182, 103): an arrow curving
    // one way and the other round the middle.
    for (int k = 0; k < 2; ++k) {
        const int x0 = k == 0 ? 81 : 134;
        p.Plate(x0, 55, x0 + 48, 103, stone, seed + 6 + k);
        const float cx = static_cast<float>(x0) + 24.0f, cy = 79.0f, r = 13.0f, side = k == 0 ? 1.0f : -1.0f;
        auto at = [&](float t, float radius, float& x, float& y) {
            x = cx + side * radius * std::cos(t);
            y = cy - radius * std::sin(t);
        };
        float x = 0, y = 0;
        for (float t = -0.9f; t <= 3.3f; t += 0.05f) {
            at(t, r, x, y);
            p.Disc(x, y, 2.2f, light);
        }
        // The head at the arc's end, pointing along it.
        const float end = 3.3f;
        float ox = 0, oy = 0, ix = 0, iy = 0, tx = 0, ty = 0;
        at(end, r + 6.0f, ox, oy);
        at(end, r - 6.0f, ix, iy);
        at(end + 0.6f, r, tx, ty);
        p.Triangle(ox, oy, ix, iy, tx, ty, light);
    }
    // The map's camp button (2, 151)-(94, 211): a tent on the ground by its pole's flag.
    p.Plate(2, 151, 94, 211, stone, seed + 8);
    const uint32_t canvas = Argb({0.82f, 0.72f, 0.52f}, 1.0f), shade = Argb({0.5f, 0.4f, 0.26f}, 1.0f);
    p.Line(10, 201, 86, 201, 2, dark);
    p.Triangle(48, 161, 16, 200, 80, 200, canvas);
    p.Triangle(48, 161, 62, 200, 80, 200, shade);
    p.Triangle(48, 176, 40, 200, 56, 200, dark);
    p.Line(48, 155, 48, 162, 2, dark);
    p.Triangle(49, 155, 49, 161, 57, 158, Argb({0.8f, 0.25f, 0.2f}, 1.0f));
    // The tutorial's buttons, 50 x 20: previous (2, 51), next (2, 72), close (2, 93).
    p.Plate(2, 51, 52, 71, stone, seed + 9);
    p.Triangle(34, 55, 34, 67, 20, 61, light);
    p.Plate(2, 72, 52, 92, stone, seed + 10);
    p.Triangle(20, 76, 20, 88, 34, 82, light);
    p.Plate(2, 93, 52, 113, stone, seed + 11);
    p.Line(22, 98, 32, 108, 3, light);
    p.Line(32, 98, 22, 108, 3, light);
    // The quest log's page arrows, 29 x 20: left (2, 114), right (33, 114).
    p.Plate(2, 114, 31, 134, stone, seed + 12);
    p.Triangle(22, 118, 22, 130, 11, 124, light);
    p.Plate(33, 114, 62, 134, stone, seed + 13);
    p.Triangle(42, 118, 42, 130, 53, 124, light);
    // The group plate (122, 108)-(252, 127) and the frame strip (2, 249)-(180, 254).
    p.Plate(122, 108, 252, 127, stone, seed + 5);
    for (int y = 249; y < 255; ++y)
        for (int x = 2; x < 180; ++x)
            p.Set(x, y, Argb(accent, 0.55f + 0.45f * std::sin(static_cast<float>(y - 249) * 0.6f)));
    // The quest log's exit marker of the zone maps, a triangle with its tip at (240, 226), and the
    // one that cannot be chosen, greyed, 32 texels to the left (a texture offset of -0.125 in u).
    // They lie in the message boxes' frame picture (2..254, 180..249), where the frames' inner
    // edge takes their upper halves near the frames' ends.
    p.Triangle(240, 226, 227, 254, 253, 254, Argb({0.95f, 0.85f, 0.45f}, 1.0f));
    p.Triangle(240, 231, 232, 251, 248, 251, Argb({1.0f, 0.97f, 0.8f}, 1.0f));
    p.Triangle(208, 226, 195, 254, 221, 254, Argb({0.5f, 0.5f, 0.5f}, 1.0f));
    return p;
}

// The quest log's marks: a cross for a quest's place on the map at (0, 0)-(128, 128) and the state
// icons of the quest rows at (4, 164)-(72, 252): failed (a red cross) and, 68 texels to the right,
// completed (a green tick). Transparent around them.
CPicture QuestMarks(SColour colour)
{
    CPicture p(256, 256);
    const uint32_t ink = Argb(colour, 1.0f), rim = Argb({0.15f, 0.05f, 0.03f}, 1.0f);
    p.Line(18, 18, 110, 110, 26, rim);
    p.Line(110, 18, 18, 110, 26, rim);
    p.Line(20, 20, 108, 108, 18, ink);
    p.Line(108, 20, 20, 108, 18, ink);
    p.Disc(64, 64, 12, Argb({1.0f, 0.9f, 0.8f}, 1.0f));
    const uint32_t red = Argb({0.85f, 0.2f, 0.15f}, 1.0f), green = Argb({0.35f, 0.8f, 0.2f}, 1.0f);
    p.Line(14, 182, 62, 234, 12, red);
    p.Line(62, 182, 14, 234, 12, red);
    p.Line(84, 212, 100, 234, 12, green);
    p.Line(100, 234, 132, 176, 12, green);
    return p;
}

// A cursor of one or more 32 x 32 frames.
CPicture Cursor(const std::string& shape, SColour colour, int frames)
{
    CPicture p(32 * frames, 32);
    const uint32_t c = Argb(colour, 1.0f), edge = Argb({0.05f, 0.05f, 0.05f}, 1.0f) | 0x00010101;
    auto arrow = [&](float ox) {
        p.Triangle(ox + 0, 0, ox + 0, 22, ox + 15, 15, edge);
        p.Triangle(ox + 2, 4, ox + 2, 18, ox + 12, 14, c);
        p.Line(ox + 6, 15, ox + 11, 25, 3, c);
    };
    static const struct {
        const char* name;
        float dx, dy;
    } kScroll[] = {{"scroll_u", 0, -1}, {"scroll_ur", 1, -1}, {"scroll_r", 1, 0}, {"scroll_dr", 1, 1},
                   {"scroll_d", 0, 1},  {"scroll_dl", -1, 1}, {"scroll_l", -1, 0}, {"scroll_ul", -1, -1}};
    for (const auto& s : kScroll)
        if (shape == s.name) {
            // The tip lies on the hot spot at the screen's edge.
            const float l = std::hypot(s.dx, s.dy), dx = s.dx / l, dy = s.dy / l;
            const float tx = 16 + 15.5f * s.dx, ty = 16 + 15.5f * s.dy;
            const float bx = tx - 14 * dx, by = ty - 14 * dy;
            p.Triangle(tx, ty, bx - 9 * dy, by + 9 * dx, bx + 9 * dy, by - 9 * dx, c);
            return p;
        }
    if (shape == "arrow") {
        arrow(0);
    } else if (shape == "sword") {
        p.Line(2, 2, 22, 22, 3, c);
        p.Line(16, 24, 24, 16, 3, edge | 0x00404040);
        p.Line(22, 22, 28, 28, 3, Argb({0.5f, 0.3f, 0.1f}, 1.0f));
    } else if (shape == "star") {
        for (int i = 0; i < 4; ++i) {
            const float a = static_cast<float>(i) * 0.785398f;
            p.Line(12 - 10 * std::cos(a), 12 - 10 * std::sin(a), 12 + 10 * std::cos(a), 12 + 10 * std::sin(a), 2, c);
        }
        p.Disc(2, 2, 2, c);
    } else if (shape == "hourglass") {
        for (int f = 0; f < frames; ++f) {
            const float ox = static_cast<float>(32 * f), sand = static_cast<float>(f) / static_cast<float>(frames);
            p.Line(ox + 6, 3, ox + 24, 3, 3, edge | 0x00606060);
            p.Line(ox + 6, 27, ox + 24, 27, 3, edge | 0x00606060);
            p.Triangle(ox + 8, 5, ox + 22, 5, ox + 15, 15, c);
            p.Triangle(ox + 8, 25, ox + 22, 25, ox + 15, 15, c);
            p.Triangle(ox + 10 + 4 * sand, 6 + 8 * sand, ox + 20 - 4 * sand, 6 + 8 * sand, ox + 15, 14,
                       Argb({0.9f, 0.75f, 0.3f}, 1.0f));
            p.Triangle(ox + 11 - 2 * sand, 24, ox + 19 + 2 * sand, 24, ox + 15, 24 - 8 * sand, Argb({0.9f, 0.75f, 0.3f}, 1.0f));
        }
    } else if (shape == "hand") {
        arrow(0);
        p.Disc(22, 22, 6, c);
    } else if (shape == "forbidden") {
        for (int a = 0; a < 64; ++a) {
            const float t = static_cast<float>(a) * 0.09817f;
            p.Disc(12 + 10 * std::cos(t), 12 + 10 * std::sin(t), 1.5f, Argb({0.9f, 0.2f, 0.1f}, 1.0f));
        }
        p.Line(5, 5, 19, 19, 3, Argb({0.9f, 0.2f, 0.1f}, 1.0f));
    } else if (shape == "bubble") {
        p.Disc(14, 11, 10, c);
        p.Triangle(6, 16, 2, 28, 14, 18, c);
    } else if (shape == "cross") {
        p.Line(16, 2, 16, 30, 3, c);
        p.Line(2, 16, 30, 16, 3, c);
        p.Disc(16, 16, 4, c);
    } else if (shape == "target") {
        for (int a = 0; a < 64; ++a) {
            const float t = static_cast<float>(a) * 0.09817f;
            p.Disc(12 + 9 * std::cos(t), 12 + 9 * std::sin(t), 1.0f, c);
        }
        p.Line(12, 0, 12, 24, 1, c);
        p.Line(0, 12, 24, 12, 1, c);
    } else if (shape == "eye") {
        p.Disc(14, 14, 10, c);
        p.Disc(14, 14, 5, edge);
    } else if (shape == "bag") {
        p.Disc(14, 18, 9, c);
        p.Line(10, 6, 18, 6, 3, c);
    } else {
        arrow(0);
    }
    return p;
}


// A tutorial's picture, 64 x 64 on a bevelled plate: "mouse" (a mouse whose left button glows in
// the accent colour, its cable curling up) or "sword" (a blade raised over a round shield).
CPicture TutorialPicture(const std::string& shape, SColour plate, SColour accent, int seed)
{
    CPicture p(64, 64);
    p.Plate(0, 0, 64, 64, plate, seed);
    const uint32_t body = Argb({0.86f, 0.84f, 0.78f}, 1.0f), edge = Argb({0.2f, 0.18f, 0.16f}, 1.0f);
    const uint32_t glow = Argb(accent, 1.0f);
    if (shape == "mouse") {
        for (float t = 0.0f; t < 1.0f; t += 0.02f)
            p.Disc(32.0f + 6.0f * std::sin(t * 6.2831855f), 4.0f + 10.0f * t, 1.2f, edge);
        // The body: an egg, rounder below, outlined.
        auto inBody = [](float x, float y, float grow) {
            const float dx = (x - 32.0f) / (14.0f + grow), dy = (y - 36.0f) / ((y < 36.0f ? 20.0f : 22.0f) + grow);
            return dx * dx + dy * dy <= 1.0f;
        };
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
                if (inBody(fx, fy, 0.0f))
                    p.Set(x, y, fy < 34.0f && fx < 31.0f ? glow : Shade(body, 1.05f - 0.3f * (fx - 18.0f) / 28.0f));
                else if (inBody(fx, fy, 1.5f))
                    p.Set(x, y, edge);
            }
        p.Line(32, 16, 32, 34, 1.5f, edge);
        p.Line(18, 34, 46, 34, 1.5f, edge);
    } else {
        const uint32_t wood = Argb({0.55f, 0.36f, 0.2f}, 1.0f), steel = Argb({0.82f, 0.85f, 0.9f}, 1.0f);
        p.Disc(24, 40, 17, edge);
        p.Disc(24, 40, 15, wood);
        p.Ring(24, 40, 15, 2.5f, Argb({0.7f, 0.7f, 0.72f}, 1.0f));
        p.Disc(24, 40, 4, glow);
        p.Line(30, 44, 54, 10, 5, edge);
        p.Line(31, 43, 53, 11, 3, steel);
        p.Line(27, 38, 38, 50, 3, glow);
        p.Line(26, 50, 30, 46, 4, wood);
    }
    return p;
}

// A face of a new personage, 64 x 64: a head on a bevelled plate in the backdrop colour, the skin
// shaded from the left, eyes, brows and mouth, and hair cut short, worn long or with a beard.
// A face drawn on a 64-unit design at two texels a unit: 128 x 128, the cell of a portrait canvas
// (four faces to a 256-texel texture), and the square (0, 0)-(128, 128) of the inventory screens'
// face textures (which lay a picture into the last rows of a 256-texel square); the head models lay
// that square over their front.
constexpr int kFaceScale = 2;

CPicture Face(const std::string& shape, SColour backdrop, SColour skin, SColour hair, int seed)
{
    constexpr int k = kFaceScale;
    constexpr float kf = static_cast<float>(kFaceScale);
    CPicture p(64 * k, 64 * k);
    SPlateLook plate;
    plate.cell *= kf;
    p.Plate(0, 0, 64 * k, 64 * k, backdrop, seed, plate);
    const float cx = 32.0f, cy = 34.0f, rx = 15.0f, ry = 19.0f;
    auto inHead = [&](float x, float y) { return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0f; };
    // Every texel of a design rectangle, with its centre in design units.
    auto each = [&](int x0, int y0, int x1, int y1, const auto& paint) {
        for (int y = y0 * k; y < y1 * k; ++y)
            for (int x = x0 * k; x < x1 * k; ++x)
                paint(x, y, (static_cast<float>(x) + 0.5f) / kf, (static_cast<float>(y) + 0.5f) / kf);
    };
    // Long hair falls behind the head and over the shoulders.
    if (shape == "long")
        each(12, 14, 52, 62, [&](int x, int y, float fx, float fy) {
            const float dx = (fx - 0.5f - cx) / 20.0f, dy = (fy - 0.5f - 30.0f) / 32.0f;
            if (dx * dx + dy * dy <= 1.0f) {
                const float n = TilingValueNoise((fx - 0.5f) / 3.0f, (fy - 0.5f) / 12.0f, 16, seed + 1);
                p.Set(x, y, Argb(hair, 0.55f + 0.45f * n));
            }
        });
    // Neck and shoulders.
    each(10, 50, 54, 64, [&](int x, int y, float fx, float fy) {
        const bool shoulders = fy >= 58.0f;
        if (shoulders || (fx >= 26.0f && fx < 38.0f))
            p.Set(x, y, Argb(shoulders ? backdrop : skin, shoulders ? 0.5f : 0.75f));
    });
    each(0, 0, 64, 64, [&](int x, int y, float fx, float fy) {
        if (inHead(fx, fy))
            p.Set(x, y, Argb(skin, 1.05f - 0.35f * (fx - (cx - rx)) / (2.0f * rx)));
    });
    // Hair over the brow: a cap on the upper part of the head.
    each(14, 12, 50, 28, [&](int x, int y, float fx, float fy) {
        const bool cap = (fx - cx) * (fx - cx) / ((rx + 2.0f) * (rx + 2.0f)) + (fy - (cy - 3.0f)) * (fy - (cy - 3.0f)) / ((ry + 2.0f) * (ry + 2.0f)) <= 1.0f;
        const float fringe = 23.0f + 2.5f * std::sin(fx * 0.9f + static_cast<float>(seed));
        if (cap && fy < fringe) {
            const float n = TilingValueNoise(fx / 2.0f, fy / 8.0f, 16, seed + 2);
            p.Set(x, y, Argb(hair, 0.6f + 0.4f * n));
        }
    });
    if (shape == "beard")
        each(16, 38, 48, 55, [&](int x, int y, float fx, float fy) {
            if (inHead(fx, fy) && (fy > 44.0f || std::fabs(fx - cx) > 9.0f) && !(fy > 44.0f && fy < 47.0f && std::fabs(fx - cx) < 5.0f)) {
                const float n = TilingValueNoise(fx / 2.0f, fy / 6.0f, 16, seed + 3);
                p.Set(x, y, Argb(hair, 0.55f + 0.45f * n));
            }
        });
    const uint32_t dark = Argb(SColour{0.12f, 0.09f, 0.08f}, 1.0f);
    for (float side : {-1.0f, 1.0f}) {
        p.Disc((cx + side * 6.0f) * kf, 33.0f * kf, 1.8f * kf, Argb(SColour{0.95f, 0.95f, 0.92f}, 1.0f));
        p.Disc((cx + side * 6.0f) * kf, 33.2f * kf, 1.0f * kf, dark);
        p.Line((cx + side * 3.5f) * kf, 29.0f * kf, (cx + side * 9.0f) * kf, 28.5f * kf, 1.2f * kf, Argb(hair, 0.6f));
    }
    p.Line(cx * kf, 34.0f * kf, (cx + 1.0f) * kf, 40.0f * kf, 1.2f * kf, Argb(skin, 0.7f));
    p.Line((cx - 4.0f) * kf, 45.0f * kf, (cx + 4.0f) * kf, 45.0f * kf, 1.3f * kf, Argb(SColour{0.6f, 0.25f, 0.22f}, 1.0f));
    return p;
}

} // namespace

bool BuildInterfacePictures(const CRegDocument& document, const std::string& source, CResWriter& archive,
                            std::string& error)
{
    for (const CRegSection& section : document.sections) {
        auto fail = [&](const std::string& what) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
            return false;
        };
        std::string generator, shape;
        SColour colour, accent{0.65f, 0.84f, 0.89f}, hair{0.3f, 0.2f, 0.1f};
        int frames = 1, seed = 1;
        for (const CRegKey& key : section.keys) {
            const CRegValue& v = key.value;
            if (key.name == "Generator" && v.type == ERegType::String && v.strings.size() == 1)
                generator = v.strings[0];
            else if (key.name == "Shape" && v.type == ERegType::String && v.strings.size() == 1)
                shape = v.strings[0];
            else if ((key.name == "Colour" || key.name == "Accent") && v.floats.size() == 3)
                (key.name == "Colour" ? colour : accent) = SColour{v.floats[0], v.floats[1], v.floats[2]};
            else if (key.name == "Hair" && v.floats.size() == 3)
                hair = SColour{v.floats[0], v.floats[1], v.floats[2]};
            else if (key.name == "Frames" && v.ints.size() == 1 && v.ints[0] >= 1 && v.ints[0] <= 8)
                frames = v.ints[0];
            else if (key.name == "Seed" && v.ints.size() == 1)
                seed = v.ints[0];
            else if (key.name == "Note")
                continue;
            else
                return fail("unknown key or wrong value: \"" + key.name + "\"");
        }
        CPicture picture = generator == "atlas"        ? Atlas(colour, accent, seed)
                           : generator == "cursor"     ? Cursor(shape, colour, frames)
                           : generator == "face"       ? Face(shape, colour, accent, hair, seed)
                           : generator == "questmarks" ? QuestMarks(colour)
                           : generator == "tutorial"   ? TutorialPicture(shape, colour, accent, seed)
                                                       : CPicture(0, 0);
        if (picture.width == 0)
            return fail("Generator is \"atlas\", \"cursor\", \"face\", \"questmarks\" or \"tutorial\"");
        // The sheets and pictures that figures lay on quads are addressed with v = 1 at the top
        // row, so their rows are stored from the bottom up (a tutorial's picture too: its quad
        // reads its cell so); the cursors and faces are copied as pictures, top row first.
        if (generator == "atlas" || generator == "questmarks" || generator == "tutorial")
            picture.FlipRows();
        std::vector<uint8_t> bytes;
        std::string what;
        if (!BuildMMP(MMPTagByName("8888"), static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height), 1,
                      picture.argb, {}, bytes, what))
            return fail(what);
        archive.Add(section.name, bytes);
    }
    return true;
}

// The window cursors: a cursor picture of the interface's shapes (top row first, as the cursor file
// takes it) with its hot spot, written as a cursor file named after the section.
bool BuildWindowCursors(const CRegDocument& document, const std::string& source,
                        std::vector<std::pair<std::string, std::vector<uint8_t>>>& files, std::string& error)
{
    for (const CRegSection& section : document.sections) {
        auto fail = [&](const std::string& what) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
            return false;
        };
        std::string shape = "arrow";
        SColour colour{1.0f, 1.0f, 1.0f};
        int hotX = 0, hotY = 0;
        for (const CRegKey& key : section.keys) {
            const CRegValue& v = key.value;
            if (key.name == "Shape" && v.type == ERegType::String && v.strings.size() == 1)
                shape = v.strings[0];
            else if (key.name == "Colour" && v.floats.size() == 3)
                colour = SColour{v.floats[0], v.floats[1], v.floats[2]};
            else if (key.name == "HotSpot" && v.ints.size() == 2)
                hotX = v.ints[0], hotY = v.ints[1];
            else if (key.name == "Note")
                continue;
            else
                return fail("unknown key or wrong value: \"" + key.name + "\"");
        }
        const CPicture picture = Cursor(shape, colour, 1);
        std::vector<uint8_t> bytes;
        std::string what;
        if (!BuildCursorFile(picture.width, picture.height, hotX, hotY, picture.argb, bytes, what))
            return fail(what);
        files.emplace_back(section.name, std::move(bytes));
    }
    return true;
}
