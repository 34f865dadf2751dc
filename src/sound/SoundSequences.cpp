// The sound sequences and ambient sets of the sound manager.
#include <cmath>

#include "core/math/IsaacRandom.h"
#include "platform/Time.h"
#include "sound/SoundManager.h"

// The low byte of an id is the slot and the rest is that slot's start counter: slot 3 with counter
// 2 has id 515, and 515 & 0xFF gives 3 again. Once the counter is 3 the slot holds 771, so the old
// 515 finds nothing. Negative ids are refused because an ended sequence holds -1.
CSoundSequence* CSoundManager::FindSequence(int32_t id)
{
    const int32_t slot = id & 0xFF;
    if (id < 0 || slot >= kSoundSequenceCount || m_sequences[slot].id != id)
        return nullptr;
    return &m_sequences[slot];
}

// Takes the first idle slot and plays the first sound at once through StepSequence;
// UpdateSequences plays the later ones. The answer is -1 if the output is closed, no names are
// given, no slot is idle or the first step plays nothing.
int32_t CSoundManager::StartSequence(const CStringArray& names, int32_t priority, const SSoundPosition& position,
                                     float fullRadius, float silenceRadius, int random, int32_t remainingSteps,
                                     SoundStepCallback callback)
{
    if (!m_outputOpen || names.empty())
        return -1;
    int slot = 0;
    while (slot < kSoundSequenceCount && m_sequences[slot].active)
        ++slot;
    if (slot == kSoundSequenceCount)
        return -1;
    CSoundSequence& sequence = m_sequences[slot];
    // Has to count up before the id is built, or an id from an earlier use of this slot would
    // still match in FindSequence.
    ++sequence.startCounter;
    sequence.id = slot + sequence.startCounter * 256;
    sequence.active = 1;
    sequence.names = names;
    sequence.position = position;
    sequence.fullRadius = fullRadius;
    sequence.silenceRadius = silenceRadius;
    sequence.remainingSteps = remainingSteps;
    sequence.priority = priority;
    sequence.random = random;
    sequence.callback = callback;
    sequence.soundId = -1;
    sequence.index = 0;
    // With a callback the caller's step count is not used: remainingSteps counts up from 0 as the
    // number of earlier calls, and index -1 tells the callback that no sound came before.
    if (callback != nullptr) {
        sequence.remainingSteps = 0;
        sequence.index = -1;
    }
    if (StepSequence(sequence))
        return sequence.id;
    sequence.id = -1;
    sequence.active = 0;
    return -1;
}

// False means that the sequence is over, and both callers then clear its id and active flag.
bool CSoundManager::StepSequence(CSoundSequence& sequence)
{
    const int32_t count = static_cast<int32_t>(sequence.names.size());
    if (sequence.callback != nullptr) {
        const int32_t played = sequence.remainingSteps;
        sequence.remainingSteps = played + 1;
        sequence.index = sequence.callback(sequence.index, played);
        if (sequence.index < 0)
            return false;
        // The loop bit travels inside the index, so it must come off before the range test and
        // before the index is handed to the next callback call.
        const bool loop = (sequence.index & kSequenceLoopBit) != 0;
        sequence.index &= ~kSequenceLoopBit;
        if (sequence.index >= count) // a callback that names no sound ends its sequence
            return false;
        sequence.soundId = PlaySound3D(sequence.names[sequence.index].c_str(), sequence.priority, sequence.position,
                                       sequence.fullRadius, sequence.silenceRadius, loop, 0);
        return sequence.soundId != -1;
    }
    // Without a callback the value counts down: 3 allows three sounds, 0 ends the sequence, and a
    // negative value is never lowered, so it sets no limit.
    if (sequence.remainingSteps == 0)
        return false;
    // The modulo relies on StartSequence refusing an empty name list, which keeps count above
    // zero.
    if (sequence.random)
        sequence.index = static_cast<int32_t>(GetIsaacRandom().Next() % static_cast<uint32_t>(count));
    if (sequence.index < 0 || sequence.index >= count)
        sequence.index = 0;
    sequence.soundId = PlaySound3D(sequence.names[sequence.index].c_str(), sequence.priority, sequence.position,
                                   sequence.fullRadius, sequence.silenceRadius, 0, 0);
    if (sequence.soundId == -1)
        return false;
    // The next sound in order, wrapping at the end: three names give 0, 1, 2, 0. A random sequence
    // draws over this value at its next step.
    sequence.index = (sequence.index + 1) % count;
    if (sequence.remainingSteps > 0)
        --sequence.remainingSteps;
    return true;
}

void CSoundManager::UpdateSequences()
{
    for (CSoundSequence& sequence : m_sequences) {
        if (!sequence.active)
            continue;
        // A sound that still waits for a channel counts as running too, so the next step comes
        // only when both lookups fail.
        if (sequence.soundId != -1) {
            // FindChannel frees a channel that has ended and then answers null.
            if (FindChannel(sequence.soundId) != nullptr || FindWaitingSound(sequence.soundId) != nullptr)
                continue;
        }
        if (!StepSequence(sequence)) {
            sequence.id = -1;
            sequence.active = 0;
        }
    }
}

int CSoundManager::MoveSequence(int32_t id, const SSoundPosition& position)
{
    if (!m_outputOpen)
        return 0;
    CSoundSequence* sequence = FindSequence(id);
    if (sequence == nullptr)
        return 0;
    // The stored position serves the sounds still to come; the one under way is moved separately.
    sequence->position = position;
    MoveCurrentSound(sequence->soundId, position, sequence->fullRadius, sequence->silenceRadius);
    return 1;
}

int CSoundManager::SetSequenceParams(int32_t id, const SSoundPosition& position, float fullRadius, float silenceRadius,
                                     int32_t remainingSteps)
{
    if (!m_outputOpen)
        return 0;
    CSoundSequence* sequence = FindSequence(id);
    if (sequence == nullptr)
        return 0;
    sequence->position = position;
    sequence->fullRadius = fullRadius;
    sequence->silenceRadius = silenceRadius;
    // Read at the next step, so 0 lets the current sound finish and then ends a sequence that has
    // no callback.
    sequence->remainingSteps = remainingSteps;
    MoveCurrentSound(sequence->soundId, position, fullRadius, silenceRadius);
    return 1;
}

// Answers -1 on every path, so a caller can overwrite its id with the result.
int32_t CSoundManager::StopSequence(int32_t id)
{
    if (!m_outputOpen)
        return -1;
    CSoundSequence* sequence = FindSequence(id);
    if (sequence == nullptr)
        return -1;
    sequence->active = 0;
    sequence->id = -1;
    sequence->soundId = StopSound(sequence->soundId);
    return -1;
}

// The handle is the plain slot number, without the start counter of the sequences.
int32_t CSoundManager::StartAmbientSet(const CStringArray& names, const SSoundPosition& position, float fullRadius,
                                       float silenceRadius, int32_t shortestInterval, int32_t longestInterval)
{
    if (!m_outputOpen || names.empty())
        return -1;
    for (int32_t slot = 0; slot < kAmbientSetCount; ++slot) {
        CAmbientSet& set = m_ambientSets[slot];
        if (set.active)
            continue;
        set.active = 1;
        set.names = names;
        set.position = position;
        set.fullRadius = fullRadius;
        set.silenceRadius = silenceRadius;
        set.shortestInterval = shortestInterval;
        set.longestInterval = longestInterval;
        // Starting the clock now makes the first sound wait at least the shortest interval.
        set.lastTime = platform::TimeGetTime();
        return slot;
    }
    return -1;
}

// Names and lastTime stay, so a wait already under way is measured against the new intervals.
void CSoundManager::UpdateAmbientSet(int32_t slot, const SSoundPosition& position, float fullRadius,
                                     float silenceRadius, int32_t shortestInterval, int32_t longestInterval)
{
    if (!m_outputOpen || slot < 0 || slot >= kAmbientSetCount || !m_ambientSets[slot].active)
        return;
    CAmbientSet& set = m_ambientSets[slot];
    set.position = position;
    set.fullRadius = fullRadius;
    set.silenceRadius = silenceRadius;
    set.shortestInterval = shortestInterval;
    set.longestInterval = longestInterval;
}

int32_t CSoundManager::StopAmbientSet(int32_t slot)
{
    if (!m_outputOpen || slot < 0 || slot >= kAmbientSetCount || !m_ambientSets[slot].active)
        return -1;
    m_ambientSets[slot] = CAmbientSet();
    return -1;
}

void CSoundManager::UpdateAmbientSets()
{
    const uint32_t now = platform::TimeGetTime();
    // Unsigned subtraction keeps the difference right when the clock wraps around.
    if (now - m_lastAmbientPass < 100)
        return;
    m_lastAmbientPass = now;
    CIsaacRandom& random = GetIsaacRandom();
    for (CAmbientSet& set : m_ambientSets) {
        if (!set.active)
            continue;
        const double dx = set.position.x - m_listener.x;
        const double dy = set.position.y - m_listener.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        int64_t lower = set.shortestInterval;
        int64_t upper = set.longestInterval;
        if (d >= set.fullRadius) {
            // Besides silencing distant sets, this keeps the divisor below above zero.
            if (d > set.silenceRadius - 0.001)
                continue;
            // Farther away the set plays less often, by the share of the way to silence left.
            const double f = (set.silenceRadius - set.fullRadius) / (set.silenceRadius - d);
            // Close to the silence radius the factor grows without bound; with radii 10 and 50, a
            // distance of 30 gives 40 / 20 = 2 and doubles both intervals.
            if (f > 255.0)
                continue;
            lower = std::llround(set.shortestInterval * f);
            upper = std::llround(set.longestInterval * f);
        }
        const int64_t elapsed = static_cast<int64_t>(now - set.lastTime);
        if (elapsed < lower)
            continue;
        // Between the bounds each pass plays with a chance of one in k: 4000 to 9000 gives k = 50.
        // Past the upper bound the sound is certain, and a window narrower than 200 plays on the
        // first pass inside it.
        if (elapsed < upper) {
            const int64_t k = (upper - lower) / 100;
            if (k > 1 && random.Next() % static_cast<uint64_t>(k) != 0)
                continue;
        }
        set.lastTime = now;
        const size_t count = set.names.size();
        const size_t index = count == 1 ? 0 : random.Next() % count;
        const uint32_t r1 = random.Next();
        const uint32_t r2 = random.Next();
        // Pan falls in 0 to 100 and volume in 50 to 100. Distance changes how often a set plays,
        // not how loud.
        const int32_t pan = static_cast<int32_t>(r1 % 101);
        const int32_t volume = 50 + static_cast<int32_t>(r2 % 51);
        PlaySound(set.names[index].c_str(), 1, volume, pan, 0, 0, 0, 0);
    }
}
