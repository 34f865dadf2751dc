// The scroll bars' picture "Scrollbar": a 256 x 256 sheet whose places are the ones the bars'
// figures read: the groove of the track in (8,4)-(32,252), a bevelled thumb with grip ridges in
// (40,8)-(80,120), and an arrow button pointing down in (40,128)-(80,176), which the bars also read
// upside down as the arrow pointing up. The rest is see-through.
#include <cstdint>
#include <string>
#include <vector>

#include "Painter.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

constexpr int kScrollbarSide = 256;
// The bars' stone: fine noise, little fall, as the boxes around them.
constexpr SPlateLook kScrollbarPlate{6.0f, 64, 0.8f, 0.25f, 0.1f, 0.45f};

CPainterCanvas ScrollbarSheet(SColour stone, SColour accent, int seed)
{
    CPainterCanvas p(kScrollbarSide, kScrollbarSide);
    // The track: a groove sunk into the stone, shadowed above and left, lit below and right.
    for (int y = 4; y < 252; ++y)
        for (int x = 8; x < 32; ++x) {
            const float n = TilingValueNoise(static_cast<float>(x) / 4.0f, static_cast<float>(y) / 4.0f, 64, seed);
            float shade = 0.35f + 0.15f * n;
            if (x < 12 || y < 8)
                shade = 0.2f;
            else if (x >= 28 || y >= 248)
                shade = 0.9f;
            p.Set(x, y, Argb(stone, shade));
        }
    // The thumb: a raised plate in the accent colour with three ridges across its middle.
    p.Plate(40, 8, 80, 120, accent, seed + 1, kScrollbarPlate);
    for (int k = -1; k <= 1; ++k) {
        const float y = 64.0f + 14.0f * static_cast<float>(k);
        p.Line(48, y, 72, y, 3, Argb(accent, 0.45f));
        p.Line(48, y + 2, 72, y + 2, 1, Argb(accent, 1.3f));
    }
    // The arrow button: a stone plate with an arrow pointing down in the accent colour, shaded on
    // its lower side.
    p.Plate(40, 128, 80, 176, stone, seed + 2, kScrollbarPlate);
    p.Triangle(47, 139, 73, 139, 60, 165, Argb(accent, 0.6f));
    p.Triangle(49, 140, 71, 140, 60, 161, Argb(accent, 1.1f));
    return p;
}

} // namespace

bool BuildScrollbarPicture(const CRegDocument& document, const std::string& source, CResWriter& archive,
                           std::string& error)
{
    for (const CRegSection& section : document.sections) {
        auto fail = [&](const std::string& what) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
            return false;
        };
        SColour stone{0.42f, 0.38f, 0.33f}, accent{0.65f, 0.84f, 0.89f};
        int seed = 1;
        for (const CRegKey& key : section.keys) {
            const CRegValue& v = key.value;
            if ((key.name == "Colour" || key.name == "Accent") && v.type == ERegType::FloatArray && v.floats.size() == 3)
                (key.name == "Colour" ? stone : accent) = SColour{v.floats[0], v.floats[1], v.floats[2]};
            else if (key.name == "Seed" && v.type == ERegType::Int)
                seed = v.ints.front();
            else if (key.name != "Note")
                return fail("unknown key or wrong value: \"" + key.name + "\"");
        }
        CPainterCanvas picture = ScrollbarSheet(stone, accent, seed);
        // The bars address the picture with v = 1 at the top row: the rows are stored from the
        // bottom up.
        picture.FlipRows();
        std::vector<uint8_t> bytes;
        std::string what;
        if (!BuildMMP(MMPTagByName("4444"), kScrollbarSide, kScrollbarSide, 1, picture.argb, {}, bytes, what))
            return fail(what);
        archive.Add(section.name, bytes);
    }
    return true;
}
