// The terrain's two entry formats in a zone's map archive: the map descriptor "<base>.MP" and the
// sectors "<base><column><row>.SEC" (three-digit numbers). Both are read through bounds-checked
// readers into plain records, so that a load can check everything before it keeps anything.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A surface material of the layer above the ground (water, swamp, lava...).
struct STerrainMaterial {
    // 4 marks a surface whose vertices keep the ground's horizontal positions.
    static constexpr int32_t kKeepsGroundPlace = 4;

    int32_t kind = 0;
    float red = 0, green = 0, blue = 0;
    float opacity = 0;
    // 1 / (1 - opacity): how fast light fades under the surface.
    float absorption = 0;
    uint8_t alpha = 0;
    float litRed = 0, litGreen = 0, litBlue = 0;
    // Also the priority among materials that meet at a vertex (the lowest wins).
    float waveAmplitude = 0;
    float levelOffset = 0;
};

struct STerrainDescriptor {
    static constexpr uint32_t kMagic = 0xCE4AF672;
    static constexpr size_t kHeaderSize = 38;
    static constexpr size_t kMaterialSize = 44;

    float heightScale = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t textureCount = 0;
    int32_t textureSize = 0;
    int32_t tileSize = 0;
    std::vector<STerrainMaterial> materials;
    std::vector<int32_t> tileClasses;
    // (tile index, frame count)
    std::vector<std::pair<uint16_t, uint16_t>> framePairs;
};

// Reads a descriptor entry. False when it is too short, has the wrong magic or a size other than
// 38 + 4 x (N + 11 x M + P), or when its numbers cannot describe a map (no sectors, more than
// kMaxSectorsPerSide a side, a tile size that does not divide into the texture, a height scale
// that is not a positive number, a negative texture count).
bool ReadTerrainDescriptor(const uint8_t* data, size_t size, STerrainDescriptor& out);

namespace terrain {

constexpr int kSectorUnits = 32;
constexpr int kSectorVertices = 33;
constexpr int kLayerVertices = kSectorVertices * kSectorVertices;
constexpr int kSectorTiles = 16;
constexpr int kTileCount = kSectorTiles * kSectorTiles;
constexpr int kMaxSectorsPerSide = 256;
constexpr int kMaxTextures = 1000;

constexpr uint32_t kSectorMagic = 0xCF4BF774;
constexpr size_t kSectorHeader = 5;
constexpr size_t kVertexSize = 8;
constexpr size_t kLayerSize = kLayerVertices * kVertexSize;
constexpr size_t kTileBlockSize = kTileCount * 2;
constexpr uint8_t kSecondLayer = 1;
constexpr uint8_t kSecondTiles = 2;
constexpr uint16_t kNoTile = 0xFFFF;

// A stored height h stands for h x scale x this (the float of bits 0x37800100).
constexpr float kHeightUnit = 1.5259255e-05f;
// A jitter step: 0.5 x 0.007936508 units.
constexpr float kJitterUnit = 0.5f * 0.007936508f;

// The size a sector entry must have for its flags.
size_t SectorEntrySize(uint8_t flags);
// "<base><column><row>.SEC"
std::string SectorEntryName(const std::string& base, int column, int row);

uint16_t Read16(const uint8_t* p);
uint32_t Read32(const uint8_t* p);
float ReadFloat(const uint8_t* p);
// The packed normal of a vertex record.
void UnpackNormal(uint32_t packed, float out[3]);

} // namespace terrain
