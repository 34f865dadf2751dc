/*
 * Takes damage off an object's hit points, rounds the record into the clients' summary and streams
 * it for saves. Write and Read share one untagged order: two integers, six floats, then seven
 * pairs, 8 + 24 + 56 = 88 bytes.
 */
#include "world/rules/DefenceRecord.h"

#include <algorithm>

#include "core/streams/DataStream.h"

void CDefenceRecord::Clear()
{
    // The assignment below resets every field, so the flag word is carried across it.
    int32_t keep = flags;
    *this = CDefenceRecord();
    flags = keep;
}

int CDefenceRecord::ApplyDamage(const CDamageRecord& damage)
{
    for (int i = 0; i < kDamageKindCount; ++i) {
        // Each kind meets only its own protection: share 0.5 of power 40 against 15 costs 5 hit
        // points, while against 30 it costs none and the surplus helps no other kind.
        float a = damage.amounts[i] * damage.power - kinds[i].protection;
        if (a > 0.0f)
            hitPoints -= a;
    }
    // With a maximum of 20 the hit points stop at -100.
    hitPoints = std::max(hitPoints, -5.0f * maxHitPoints);
    return 1;
}

void CDefenceRecord::FillSummary(CHitPointSummary& summary) const
{
    summary.hitPoints = RoundToInt16(hitPoints);
    summary.maxHitPoints = RoundToInt16(maxHitPoints);
    summary.mana = RoundToInt16(mana);
    summary.maxMana = RoundToInt16(maxMana);
    for (int i = 0; i < kDamageKindCount; ++i)
        summary.protection[i] = RoundToInt16(kinds[i].protection);
}

void CDefenceRecord::Write(CDataStream& stream) const
{
    stream.WriteInt32(flags);
    stream.WriteInt32(regenerationTick);
    for (float v : {hitPoints, maxHitPoints, hitPointRegeneration, mana, maxMana, manaRegeneration})
        stream.WriteFloat(v);
    for (const CDefencePair& pair : kinds) {
        stream.WriteFloat(pair.first);
        stream.WriteFloat(pair.protection);
    }
}

bool CDefenceRecord::Read(CDataStream& stream)
{
    // Checked before any field is read, so a short block also marks the stream as failed.
    if (stream.GetRemaining() < kSize) {
        stream.SetOk(false);
        return false;
    }
    CDefenceRecord read;
    read.flags = stream.ReadInt32();
    read.regenerationTick = stream.ReadInt32();
    for (float* v : {&read.hitPoints, &read.maxHitPoints, &read.hitPointRegeneration, &read.mana, &read.maxMana,
                     &read.manaRegeneration})
        *v = stream.ReadFloat();
    for (CDefencePair& pair : read.kinds) {
        pair.first = stream.ReadFloat();
        pair.protection = stream.ReadFloat();
    }
    if (!stream.IsOk())
        return false;
    *this = read;
    return true;
}
