// The records and rules that every part of the AI map shares: one cell of the grid, one tile type,
// the rule that maps a world coordinate to a cell, and the bits of the cell's words.
//
// A cell is half a world unit square. Heights are AI height units: world height x the zone's
// height factor (511 / the map's height scale), so the terrain lies in 0..511.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

struct SAICell {
    // Nibble k = passability value 0..15 of movement class k; 0 blocks.
    uint32_t passability = 0;
    uint16_t height = 0;
    // Bits 0-5 water depth (63 = 63 or more), bit 6 raised floor, bit 7 covered by water.
    uint8_t water = 0;
    uint8_t reserved = 0;
    // The largest moving-unit stamp value laid on the cell.
    uint8_t stamp = 0;
};

struct STileType {
    std::string Name;
    int32_t Speed = -1;
    int32_t CostMul = 1;
    float StepLook = 1.0f;
    float StepSmell = 1.0f;
    float StepSound = 1.0f;
    // The passability value of every class on open dry ground of this type.
    uint32_t classPassability = 0;
};

namespace aimap {

constexpr int kClassCount = 8;
constexpr int kTileTypeCount = 16;
constexpr float kCellSize = 0.5f;

// Water byte.
constexpr uint8_t kDepthMask = 0x3F;
constexpr uint8_t kRaisedFloor = 0x40;
constexpr uint8_t kWaterFlag = 0x80;

// Surface word.
constexpr uint32_t kTileMask = 0x1F;
constexpr uint32_t kChainBit = 0x80;
constexpr uint32_t kNoSpanBit = 0x100;
constexpr uint32_t kEmptySurface = kNoSpanBit;

// Round to nearest with ties to even, held inside the int range (NaN gives 0).
inline int RoundEven(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2.0e9f)
        return 2000000000;
    if (value <= -2.0e9f)
        return -2000000000;
    return static_cast<int>(std::nearbyint(value));
}

// The cell of a world coordinate: 2v - 0.5 in single precision, rounded to even, so a point on a
// cell border belongs to the cell of even index.
inline int CellOf(float v)
{
    return RoundEven(2.0f * v - 0.5f);
}

inline float CellCentre(int index)
{
    return (static_cast<float>(index) + 0.5f) * kCellSize;
}

inline int GetNibble(uint32_t word, int k)
{
    return static_cast<int>((word >> (4 * k)) & 0xF);
}

inline uint32_t SetNibble(uint32_t word, int k, int value)
{
    return (word & ~(0xFu << (4 * k))) | (static_cast<uint32_t>(value & 0xF) << (4 * k));
}

} // namespace aimap
