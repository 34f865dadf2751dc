/*
 * Decodes the terrain's binary data: little-endian numbers, packed normals, and the descriptor
 * that sizes the map. ReadTerrainDescriptor checks the header and the exact length first, then
 * walks through materials, tile classes and frame pairs in that order with one moving pointer. The
 * sector helpers give an entry's size from its flags and its name from its grid place. The byte
 * readers check no bounds, so callers must know that the bytes are there.
 */
#include "client/terrain/TerrainFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace terrain {

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Read32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The bits are copied with memcpy, so data needs no float alignment.
float ReadFloat(const uint8_t* p)
{
    const uint32_t bits = Read32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The lowest 11 bits give out[1], the next 11 out[0] and the top 10 out[2]. The first two are
// centred on 1000, so 1500 becomes 0.5; the third has no sign and cannot point down.
void UnpackNormal(uint32_t packed, float out[3])
{
    const int b = static_cast<int>(packed & 0x7FF);
    const int a = static_cast<int>((packed >> 11) & 0x7FF);
    const int c = static_cast<int>(packed >> 22);
    out[0] = static_cast<float>(a - 1000) * 0.001f;
    out[1] = static_cast<float>(b - 1000) * 0.001f;
    out[2] = static_cast<float>(c) * 0.001f;
}

size_t SectorEntrySize(uint8_t flags)
{
    // Tested first, so the larger size wins when both flags are set.
    if (flags & kSecondLayer)
        return kSectorHeader + 2 * kLayerSize + 3 * kTileBlockSize;
    if (flags & kSecondTiles)
        return kSectorHeader + kLayerSize + 2 * kTileBlockSize;
    return kSectorHeader + kLayerSize + kTileBlockSize;
}

std::string SectorEntryName(const std::string& base, int column, int row)
{
    char digits[32];
    // Column 7 and row 12 add "007012" to the base name.
    std::snprintf(digits, sizeof digits, "%3.3i%3.3i", column, row);
    return base + digits + ".SEC";
}

} // namespace terrain

bool ReadTerrainDescriptor(const uint8_t* data, size_t size, STerrainDescriptor& out)
{
    using namespace terrain;
    if (data == nullptr || size < STerrainDescriptor::kHeaderSize || Read32(data) != STerrainDescriptor::kMagic)
        return false;
    STerrainDescriptor d;
    d.heightScale = ReadFloat(data + 4);
    d.columns = static_cast<int32_t>(Read32(data + 8));
    d.rows = static_cast<int32_t>(Read32(data + 12));
    d.textureCount = static_cast<int32_t>(Read32(data + 16));
    d.textureSize = static_cast<int32_t>(Read32(data + 20));
    const int32_t tileCount = static_cast<int32_t>(Read32(data + 24));
    d.tileSize = static_cast<int32_t>(Read32(data + 28));
    const uint16_t materialCount = Read16(data + 32);
    const int32_t pairCount = static_cast<int32_t>(Read32(data + 34));
    if (tileCount < 0 || pairCount < 0)
        return false;
    // Counted in 64 bits so that large counts cannot wrap. 100 tile classes, 2 materials and 5
    // pairs need 4 x (100 + 22 + 5) = 508 bytes after the header. The match also bounds the reads
    // and resizes below.
    const uint64_t expected = STerrainDescriptor::kHeaderSize +
                              4ull * (static_cast<uint64_t>(tileCount) + 11ull * materialCount + static_cast<uint64_t>(pairCount));
    if (expected != size)
        return false;
    // Numbers the map cannot be built from: the sector grid, the tile tables and the texture names
    // are sized by them.
    if (d.columns < 1 || d.rows < 1 || d.columns > kMaxSectorsPerSide || d.rows > kMaxSectorsPerSide ||
        d.textureCount < 0 || d.textureCount > kMaxTextures || d.tileSize < 1 || d.textureSize < d.tileSize ||
        d.textureSize / d.tileSize > 256 || !std::isfinite(d.heightScale) || !(d.heightScale > 0.0f))
        return false;

    const uint8_t* p = data + STerrainDescriptor::kHeaderSize;
    d.materials.resize(materialCount);
    for (STerrainMaterial& m : d.materials) {
        m.kind = static_cast<int32_t>(Read32(p));
        m.red = ReadFloat(p + 4);
        m.green = ReadFloat(p + 8);
        m.blue = ReadFloat(p + 12);
        m.opacity = ReadFloat(p + 16);
        const float brightness = ReadFloat(p + 20);
        m.waveAmplitude = ReadFloat(p + 24);
        // An opacity of 0.75 gives 4.
        m.absorption = 1.0f / (1.0f - m.opacity);
        // Truncated like the game does; an opacity outside 0..1 is held to the byte's range.
        const float alpha = m.opacity * 255.0f;
        m.alpha = static_cast<uint8_t>(alpha >= 0.0f && alpha <= 255.0f ? alpha : (alpha > 255.0f ? 255.0f : 0.0f));
        // Brightness may push a colour past full, so it is capped at 1.
        m.litRed = std::min(1.0f, m.red * brightness);
        m.litGreen = std::min(1.0f, m.green * brightness);
        m.litBlue = std::min(1.0f, m.blue * brightness);
        m.levelOffset = 0.0f;
        p += STerrainDescriptor::kMaterialSize;
    }
    d.tileClasses.resize(static_cast<size_t>(tileCount));
    for (int32_t& c : d.tileClasses) {
        c = static_cast<int32_t>(Read32(p));
        p += 4;
    }
    d.framePairs.resize(static_cast<size_t>(pairCount));
    for (auto& [tile, frames] : d.framePairs) {
        tile = Read16(p);
        frames = Read16(p + 2);
        p += 4;
    }
    // Filled in one step at the end, so a refused descriptor leaves out unchanged.
    out = std::move(d);
    return true;
}
