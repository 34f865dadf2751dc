/*
 * Keeps a light in the client's terrain lighting in step with the effect's colour, reach and
 * position. ReadChannels takes a complete update and passes it to ApplyState, which makes the
 * light or changes it, and Segment carries it along its velocity between updates. Whenever the
 * light is taken out and put back, the removal comes before its position or reach changes, so that
 * it is still found as it was put in.
 */
#include "world/effects/EffectPointLight.h"

#include <cmath>

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "render/materials/Light.h"
#include "world/effects/EffectPresentation.h"

void CEffectPointLight::Reset()
{
    CEffect::Reset();
    // The light leaves the terrain lighting before the effect's reference goes. Without a client
    // world only the reference is dropped.
    if (light != nullptr)
        if (IEffectClientWorld* client = GetEffectClient())
            client->RemoveEffectLight(light);
    ReleaseEffectRef(light);
    colour = {};
    radius = 0.0f;
    lightFlags = 0;
}

int CEffectPointLight::Segment()
{
    if (!IsMoving())
        return 1;
    // The position advances with or without a light, so the server's copy moves too.
    CVector::Accumulate(m_LocalPosition, velocity);
    IEffectClientWorld* client = light != nullptr ? GetEffectClient() : nullptr;
    if (client == nullptr)
        return 1;
    // Shifted a little each tick, and put in afresh on every 16th tick of the server world, so the
    // lit cells stay exact.
    if ((client->GetServerTick() & 15) == 0) {
        client->RemoveEffectLight(light);
        light->SetPosition(light->colour, m_LocalPosition);
        client->AddEffectLight(light);
    } else {
        // The shift is passed on while the light still holds its old position; SetPosition then
        // brings it to the new one.
        client->MoveEffectLight(light, velocity);
        light->SetPosition(light->colour, m_LocalPosition);
    }
    return 1;
}

void CEffectPointLight::PlaceLight()
{
    // A radius of -8 gives a limit of 8, a squared range of 64 and an attenuation of 1/64. The
    // sign is left to the flag that ApplyState sets. A reach of 0 gets an attenuation of 0 instead
    // of a division by zero.
    const float reach = std::fabs(radius);
    light->SetPosition(colour, m_LocalPosition);
    light->limit = reach;
    light->squaredRange = reach * reach;
    light->attenuation = reach != 0.0f ? 1.0f / (reach * reach) : 0.0f;
}

void CEffectPointLight::ApplyState(int mode)
{
    IEffectClientWorld* client = GetEffectClient();
    if (client == nullptr)
        return;
    if (mode == kAppeared || light == nullptr) {
        if (light != nullptr) {
            client->RemoveEffectLight(light);
            ReleaseEffectRef(light);
        }
        light = client->CreateEffectLight();
        if (light == nullptr)
            return;
        PlaceLight();
        // The effect's own flags are added only when the light is made; an update to an existing
        // light does not apply them again.
        light->SetState(light->GetState() | static_cast<uint32_t>(lightFlags));
        client->AddEffectLight(light);
        if (IsMoving())
            light->SetState(light->GetState() | kMovingLightFlag);
    } else {
        light->colour = colour;
        // Reaches less than 0.001 apart count as equal, and the light is merely moved. A change
        // from 8 to -8 also counts as equal, as only the sign differs.
        if (std::fabs(light->limit - std::fabs(radius)) >= 0.001f) {
            client->RemoveEffectLight(light);
            PlaceLight();
            client->AddEffectLight(light);
        } else {
            const CVector& at = light->m_LocalPosition;
            client->MoveEffectLight(light, {m_LocalPosition.x - at.x, m_LocalPosition.y - at.y, m_LocalPosition.z - at.z});
            light->SetPosition(colour, m_LocalPosition);
        }
    }
    // Set or cleared at every call, because an update can turn a lighting light into a darkening
    // one and back.
    if (radius < 0.0f)
        light->SetState(light->GetState() | kNegativeLightFlag);
    else
        light->SetState(light->GetState() & ~kNegativeLightFlag);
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
    // Read in the order of WriteChannels and held in locals, so a channel of the wrong length
    // changes nothing.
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
    // Saves before version 103 have no flags, and the present value stays. The light itself is
    // made later, by ApplyState.
    int32_t flags = stream.GetVersion() >= kFlagsVersion ? stream.ReadInt32() : lightFlags;
    if (!stream.IsOk())
        return;
    m_LocalPosition = position;
    colour = newColour;
    radius = newRadius;
    StoreVelocity(newVelocity);
    lightFlags = flags;
}
