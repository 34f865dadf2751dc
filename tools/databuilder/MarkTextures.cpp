// The pictures of the marks laid on the ground and of the precipitation: atlases of blood splats,
// footprints and scorch marks, and the strip of rain streaks and snow flakes. Each is drawn from a
// small set of shapes with value noise on their edges, so that no two cells look alike; everything
// follows from the source's seed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "TilingNoise.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

constexpr float kMarkPi = 3.14159265f;

struct SMarkSource {
    uint32_t size = 0;
    std::string generator;
    std::vector<float> colours; // r, g, b per colour
    int seed = 1;
};

float MarkClamp(float v) { return std::min(1.0f, std::max(0.0f, v)); }

uint32_t MarkArgb(float r, float g, float b, float a)
{
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(MarkClamp(v) * 255.0f)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// A soft edge: 1 well inside (d below -w), 0 outside (d above w).
float MarkEdge(float d, float w) { return MarkClamp(0.5f - d / (2.0f * w)); }

// The colour of entry i of the source, dimmed by the shade.
uint32_t MarkTint(const SMarkSource& s, size_t i, float shade, float alpha)
{
    const size_t c = std::min(i, s.colours.size() / 3 - 1) * 3;
    return MarkArgb(s.colours[c] * shade, s.colours[c + 1] * shade, s.colours[c + 2] * shade, alpha);
}

// A splat of blood in a cell (u, v in 0..1): a ragged blob and a few droplets around it.
float MarkSplat(float u, float v, int splat, int seed)
{
    const float dx = u - 0.5f, dy = v - 0.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float a = std::atan2(dy, dx);
    const float ragged = TilingValueNoise((a + kMarkPi) / (2.0f * kMarkPi) * 8.0f, static_cast<float>(splat), 8, seed);
    float cover = MarkEdge(r - (0.26f + 0.12f * ragged), 0.03f);
    for (int k = 0; k < 5; ++k) {
        const float angle = TilingLatticeValue(k, splat, 1 << 16, seed + 3) * 2.0f * kMarkPi;
        const float reach = 0.33f + 0.12f * TilingLatticeValue(k, splat, 1 << 16, seed + 5);
        const float ex = u - 0.5f - reach * std::cos(angle), ey = v - 0.5f - reach * std::sin(angle);
        cover = std::max(cover, MarkEdge(std::sqrt(ex * ex + ey * ey) - 0.04f, 0.015f));
    }
    return cover;
}

// A sole in a half cell (u across 0..1, v along 0..1, toes towards v = 0): the kind of the cell
// gives a boot, a bare foot, a paw or a hoof.
float MarkSole(float u, float v, int kind)
{
    auto ellipse = [](float x, float y, float cx, float cy, float rx, float ry) {
        const float ex = (x - cx) / rx, ey = (y - cy) / ry;
        return MarkEdge(std::sqrt(ex * ex + ey * ey) - 1.0f, 0.12f);
    };
    switch (kind & 3) {
    case 0: // a boot: sole and heel
        return std::max(ellipse(u, v, 0.5f, 0.33f, 0.36f, 0.27f), ellipse(u, v, 0.5f, 0.78f, 0.3f, 0.16f));
    case 1: { // a bare foot: ball, arch and heel, five toes
        float c = std::max(ellipse(u, v, 0.52f, 0.38f, 0.32f, 0.2f), ellipse(u, v, 0.45f, 0.78f, 0.26f, 0.16f));
        c = std::max(c, 0.6f * ellipse(u, v, 0.4f, 0.58f, 0.16f, 0.2f));
        for (int t = 0; t < 5; ++t)
            c = std::max(c, ellipse(u, v, 0.2f + 0.15f * static_cast<float>(t), 0.12f + 0.02f * static_cast<float>(std::abs(t - 1)), 0.07f, 0.06f));
        return c;
    }
    case 2: { // a paw: a pad and four toes
        float c = ellipse(u, v, 0.5f, 0.65f, 0.3f, 0.22f);
        for (int t = 0; t < 4; ++t)
            c = std::max(c, ellipse(u, v, 0.2f + 0.2f * static_cast<float>(t), t == 0 || t == 3 ? 0.38f : 0.28f, 0.1f, 0.1f));
        return c;
    }
    default: { // a cloven hoof
        const float left = ellipse(u, v, 0.33f, 0.5f, 0.16f, 0.38f), right = ellipse(u, v, 0.67f, 0.5f, 0.16f, 0.38f);
        return std::max(left, right);
    }
    }
}

// A scorch mark: black in the middle, brown ash towards a ragged rim.
void MarkScorch(float u, float v, int cell, int seed, float& shade, float& alpha)
{
    const float dx = u - 0.5f, dy = v - 0.5f;
    const float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
    const float grain = TilingValueNoise(u * 8.0f, v * 8.0f + static_cast<float>(cell) * 8.0f, 8, seed);
    alpha = MarkEdge(r - (0.7f + 0.25f * grain), 0.15f);
    shade = 0.25f + 0.75f * MarkClamp(r * r);
}

bool ReadMarkSource(const CRegSection& section, SMarkSource& s, std::string& what)
{
    for (const CRegKey& key : section.keys) {
        const CRegValue& value = key.value;
        if (key.name == "Size" && value.type == ERegType::Int && value.ints.size() == 1)
            s.size = static_cast<uint32_t>(value.ints[0]);
        else if (key.name == "Generator" && value.type == ERegType::String && value.strings.size() == 1)
            s.generator = value.strings[0];
        else if (key.name == "Colours" && value.type == ERegType::FloatArray)
            s.colours = value.floats;
        else if (key.name == "Seed" && value.type == ERegType::Int && value.ints.size() == 1)
            s.seed = value.ints[0];
        else if ((key.name == "Note" || key.name == "Format") && value.type == ERegType::String)
            continue;
        else {
            what = "unknown key or wrong type: \"" + key.name + "\"";
            return false;
        }
    }
    if (s.size < 16 || s.size > 1024 || (s.size & (s.size - 1)) != 0)
        what = "Size is a power of two from 16 to 1024";
    else if (s.generator != "splats" && s.generator != "feet" && s.generator != "scorch" && s.generator != "rainsnow")
        what = "Generator is \"splats\", \"feet\", \"scorch\" or \"rainsnow\"";
    else if (s.colours.size() < 3 || s.colours.size() % 3 != 0)
        what = "Colours is one or more colours of three floats (r, g, b)";
    return what.empty();
}

uint32_t MarkTexel(const SMarkSource& s, float u, float v)
{
    if (s.generator == "splats") {
        // Four quadrants, one per blood kind (its colour), of 2 x 2 splats.
        const int qx = u >= 0.5f, qy = v >= 0.5f;
        const float cu = u * 4.0f, cv = v * 4.0f;
        const int splat = (static_cast<int>(cu) & 1) + 2 * (static_cast<int>(cv) & 1);
        const float cover = MarkSplat(cu - std::floor(cu), cv - std::floor(cv), splat + 4 * (qx + 2 * qy), s.seed);
        const float shade = 0.8f + 0.2f * TilingValueNoise(u * 16.0f, v * 16.0f, 16, s.seed + 9);
        return MarkTint(s, static_cast<size_t>(qx + 2 * qy), shade, cover);
    }
    if (s.generator == "feet") {
        // 8 x 8 cells, each a left foot in its left half and a right foot in its right half.
        const float cu = u * 8.0f, cv = v * 8.0f;
        const int column = static_cast<int>(cu), row = static_cast<int>(cv);
        float across = (cu - static_cast<float>(column)) * 2.0f;
        const bool right = across >= 1.0f;
        across = right ? across - 1.0f : 1.0f - across;
        const float cover = MarkSole(across, cv - static_cast<float>(row), column + 8 * row);
        const float shade = 0.7f + 0.3f * TilingValueNoise(u * 32.0f, v * 32.0f, 32, s.seed);
        return MarkTint(s, 0, shade, 0.9f * cover);
    }
    if (s.generator == "scorch") {
        const float cu = u * 2.0f, cv = v * 2.0f;
        const int cell = static_cast<int>(cu) + 2 * static_cast<int>(cv);
        float shade = 0.0f, alpha = 0.0f;
        MarkScorch(cu - std::floor(cu), cv - std::floor(cv), cell, s.seed, shade, alpha);
        return MarkTint(s, 0, shade, alpha);
    }
    // Rain and snow: the lower half holds four columns of snow flakes (v 0.5 to 0.74) and of rain
    // streaks (v 0.75 to 1); the upper half holds round droplets for the particles that share it.
    const float cu = u * 4.0f;
    const float x = cu - std::floor(cu);
    const int column = static_cast<int>(cu);
    if (v < 0.5f) {
        const float cv = v * 4.0f, y = cv - std::floor(cv);
        const float dx = x - 0.5f, dy = y - 0.5f;
        const float cover = MarkEdge(std::sqrt(dx * dx + dy * dy) - 0.3f, 0.15f);
        return MarkTint(s, 0, 1.0f, cover);
    }
    if (v < 0.75f) {
        // A flake fills the triangle's middle: a soft star, its arms turned by the column.
        const float y = (v - 0.5f) / 0.24f;
        const float dx = x - 0.5f, dy = y - 0.45f;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float arms = 0.5f + 0.5f * std::cos(6.0f * std::atan2(dy, dx) + static_cast<float>(column));
        const float cover = MarkEdge(r - (0.16f + 0.08f * arms), 0.06f);
        return MarkTint(s, 1, 1.0f, cover);
    }
    // A streak runs from the triangle's base (v 0.75) to its tip: bright in the middle, thin.
    const float y = (v - 0.75f) / 0.25f;
    const float width = 0.5f * (1.0f - y) + 0.02f;
    const float cover = MarkEdge(std::fabs(x - 0.5f) - width * 0.6f, 0.1f) * (0.35f + 0.4f * (1.0f - y));
    return MarkTint(s, 2, 0.85f + 0.05f * static_cast<float>(column), cover);
}

} // namespace

bool BuildMarkTextures(const CRegDocument& document, const std::string& source, CResWriter& archive, std::string& error)
{
    for (const CRegSection& section : document.sections) {
        auto fail = [&](const std::string& what) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
            return false;
        };
        SMarkSource s;
        std::string what;
        if (!ReadMarkSource(section, s, what))
            return fail(what);
        const CRegKey* format = section.Find("Format");
        if (format == nullptr || format->value.type != ERegType::String || format->value.strings.size() != 1)
            return fail("Format is a string naming the picture's format (\"4444\"...)");
        const uint32_t tag = MMPTagByName(format->value.strings[0]);
        if (tag == 0)
            return fail("unknown Format \"" + format->value.strings[0] + "\"");
        std::vector<uint32_t> argb(static_cast<size_t>(s.size) * s.size);
        const float inv = 1.0f / static_cast<float>(s.size);
        for (uint32_t y = 0; y < s.size; ++y)
            for (uint32_t x = 0; x < s.size; ++x)
                argb[y * s.size + x] =
                    MarkTexel(s, (static_cast<float>(x) + 0.5f) * inv, (static_cast<float>(y) + 0.5f) * inv);
        std::vector<uint8_t> picture;
        if (!BuildMMP(tag, s.size, s.size, 0, argb, {}, picture, what))
            return fail(what);
        archive.Add(section.name, picture);
    }
    return true;
}
