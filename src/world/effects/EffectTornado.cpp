/*
 * Moves a whirlwind along a straight path, one velocity step per tick, until its tick count runs
 * out. Launch derives the velocity and the count from the two end points; Segment then advances
 * the position, hurts nearby units in a server world and counts down. The channel carries
 * position, count and velocity to clients, where ApplyState creates the particle column and the
 * sound that Segment moves along. Reset gives both back.
 */
#include "world/effects/EffectTornado.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "core/math/IsaacRandom.h"
#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "world/effects/EffectArrowFigure.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "world/effects/EffectPresentation.h"
#include "world/units/Unit.h"

namespace {

constexpr float kTornadoSoundNear = 10.0f;
constexpr float kTornadoSoundFar = 40.0f;
constexpr int32_t kTornadoCatchUp = 30;

} // namespace

void CEffectTornado::Reset()
{
    // The remaining ticks and the start tick survive a reset.
    CEffect::Reset();
    if (particle != nullptr)
        particle->Clear();
    if (soundId != -1)
        if (CSoundManager* sounds = EffectSounds(*this))
            sounds->StopSound(soundId);
    // The id is forgotten even when no sound manager was found, so that a later ApplyState can
    // start a new sound.
    soundId = -1;
    ReleaseEffectRef(particle);
}

void CEffectTornado::Launch(const CVector& from, const CVector& to)
{
    uint32_t v = GetIsaacRandom().Next();
    // The random factor spans 0 to about 0.4, so the speed lies between 0.096 and 0.144 units per
    // tick.
    float speed = static_cast<float>(0.096 + 0.12 * (v * 9.313226580990458e-11));
    CVector d{to.x - from.x, to.y - from.y, to.z - from.z};
    float length = d.Length();
    remainingTicks = 0;
    // Equal end points skip the division: the velocity stays as it was and the count stays 0, so
    // the first Segment ends the effect.
    if (length > 0.0f) {
        CVector::Scaled(velocity, d, speed / length);
        // A path of 60 units at speed 0.12 gives 500 ticks.
        float ticks = std::nearbyint(length / speed);
        remainingTicks = ticks > 0.0f ? static_cast<int32_t>(ticks) : 0;
    }
    UpdateMoving();
    SetChanged();
    m_LocalPosition = from;
    CEffectWorld* world = GetEffectWorld();
    startTick = world != nullptr ? world->GetWorldTick() : 0;
}

CDamageRecord MakeTornadoDamage()
{
    CDamageRecord record = MakeEmptyDamageRecord();
    record.amounts[kDamageGeneral] = 1.0f;
    record.weaponValue = 0;
    record.attackValue = 100.0f;
    record.power = 5.0f;
    record.armourFactor = 1.0f;
    record.location = 1;
    return record;
}

void CEffectTornado::HurtUnitsNear()
{
    CEffectWorld* world = GetEffectWorld();
    std::vector<CUnit*> units;
    // The world is not tested for null here; Segment checks InServerWorld before it calls.
    world->FindUnitsInRadius(m_LocalPosition, kReach, units);
    CDamageRecord damage = MakeTornadoDamage();
    for (CUnit* unit : units)
        if (unit != nullptr && unit->HasOwner())
            world->DeliverDamage(*unit, damage, nullptr, nullptr);
}

int CEffectTornado::Segment()
{
    if (IsMoving()) {
        CVector::Accumulate(m_LocalPosition, velocity);
        if (particle != nullptr)
            particle->m_LocalPosition = m_LocalPosition;
        if (soundId != -1)
            if (CSoundManager* sounds = EffectSounds(*this))
                sounds->MoveSound(soundId, EffectSoundAt(m_LocalPosition), kTornadoSoundNear, kTornadoSoundFar);
    }
    // The pointer is kept after detaching, so the fading column still follows the position.
    if (remainingTicks <= kFadeTicks && particle != nullptr)
        particle->Detach();
    // Blows fall on every eighth tick and stop before the end: a count of 500 strikes first at 496
    // and last at 24, 60 times in all.
    if (InServerWorld() && remainingTicks > 20 && remainingTicks % 8 == 0)
        HurtUnitsNear();
    // A count that a peer sent can be anything; the lowest one must end the whirlwind, not wrap.
    if (remainingTicks > INT32_MIN)
        --remainingTicks;
    // The step that reaches 0 still answers 1: a count of 2 goes to 1, 0 and -1, and the third
    // call ends it.
    return remainingTicks >= 0 ? 1 : 0;
}

void CEffectTornado::WriteChannels(CUpdateChannel& ch)
{
    // ReadChannels reads these values in the same order, so both must change together.
    WriteVectorRaw(ch, m_LocalPosition);
    WriteInt(ch, remainingTicks);
    WriteVectorRaw(ch, velocity);
}

int CEffectTornado::ReadChannels(int mode, CUpdateChannel& ch)
{
    CVector position = ReadVectorRaw(ch);
    int32_t remaining = ReadInt(ch);
    CVector newVelocity = ReadVectorRaw(ch);
    // The values wait in locals until the channel is accepted; a rejected update leaves the
    // whirlwind unchanged.
    if (!ChannelConsumed(mode, ch))
        return 0;
    remainingTicks = remaining;
    StoreVelocity(newVelocity);
    m_LocalPosition = position;
    // Comes after the position is stored, because a new column and sound start there.
    ApplyState(mode);
    return 1;
}

void CEffectTornado::ApplyState(int mode)
{
    // An appearance replaces a column left from before, while a sound already playing is kept.
    if (mode == kAppeared && particle != nullptr) {
        particle->Detach();
        ReleaseEffectRef(particle);
    }
    if (particle != nullptr)
        return;
    IEffectClientWorld* client = GetEffectClient();
    if (client == nullptr)
        return;
    if (soundId == -1)
        if (CSoundManager* sounds = client->GetEffectSounds())
            soundId = sounds->PlaySound3D(kSoundName, 0, EffectSoundAt(m_LocalPosition), kTornadoSoundNear,
                                          kTornadoSoundFar, 1, 0);
    CParticleManager* particles = client->GetEffectParticles();
    particle = particles != nullptr ? particles->CreateParticle(kParticleType) : nullptr;
    if (particle == nullptr)
        return;
    particle->AddRef();
    particle->m_LocalPosition = m_LocalPosition;
    particle->Scale(1.0f);
    // The launch tick is not sent: a whirlwind that reaches a client has been on its way, and its
    // column catches up for the longest time allowed.
    CEffectWorld* world = GetEffectWorld();
    // The subtraction is done in 64 bits so that distant ticks cannot overflow. The loop starts at
    // 1: an age of 30 runs 29 steps, and an age of 1 or less runs none.
    const int64_t age = std::min<int64_t>(int64_t{world->GetWorldTick()} - startTick, kTornadoCatchUp);
    for (int64_t i = 1; i < age; ++i)
        particle->Segment();
}

void CEffectTornado::Save(CDataStream& stream)
{
    WriteVector(stream, m_LocalPosition);
    WriteVector(stream, velocity);
    stream.WriteInt32(remainingTicks);
    stream.WriteInt32(startTick);
}

void CEffectTornado::Load(CDataStream& stream)
{
    CVector position = ReadVector(stream);
    CVector newVelocity = ReadVector(stream);
    int32_t remaining = stream.ReadInt32();
    int32_t start = stream.ReadInt32();
    // A whirlwind in the world always has ticks left and a finite path: anything else is damage.
    bool finite = std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
                  std::isfinite(newVelocity.x) && std::isfinite(newVelocity.y) && std::isfinite(newVelocity.z);
    if (stream.IsOk() && (!finite || remaining < 0))
        stream.SetOk(false);
    // Nothing is stored from a short or rejected record.
    if (!stream.IsOk())
        return;
    m_LocalPosition = position;
    StoreVelocity(newVelocity);
    remainingTicks = remaining;
    startTick = start;
}
