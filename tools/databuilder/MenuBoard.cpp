// The pictures of the main menu's board ("unmoco2"): the atlas of its oak, granite and bronze
// ("board") and the carved labels of its six stones ("labels"), from textures/*-carving.txt.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Painter.h"
#include "TextCoverage.h"
#include "TilingNoise.h"
#include "platform/Text.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

constexpr int kCarvingSize = 256;
// Label rows of the labels picture: one stone's label every 42 texels, 40 high.
constexpr int kLabelPitch = 42;

SColour Lerp(SColour a, SColour b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Oak boards running down, with grain, seams and a few knots.
float Oak(int x, int y, int seed)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const int board = y / 32;
    const float grain = TilingValueNoise(fx / 64.0f, fy / 2.0f + static_cast<float>(board) * 7.0f, 4, seed);
    float k = 0.75f + 0.35f * grain + 0.1f * TilingValueNoise(fx / 4.0f, fy / 4.0f, 64, seed + 1);
    if (y % 32 == 0 || y % 32 == 31)
        k *= 0.45f;
    const float kx = static_cast<float>((board * 97 + seed * 31) % kCarvingSize), ky = static_cast<float>(board * 32 + 16);
    const float knot = std::hypot(std::min(std::abs(fx - kx), kCarvingSize - std::abs(fx - kx)) / 2.0f, fy - ky);
    if (knot < 6.0f)
        k *= 0.6f + 0.06f * knot;
    return k;
}

std::vector<uint32_t> BoardAtlas(SColour oak, SColour stone, SColour bronze, int seed)
{
    std::vector<uint32_t> argb(static_cast<size_t>(kCarvingSize) * kCarvingSize);
    for (int y = 0; y < kCarvingSize; ++y)
        for (int x = 0; x < kCarvingSize; ++x) {
            uint32_t c;
            // The bands of the right half mirror each other top to bottom, so that a part finds its
            // material whichever way up the picture is read.
            if (x < kCarvingSize / 2) {
                c = Argb(oak, Oak(x, y, seed));
            } else if (y >= kCarvingSize / 4 && y < 3 * kCarvingSize / 4) {
                // The stone's face with a chiselled rim.
                const int edge = std::min({x - 130, 253 - x, y - 66, 189 - y});
                const float rim = edge < 4 ? 0.7f + 0.07f * static_cast<float>(std::max(edge, 0)) : 1.0f;
                c = Argb(stone, (0.7f + 0.5f * GraniteSpeckle(x, y, seed + 10)) * rim);
            } else {
                // Hammered bronze with green in its hollows.
                const float n = TilingValueNoise(static_cast<float>(x) / 8.0f, static_cast<float>(y) / 8.0f, 32, seed + 20);
                c = Argb(Lerp(SColour{0.25f, 0.5f, 0.4f}, bronze, 0.5f + n), 0.8f + 0.4f * n);
            }
            argb[static_cast<size_t>(y) * kCarvingSize + x] = c;
        }
    return argb;
}

// The six labels cut into granite: each text in a real serif face, its letters gilded, with a dark
// cut below and right of every stroke so that they read as carved.
bool Labels(const std::vector<std::string>& texts, SColour stone, SColour gold, int seed, std::vector<uint32_t>& argb,
            std::string& error)
{
    argb.assign(static_cast<size_t>(kCarvingSize) * kCarvingSize, 0);
    std::vector<float> shade(argb.size());
    for (int y = 0; y < kCarvingSize; ++y)
        for (int x = 0; x < kCarvingSize; ++x)
            shade[static_cast<size_t>(y) * kCarvingSize + x] = 0.7f + 0.5f * GraniteSpeckle(x, y, seed + 10);
    std::vector<float> ink(argb.size(), 0.0f);
    // Drawn at twice the size and averaged down, for smooth edges.
    constexpr int kSuper = 2;
    std::unique_ptr<CTextFont> font = CTextFont::CreatePointFont(200 * kSuper, "Times New Roman");
    if (!font) {
        error = "the serif face for the labels cannot be loaded";
        return false;
    }
    for (size_t row = 0; row < texts.size(); ++row) {
        const std::string& text = texts[row];
        const SIZE extent = font->GetTextExtent(text.c_str(), text.size());
        const int pen = (kCarvingSize * kSuper - extent.cx) / 2;
        const int top = static_cast<int>(row) * kLabelPitch * kSuper;
        const int base = top + (40 * kSuper - font->GetLineHeight()) / 2 + font->GetAscent();
        AddTextCoverage(ink, kCarvingSize, kCarvingSize, *font, text, pen, base, kSuper);
    }
    for (int y = 0; y < kCarvingSize; ++y)
        for (int x = 0; x < kCarvingSize; ++x) {
            const size_t at = static_cast<size_t>(y) * kCarvingSize + x;
            const float letter = std::min(1.0f, ink[at]);
            const float cut = x > 0 && y > 0 ? std::min(1.0f, ink[at - kCarvingSize - 1]) : 0.0f;
            float k = shade[at] * (1.0f - 0.55f * std::max(0.0f, cut - letter));
            SColour c = Lerp(stone, gold, letter);
            if (letter > 0.0f)
                k = k * (1.0f - letter) + letter * (1.05f - 0.25f * static_cast<float>(y % kLabelPitch) / kLabelPitch);
            argb[at] = Argb(c, k);
        }
    return true;
}

SColour ColourKey(const CRegSection& section, const char* name, SColour fallback)
{
    const CRegKey* key = section.Find(name);
    if (key == nullptr || key->value.floats.size() != 3)
        return fallback;
    return {key->value.floats[0], key->value.floats[1], key->value.floats[2]};
}

} // namespace

// The escape menu's tablet (TabletFigures.cpp).
std::vector<uint32_t> TabletAtlas(float faceR, float faceG, float faceB, float rimR, float rimG, float rimB,
                                  float stoneR, float stoneG, float stoneB, int seed);

bool BuildMenuCarvings(const CRegDocument& document, const std::string& source, CResWriter& archive, std::string& error)
{
    for (const CRegSection& section : document.sections) {
        auto fail = [&](const std::string& what) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
            return false;
        };
        const CRegKey* generator = section.Find("Generator");
        const CRegKey* seedKey = section.Find("Seed");
        const int seed = seedKey != nullptr && seedKey->value.ints.size() == 1 ? seedKey->value.ints[0] : 1;
        const SColour stone = ColourKey(section, "Stone", {0.55f, 0.54f, 0.52f});
        const SColour gold = ColourKey(section, "Gold", {0.95f, 0.78f, 0.36f});
        std::vector<uint32_t> argb;
        const std::string kind = generator != nullptr && generator->value.strings.size() == 1 ? generator->value.strings[0] : "";
        if (kind == "board") {
            argb = BoardAtlas(ColourKey(section, "Oak", {0.45f, 0.3f, 0.17f}), stone,
                              ColourKey(section, "Bronze", {0.72f, 0.5f, 0.24f}), seed);
        } else if (kind == "tablet") {
            const SColour face = ColourKey(section, "Face", {0.8f, 0.76f, 0.66f});
            const SColour rim = ColourKey(section, "Rim", {0.55f, 0.51f, 0.45f});
            argb = TabletAtlas(face.r, face.g, face.b, rim.r, rim.g, rim.b, stone.r, stone.g, stone.b, seed);
        } else if (kind == "labels") {
            const CRegKey* texts = section.Find("Labels");
            if (texts == nullptr || texts->value.strings.empty() ||
                texts->value.strings.size() > static_cast<size_t>(kCarvingSize / kLabelPitch))
                return fail("Labels names one to six texts");
            if (!Labels(texts->value.strings, stone, gold, seed, argb, error))
                return fail(error);
        } else {
            return fail("Generator is \"board\", \"tablet\" or \"labels\"");
        }
        std::vector<uint8_t> bytes;
        std::string what;
        if (!BuildMMP(MMPTagByName("8888"), kCarvingSize, kCarvingSize, 0, argb, {}, bytes, what))
            return fail(what);
        archive.Add(section.name, bytes);
    }
    return true;
}
