/*
 * Puts a torch's flame, light and fire sound into the client's world and keeps them in step with
 * its burning state. The setters store their values through the base class, then drop the old
 * flame or light, or stop the old sound, and start a new one. Ignite and Extinguish switch the
 * same objects on and off without making them anew. The kLightOff bit records whether the light is
 * in the world's list, so adding and removing stay paired.
 */
#include "world/objects/client/TorchObjectClientSpecific.h"

#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "render/materials/Light.h"
#include "sound/SoundManager.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "world/objects/statics/TorchObject.h"

namespace {

constexpr int kTorchPrewarmSteps = 60;
constexpr float kFireNear = 1.0f;
// Both far values are factors of lightRange, not distances: at a light range of 4 the fire carries
// to 20 after SetSound and to 12 after Ignite.
constexpr float kFireFarWhenSet = 5.0f;
constexpr float kFireFarWhenLit = 3.0f;

CVector Offset(const CVector& a, const CVector& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

} // namespace

CTorchObjectClientSpecific::~CTorchObjectClientSpecific()
{
    ReleaseObjectRef(m_Flame);
    ReleaseObjectRef(m_Light);
}

IClientObjectWorld* CTorchObjectClientSpecific::ClientWorld() const
{
    CObjectWorld* world = m_Object != nullptr ? GetObjectWorld(*m_Object) : nullptr;
    return world != nullptr ? world->AsClientObjectWorld() : nullptr;
}

int CTorchObjectClientSpecific::Init()
{
    CTorchObjectSpecific::Init();
    ReleaseObjectRef(m_Light);
    ReleaseObjectRef(m_Flame);
    m_Sound = kNoSound;
    return 1;
}

void CTorchObjectClientSpecific::Done()
{
    // Must run while m_Light is still held: it takes a lit light out of the world, so that only
    // the reference is left to release.
    Extinguish();
    ReleaseObjectRef(m_Light);
    DropFlame();
    CTorchObjectSpecific::Done();
}

void CTorchObjectClientSpecific::DropFlame()
{
    if (m_Flame != nullptr)
        m_Flame->Detach();
    ReleaseObjectRef(m_Flame);
}

void CTorchObjectClientSpecific::DropLight()
{
    // A light with the bit set was already taken out by Extinguish, so RemoveLight is called only
    // for a lit one.
    if (m_Light != nullptr && (m_Light->GetState() & kLightOff) == 0)
        if (IClientObjectWorld* world = ClientWorld())
            world->RemoveLight(m_Light);
    ReleaseObjectRef(m_Light);
}

void CTorchObjectClientSpecific::SetFlame(int32_t kind, const CVector& offset, float size)
{
    CTorchObjectSpecific::SetFlame(kind, offset, size);
    DropFlame();
    IClientObjectWorld* world = ClientWorld();
    // A world that is not null also proves m_Object is not null, since ClientWorld answers null
    // without an object; the position below relies on that.
    CParticleManager* particles = world != nullptr ? world->GetParticleManager() : nullptr;
    if (particles == nullptr)
        return;
    m_Flame = particles->CreateParticle(kind);
    if (m_Flame == nullptr)
        return;
    m_Flame->AddRef();
    m_Flame->m_LocalPosition = Offset(m_Object->m_LocalPosition, flameOffset);
    m_Flame->Scale(flameSize);
    // Free in the world: it stays where it was placed.
    m_Flame->AttachTo(nullptr);
}

void CTorchObjectClientSpecific::SetLight(const CVector& offset, float range, const CTorchColour& colour)
{
    CTorchObjectSpecific::SetLight(offset, range, colour);
    DropLight();
    IClientObjectWorld* world = ClientWorld();
    if (world == nullptr)
        return;
    m_Light = world->CreatePointLight();
    if (m_Light == nullptr)
        return;
    m_Light->SetPosition({colour.red, colour.green, colour.blue}, Offset(m_Object->m_LocalPosition, lightOffset));
    m_Light->limit = range;
    m_Light->squaredRange = range * range;
    // A range of 5 gives a squared range of 25 and an attenuation of 0.04; a range of 0 gives 0
    // instead of a division by zero.
    m_Light->attenuation = range != 0.0f ? 1.0f / (range * range) : 0.0f;
    m_Light->SetState(m_Light->GetState() & ~kLightOff);
    world->AddLight(m_Light);
}

void CTorchObjectClientSpecific::SetSound(const std::string& name)
{
    CTorchObjectSpecific::SetSound(name);
    // Reads lightRange now, so SetLight has to come first; a later SetLight does not restart the
    // sound with the new range.
    RestartSound(kFireFarWhenSet * lightRange);
}

void CTorchObjectClientSpecific::RestartSound(float farRange)
{
    IClientObjectWorld* world = ClientWorld();
    CSoundManager* sounds = world != nullptr ? world->GetSoundManager() : nullptr;
    if (sounds == nullptr || m_Object == nullptr)
        return;
    // Once m_Sound is overwritten the old id is lost and that sound could no longer be stopped
    // from here.
    if (m_Sound != kNoSound)
        sounds->StopSound(m_Sound);
    const CVector& p = m_Object->m_LocalPosition;
    m_Sound = sounds->PlaySound3D(soundName.c_str(), 0, {p.x, p.y, p.z}, kFireNear, farRange, 1, 0);
}

void CTorchObjectClientSpecific::Ignite()
{
    if (m_Flame != nullptr)
        m_Flame->SetState(m_Flame->GetState() | CParticle::kEmitting | CParticle::kStaysWithoutParticles);
    // Testing the bit keeps a second Ignite from adding the light twice; the sound, however,
    // starts over on each call.
    if (m_Light != nullptr && (m_Light->GetState() & kLightOff) != 0) {
        m_Light->SetState(m_Light->GetState() & ~kLightOff);
        if (IClientObjectWorld* world = ClientWorld())
            world->AddLight(m_Light);
    }
    RestartSound(kFireFarWhenLit * lightRange);
}

void CTorchObjectClientSpecific::Extinguish()
{
    if (m_Flame != nullptr)
        m_Flame->SetState((m_Flame->GetState() & ~CParticle::kEmitting) | CParticle::kStaysWithoutParticles);
    if (m_Light != nullptr && (m_Light->GetState() & kLightOff) == 0) {
        m_Light->SetState(m_Light->GetState() | kLightOff);
        if (IClientObjectWorld* world = ClientWorld())
            world->RemoveLight(m_Light);
    }
    IClientObjectWorld* world = ClientWorld();
    CSoundManager* sounds = world != nullptr ? world->GetSoundManager() : nullptr;
    if (m_Sound != kNoSound && sounds != nullptr)
        sounds->StopSound(m_Sound);
    m_Sound = kNoSound;
}

void CTorchObjectClientSpecific::Prewarm()
{
    if (m_Flame != nullptr)
        for (int i = 0; i < kTorchPrewarmSteps; ++i)
            m_Flame->Segment();
}
