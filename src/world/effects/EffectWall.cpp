#include "world/effects/EffectWall.h"

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "effects/particles/Particle.h"

void CEffectWall::Reset()
{
    CEffectParticle::Reset();
    extent = {};
}

void CEffectWall::SetExtent(const CVector& v)
{
    extent = v;
    SetChanged();
}

void CEffectWall::WriteChannels(CUpdateChannel& ch)
{
    CEffectParticle::WriteChannels(ch);
    WriteVectorHalf(ch, extent);
}

int CEffectWall::ReadChannels(int mode, CUpdateChannel& ch)
{
    SChannelState state;
    ReadParticleFields(ch, state);
    CVector newExtent = ReadVectorHalf(ch);
    if (!ChannelConsumed(mode, ch))
        return 0;
    TakeParticleFields(state);
    extent = newExtent;
    ApplyState(mode);
    return 1;
}

void CEffectWall::ApplyState(int mode)
{
    CEffectParticle::ApplyState(mode);
    // The wall stretches its system along the extent.
    if (particle != nullptr)
        particle->m_Extent = extent;
}

void CEffectWall::Save(CDataStream& stream)
{
    SaveParticle(stream);
    WriteVector(stream, extent);
}

void CEffectWall::Load(CDataStream& stream)
{
    SChannelState state;
    bool ok = LoadParticle(stream, state);
    CVector newExtent = ReadVector(stream);
    if (!ok || !stream.IsOk())
        return;
    TakeLoaded(state);
    extent = newExtent;
}
