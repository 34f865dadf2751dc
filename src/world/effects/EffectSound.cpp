/*
 * Plays one sample at a place in the world and keeps the playing sound at the effect's position.
 * ApplyState starts it when the effect appears and keeps its id in soundId; later updates and the
 * moves in Segment act on that id. Where there is no sound manager, as on the server, the same
 * code only moves the effect and counts its first tick.
 */
#include "world/effects/EffectSound.h"

#include <algorithm>
#include <cstring>

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "world/effects/EffectPresentation.h"

void CEffectSound::Reset()
{
    CEffect::Reset();
    // A one-shot sample plays on to its end; a looped one stops with its effect.
    if (soundId != -1 && looped != 0)
        if (CSoundManager* sounds = EffectSounds(*this))
            sounds->StopSound(soundId);
    soundId = -1;
    looped = 1;
    name.clear();
    innerRadius = 0.0f;
    outerRadius = 0.0f;
    highPriority = 0;
    firstTick = 1;
}

void CEffectSound::SetName(const std::string& text)
{
    // At most 255 characters are kept, which leaves room for the closing zero in the saved field
    // of 256 bytes.
    name = text.substr(0, kNameSize - 1);
}

int CEffectSound::Segment()
{
    // A one-shot effect returns 1 on its first tick and 0 on its second; a looped one always
    // returns 1. The flag is neither sent nor saved, so a freshly loaded one-shot gets a first
    // tick again.
    bool wasFirst = firstTick != 0;
    firstTick = 0;
    if (IsMoving()) {
        CVector::Accumulate(m_LocalPosition, velocity);
        if (soundId != -1)
            if (CSoundManager* sounds = EffectSounds(*this))
                sounds->MoveSound(soundId, EffectSoundAt(m_LocalPosition), innerRadius, outerRadius);
    }
    return looped != 0 || wasFirst ? 1 : 0;
}

void CEffectSound::ApplyState(int mode)
{
    CSoundManager* sounds = EffectSounds(*this);
    if (sounds == nullptr)
        return;
    // Only an appearance starts the sample. Other updates change its place and radii, so a new
    // name or looped flag is not heard until the effect appears again.
    if (mode == kAppeared)
        soundId = sounds->PlaySound3D(name.c_str(), highPriority != 0 ? 1000 : 0, EffectSoundAt(m_LocalPosition),
                                      innerRadius, outerRadius, looped != 0 ? 1 : 0, 0);
    else if (soundId != -1)
        sounds->MoveSound(soundId, EffectSoundAt(m_LocalPosition), innerRadius, outerRadius);
}

void CEffectSound::WriteChannels(CUpdateChannel& ch)
{
    WritePosition(ch, m_LocalPosition);
    WriteInt(ch, looped);
    ch.WriteString(name.c_str());
    ch.WriteHalf(innerRadius);
    ch.WriteHalf(outerRadius);
    WriteVectorHalf(ch, velocity);
    WriteByte(ch, highPriority);
}

int CEffectSound::ReadChannels(int mode, CUpdateChannel& ch)
{
    CVector position = ReadPosition(ch);
    int32_t newLooped = ReadInt(ch);
    std::string newName = ch.ReadString();
    float inner = ch.ReadHalf();
    float outer = ch.ReadHalf();
    CVector newVelocity = ReadVectorHalf(ch);
    uint8_t priority = ReadByte(ch);
    // Everything is read before this test, so a channel of the wrong length changes no member and
    // starts no sound.
    if (!ChannelConsumed(mode, ch))
        return 0;
    looped = newLooped;
    SetName(newName);
    innerRadius = inner;
    outerRadius = outer;
    StoreVelocity(newVelocity);
    highPriority = priority;
    m_LocalPosition = position;
    ApplyState(mode);
    return 1;
}

void CEffectSound::Save(CDataStream& stream)
{
    WriteVector(stream, m_LocalPosition);
    // The field always takes 256 bytes and is filled up with zeros, so what follows it sits at a
    // fixed distance whatever the name's length.
    char buffer[kNameSize] = {};
    std::memcpy(buffer, name.data(), std::min(name.size(), size_t{kNameSize - 1}));
    stream.Write(buffer, kNameSize);
    stream.WriteFloat(innerRadius);
    stream.WriteFloat(outerRadius);
    WriteVector(stream, velocity);
    stream.WriteInt32(looped);
    stream.WriteUInt8(highPriority);
}

void CEffectSound::Load(CDataStream& stream)
{
    CVector position = ReadVector(stream);
    char buffer[kNameSize] = {};
    // A short read marks the stream as failed, so the single test further down covers it too.
    if (stream.Read(buffer, kNameSize) != kNameSize)
        stream.SetOk(false);
    // Ends the text even if the saved field has no zero, as the assignment to name reads up to
    // one.
    buffer[kNameSize - 1] = 0;
    float inner = stream.ReadFloat();
    float outer = stream.ReadFloat();
    CVector newVelocity = ReadVector(stream);
    // Versions 92 to 108 hold the looped flag but no priority. A missing value keeps the member's
    // present one, which after Reset means looped and without priority.
    int32_t newLooped = stream.GetVersion() >= kLoopedVersion ? stream.ReadInt32() : looped;
    uint8_t priority = stream.GetVersion() >= kPriorityVersion ? stream.ReadUInt8() : highPriority;
    if (!stream.IsOk())
        return;
    m_LocalPosition = position;
    name = buffer;
    innerRadius = inner;
    outerRadius = outer;
    StoreVelocity(newVelocity);
    looped = newLooped;
    highPriority = priority;
}
