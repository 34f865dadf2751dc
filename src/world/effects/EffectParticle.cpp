/*
 * Keeps one particle system on each client in step with a source that the server owns. Segment
 * moves the source and tells when its time is over, and WriteChannels sends its fields.
 * ReadChannels gathers an update in an SChannelState, checks it, copies it into the members and
 * hands over to ApplyState, which makes the system or adjusts the one there is. Saves pass through
 * the same struct, so a failed read leaves the members as they were.
 */
#include "world/effects/EffectParticle.h"

#include <algorithm>
#include <cmath>

#include "core/math/IsaacRandom.h"
#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "effects/particles/ParticleTypes.h"
#include "runtime/ConsoleStream.h"
#include "world/effects/EffectPresentation.h"
#include "world/units/Unit.h"

namespace {

// Where a hidden carrier puts its effects: out of every player's reach.
constexpr CVector kNowhere{-1000000.0f, -1000000.0f, 0.0f};

} // namespace

void CEffectParticle::Reset()
{
    CEffect::Reset();
    // The system fades out by itself once it stops emitting.
    if (particle != nullptr)
        particle->Detach();
    // Gives back the reference that ApplyState took with AddRef. Detach has to come first, as the
    // pointer is null afterwards.
    ReleaseEffectRef(particle);
    scale = 1.0f;
    parameterA = 1.0f;
    parameterB = 1.0f;
    destination = {};
    particleType = 0;
    carrierKey = -1;
    handUnitKey = -1;
}

int32_t CEffectParticle::GetLifetime(int32_t type)
{
    // Fire (8194) and the quake (8240) both fall under the 60 ticks below. A type between the
    // ranges, such as 8231, gets 0 and never runs out.
    if (type == 8217)
        return 120;
    bool limited = type == 8194 || type == 8198 || (type >= 8203 && type <= 8207) || type == 8216 ||
                   (type >= 8219 && type <= 8230) || (type >= 8240 && type <= 8243) ||
                   (type >= 8255 && type <= 8259);
    return limited ? 60 : 0;
}

void CEffectParticle::SetCarrierId(int32_t key)
{
    // From here on m_LocalPosition counts as an offset from this carrier. The position is not
    // converted, so the caller must set it to suit.
    carrierKey = key;
    SetChanged();
}

void CEffectParticle::SetScale(float value)
{
    scale = value;
    SetChanged();
}

void CEffectParticle::SetParameters(float a, float b)
{
    parameterA = a;
    parameterB = b;
    SetChanged();
}

void CEffectParticle::SetDestination(const CVector& point)
{
    // Gives only the direction and the end point. The source stays where it is until it also has a
    // velocity, since Segment moves it only while IsMoving holds.
    destination = point;
    SetChanged();
}

CVector CEffectParticle::GetVisiblePosition(const CEffectViewer* viewer)
{
    // A key that finds no object counts as no carrier, and the position is returned as it stands.
    // With a carrier at (100, 50, 0) and an offset of (0, 0, 20) the result is (100, 50, 20).
    CEffectWorld* world = GetEffectWorld();
    CMapObject* carrier = carrierKey != -1 && world != nullptr ? world->GetObject(carrierKey) : nullptr;
    if (carrier == nullptr)
        return m_LocalPosition;
    if (viewer != nullptr && !viewer->SeesObject(*carrier))
        return kNowhere;
    // The sum goes into a member of its own, so that m_LocalPosition remains the offset and is not
    // added to again at the next call.
    CVector::Add(visiblePosition, carrier->m_LocalPosition, m_LocalPosition);
    return visiblePosition;
}

int CEffectParticle::Segment()
{
    // The hand gives the starting place only. An update written after this tick carries -1, so
    // clients then use the sent position instead of the hand.
    handUnitKey = -1;
    CEffectWorld* world = GetEffectWorld();
    if (IsMoving()) {
        // Only the length of the velocity counts here; the direction comes from the destination.
        // The distance is measured over the ground, so a source straight above or below its
        // destination no longer moves.
        float speed = velocity.Length();
        float dx = destination.x - m_LocalPosition.x;
        float dy = destination.y - m_LocalPosition.y;
        float dist = std::sqrt(dx * dx + dy * dy);
        if (dist > 0.0f) {
            // Never past the destination; over the ground as the destination lies over its own.
            float t = speed / std::max(dist, speed);
            float h0 = world != nullptr ? world->GetSurfaceHeight(destination.x, destination.y) : 0.0f;
            float x = m_LocalPosition.x + t * dx;
            float y = m_LocalPosition.y + t * dy;
            float h1 = world != nullptr ? world->GetSurfaceHeight(x, y) : 0.0f;
            // The higher of two heights wins: the straight line to the destination, or the ground
            // here plus the destination's height over its own ground. For a destination at 15 over
            // ground at 10, ground at 12 here gives 17, which beats a line height of 14.
            float lineZ = m_LocalPosition.z + t * (destination.z - m_LocalPosition.z);
            float groundZ = h1 + (destination.z - h0);
            m_LocalPosition = {x, y, std::max(lineZ, groundZ)};
            if (particle != nullptr)
                particle->m_LocalPosition = m_LocalPosition;
        }
    }
    int32_t lifetime = GetLifetime(particleType);
    int32_t now = world != nullptr ? world->GetWorldTick() : 0;
    // The last tick is included: a source made at tick 100 with a lifetime of 60 still returns 1
    // at tick 160 and returns 0, its end, at 161.
    return lifetime > 0 && creationTick + lifetime < now ? 0 : 1;
}

bool CEffectParticle::IsParticleType(int32_t type)
{
    return FindParticleType(type) != nullptr;
}

int32_t CEffectParticle::GetCatchUpLimit(int32_t type)
{
    // Type 8217 may catch up by 120 ticks and fire by 60.
    const int32_t lifetime = GetLifetime(type);
    return lifetime > 0 ? lifetime : kCatchUpWithoutLifetime;
}

void CEffectParticle::FollowCarrier()
{
    // Needs a particle system. The key is looked up afresh at each call, so a carrier that was not
    // found before is picked up by a later update. Comparing first avoids attaching again to the
    // same carrier.
    IEffectClientWorld* client = GetEffectClient();
    IParticleCarrier* carrier = client != nullptr && carrierKey != -1 ? client->FindParticleCarrier(carrierKey) : nullptr;
    if (particle->GetCarrier() != carrier)
        particle->AttachTo(carrier);
}

void CEffectParticle::ApplyState(int mode)
{
    // Only an appearance throws away the old system. In any other mode an existing system is
    // adjusted in place, and where there is none a new one is tried, whatever the mode.
    if (mode == kAppeared && particle != nullptr) {
        // A recycled effect starts afresh.
        particle->Detach();
        ReleaseEffectRef(particle);
    }
    auto rescale = [this] {
        // Scale takes a factor relative to the present size: from a size factor of 2 to a scale of
        // 3 it is 1.5. A size factor of 0 would divide by zero, and a half float from the channel
        // can hold infinity or NaN, so both cases leave the size alone.
        if (particle->m_SizeFactor != 0.0f && std::isfinite(scale))
            particle->Scale(scale / particle->m_SizeFactor);
        particle->m_ParamD = parameterA;
        particle->m_ParamE = parameterB;
    };
    if (particle != nullptr) {
        particle->m_LocalPosition = m_LocalPosition;
        rescale();
        FollowCarrier();
        return;
    }
    IEffectClientWorld* client = GetEffectClient();
    CParticleManager* particles = client != nullptr ? client->GetEffectParticles() : nullptr;
    // A source without a type of the manager (a missile without a trail, an old save) shows none.
    if (particles == nullptr || !IsParticleType(particleType))
        return;
    particle = particles->CreateParticle(particleType);
    if (particle == nullptr)
        return;
    // This reference is the effect's own; Reset and the next appearance release it.
    particle->AddRef();
    particle->m_LocalPosition = m_LocalPosition;
    rescale();
    // FollowCarrier skips AttachTo when the carrier is already the wanted one, so a source without
    // a carrier gets its call here.
    particle->AttachTo(nullptr);
    FollowCarrier();
    // The system catches up with the time since the server made the effect. The creation tick
    // comes from the server's clock, so a client that joined later is held to a bounded catch-up.
    CEffectWorld* world = GetEffectWorld();
    // The subtraction is done in 64 bits because the tick came over the channel and could overflow
    // 32. The loop starts at 1, so a fire 200 ticks old is held to 60 and runs 59 steps, while an
    // age of 1 or less, even a negative one, runs none.
    const int64_t age = std::min<int64_t>(int64_t{world->GetWorldTick()} - creationTick, GetCatchUpLimit(particleType));
    for (int64_t i = 1; i < age; ++i)
        particle->Segment();
    // Fire and the quake scorch the ground where they start.
    if (particleType == kFireType || particleType == kQuakeType) {
        // Only a newly made system gets this far, so later updates leave no second mark. The
        // random value divided by 2^32 is a fraction below 1, which makes the angle run from 0 to
        // about a full turn. A parameterA of 1 gives a strength of 0.6, and from about 1.67 on it
        // stays at 1.
        const float half = particleType == kFireType ? parameterB : scale;
        const float angle = static_cast<float>(GetIsaacRandom().Next()) * 6.3f / 4294967296.0f;
        client->SpawnFirePrint(m_LocalPosition.x, m_LocalPosition.y, half, half, angle, std::min(0.6f * parameterA, 1.0f));
    }
    if (particleType == kQuakeType)
        client->AddCameraShake(m_LocalPosition, scale, 2.0f, 0.25f);
}

void CEffectParticle::WriteChannels(CUpdateChannel& ch)
{
    // The order and widths must match ReadParticleFields exactly. The half floats lose precision,
    // so a client's scale and velocity may differ slightly from the server's.
    WritePosition(ch, m_LocalPosition);
    WriteInt(ch, creationTick);
    WriteInt(ch, particleType);
    ch.WriteHalf(scale);
    WriteInt(ch, carrierKey);
    WriteVectorHalf(ch, velocity);
    WritePosition(ch, destination);
    WriteInt(ch, handUnitKey);
    ch.WriteHalf(parameterA);
    ch.WriteHalf(parameterB);
}

void CEffectParticle::ReadParticleFields(CUpdateChannel& ch, SChannelState& state)
{
    state.position = ReadPosition(ch);
    state.creationTick = ReadInt(ch);
    state.type = ReadInt(ch);
    state.scale = ch.ReadHalf();
    state.carrier = ReadInt(ch);
    state.velocity = ReadVectorHalf(ch);
    state.destination = ReadPosition(ch);
    state.handUnit = ReadInt(ch);
    state.a = ch.ReadHalf();
    state.b = ch.ReadHalf();
}

bool CEffectParticle::AcceptParticleType(int32_t type)
{
    // Type 0 is a source without a system (the field's value before a creator sets it).
    if (type == 0 || IsParticleType(type))
        return true;
    // A server's type the client cannot make: the packet fails and the connection goes.
    NetOut() << GetClassName() << " " << GetKey() << ": the server names the unknown particle type " << type << ".\n";
    return false;
}

void CEffectParticle::TakeParticleFields(const SChannelState& state)
{
    // This must run first, since it sets both the hand key tested below and the sent position.
    // That position stands if the key finds no unit.
    TakeLoaded(state);
    CEffectWorld* world = GetEffectWorld();
    if (handUnitKey != -1 && world != nullptr && !world->IsServer()) {
        if (auto* unit = dynamic_cast<CUnit*>(world->GetObject(handUnitKey)))
            m_LocalPosition = world->GetHandPosition(*unit);
    }
}

int CEffectParticle::ReadChannels(int mode, CUpdateChannel& ch)
{
    SChannelState state;
    ReadParticleFields(ch, state);
    // The length is checked before the type, so a malformed channel is not reported as an unknown
    // type. No member has changed yet when 0 is returned.
    if (!ChannelConsumed(mode, ch) || !AcceptParticleType(state.type))
        return 0;
    TakeParticleFields(state);
    ApplyState(mode);
    return 1;
}

void CEffectParticle::SaveParticle(CDataStream& stream)
{
    WriteVector(stream, m_LocalPosition);
    stream.WriteInt32(particleType);
    stream.WriteFloat(scale);
    stream.WriteInt32(carrierKey);
    WriteVector(stream, velocity);
    stream.WriteInt32(creationTick);
    WriteVector(stream, destination);
    stream.WriteInt32(handUnitKey);
    stream.WriteFloat(parameterA);
    stream.WriteFloat(parameterB);
}

bool CEffectParticle::LoadParticle(CDataStream& stream, SChannelState& state)
{
    state.position = ReadVector(stream);
    state.type = stream.ReadInt32();
    state.scale = stream.ReadFloat();
    state.carrier = stream.ReadInt32();
    state.velocity = ReadVector(stream);
    state.creationTick = stream.ReadInt32();
    state.destination = ReadVector(stream);
    // Versions 67 to 87 carry the hand unit but no parameters, and older ones carry neither. What
    // is absent keeps the member's present value, which after Reset is -1 for the hand and 1 for
    // the parameters.
    state.handUnit = stream.GetVersion() >= kHandUnitVersion ? stream.ReadInt32() : handUnitKey;
    bool parameters = stream.GetVersion() >= kParametersVersion;
    state.a = parameters ? stream.ReadFloat() : parameterA;
    state.b = parameters ? stream.ReadFloat() : parameterB;
    return stream.IsOk();
}

void CEffectParticle::Save(CDataStream& stream)
{
    SaveParticle(stream);
}

void CEffectParticle::Load(CDataStream& stream)
{
    SChannelState state;
    // Only the fields are restored; the particle system is left to ApplyState.
    if (LoadParticle(stream, state))
        TakeLoaded(state);
}

void CEffectParticle::TakeLoaded(const SChannelState& state)
{
    creationTick = state.creationTick;
    particleType = state.type;
    scale = state.scale;
    carrierKey = state.carrier;
    velocity = state.velocity;
    // The velocity was assigned directly, so the moving state that Segment asks for has to be
    // brought up to date here.
    UpdateMoving();
    destination = state.destination;
    handUnitKey = state.handUnit;
    parameterA = state.a;
    parameterB = state.b;
    m_LocalPosition = state.position;
}
