// The sample textures: materials made from tileable value noise, tiles (planks, weave) and palettes,
// each written as an MMP picture with every mip level into one archive. Everything is derived from
// the source's seeds, so a build always makes the same bytes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "TilingNoise.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

struct STextureSource {
    uint32_t size = 0;
    std::string generator;
    std::vector<float> palette; // r, g, b, a stops from 0 to 1
    int octaves = 4;
    float scale = 4.0f;
    float roughness = 0.5f;
    int seed = 1;
    int count = 4; // planks or threads across the tile
    float clouds = 0.5f; // sky: how much of it the clouds cover
    int columns = 0; // courses: stones in a row; rings: cracks around (0: as many as Count)
    bool transpose = false; // u and v swap: rows become columns (boards standing, straw hanging)
    // sheet: other sections of the document, each drawn whole into its window u0 v0 u1 v1 (0 to 1),
    // so that one object's parts, which share one skin, each find their own material on it.
    std::vector<std::string> pieces;
    std::vector<float> windows;
    // mouth: the skin section the mouth lies on and its rectangle there, x, y (from the bottom),
    // width and height in texels, as the units' base records give it.
    std::string skin;
    std::vector<int32_t> mouth;
    // wounds: the model folder whose wound layers these are and, per part letter, its window.
    std::string model;
    std::vector<std::string> parts;
};

// Octaves of value noise over the tile (u, v in [0, 1)), 0 to 1; `ridged` folds each octave about
// its middle, which draws thin cracks and veins.
float Fractal(float u, float v, float scaleX, float scaleY, const STextureSource& s, int seed, bool ridged)
{
    float sum = 0.0f, weight = 1.0f, total = 0.0f;
    for (int o = 0; o < s.octaves; ++o) {
        const float fx = scaleX * static_cast<float>(1 << o), fy = scaleY * static_cast<float>(1 << o);
        float n = TilingValueNoise(u * fx, v * fy, std::max(1, static_cast<int>(fx)), seed + 101 * o);
        if (ridged)
            n = 1.0f - std::fabs(2.0f * n - 1.0f);
        sum += n * weight;
        total += weight;
        weight *= s.roughness;
    }
    return sum / total;
}

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// The palette's stops spread evenly over 0 to 1, blended linearly.
uint32_t PaletteColour(const std::vector<float>& palette, float t)
{
    const size_t stops = palette.size() / 4;
    const float at = Clamp01(t) * static_cast<float>(stops - 1);
    const size_t i = std::min(stops - 2, static_cast<size_t>(at));
    const float f = at - static_cast<float>(i);
    uint32_t argb = 0;
    const int shift[4] = {16, 8, 0, 24};
    for (int c = 0; c < 4; ++c) {
        const float v = palette[4 * i + c] + (palette[4 * (i + 1) + c] - palette[4 * i + c]) * f;
        argb |= static_cast<uint32_t>(std::lround(Clamp01(v) * 255.0f)) << shift[c];
    }
    return argb;
}

// A shade from 0 to 1 for the texel at (u, v).
float Shade(const STextureSource& s, float u, float v)
{
    const float kPi = 3.14159265f;
    if (s.generator == "noise")
        return Fractal(u, v, s.scale, s.scale, s, s.seed, false);
    if (s.generator == "ridged")
        return 0.35f * Fractal(u, v, s.scale, s.scale, s, s.seed, false) +
               0.65f * std::pow(Fractal(u, v, s.scale, s.scale, s, s.seed + 7, true), 3.0f);
    if (s.generator == "planks") {
        // Boards lying across the tile: each has its own tone and grain offset; a dark seam between
        // them and a butt joint at a different place on every board.
        const float row = v * static_cast<float>(s.count);
        const int board = static_cast<int>(row);
        const float across = row - static_cast<float>(board);
        const float tone = TilingLatticeValue(board, 0, 1 << 16, s.seed + 3);
        const float joint = TilingLatticeValue(board, 1, 1 << 16, s.seed + 5);
        const float along = u + joint;
        const float grain = Fractal(along, v, s.scale, s.scale * static_cast<float>(s.count) * 2.0f, s,
                                    s.seed + board, false);
        const float rings = 0.5f + 0.5f * std::sin((grain * 12.0f + across * 2.0f) * kPi);
        float shade = 0.25f + 0.35f * tone + 0.3f * rings * grain;
        const float seam = std::min(across, 1.0f - across) * static_cast<float>(s.size) / static_cast<float>(s.count);
        const float jointDistance = std::fabs(u - joint + std::floor(joint - u + 0.5f)) * static_cast<float>(s.size);
        if (seam < 1.0f || jointDistance < 0.75f)
            shade *= 0.25f;
        return shade;
    }
    if (s.generator == "courses") {
        // Stones laid in rows: every row shifted by its own amount, each stone of its own tone,
        // rounded off towards its edges, with dark mortar in the joints.
        const float row = v * static_cast<float>(s.count);
        const int r = static_cast<int>(row);
        const float across = row - static_cast<float>(r);
        const int columns = s.columns > 0 ? s.columns : s.count;
        const float x = u * static_cast<float>(columns) + TilingLatticeValue(r, 0, 1 << 16, s.seed + 3);
        const int k = static_cast<int>(std::floor(x));
        const float along = x - static_cast<float>(k);
        const float tone = TilingLatticeValue(k % columns + columns * 7, r, 1 << 16, s.seed + 5);
        const float grain = Fractal(u, v, s.scale, s.scale, s, s.seed, false);
        // The joints' distances in texels of the picture.
        const float up = std::min(across, 1.0f - across) * static_cast<float>(s.size) / static_cast<float>(s.count);
        const float side = std::min(along, 1.0f - along) * static_cast<float>(s.size) / static_cast<float>(columns);
        const float edge = std::min(up, side);
        if (edge < 1.0f)
            return 0.1f * grain;
        const float round = Clamp01((edge - 1.0f) / 2.5f);
        return Clamp01((0.3f + 0.3f * tone + 0.4f * grain) * (0.55f + 0.45f * round));
    }
    if (s.generator == "thatch") {
        // Bundles of straw laid in courses down the picture: fine strands running down, each course
        // ending in a ragged edge that throws a shadow onto the course below.
        const float strands = Fractal(u, v, s.scale * 16.0f, s.scale * 0.5f, s, s.seed, false);
        const float clumps = Fractal(u, v, s.scale, s.scale, s, s.seed + 11, false);
        const float ragged = 0.35f * (TilingValueNoise(u * s.scale * 16.0f, 0.5f, static_cast<int>(s.scale * 16.0f), s.seed + 13) - 0.5f);
        const float row = v * static_cast<float>(s.count) + ragged;
        const float across = row - std::floor(row);
        const float shadow = across > 0.7f ? 1.0f - 0.6f * (across - 0.7f) / 0.3f : 1.0f;
        const float lit = across < 0.15f ? 0.85f + across : 1.0f;
        return Clamp01((0.1f + 0.75f * strands + 0.15f * clumps) * shadow * lit);
    }
    if (s.generator == "rings") {
        // The sawn end of a trunk laid out as it wraps a disc: u goes round, v from the pith (0) to
        // the bark (1). Growth rings cross v, a few cracks run out from the middle, bark at the rim.
        const float wobble = Fractal(u, v, s.scale, s.scale, s, s.seed, false);
        const float ring = v * static_cast<float>(s.count) + 0.8f * wobble;
        const float late = std::pow(std::fabs(std::sin(ring * kPi)), 12.0f);
        float shade = 0.55f + 0.25f * wobble - 0.3f * late;
        const int columns = s.columns > 0 ? s.columns : 3;
        for (int c = 0; c < columns; ++c) {
            const float at = TilingLatticeValue(c, 0, 1 << 16, s.seed + 17);
            const float reach = 0.4f + 0.5f * TilingLatticeValue(c, 1, 1 << 16, s.seed + 19);
            float d = std::fabs(u - at);
            d = std::min(d, 1.0f - d) * static_cast<float>(s.size);
            if (v > 0.1f && v < reach && d < 1.2f * (1.0f - v / reach) + 0.3f)
                shade *= 0.3f;
        }
        if (v > 0.9f)
            shade = 0.08f + 0.2f * wobble;
        else if (v > 0.85f)
            shade *= 0.6f;
        return Clamp01(shade);
    }
    if (s.generator == "weave") {
        // Threads going over and under in a plain weave: warp on even cells, weft on odd ones, each
        // rounded across its width and flecked with fibre noise.
        const float x = u * static_cast<float>(s.count), y = v * static_cast<float>(s.count);
        const int cx = static_cast<int>(x), cy = static_cast<int>(y);
        const bool warp = ((cx + cy) & 1) == 0;
        const float across = warp ? x - static_cast<float>(cx) : y - static_cast<float>(cy);
        const float round = std::sin(across * kPi);
        const float fibre = Fractal(u, v, s.scale, s.scale, s, s.seed, false);
        return Clamp01((warp ? 0.55f : 0.40f) * round + 0.45f * fibre);
    }
    return 0.0f;
}

// A sky: the palette from the top row (the zenith) to the bottom row (the horizon), under soft
// white clouds of value noise. The noise repeats across the picture, so a dome that wraps the
// picture around shows no seam; the clouds thin out towards the horizon, where the fog takes over.
uint32_t SkyColour(const STextureSource& s, float u, float v)
{
    const uint32_t base = PaletteColour(s.palette, v);
    const float noise = Fractal(u, v, s.scale, s.scale, s, s.seed, false);
    const float ramp = Clamp01((noise - (0.7f - 0.3f * s.clouds)) / 0.15f);
    const float cloud = ramp * ramp * (3.0f - 2.0f * ramp) * (1.0f - 0.3f * v);
    uint32_t argb = base & 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const float c = static_cast<float>((base >> shift) & 0xFF);
        argb |= static_cast<uint32_t>(std::lround(c + (255.0f - c) * cloud)) << shift;
    }
    return argb;
}

// The texel at (u, v) of a picture that is not a sheet.
uint32_t PlainTexel(const STextureSource& s, float u, float v)
{
    if (s.transpose)
        std::swap(u, v);
    return s.generator == "sky" ? SkyColour(s, u, v) : PaletteColour(s.palette, Shade(s, u, v));
}

bool ReadTextureSource(const CRegSection& section, STextureSource& s, std::string& what);

// How much of the texel (x, y) an ellipse about (cx, cy) with radii rx, ry covers, 0 to 1, from
// 4 x 4 samples: the lips' edges are smooth even in so few texels.
float EllipseCover(int x, int y, float cx, float cy, float rx, float ry)
{
    int inside = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const float dx = (static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / 4.0f - cx) / rx;
            const float dy = (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / 4.0f - cy) / ry;
            inside += dx * dx + dy * dy <= 1.0f ? 1 : 0;
        }
    return static_cast<float>(inside) / 16.0f;
}

uint32_t Mix(uint32_t under, uint32_t over, float cover)
{
    uint32_t out = 0;
    for (int shift : {0, 8, 16, 24}) {
        const float a = static_cast<float>((under >> shift) & 0xFF), b = static_cast<float>((over >> shift) & 0xFF);
        out |= static_cast<uint32_t>(std::lround(a + (b - a) * Clamp01(cover))) << shift;
    }
    return out;
}

// A colour of the skin's texel darkened or lightened towards a tint.
uint32_t Tinted(uint32_t skin, float r, float g, float b, float amount)
{
    return Mix(skin, 0xFF000000u | static_cast<uint32_t>(std::lround(r * 255.0f)) << 16 |
                         static_cast<uint32_t>(std::lround(g * 255.0f)) << 8 | static_cast<uint32_t>(std::lround(b * 255.0f)),
               amount);
}

// The mouth of a face: its lips drawn over the texels of the skin they lie on, so that the picture
// copied into the skin while the unit speaks shows no edge. The upper half holds the open mouth (a
// dark opening, a glint of teeth, the lips round it), the lower half the closed one (the lips
// pressed together along a dark line).
void PaintMouth(const STextureSource& skin, const STextureSource& s, std::vector<uint32_t>& argb)
{
    const int w = s.mouth[2], h = s.mouth[3];
    // The mouth's top row in the skin, whose rows run from the top (v = 0).
    const int top = static_cast<int>(skin.size) - s.mouth[1] - h;
    const float inv = 1.0f / static_cast<float>(skin.size);
    const float cx = static_cast<float>(w) / 2.0f, cy = static_cast<float>(h) / 2.0f;
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool open = y < h;
            const int row = open ? y : y - h;
            const float u = (static_cast<float>(s.mouth[0] + x) + 0.5f) * inv;
            const float v = (static_cast<float>(top + row) + 0.5f) * inv;
            uint32_t texel = PlainTexel(skin, u, v) | 0xFF000000u;
            const uint32_t lip = Tinted(texel, 0.62f, 0.24f, 0.22f, 0.7f);
            if (open) {
                texel = Mix(texel, lip, EllipseCover(x, row, cx, cy, cx * 0.9f, cy * 0.9f));
                const float hole = EllipseCover(x, row, cx, cy + 0.2f, cx * 0.62f, cy * 0.55f);
                texel = Mix(texel, 0xFF200808u, hole);
                // The upper teeth along the top of the opening.
                if (hole > 0.0f && static_cast<float>(row) < cy - cy * 0.1f)
                    texel = Mix(texel, 0xFFD8D0B8u, hole * 0.8f);
            } else {
                texel = Mix(texel, lip, EllipseCover(x, row, cx, cy, cx * 0.85f, cy * 0.5f));
                texel = Mix(texel, 0xFF301010u, EllipseCover(x, row, cx, cy, cx * 0.75f, 0.45f));
            }
            argb[static_cast<size_t>(y * w + x)] = texel;
        }
}

// Wound layers: see-through but for the cuts and bruises painted into the part's window of the
// skin, more of them and deeper the higher the level (1 to 3).
void PaintWounds(const STextureSource& s, const float* window, int level, int seed, std::vector<uint32_t>& argb)
{
    const int n = static_cast<int>(s.size);
    const int x0 = static_cast<int>(window[0] * static_cast<float>(n)), x1 = static_cast<int>(window[2] * static_cast<float>(n));
    const int y0 = static_cast<int>(window[1] * static_cast<float>(n)), y1 = static_cast<int>(window[3] * static_cast<float>(n));
    const float width = static_cast<float>(x1 - x0), height = static_cast<float>(y1 - y0);
    // A bruise under the cuts, darker with the level.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float u = static_cast<float>(x - x0) / width, v = static_cast<float>(y - y0) / height;
            const float blot = Fractal(u, v, 3.0f, 3.0f, s, seed, false);
            const float cover = Clamp01((blot - (0.62f - 0.08f * static_cast<float>(level))) * 4.0f);
            if (cover > 0.0f)
                argb[static_cast<size_t>(y * n + x)] =
                    static_cast<uint32_t>(std::lround(cover * (90.0f + 40.0f * static_cast<float>(level)))) << 24 | 0x4A1414u;
        }
    // Cuts: short slanted gashes, dark in the middle, fresh red at the rims.
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 12345u;
    auto draw = [&state] {
        state = state * 214013u + 2531011u;
        return static_cast<float>((state >> 16) & 0x7FFF) / 32767.0f;
    };
    const int cuts = 2 * level + level * level;
    for (int c = 0; c < cuts; ++c) {
        const float cx = static_cast<float>(x0) + width * (0.15f + 0.7f * draw());
        const float cy = static_cast<float>(y0) + height * (0.15f + 0.7f * draw());
        const float length = std::min(width, height) * (0.15f + 0.1f * static_cast<float>(level) * draw());
        const float angle = 3.14159265f * (0.15f + 0.7f * draw());
        const float dx = std::cos(angle), dy = std::sin(angle);
        const float thick = 0.8f + 0.5f * static_cast<float>(level);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f - cx, py = static_cast<float>(y) + 0.5f - cy;
                const float along = px * dx + py * dy, across = std::fabs(-px * dy + py * dx);
                if (std::fabs(along) > length / 2.0f)
                    continue;
                // The gash narrows to its ends.
                const float t = 1.0f - std::fabs(along) / (length / 2.0f);
                const float edge = thick * std::sqrt(t);
                if (across > edge)
                    continue;
                uint32_t& texel = argb[static_cast<size_t>(y * n + x)];
                const uint32_t colour = across < edge * 0.45f ? 0xF0380404u : 0xE0A81818u;
                if ((colour >> 24) > (texel >> 24) || across < edge * 0.45f)
                    texel = colour;
            }
    }
}

bool BuildFacePicture(const CRegDocument& document, const CRegSection& section, const STextureSource& s, uint32_t tag,
                      CResWriter& archive, std::string& what)
{
    if (s.generator == "mouth") {
        const auto found = std::find_if(document.sections.begin(), document.sections.end(),
                                        [&](const CRegSection& other) { return other.name == s.skin; });
        STextureSource skin;
        if (found == document.sections.end() || !ReadTextureSource(*found, skin, what) || skin.generator == "sheet" ||
            skin.generator == "mouth" || skin.generator == "wounds") {
            what = "the mouth's skin \"" + s.skin + "\" is no plain picture of this source" + (what.empty() ? "" : ": " + what);
            return false;
        }
        if (s.mouth[0] < 0 || s.mouth[1] < 0 || static_cast<uint32_t>(s.mouth[0] + s.mouth[2]) > skin.size ||
            static_cast<uint32_t>(s.mouth[1] + s.mouth[3]) > skin.size) {
            what = "the mouth lies outside its skin";
            return false;
        }
        std::vector<uint32_t> argb(static_cast<size_t>(s.size) * s.size);
        PaintMouth(skin, s, argb);
        std::vector<uint8_t> picture;
        if (!BuildMMP(tag, s.size, s.size, 1, argb, {}, picture, what))
            return false;
        archive.Add(section.name, picture);
        return true;
    }
    for (size_t part = 0; part < s.parts.size(); ++part)
        for (int level = 1; level <= 3; ++level) {
            std::vector<uint32_t> argb(static_cast<size_t>(s.size) * s.size, 0u);
            PaintWounds(s, &s.windows[4 * part], level, s.seed + 17 * static_cast<int>(part) + level, argb);
            std::vector<uint8_t> picture;
            if (!BuildMMP(tag, s.size, s.size, 1, argb, {}, picture, what))
                return false;
            archive.Add(s.model + s.parts[part] + "w" + std::to_string(level) + ".mmp", picture);
        }
    return true;
}

bool ReadTextureSource(const CRegSection& section, STextureSource& s, std::string& what)
{
    for (const CRegKey& key : section.keys) {
        const CRegValue& value = key.value;
        std::string name = key.name;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        auto isInt = [&] { return value.type == ERegType::Int && value.ints.size() == 1; };
        auto isFloat = [&] { return value.type == ERegType::Float && value.floats.size() == 1; };
        if (name == "size" && isInt())
            s.size = static_cast<uint32_t>(value.ints[0]);
        else if (name == "generator" && value.type == ERegType::String && value.strings.size() == 1)
            s.generator = value.strings[0];
        else if (name == "palette" && value.type == ERegType::FloatArray)
            s.palette = value.floats;
        else if (name == "octaves" && isInt())
            s.octaves = value.ints[0];
        else if (name == "scale" && isFloat())
            s.scale = value.floats[0];
        else if (name == "roughness" && isFloat())
            s.roughness = value.floats[0];
        else if (name == "seed" && isInt())
            s.seed = value.ints[0];
        else if (name == "count" && isInt())
            s.count = value.ints[0];
        else if (name == "clouds" && isFloat())
            s.clouds = value.floats[0];
        else if (name == "columns" && isInt())
            s.columns = value.ints[0];
        else if (name == "transpose" && isInt())
            s.transpose = value.ints[0] != 0;
        else if (name == "pieces" && value.type == ERegType::StringArray)
            s.pieces = value.strings;
        else if (name == "windows" && value.type == ERegType::FloatArray)
            s.windows = value.floats;
        else if ((name == "skin" || name == "model") && value.type == ERegType::String && value.strings.size() == 1)
            (name == "skin" ? s.skin : s.model) = value.strings[0];
        else if (name == "mouth" && value.type == ERegType::IntArray)
            s.mouth = value.ints;
        else if (name == "parts" && value.type == ERegType::StringArray)
            s.parts = value.strings;
        else if ((name == "note" || name == "format") && value.type == ERegType::String && value.strings.size() == 1)
            continue; // the format is read by the caller; the note is for the reader of the source
        else {
            what = "unknown key or wrong type: \"" + key.name + "\"";
            return false;
        }
    }
    const auto inside = [](float w) { return w >= 0.0f && w <= 1.0f; };
    if (s.size < 4 || s.size > 1024 || (s.size & (s.size - 1)) != 0)
        what = "Size is a power of two from 4 to 1024";
    else if (s.generator != "noise" && s.generator != "ridged" && s.generator != "planks" && s.generator != "weave" &&
             s.generator != "sky" && s.generator != "sheet" && s.generator != "courses" && s.generator != "thatch" &&
             s.generator != "rings" && s.generator != "mouth" && s.generator != "wounds")
        what = "Generator is \"noise\", \"ridged\", \"planks\", \"weave\", \"courses\", \"thatch\", \"rings\", \"sky\", "
               "\"sheet\", \"mouth\" or \"wounds\"";
    else if (s.generator == "mouth") {
        // The open lips above the closed ones, each a mouth high: a square picture a mouth wide.
        if (s.skin.empty() || s.mouth.size() != 4 || s.mouth[2] <= 0 || s.mouth[3] <= 0 ||
            static_cast<uint32_t>(s.mouth[2]) != s.size || static_cast<uint32_t>(2 * s.mouth[3]) != s.size)
            what = "a mouth names its Skin and its Mouth x, y, width, height there, Size the width and twice the height";
    } else if (s.generator == "wounds") {
        const bool windowsInside = std::all_of(s.windows.begin(), s.windows.end(), inside);
        if (s.model.empty() || s.parts.empty() || s.windows.size() != 4 * s.parts.size() || !windowsInside)
            what = "wounds name their Model, its part letters (Parts) and a window u0 v0 u1 v1 for each (Windows)";
    } else if (s.generator == "sheet") {
        if (s.pieces.empty() || s.windows.size() != 4 * s.pieces.size() || !std::all_of(s.windows.begin(), s.windows.end(), inside))
            what = "a sheet's Pieces name sections and its Windows give each one u0 v0 u1 v1 from 0 to 1";
        for (size_t i = 0; what.empty() && i < s.pieces.size(); ++i)
            if (s.windows[4 * i + 2] <= s.windows[4 * i] || s.windows[4 * i + 3] <= s.windows[4 * i + 1])
                what = "the window of \"" + s.pieces[i] + "\" has u1 above u0 and v1 above v0";
    } else if (!s.pieces.empty() || !s.windows.empty())
        what = "Pieces and Windows belong to a sheet";
    else if (s.palette.size() < 8 || s.palette.size() % 4 != 0)
        what = "Palette is two or more colours of four floats (r, g, b, a)";
    else if (s.octaves < 1 || s.octaves > 8)
        what = "Octaves is from 1 to 8";
    else if (!(s.scale >= 1.0f && s.scale <= 64.0f) || s.scale != std::floor(s.scale))
        what = "Scale is a whole number from 1 to 64";
    else if (!(s.roughness > 0.0f && s.roughness <= 1.0f))
        what = "Roughness is above 0 and at most 1";
    else if (s.count < 1 || static_cast<uint32_t>(s.count) > s.size / 2)
        what = "Count is from 1 to half the size";
    else if (s.columns < 0 || static_cast<uint32_t>(s.columns) > s.size / 2)
        what = "Columns is from 1 to half the size";
    else if (!(s.clouds >= 0.0f && s.clouds <= 1.0f))
        what = "Clouds is from 0 to 1";
    return what.empty();
}

} // namespace

bool BuildSampleTextures(const CRegDocument& document, const std::string& source, CResWriter& archive,
                         std::string& error)
{
    for (const CRegSection& section : document.sections) {
        auto fail = [&](const std::string& what) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
            return false;
        };
        STextureSource s;
        std::string what;
        if (!ReadTextureSource(section, s, what))
            return fail(what);
        const CRegKey* format = section.Find("Format");
        if (format == nullptr || format->value.type != ERegType::String || format->value.strings.size() != 1)
            return fail("Format is a string naming the picture's format (\"5650\", \"4444\"...)");
        const uint32_t tag = MMPTagByName(format->value.strings[0]);
        if (tag == 0)
            return fail("unknown Format \"" + format->value.strings[0] + "\"");
        if (s.generator == "mouth" || s.generator == "wounds") {
            if (!BuildFacePicture(document, section, s, tag, archive, what))
                return fail(what);
            continue;
        }
        // A sheet's pieces, read from their own sections.
        std::vector<STextureSource> pieces;
        for (const std::string& name : s.pieces) {
            const auto found = std::find_if(document.sections.begin(), document.sections.end(),
                                            [&](const CRegSection& other) { return other.name == name; });
            if (found == document.sections.end())
                return fail("the piece \"" + name + "\" is no section of this source");
            STextureSource& piece = pieces.emplace_back();
            if (!ReadTextureSource(*found, piece, what) || piece.generator == "sheet")
                return fail("the piece \"" + name + "\" is " + (what.empty() ? "a sheet itself" : "wrong: " + what));
        }
        std::vector<uint32_t> argb(static_cast<size_t>(s.size) * s.size);
        const float inv = 1.0f / static_cast<float>(s.size);
        for (uint32_t y = 0; y < s.size; ++y)
            for (uint32_t x = 0; x < s.size; ++x) {
                const float u = (static_cast<float>(x) + 0.5f) * inv, v = (static_cast<float>(y) + 0.5f) * inv;
                uint32_t& texel = argb[y * s.size + x];
                if (s.generator != "sheet") {
                    texel = PlainTexel(s, u, v);
                    continue;
                }
                // The first window that holds the texel draws its piece whole across it (the pieces
                // tile, so a shape wrapped round its window shows no seam); elsewhere black.
                texel = 0xFF000000u;
                for (size_t i = 0; i < pieces.size(); ++i) {
                    const float* w = &s.windows[4 * i];
                    if (u >= w[0] && u < w[2] && v >= w[1] && v < w[3]) {
                        texel = PlainTexel(pieces[i], (u - w[0]) / (w[2] - w[0]), (v - w[1]) / (w[3] - w[1]));
                        break;
                    }
                }
            }
        std::vector<uint8_t> picture;
        if (!BuildMMP(tag, s.size, s.size, 0, argb, {}, picture, what))
            return fail(what);
        archive.Add(section.name, picture);
    }
    return true;
}
