/*
 * Fills, empties and streams the record of one blow. A newly constructed record is already the
 * overwhelming blow, so code that builds a blow up from nothing clears it first. Saving and
 * loading walk the same fields in the same order with no tags between them, so a change to one
 * needs the same change to the other.
 */
#include "world/rules/DamageRecord.h"

#include <bit>

#include "core/streams/DataStream.h"

void CDamageRecord::Init()
{
    // The bits give about 3.4e36, large but still finite, so a share of 1.0 times this power does
    // not overflow.
    constexpr float kOverwhelming = std::bit_cast<float>(0x7C23D70Au);
    for (float& amount : amounts)
        amount = 1.0f;
    weaponValue = 0;
    attackValue = kOverwhelming;
    power = kOverwhelming;
    armourFactor = 1.0f;
    location = 6;
    extraWord = 0;
    extraMultiplier = 0.0f;
    sourceValue = 0;
}

void ClearDamageRecord(CDamageRecord& record)
{
    for (float& amount : record.amounts)
        amount = 0.0f;
    record.weaponValue = 0;
    record.attackValue = 0.0f;
    record.power = 0.0f;
    record.armourFactor = 1.0f;
    // 0 is a body part here, not the whole body (6) that Init sets.
    record.location = 0;
    record.extraWord = 0;
    record.extraMultiplier = 0.0f;
    record.sourceValue = 0;
}

CDamageRecord MakeEmptyDamageRecord()
{
    // The constructor has run Init, so without the clearing below this would be the overwhelming
    // blow.
    CDamageRecord record;
    ClearDamageRecord(record);
    return record;
}

void SaveDamageRecord(CDataStream& stream, const CDamageRecord& record)
{
    for (float amount : record.amounts)
        stream.WriteFloat(amount);
    stream.WriteInt32(record.weaponValue);
    stream.WriteFloat(record.attackValue);
    stream.WriteFloat(record.power);
    stream.WriteFloat(record.armourFactor);
    stream.WriteInt32(record.location);
    stream.WriteInt32(record.extraWord);
    stream.WriteFloat(record.extraMultiplier);
    stream.WriteInt32(record.sourceValue);
}

CDamageRecord LoadDamageRecord(CDataStream& stream)
{
    CDamageRecord record;
    for (float& amount : record.amounts)
        amount = stream.ReadFloat();
    record.weaponValue = stream.ReadInt32();
    record.attackValue = stream.ReadFloat();
    record.power = stream.ReadFloat();
    record.armourFactor = stream.ReadFloat();
    record.location = stream.ReadInt32();
    record.extraWord = stream.ReadInt32();
    record.extraMultiplier = stream.ReadFloat();
    record.sourceValue = stream.ReadInt32();
    return record;
}
