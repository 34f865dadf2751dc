/*
 * Replicates and saves a list of sample names with two radii and two intervals, and on a client
 * turns them into a set run by the sound manager. ReadChannels decodes a message and hands it to
 * ApplyState, which starts the set when the effect appears and adjusts it on later changes. The
 * link between the two is slotId, which is neither sent nor saved and which Reset gives back.
 */
#include "world/effects/EffectAmbientSound.h"

#include <algorithm>

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "world/effects/EffectPresentation.h"

void CEffectAmbientSound::Reset()
{
    CEffect::Reset();
    // The running set has to be stopped while its id is still known; -1 means that no set is held.
    if (slotId != -1)
        if (CSoundManager* manager = EffectSounds(*this))
            manager->StopAmbientSet(slotId);
    slotId = -1;
    sounds.clear();
    innerRadius = 0.0f;
    outerRadius = 0.0f;
    shortestInterval = 0;
    longestInterval = 0;
}

void CEffectAmbientSound::WriteChannels(CUpdateChannel& ch)
{
    WritePosition(ch, m_LocalPosition);
    // A longer list would wrap its one-byte count and garble the rest of the channel: the clients
    // get its first 255 names.
    size_t count = std::min(sounds.size(), kMaxReplicatedSounds);
    // With 300 names the byte would hold 44, and the reader would take the 45th name for the
    // radii. The loop below must use the same limited count.
    WriteByte(ch, static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i)
        ch.WriteString(sounds[i].c_str());
    ch.WriteHalf(innerRadius);
    ch.WriteHalf(outerRadius);
    WriteInt(ch, shortestInterval);
    WriteInt(ch, longestInterval);
}

int CEffectAmbientSound::ReadChannels(int mode, CUpdateChannel& ch)
{
    // Everything is decoded into locals and stored only after the channel proves whole, so a
    // refused message leaves the effect and its running set as they were.
    CVector position = ReadPosition(ch);
    uint8_t count = ReadByte(ch);
    std::vector<std::string> list;
    if (!ReadStringList(ch, count, list))
        return 0;
    float inner = ch.ReadHalf();
    float outer = ch.ReadHalf();
    int32_t shortest = ReadInt(ch);
    int32_t longest = ReadInt(ch);
    if (!ChannelConsumed(mode, ch))
        return 0;
    sounds = std::move(list);
    innerRadius = inner;
    outerRadius = outer;
    shortestInterval = shortest;
    longestInterval = longest;
    // The channel carries no velocity, so this works from the one already stored, which is zero
    // after Reset.
    UpdateMoving();
    m_LocalPosition = position;
    // Comes last because ApplyState passes the stored fields, not the locals, to the manager.
    ApplyState(mode);
    return 1;
}

void CEffectAmbientSound::ApplyState(int mode)
{
    CSoundManager* manager = EffectSounds(*this);
    if (manager == nullptr)
        return;
    // The names are handed over only at the start; a later change passes position, radii and
    // intervals to the set already running.
    if (mode == kAppeared)
        slotId = manager->StartAmbientSet(sounds, EffectSoundAt(m_LocalPosition), innerRadius, outerRadius,
                                          shortestInterval, longestInterval);
    else if (slotId != -1)
        manager->UpdateAmbientSet(slotId, EffectSoundAt(m_LocalPosition), innerRadius, outerRadius, shortestInterval,
                                 longestInterval);
}

void CEffectAmbientSound::Save(CDataStream& stream)
{
    WriteVector(stream, m_LocalPosition);
    // The count takes four bytes here, so a save keeps the whole list, including names beyond the
    // 255 that clients get.
    stream.WriteInt32(static_cast<int32_t>(sounds.size()));
    for (const std::string& sound : sounds)
        stream.WriteString(sound.c_str());
    stream.WriteFloat(innerRadius);
    stream.WriteFloat(outerRadius);
    stream.WriteInt32(shortestInterval);
    stream.WriteInt32(longestInterval);
}

void CEffectAmbientSound::Load(CDataStream& stream)
{
    CVector position = ReadVector(stream);
    std::vector<std::string> list;
    LoadStringList(stream, list);
    float inner = stream.ReadFloat();
    float outer = stream.ReadFloat();
    int32_t shortest = stream.ReadInt32();
    int32_t longest = stream.ReadInt32();
    // One test after the last read covers all fields; a failed stream changes nothing in the
    // effect.
    if (!stream.IsOk())
        return;
    m_LocalPosition = position;
    sounds = std::move(list);
    innerRadius = inner;
    outerRadius = outer;
    shortestInterval = shortest;
    longestInterval = longest;
}
