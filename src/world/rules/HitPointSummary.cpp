/*
 * Rounds hit point values to 16 bits and packs the summary into its byte image and back. Both
 * directions use the same fixed offsets, low byte first, whatever the machine's byte order.
 */
#include "world/rules/HitPointSummary.h"

#include <cmath>

namespace {

void Put16(uint8_t* at, int16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

int16_t Get16(const uint8_t* at)
{
    return static_cast<int16_t>(at[0] | at[1] << 8);
}

} // namespace

int16_t RoundToInt16(float v)
{
    float r = std::nearbyint(v);
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
    if (!(std::fabs(r) < 2147483648.0f))
        return 0;
    // Values wrap rather than saturate: 40000 becomes -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(r))));
}

std::array<uint8_t, CHitPointSummary::kSize> CHitPointSummary::ToBytes() const
{
    std::array<uint8_t, kSize> bytes{};
    bytes[0] = kind;
    bytes[1] = padding;
    Put16(&bytes[2], hitPoints);
    Put16(&bytes[4], maxHitPoints);
    Put16(&bytes[6], mana);
    Put16(&bytes[8], maxMana);
    // Seven values of two bytes fill offsets 10 to 23.
    for (int i = 0; i < 7; ++i)
        Put16(&bytes[static_cast<size_t>(10 + 2 * i)], protection[i]);
    return bytes;
}

void CHitPointSummary::FromBytes(const uint8_t bytes[kSize])
{
    kind = bytes[0];
    padding = bytes[1];
    hitPoints = Get16(bytes + 2);
    maxHitPoints = Get16(bytes + 4);
    mana = Get16(bytes + 6);
    maxMana = Get16(bytes + 8);
    for (int i = 0; i < 7; ++i)
        protection[i] = Get16(bytes + 10 + 2 * i);
}
