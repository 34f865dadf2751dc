/*
 * Packs the rounded hit point summary into its fixed 24-byte image and unpacks it again, so Write
 * and Read must agree on every offset.
 */
#include "world/units/HitPointSummary.h"

#include "world/units/RuleMath.h"

void CHitPointSummary::Write(uint8_t bytes[kSize]) const
{
    bytes[0] = kindByte;
    // Byte 1 carries nothing and Read skips it; zeroing it keeps equal summaries byte for byte
    // equal.
    bytes[1] = 0;
    PutI16(bytes + 2, hitPoints);
    PutI16(bytes + 4, maxHitPoints);
    PutI16(bytes + 6, mana);
    PutI16(bytes + 8, maxMana);
    for (int k = 0; k < kDamageKindCount; ++k)
        PutI16(bytes + 10 + 2 * k, protection[k]);
}

void CHitPointSummary::Read(const uint8_t bytes[kSize])
{
    kindByte = bytes[0];
    hitPoints = GetI16(bytes + 2);
    maxHitPoints = GetI16(bytes + 4);
    mana = GetI16(bytes + 6);
    maxMana = GetI16(bytes + 8);
    for (int k = 0; k < kDamageKindCount; ++k)
        protection[k] = GetI16(bytes + 10 + 2 * k);
}
