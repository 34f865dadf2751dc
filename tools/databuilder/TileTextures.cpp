// The tile textures of the sample zones' terrain: one picture of 8 x 8 tiles for each zone, made
// from tileable value noise in each ground's palette. Every tile's noise repeats over the part of
// the tile that the terrain shows and looks the same in each quarter turn, so neighbouring tiles
// meet without a seam in any turn; a blended tile fades its ground into the grass it meets
// (GroundTiles.h) over a ragged edge that is the same on both tiles of a shared side. Tile index w x 8 + c lies in column c and,
// as the terrain's tile tables read v upside down, in picture row 7 - w from the top.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "GroundTiles.h"
#include "TilingNoise.h"
#include "writers/MMPWriter.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

using namespace groundtiles;

namespace {

struct SGroundLook {
    std::vector<float> palette; // r, g, b stops from dark to light
    float scale = 2.0f;         // noise cells across a tile, a whole number
    int octaves = 4;
    float roughness = 0.55f;
    int seed = 1;
};

// 0..1 over the tile (u, v in [0, 1)), repeating with the tile and the same in each of its turns.
float TileFractal(const SGroundLook& look, float u, float v, int seedOffset)
{
    float sum = 0.0f, weight = 1.0f, total = 0.0f;
    for (int o = 0; o < look.octaves; ++o) {
        const float f = look.scale * static_cast<float>(1 << o);
        sum += weight * TurnedTilingValueNoise(u * f, v * f, static_cast<int>(f), look.seed + seedOffset + 101 * o);
        total += weight;
        weight *= look.roughness;
    }
    return sum / total;
}

float Clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

void PaletteAt(const std::vector<float>& palette, float t, float out[3])
{
    const size_t stops = palette.size() / 3;
    const float at = Clamp01(t) * static_cast<float>(stops - 1);
    const size_t i = std::min(stops - 2, static_cast<size_t>(at));
    const float f = at - static_cast<float>(i);
    for (int c = 0; c < 3; ++c)
        out[c] = palette[3 * i + c] + (palette[3 * (i + 1) + c] - palette[3 * i + c]) * f;
}

uint32_t Argb(const float c[3])
{
    uint32_t argb = 0xFF000000u;
    for (int k = 0; k < 3; ++k)
        argb |= static_cast<uint32_t>(std::lround(Clamp01(c[k]) * 255.0f)) << (16 - 8 * k);
    return argb;
}

bool ReadLook(const CRegSection& section, SGroundLook& look, std::string& what)
{
    for (const CRegKey& key : section.keys) {
        const CRegValue& value = key.value;
        if (key.name == "Palette" && value.type == ERegType::FloatArray)
            look.palette = value.floats;
        else if (key.name == "Scale" && value.type == ERegType::Float && value.floats.size() == 1)
            look.scale = value.floats[0];
        else if (key.name == "Octaves" && value.type == ERegType::Int && value.ints.size() == 1)
            look.octaves = value.ints[0];
        else if (key.name == "Roughness" && value.type == ERegType::Float && value.floats.size() == 1)
            look.roughness = value.floats[0];
        else if (key.name == "Seed" && value.type == ERegType::Int && value.ints.size() == 1)
            look.seed = value.ints[0];
        else if (key.name != "Note") {
            what = "unknown key or wrong type: \"" + key.name + "\"";
            return false;
        }
    }
    if (look.palette.size() < 6 || look.palette.size() % 3 != 0)
        what = "Palette is two or more colours of three floats (r, g, b)";
    else if (!(look.scale >= 1.0f && look.scale <= 16.0f) || look.scale != std::floor(look.scale))
        what = "Scale is a whole number from 1 to 16";
    else if (look.octaves < 1 || look.octaves > 5)
        what = "Octaves is from 1 to 5";
    else if (!(look.roughness > 0.0f && look.roughness <= 1.0f))
        what = "Roughness is above 0 and at most 1";
    return what.empty();
}

} // namespace

// The sections of a "-tiles" source: [Atlas] names the pictures ("<zone>000.mmp") and their format;
// then one section per ground: grass, mud, rock, sand, path, shallow and deep water.
bool BuildTileTextures(const CRegDocument& document, const std::string& source, CResWriter& archive,
                       std::string& error)
{
    static const char* const kLooks[] = {"grass", "mud", "rock", "sand", "path", "shallow", "deep"};
    std::map<std::string, SGroundLook> looks;
    for (const CRegSection& section : document.sections) {
        if (section.name == "Atlas")
            continue;
        if (std::find(std::begin(kLooks), std::end(kLooks), section.name) == std::end(kLooks)) {
            error = source + ":" + std::to_string(section.line) + ": unknown ground [" + section.name + "]";
            return false;
        }
        std::string what;
        if (!ReadLook(section, looks[section.name], what)) {
            error = source + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
            return false;
        }
    }
    for (const char* name : kLooks)
        if (looks.count(name) == 0) {
            error = source + ": no [" + std::string(name) + "] section";
            return false;
        }
    const CRegSection* atlas = document.Find("Atlas");
    const CRegKey* names = atlas != nullptr ? atlas->Find("Names") : nullptr;
    const CRegKey* format = atlas != nullptr ? atlas->Find("Format") : nullptr;
    if (names == nullptr || names->value.type != ERegType::StringArray || format == nullptr ||
        format->value.type != ERegType::String) {
        error = source + ": [Atlas] needs Names (strings) and Format (a string)";
        return false;
    }
    const uint32_t tag = MMPTagByName(format->value.strings.front());
    if (tag == 0) {
        error = source + ": unknown Format \"" + format->value.strings.front() + "\"";
        return false;
    }

    // What each tile shows: a ground (or water) and the blend shape of the grass it meets, if any.
    struct STileLook {
        const SGroundLook* look = nullptr;
        int shape = -1;
    };
    std::vector<STileLook> tiles(kTilesPerRow * kTilesPerRow);
    const char* const plainNames[] = {"grass", "mud", "rock", "sand", "path"};
    for (int g = 0; g < kGroundCount; ++g)
        tiles[PlainTile(g)].look = &looks[plainNames[g]];
    tiles[kShallowWater].look = &looks["shallow"];
    tiles[kDeepWater].look = &looks["deep"];
    tiles[7].look = &looks["grass"];
    for (int g = 1; g < kGroundCount; ++g)
        for (int s = 0; s < kShapeCount; ++s)
            tiles[BlendTile(g, s)] = STileLook{&looks[plainNames[g]], s};
    const SGroundLook& grass = looks["grass"];
    std::vector<uint32_t> argb(static_cast<size_t>(kTextureSize) * kTextureSize, 0xFF000000u);
    for (size_t index = 0; index < tiles.size(); ++index) {
        const STileLook& tile = tiles[index];
        if (tile.look == nullptr)
            continue;
        const int column = static_cast<int>(index) % kTilesPerRow;
        const int row = kTilesPerRow - 1 - static_cast<int>(index) / kTilesPerRow;
        for (int y = 0; y < kTileSize; ++y)
            for (int x = 0; x < kTileSize; ++x) {
                // Over the shown part of the tile, 0 to 1; the margins wrap round.
                const float shown = static_cast<float>(kTileSize - 2 * kTileMargin);
                float u = (static_cast<float>(x - kTileMargin) + 0.5f) / shown;
                float v = (static_cast<float>(y - kTileMargin) + 0.5f) / shown;
                u -= std::floor(u);
                v -= std::floor(v);
                float colour[3];
                PaletteAt(tile.look->palette, TileFractal(*tile.look, u, v, 0), colour);
                if (tile.shape >= 0) {
                    float green[3];
                    PaletteAt(grass.palette, TileFractal(grass, u, v, 0), green);
                    // The picture's rows run from the tile's north edge down.
                    const float w = BlendGrassWeight(tile.shape, u, 1.0f - v, TileFractal(grass, u, v, 77));
                    for (int k = 0; k < 3; ++k)
                        colour[k] += (green[k] - colour[k]) * w;
                }
                argb[static_cast<size_t>((row * kTileSize + y) * kTextureSize + column * kTileSize + x)] = Argb(colour);
            }
    }
    std::vector<uint8_t> picture;
    std::string what;
    if (!BuildMMP(tag, kTextureSize, kTextureSize, 0, argb, {}, picture, what)) {
        error = source + ": " + what;
        return false;
    }
    for (const std::string& name : names->value.strings)
        archive.Add(name, picture);
    return true;
}
