#include "world/effects/EffectPointLight.h"

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"

void CEffectPointLight::Reset()
{
    CEffect::Reset();
    colour = {};
    radius = 0.0f;
    lightFlags = 0;
}

int CEffectPointLight::Segment()
{
    if (IsMoving())
        CVector::Accumulate(m_LocalPosition, velocity);
    return 1;
}

void CEffectPointLight::WriteChannels(CUpdateChannel& ch)
{
    WritePosition(ch, m_LocalPosition);
    WriteVectorHalf(ch, colour);
    ch.WriteHalf(radius);
    WriteVectorHalf(ch, velocity);
    WriteInt(ch, lightFlags);
}

int CEffectPointLight::ReadChannels(int mode, CUpdateChannel& ch)
{
    CVector position = ReadPosition(ch);
    CVector newColour = ReadVectorHalf(ch);
    float newRadius = ch.ReadHalf();
    CVector newVelocity = ReadVectorHalf(ch);
    int32_t flags = ReadInt(ch);
    if (!ChannelConsumed(mode, ch))
        return 0;
    colour = newColour;
    radius = newRadius;
    StoreVelocity(newVelocity);
    lightFlags = flags;
    m_LocalPosition = position;
    ApplyState(mode);
    return 1;
}

void CEffectPointLight::Save(CDataStream& stream)
{
    WriteVector(stream, m_LocalPosition);
    WriteVector(stream, colour);
    stream.WriteFloat(radius);
    WriteVector(stream, velocity);
    stream.WriteInt32(lightFlags);
}

void CEffectPointLight::Load(CDataStream& stream)
{
    CVector position = ReadVector(stream);
    CVector newColour = ReadVector(stream);
    float newRadius = stream.ReadFloat();
    CVector newVelocity = ReadVector(stream);
    int32_t flags = stream.GetVersion() >= kFlagsVersion ? stream.ReadInt32() : lightFlags;
    if (!stream.IsOk())
        return;
    m_LocalPosition = position;
    colour = newColour;
    radius = newRadius;
    StoreVelocity(newVelocity);
    lightFlags = flags;
}
