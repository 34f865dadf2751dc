// The pictures of particles, bolts and glows: atlases of 4 x 4 frames (the frame grid the particle
// systems cut), each row one shape whose four frames are the steps of its little animation
// (a puff growing, a spark turning, a ring spreading), and bolt pictures of four strips one above
// the other. Shapes are drawn as an intensity from 0 to 1 that the palette turns into colour and
// opacity; everything comes from the source's seeds, so a build always makes the same bytes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TilingNoise.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

constexpr float kAtlasPi = 3.14159265f;

struct SAtlasSource {
    uint32_t size = 128;
    std::vector<std::string> rows; // four shapes, or one "bolt"
    std::vector<float> palette;    // r, g, b, a stops from intensity 0 to 1
    std::vector<float> rowPalettes[4]; // a row's own palette ("Palette 2"), else the shared one
    int seed = 1;
};

float AtlasClamp(float v) { return std::min(1.0f, std::max(0.0f, v)); }

float Smooth(float edge0, float edge1, float v)
{
    const float t = AtlasClamp((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Noise over the cell (x, y in -1..1), 0 to 1, a different field for every seed.
float CellNoise(float x, float y, float scale, int seed)
{
    const float u = (x + 1.0f) * 0.5f * scale, v = (y + 1.0f) * 0.5f * scale;
    const int period = 1 << 10;
    return 0.55f * TilingValueNoise(u, v, period, seed) + 0.3f * TilingValueNoise(2.0f * u, 2.0f * v, period, seed + 7) +
           0.15f * TilingValueNoise(4.0f * u, 4.0f * v, period, seed + 13);
}

// A thin bright line from a to b, with a soft glow around it.
float Stroke(float x, float y, float ax, float ay, float bx, float by, float width)
{
    const float dx = bx - ax, dy = by - ay;
    const float length2 = dx * dx + dy * dy;
    const float t = length2 > 0.0f ? AtlasClamp(((x - ax) * dx + (y - ay) * dy) / length2) : 0.0f;
    const float px = ax + t * dx - x, py = ay + t * dy - y;
    const float d2 = (px * px + py * py) / (width * width);
    return std::exp(-d2);
}

// Rays through the centre: n of them, turned by `turn` radians, fading along their length.
float Rays(float x, float y, int n, float turn, float length, float width)
{
    const float r = std::sqrt(x * x + y * y);
    float best = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float a = turn + kAtlasPi * static_cast<float>(i) / static_cast<float>(n);
        const float across = -x * std::sin(a) + y * std::cos(a);
        best = std::max(best, std::exp(-(across * across) / (width * width)) * AtlasClamp(1.0f - r / length));
    }
    return best;
}

// The intensity of a shape at (x, y) of its cell (-1..1, y up), in frame `step` (0..3) of its row.
float ShapeIntensity(const std::string& shape, float x, float y, int step, int seed)
{
    const float p = static_cast<float>(step) / 3.0f;
    const float r = std::sqrt(x * x + y * y);
    if (shape == "puff") {
        // A soft cloud with a ragged rim that swells and thins.
        const float n = CellNoise(x, y, 3.0f, seed + step * 31);
        const float radius = 0.55f + 0.35f * p + 0.25f * (n - 0.5f);
        return Smooth(radius, radius * 0.35f, r) * (0.55f + 0.45f * n) * (1.0f - 0.35f * p);
    }
    if (shape == "flame") {
        // A tongue of fire, wide at the foot and licking upwards, flickering from frame to frame.
        const float n = CellNoise(x * 1.5f, y - 0.3f * p, 4.0f, seed + step * 17);
        const float h = (y + 0.8f) / 1.6f; // 0 at the foot, 1 at the tip
        const float width = 0.55f * (1.0f - h) * (1.0f - h) + 0.05f + 0.15f * (n - 0.5f);
        const float wobble = 0.15f * std::sin(h * 5.0f + static_cast<float>(step) * 1.7f) * h;
        // Soft at its edges and hottest along its middle.
        const float across = std::fabs(x - wobble) / std::max(width, 0.01f);
        return Smooth(1.0f, 0.0f, across) * (1.0f - 0.4f * across) * Smooth(1.05f, 0.45f, h) *
               Smooth(-0.05f, 0.2f, h) * (0.5f + 0.5f * n);
    }
    if (shape == "spark") {
        // A bright point with four rays that turn a little every frame.
        return AtlasClamp(std::exp(-r * r * 30.0f) + 0.8f * Rays(x, y, 2, p * kAtlasPi * 0.25f, 0.95f, 0.06f));
    }
    if (shape == "star") {
        // A twinkle: six thin rays that flare and die down over the four frames.
        const float flare = std::sin((0.25f + 0.75f * p) * kAtlasPi) * 0.6f + 0.4f;
        return AtlasClamp(std::exp(-r * r * 18.0f / flare) + Rays(x, y, 3, 0.3f, 0.95f * flare, 0.05f));
    }
    if (shape == "ring") {
        // A ring that widens and fades.
        const float radius = 0.3f + 0.2f * static_cast<float>(step);
        const float d = (r - radius) / (0.12f + 0.03f * static_cast<float>(step));
        return std::exp(-d * d) * (1.0f - 0.2f * p) * Smooth(1.0f, 0.9f, r);
    }
    if (shape == "dot") {
        // A round soft dot that pulses.
        const float radius = 0.45f + 0.12f * std::sin(p * kAtlasPi);
        return Smooth(radius, radius * 0.3f, r);
    }
    if (shape == "glow") {
        // A round glow with a hot middle and a flickering halo.
        const float n = CellNoise(x, y, 4.0f, seed + step * 23);
        return AtlasClamp(std::exp(-r * r * 8.0f) + 0.5f * Smooth(0.95f, 0.2f, r) * n);
    }
    if (shape == "drop") {
        // A falling streak, longer in each frame.
        const float length = 0.45f + 0.15f * static_cast<float>(step);
        return std::exp(-(x * x) / 0.006f) * Smooth(length, length * 0.5f, std::fabs(y));
    }
    if (shape == "splash") {
        // A crown of droplets thrown up and out.
        float best = 0.0f;
        for (int i = 0; i < 7; ++i) {
            const float a = kAtlasPi * (0.1f + 0.8f * static_cast<float>(i) / 6.0f);
            const float reach = 0.3f + 0.45f * p;
            const float cx = std::cos(a) * reach, cy = std::sin(a) * reach * 1.2f - 0.6f + 0.2f * p;
            const float dx = x - cx, dy = y - cy;
            best = std::max(best, std::exp(-(dx * dx + dy * dy) / 0.008f));
        }
        return best;
    }
    if (shape == "flake") {
        // A snowflake of six arms with side branches, turning.
        const float turn = p * kAtlasPi / 6.0f;
        float v = Rays(x, y, 3, turn, 0.8f, 0.05f);
        for (int i = 0; i < 6; ++i) {
            const float a = turn + kAtlasPi * static_cast<float>(i) / 3.0f;
            const float bx = 0.45f * std::cos(a), by = 0.45f * std::sin(a);
            v = std::max(v, Stroke(x, y, bx, by, bx + 0.2f * std::cos(a + 0.8f), by + 0.2f * std::sin(a + 0.8f), 0.04f));
            v = std::max(v, Stroke(x, y, bx, by, bx + 0.2f * std::cos(a - 0.8f), by + 0.2f * std::sin(a - 0.8f), 0.04f));
        }
        return v;
    }
    if (shape == "swirl") {
        // Two spiral arms that wind round the middle, turning from frame to frame.
        const float a = std::atan2(y, x) + p * kAtlasPi * 0.5f;
        const float arm = 0.5f + 0.5f * std::cos(2.0f * a - 9.0f * r);
        return std::pow(arm, 3.0f) * Smooth(0.95f, 0.5f, r) * Smooth(0.0f, 0.15f, r) + std::exp(-r * r * 40.0f);
    }
    if (shape == "bubble") {
        // A shell: a bright rim over a faint, rippling inside.
        const float n = CellNoise(x, y, 5.0f, seed + step * 11);
        const float rim = std::exp(-((r - 0.82f) * (r - 0.82f)) / 0.006f);
        return AtlasClamp(rim + (r < 0.82f ? 0.25f + 0.3f * n : 0.0f));
    }
    if (shape == "rune") {
        // A glowing symbol: strokes between points of a 3 x 3 grid, picked by the seed and the
        // frame, so every frame of the row is another sign.
        float v = 0.0f;
        int a = static_cast<int>(TilingLatticeValue(step, 0, 1 << 16, seed) * 9.0f) % 9;
        for (int s = 0; s < 4; ++s) {
            int b = static_cast<int>(TilingLatticeValue(step, s + 1, 1 << 16, seed) * 9.0f) % 9;
            if (b == a)
                b = (b + 4) % 9;
            const float ax = 0.55f * static_cast<float>(a % 3 - 1), ay = 0.55f * static_cast<float>(a / 3 - 1);
            const float bx = 0.55f * static_cast<float>(b % 3 - 1), by = 0.55f * static_cast<float>(b / 3 - 1);
            v = std::max(v, Stroke(x, y, ax, ay, bx, by, 0.08f));
            a = b;
        }
        return AtlasClamp(v + 0.25f * std::exp(-r * r * 2.0f));
    }
    return 0.0f;
}

uint32_t AtlasColour(const std::vector<float>& palette, float t)
{
    const size_t stops = palette.size() / 4;
    const float at = AtlasClamp(t) * static_cast<float>(stops - 1);
    const size_t i = std::min(stops - 2, static_cast<size_t>(at));
    const float f = at - static_cast<float>(i);
    uint32_t argb = 0;
    const int shift[4] = {16, 8, 0, 24};
    for (int c = 0; c < 4; ++c) {
        const float v = palette[4 * i + c] + (palette[4 * (i + 1) + c] - palette[4 * i + c]) * f;
        argb |= static_cast<uint32_t>(std::lround(AtlasClamp(v) * 255.0f)) << shift[c];
    }
    return argb;
}

// A bolt picture: four strips one above the other, each a jagged bright core along u (repeating
// without a seam, since a bolt lays the picture along its length again and again) that fades to the
// strip's edges.
float BoltIntensity(uint32_t size, uint32_t x, uint32_t y, int seed)
{
    const uint32_t strip = size / 4;
    const int which = static_cast<int>(y / strip);
    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
    const float across = ((static_cast<float>(y % strip) + 0.5f) / static_cast<float>(strip)) * 2.0f - 1.0f;
    const float centre = 0.35f * (TilingValueNoise(u * 6.0f, 0.5f, 6, seed + which * 5) - 0.5f) * 2.0f +
                         0.15f * (TilingValueNoise(u * 24.0f, 0.5f, 24, seed + which * 5 + 1) - 0.5f) * 2.0f;
    const float d = (across - centre) / (0.07f + 0.03f * static_cast<float>(which));
    const float halo = std::exp(-std::fabs(across - centre) * 4.0f) * 0.45f;
    return AtlasClamp(std::exp(-d * d) + halo) * Smooth(1.0f, 0.8f, std::fabs(across));
}

bool ReadAtlasSource(const CRegSection& section, SAtlasSource& s, std::string& what)
{
    static const char* const kShapes[] = {"puff", "flame", "spark", "star", "ring", "dot", "glow",
                                          "drop", "splash", "flake", "swirl", "bubble", "rune"};
    for (const CRegKey& key : section.keys) {
        const CRegValue& value = key.value;
        std::string name = key.name;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "size" && value.type == ERegType::Int && value.ints.size() == 1)
            s.size = static_cast<uint32_t>(value.ints[0]);
        else if (name == "rows" && value.type == ERegType::StringArray)
            s.rows = value.strings;
        else if (name == "palette" && value.type == ERegType::FloatArray)
            s.palette = value.floats;
        else if (name.size() == 9 && name.compare(0, 8, "palette ") == 0 && name[8] >= '0' && name[8] <= '3' &&
                 value.type == ERegType::FloatArray)
            s.rowPalettes[name[8] - '0'] = value.floats;
        else if (name == "seed" && value.type == ERegType::Int && value.ints.size() == 1)
            s.seed = value.ints[0];
        else if (name == "note" && value.type == ERegType::String && value.strings.size() == 1)
            continue;
        else {
            what = "unknown key or wrong type: \"" + key.name + "\"";
            return false;
        }
    }
    const bool bolt = s.rows.size() == 1 && s.rows[0] == "bolt";
    if (s.size < 16 || s.size > 512 || (s.size & (s.size - 1)) != 0)
        what = "Size is a power of two from 16 to 512";
    else if (!bolt && s.rows.size() != 4)
        what = "Rows is four shapes (one per row of frames) or \"bolt\"";
    else if (s.palette.size() < 8 || s.palette.size() % 4 != 0)
        what = "Palette is two or more colours of four floats (r, g, b, a)";
    for (std::vector<float>& row : s.rowPalettes)
        if (row.empty())
            row = s.palette;
        else if (what.empty() && (row.size() < 8 || row.size() % 4 != 0))
            what = "a row's Palette is two or more colours of four floats (r, g, b, a)";
    if (!what.empty() || bolt)
        return what.empty();
    for (const std::string& row : s.rows)
        if (std::find(std::begin(kShapes), std::end(kShapes), row) == std::end(kShapes)) {
            what = "unknown shape \"" + row + "\"";
            return false;
        }
    return true;
}

} // namespace

bool BuildAtlasTextures(const CRegDocument& document, const std::string& source, CResWriter& archive,
                        std::string& error)
{
    for (const CRegSection& section : document.sections) {
        auto fail = [&](const std::string& what) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
            return false;
        };
        SAtlasSource s;
        std::string what;
        if (!ReadAtlasSource(section, s, what))
            return fail(what);
        std::vector<uint32_t> argb(static_cast<size_t>(s.size) * s.size);
        const bool bolt = s.rows.size() == 1;
        const uint32_t cell = s.size / 4;
        for (uint32_t y = 0; y < s.size; ++y)
            for (uint32_t x = 0; x < s.size; ++x) {
                float intensity = 0.0f;
                const std::vector<float>* palette = &s.palette;
                if (bolt) {
                    intensity = BoltIntensity(s.size, x, y, s.seed);
                } else {
                    // Frame i lies in column i mod 4 and row i div 4 counted in v, which runs from
                    // the bottom of the picture; a sprite shows its frame's larger v at its top.
                    const uint32_t up = s.size - 1 - y;
                    const uint32_t row = up / cell, column = x / cell;
                    const float cx = ((static_cast<float>(x % cell) + 0.5f) / static_cast<float>(cell)) * 2.0f - 1.0f;
                    const float cy = 1.0f - ((static_cast<float>(up % cell) + 0.5f) / static_cast<float>(cell)) * 2.0f;
                    intensity = ShapeIntensity(s.rows[row], cx, cy, static_cast<int>(column),
                                               s.seed + static_cast<int>(row) * 97);
                    palette = &s.rowPalettes[row];
                }
                argb[y * s.size + x] = AtlasColour(*palette, intensity);
            }
        std::vector<uint8_t> picture;
        if (!BuildMMP(MMPTagByName("8888"), s.size, s.size, 0, argb, {}, picture, what))
            return fail(what);
        archive.Add(section.name, picture);
    }
    return true;
}

// The noise table of the lightning bolts ("lightning.dat"): 32 rows of 400 little-endian floats,
// rows 0 to 15 smooth profiles (a few slow waves each: the bends of a bolt) and rows 16 to 31
// jitter profiles (small fast noise: its crackle). A bolt scales a row by its displacement axis,
// which is as long as the bolt (at most 15 units), so the values are small fractions.
bool BuildLightningTable(const CRegDocument& document, const std::string& source, CResWriter& archive,
                         std::string& error)
{
    for (const CRegSection& section : document.sections) {
        float smooth = 0.05f, jitter = 0.006f;
        int waves = 4, seed = 1;
        for (const CRegKey& key : section.keys) {
            std::string name = key.name;
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            const CRegValue& value = key.value;
            const bool isFloat = value.type == ERegType::Float && value.floats.size() == 1;
            const bool isInt = value.type == ERegType::Int && value.ints.size() == 1;
            if (name == "smooth" && isFloat)
                smooth = value.floats[0];
            else if (name == "jitter" && isFloat)
                jitter = value.floats[0];
            else if (name == "waves" && isInt)
                waves = value.ints[0];
            else if (name == "seed" && isInt)
                seed = value.ints[0];
            else if (name == "note" && value.type == ERegType::String)
                continue;
            else {
                error = source + ":" + std::to_string(key.line) + ": [" + section.name + "] unknown key or wrong type: \"" +
                        key.name + "\"";
                return false;
            }
        }
        if (!(smooth >= 0.0f && smooth <= 1.0f) || !(jitter >= 0.0f && jitter <= 1.0f) || waves < 1 || waves > 16) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name +
                    "] Smooth and Jitter are from 0 to 1, Waves from 1 to 16";
            return false;
        }
        constexpr int kRows = 32, kColumns = 400;
        std::vector<uint8_t> bytes;
        bytes.reserve(kRows * kColumns * 4);
        for (int row = 0; row < kRows; ++row)
            for (int i = 0; i < kColumns; ++i) {
                float v = 0.0f;
                if (row < 16) {
                    // Waves of falling strength over the 72 points of the longest strand.
                    for (int w = 1; w <= waves; ++w) {
                        const float phase = 6.2831853f * TilingLatticeValue(row, w, 1 << 16, seed);
                        const float turns = static_cast<float>(w) * (0.5f + TilingLatticeValue(row, w + 32, 1 << 16, seed));
                        v += smooth / static_cast<float>(w) *
                             std::sin(phase + 6.2831853f * turns * static_cast<float>(i) / 72.0f);
                    }
                } else {
                    v = jitter * (2.0f * TilingLatticeValue(i, row, 1 << 16, seed + 1) - 1.0f);
                }
                uint32_t word = 0;
                static_assert(sizeof(word) == sizeof(v));
                std::memcpy(&word, &v, sizeof(word));
                for (int b = 0; b < 4; ++b)
                    bytes.push_back(static_cast<uint8_t>(word >> (8 * b)));
            }
        archive.Add(section.name, bytes);
    }
    return true;
}
