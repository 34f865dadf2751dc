/*
 * Presents a missile in flight through three embedded effects: a particle trail, a light and a
 * sound. The arrow's own channel and save record carry the settings of all three, and the parts
 * are never sent or saved by themselves here. ReadChannels stores a message and calls ApplyState,
 * which copies the settings into the parts and presents them. Between messages ClientTick only
 * carries the parts along with the arrow.
 */
#include "world/effects/EffectArrow.h"

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "runtime/ConsoleStream.h"

namespace {

// The glow counts as moving, so that the client's light is flagged as a moving one.
constexpr CVector kGlowDrift{0.0001f, 0.0f, 0.0f};
constexpr float kFlightSoundReach = 30.0f;

} // namespace

void CEffectArrow::Reset()
{
    CEffectArrowBase::Reset();
    trail.Reset();
    glow.Reset();
    sound.Reset();
    soundName.clear();
    lightColour = {};
    lightRadius = 0.0f;
    particleType = 0;
    particleScale = 1.0f;
}

void CEffectArrow::ApplyState(int mode)
{
    // The casts give the braced list a single element type, without which the loop does not
    // compile.
    for (CEffect* part : {static_cast<CEffect*>(&trail), static_cast<CEffect*>(&glow), static_cast<CEffect*>(&sound)})
        part->m_LocalPosition = m_LocalPosition;
    trail.particleType = particleType;
    trail.scale = particleScale;
    glow.colour = lightColour;
    glow.radius = lightRadius;
    // Both fields are set directly, which bypasses UpdateMoving. The drift is tiny but not zero,
    // so working out the flag again from the velocity would also give 1.
    glow.velocity = kGlowDrift;
    glow.moving = 1;
    glow.lightFlags = CEffectPointLight::kSpellLightFlags;
    sound.SetName(soundName);
    sound.outerRadius = kFlightSoundReach;
    sound.looped = 1;
    // The parts present what their fields hold, so these calls must follow all the copying above.
    // They get the arrow's own mode, so they appear together with it.
    trail.ApplyState(mode);
    glow.ApplyState(mode);
    sound.ApplyState(mode);
}

// Copies only the position; colour, scale and sound name stay as the last ApplyState left them.
// The arrow must already have been moved for this tick, or its parts lag one step behind.
void CEffectArrow::ClientTick()
{
    for (CEffect* part : {static_cast<CEffect*>(&trail), static_cast<CEffect*>(&glow), static_cast<CEffect*>(&sound)}) {
        part->m_LocalPosition = m_LocalPosition;
        part->ApplyState(kChangedState);
    }
}

void CEffectArrow::WriteChannels(CUpdateChannel& ch)
{
    // Runs before the first field is written, so whatever it changes in the target or velocity
    // goes out in this same message. The initial write made by CEffect::Init comes through here
    // too.
    Steer();
    WriteInt(ch, targetKey);
    WriteInt(ch, shooterKey);
    ch.WriteString(soundName.c_str());
    WriteVectorHalf(ch, lightColour);
    ch.WriteHalf(lightRadius);
    WriteInt(ch, particleType);
    ch.WriteHalf(particleScale);
    WritePosition(ch, m_LocalPosition);
    WriteVectorHalf(ch, velocity);
    WriteByte(ch, fromHand);
}

int CEffectArrow::ReadChannels(int mode, CUpdateChannel& ch)
{
    // The order must match WriteChannels field for field, because the channel carries no names or
    // tags to tell the fields apart.
    int32_t target = ReadInt(ch);
    int32_t shooter = ReadInt(ch);
    std::string name = ch.ReadString();
    CVector colour = ReadVectorHalf(ch);
    float radius = ch.ReadHalf();
    int32_t type = ReadInt(ch);
    float newScale = ch.ReadHalf();
    CVector position = ReadPosition(ch);
    CVector newVelocity = ReadVectorHalf(ch);
    uint8_t hand = ReadByte(ch);
    if (!ChannelConsumed(mode, ch))
        return 0;
    // Type 0 is a missile without a trail; any other type must be one the client can make.
    if (type != 0 && !CEffectParticle::IsParticleType(type)) {
        NetOut() << "CEffectArrow " << GetKey() << ": the server names the unknown trail type " << type << ".\n";
        return 0;
    }
    soundName = std::move(name);
    lightColour = colour;
    lightRadius = radius;
    particleType = type;
    particleScale = newScale;
    // The position, velocity, target, shooter and hand go in through this call alone. It has to
    // precede ApplyState, which places the parts at m_LocalPosition.
    TakeFlight(target, shooter, position, newVelocity, hand);
    ApplyState(mode);
    return 1;
}

void CEffectArrow::Save(CDataStream& stream)
{
    WriteVector(stream, m_LocalPosition);
    stream.WriteInt32(targetKey);
    WriteVector(stream, velocity);
    // Part of the save only; the channel does not carry it. The field order here also differs from
    // the channel's, so the two layouts have to be maintained separately.
    stream.WriteInt32(stopped);
    stream.WriteString(soundName.c_str());
    WriteVector(stream, lightColour);
    stream.WriteFloat(lightRadius);
    stream.WriteInt32(particleType);
    stream.WriteFloat(particleScale);
    stream.WriteInt32(shooterKey);
    stream.WriteUInt8(fromHand);
}

void CEffectArrow::Load(CDataStream& stream)
{
    CVector position = ReadVector(stream);
    int32_t target = stream.ReadInt32();
    CVector newVelocity = ReadVector(stream);
    int32_t newStopped = stream.ReadInt32();
    std::string name = LoadString(stream);
    CVector colour = ReadVector(stream);
    float radius = stream.ReadFloat();
    int32_t type = stream.ReadInt32();
    float newScale = stream.ReadFloat();
    // The last two fields exist only from kShooterVersion on. An older record ends at the particle
    // scale, and reading further would run into whatever follows it, so the arrow keeps its
    // present shooter and hand.
    bool shooterSaved = stream.GetVersion() >= kShooterVersion;
    int32_t shooter = shooterSaved ? stream.ReadInt32() : shooterKey;
    uint8_t hand = shooterSaved ? stream.ReadUInt8() : fromHand;
    if (!stream.IsOk())
        return;
    m_LocalPosition = position;
    targetKey = target;
    // Sets the moving flag along with the velocity: a saved velocity of (0, 0, 0) gives 0, any
    // other gives 1.
    StoreVelocity(newVelocity);
    stopped = newStopped;
    soundName = std::move(name);
    lightColour = colour;
    lightRadius = radius;
    particleType = type;
    particleScale = newScale;
    shooterKey = shooter;
    fromHand = hand;
}
