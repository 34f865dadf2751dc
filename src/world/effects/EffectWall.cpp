/*
 * Adds an extent vector to the particle effect of the base class and passes it to the particle
 * when state is applied. Channel and stream carry the base fields first and the extent last, and
 * reading stores nothing until the record is accepted.
 */
#include "world/effects/EffectWall.h"

#include <algorithm>
#include <cmath>

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "effects/particles/Particle.h"
#include "world/effects/EffectClientWorld.h"

void CEffectWall::Reset()
{
    CEffectParticle::Reset();
    extent = {};
}

void CEffectWall::SetExtent(const CVector& v)
{
    // The particle gets the new extent at the next ApplyState, not here.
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
    if (!ChannelConsumed(mode, ch) || !AcceptParticleType(state.type))
        return 0;
    TakeParticleFields(state);
    extent = newExtent;
    // Must follow the extent, which ApplyState copies to the particle.
    ApplyState(mode);
    // A wall of fire scorches the strip it stands on when it appears.
    IEffectClientWorld* client = GetEffectClient();
    if (mode == kAppeared && particleType == kFireWallType && client != nullptr) {
        // With scale 1 and extent (3, 4, 0), across is 0.8, the length passed is 5.8 and the angle
        // about 0.93 radians. The last argument is capped at 1.
        const float across = 0.5f * scale + 0.3f;
        client->SpawnFirePrint(m_LocalPosition.x, m_LocalPosition.y, std::hypot(extent.x, extent.y) + across, across,
                               std::atan2(extent.y, extent.x), std::min(0.6f * parameterA, 1.0f));
    }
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
