/*
 * Plays a running sequence of sounds at a place, with an optional opening sound followed by random
 * picks or a loop. ApplyState builds one list, the opening first if there is one, and hands it to
 * the sound manager with a chooser function that returns indexes into that list. The list and the
 * chooser must therefore agree on the order and the count. Segment and later updates only move the
 * running sequence, and Reset stops it.
 */
#include "world/effects/EffectSoundSeq.h"


#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "core/math/IsaacRandom.h"
#include "world/effects/EffectPresentation.h"

namespace {

// A random index 0..n-1 of the global generator, drawn as the sequences always drew it.
int32_t RandomSoundIndex(int n)
{
    // Each choice takes one number from the shared generator. A value of 7 gives index 1 for n =
    // 2, 1 for n = 3, 3 for n = 4 and 2 for n = 5. Any other n is treated as 5, so callers must
    // keep to 2 to 5.
    const uint32_t value = GetIsaacRandom().Next();
    switch (n) {
    case 2:
        return static_cast<int32_t>(value & 1u);
    case 3:
        return static_cast<int32_t>(value % 3u);
    case 4:
        return static_cast<int32_t>(value & 3u);
    default:
        return static_cast<int32_t>(value % 5u);
    }
}

// The count is a template argument because a chooser receives no count that it could use; each
// count has its own function.
template <int N>
int32_t ChooseWithoutOpening(int32_t, int32_t)
{
    return RandomSoundIndex(N);
}

template <int N>
int32_t ChooseAfterOpening(int32_t, int32_t started)
{
    // Index 0 is the opening, played once at the start. The others lie behind it, hence the 1
    // added: with N = 3 the picks are 1 to 3.
    return started == 0 ? 0 : 1 + RandomSoundIndex(N);
}

int32_t ChooseFirstLooped(int32_t, int32_t)
{
    // The bit alone means index 0, looped.
    return kSequenceLoopBit;
}

int32_t ChooseOpeningThenLooped(int32_t, int32_t started)
{
    // The opening at index 0 plays once, then the single sound at index 1 loops.
    return started == 0 ? 0 : 1 | kSequenceLoopBit;
}

} // namespace

SoundChooser GetSoundChooser(bool opening, int count)
{
    // The count leaves out the opening. A single sound without an opening is simply looped by the
    // default case, and so is entry 0 for counts that have no chooser of their own, such as 0 or
    // 6.
    if (!opening) {
        switch (count) {
        case 2:
            return &ChooseWithoutOpening<2>;
        case 3:
            return &ChooseWithoutOpening<3>;
        case 4:
            return &ChooseWithoutOpening<4>;
        case 5:
            return &ChooseWithoutOpening<5>;
        default:
            return &ChooseFirstLooped;
        }
    }
    switch (count) {
    case 1:
        return &ChooseOpeningThenLooped;
    case 2:
        return &ChooseAfterOpening<2>;
    case 3:
        return &ChooseAfterOpening<3>;
    case 4:
        return &ChooseAfterOpening<4>;
    case 5:
        return &ChooseAfterOpening<5>;
    default:
        return &ChooseFirstLooped;
    }
}

void CEffectSoundSeq::Reset()
{
    CEffect::Reset();
    // A sequence is always stopped with its effect, and this needs the id before it is cleared.
    if (sequenceId != -1)
        if (CSoundManager* manager = EffectSounds(*this))
            manager->StopSequence(sequenceId);
    sequenceId = -1;
    innerRadius = 0.0f;
    outerRadius = 0.0f;
    openingSound.clear();
    sounds.clear();
    highPriority = 0;
}

int CEffectSoundSeq::Segment()
{
    if (IsMoving()) {
        CVector::Accumulate(m_LocalPosition, velocity);
        if (sequenceId != -1)
            if (CSoundManager* manager = EffectSounds(*this))
                manager->SetSequenceParams(sequenceId, EffectSoundAt(m_LocalPosition), innerRadius, outerRadius, -1);
    }
    // The sequence has no end of its own, so the effect never ends itself here.
    return 1;
}

void CEffectSoundSeq::ApplyState(int mode)
{
    CSoundManager* manager = EffectSounds(*this);
    if (manager == nullptr)
        return;
    // An update shifts the running sequence and changes its radii. New sounds are stored but not
    // heard until the effect appears again.
    if (mode != kAppeared) {
        if (sequenceId != -1)
            manager->SetSequenceParams(sequenceId, EffectSoundAt(m_LocalPosition), innerRadius, outerRadius, -1);
        return;
    }
    // The chooser is picked by the same flag that puts the opening into the list, which keeps its
    // indexes right. The count passed on is that of sounds, not of the list.
    const bool opening = !openingSound.empty();
    CStringArray list;
    if (opening)
        list.push_back(openingSound);
    list.insert(list.end(), sounds.begin(), sounds.end());
    sequenceId = manager->StartSequence(list, highPriority != 0 ? 1000 : 0, EffectSoundAt(m_LocalPosition),
                                        innerRadius, outerRadius, 0, -1,
                                        GetSoundChooser(opening, static_cast<int>(sounds.size())));
}

void CEffectSoundSeq::SetSounds(const std::string& opening, const std::string& nameOrPattern, int count)
{
    openingSound = opening;
    sounds.clear();
    // Without a count the text is one plain name, and a number field in it stays as it is.
    if (count <= 0) {
        sounds.push_back(nameOrPattern);
        return;
    }
    // The pattern's number field ("%i" or "%d") takes the number; it is never used as a format.
    size_t field = nameOrPattern.find("%i");
    if (field == std::string::npos)
        field = nameOrPattern.find("%d");
    // A pattern "step%i" with a count of 3 gives step1, step2 and step3. Each name starts from the
    // unchanged pattern, so the position found above remains valid. Only one field is replaced,
    // and a pattern without any gives the same name count times.
    for (int i = 1; i <= count; ++i) {
        std::string name = nameOrPattern;
        if (field != std::string::npos)
            name.replace(field, 2, std::to_string(i));
        sounds.push_back(std::move(name));
    }
}

void CEffectSoundSeq::WriteChannels(CUpdateChannel& ch)
{
    WritePosition(ch, m_LocalPosition);
    ch.WriteString(openingSound.c_str());
    // The count goes before the names, because the reader needs it to know where the list ends and
    // the radii begin.
    WriteInt(ch, static_cast<int32_t>(sounds.size()));
    for (const std::string& sound : sounds)
        ch.WriteString(sound.c_str());
    ch.WriteHalf(innerRadius);
    ch.WriteHalf(outerRadius);
    WriteVectorHalf(ch, velocity);
    WriteByte(ch, highPriority);
}

int CEffectSoundSeq::ReadChannels(int mode, CUpdateChannel& ch)
{
    CVector position = ReadPosition(ch);
    std::string opening = ch.ReadString();
    int32_t count = ReadInt(ch);
    std::vector<std::string> list;
    // A list that cannot be read ends the update at once; nothing has been taken over yet.
    if (!ReadStringList(ch, count, list))
        return 0;
    float inner = ch.ReadHalf();
    float outer = ch.ReadHalf();
    CVector newVelocity = ReadVectorHalf(ch);
    uint8_t priority = ReadByte(ch);
    if (!ChannelConsumed(mode, ch))
        return 0;
    openingSound = std::move(opening);
    sounds = std::move(list);
    innerRadius = inner;
    outerRadius = outer;
    StoreVelocity(newVelocity);
    highPriority = priority;
    m_LocalPosition = position;
    // Comes last, as it starts or moves the sequence from the members just set.
    ApplyState(mode);
    return 1;
}

void CEffectSoundSeq::Save(CDataStream& stream)
{
    // The velocity comes second here but after the radii in the channel, so the two layouts cannot
    // share a reader.
    WriteVector(stream, m_LocalPosition);
    WriteVector(stream, velocity);
    stream.WriteString(openingSound.c_str());
    stream.WriteInt32(static_cast<int32_t>(sounds.size()));
    for (const std::string& sound : sounds)
        stream.WriteString(sound.c_str());
    stream.WriteFloat(innerRadius);
    stream.WriteFloat(outerRadius);
    stream.WriteUInt8(highPriority);
}

void CEffectSoundSeq::Load(CDataStream& stream)
{
    CVector position = ReadVector(stream);
    CVector newVelocity = ReadVector(stream);
    // All values wait in locals until the stream is known to be sound, so a broken save leaves the
    // effect unchanged. No sequence starts here; that is left to ApplyState.
    std::string opening = LoadString(stream);
    std::vector<std::string> list;
    LoadStringList(stream, list);
    float inner = stream.ReadFloat();
    float outer = stream.ReadFloat();
    // Saves older than this version have no priority byte, and reading one would take a byte that
    // belongs to what follows.
    uint8_t priority = stream.GetVersion() >= kPriorityVersion ? stream.ReadUInt8() : highPriority;
    if (!stream.IsOk())
        return;
    m_LocalPosition = position;
    StoreVelocity(newVelocity);
    openingSound = std::move(opening);
    sounds = std::move(list);
    innerRadius = inner;
    outerRadius = outer;
    highPriority = priority;
}
