/*
 * Resets, counts down and streams one effect, with Write and Read passing the same five fields in
 * the same order, so that a change to one needs the same change in the other.
 */
#include "world/objects/MapObjectEffect.h"

#include "core/streams/DataStream.h"

void CMapObjectEffect::Clear()
{
    type = 0;
    power = 0;
    remainingTicks = 0;
    value = 0.0f;
    flags = 0;
}

void CMapObjectEffect::Write(CDataStream& stream) const
{
    stream.WriteUInt8(type);
    stream.WriteUInt8(power);
    stream.WriteInt32(remainingTicks);
    stream.WriteFloat(value);
    stream.WriteInt32(furtherValue);
}

void CMapObjectEffect::Read(CDataStream& stream)
{
    type = stream.ReadUInt8();
    power = stream.ReadUInt8();
    remainingTicks = stream.ReadInt32();
    value = stream.ReadFloat();
    furtherValue = stream.ReadInt32();
}

int CMapObjectEffect::Tick()
{
    // Counting down from the lowest value stays at it rather than wrapping around.
    if (remainingTicks > INT32_MIN)
        --remainingTicks;
    // A count of 1 drops to 0 here and gives 0, so such an effect ends on its first tick.
    return remainingTicks > 0 ? 1 : 0;
}
