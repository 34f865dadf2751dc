/*
 * Keeps a list of fading values, steps them once per tick and carries them through a stream.
 * FadeTo sets a step size and a countdown, which Tick then uses up. A finished entry resting at
 * exactly 0 leaves the table, which loses nothing because FadeTo starts a new key from 0 anyway.
 */
#include "core/objects/ParamFader.h"

#include <algorithm>
#include <cmath>

#include "core/streams/DataStream.h"

void CParamFader::FadeTo(int32_t key, float target, int32_t steps)
{
    if (steps < 1)
        steps = 1;
    // A known key is redirected from where it stands: value 0.5 with target 1 in 5 steps gets a
    // step of 0.1.
    for (Entry& entry : m_Entries) {
        if (entry.key == key) {
            entry.step = (target - entry.value) / static_cast<float>(steps);
            entry.stepsLeft = steps;
            entry.target = target;
            return;
        }
    }
    Entry entry;
    entry.key = key;
    entry.stepsLeft = steps;
    entry.value = 0.0f;
    entry.step = target / static_cast<float>(steps);
    entry.target = target;
    m_Entries.push_back(entry);
}

bool CParamFader::Tick()
{
    bool changed = false;
    for (size_t i = 0; i < m_Entries.size();) {
        Entry& entry = m_Entries[i];
        if (entry.stepsLeft > 0) {
            --entry.stepsLeft;
            // The last step assigns the target instead of adding, so rounding in the earlier steps
            // does not remain.
            entry.value = entry.stepsLeft == 0 ? entry.target : entry.value + entry.step;
            changed = true;
        } else if (entry.value == 0.0f) {
            // Reached one tick after the fade landed on 0, so the final 0 is still in the table
            // when that last step reports a change. The index stays put because the next entry
            // moves into this place.
            m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    return changed;
}

// The stream holds no target: it is where the remaining steps lead, and a fade that leads to
// within rounding of 0 leads to 0.
float CParamFader::LoadedTarget(const Entry& entry)
{
    double remaining = static_cast<double>(entry.step) * entry.stepsLeft;
    double target = static_cast<double>(entry.value) + remaining;
    // The tolerance grows with the numbers involved: value 0.3 with three steps of -0.1 left may
    // sum to about 1e-8, well below 6e-6, and so counts as 0.
    if (std::fabs(target) <= 1e-5 * (std::fabs(remaining) + std::fabs(static_cast<double>(entry.value))))
        return 0.0f;
    return static_cast<float>(target);
}

void CParamFader::Save(CDataStream& stream) const
{
    stream.WriteInt32(static_cast<int32_t>(m_Entries.size()));
    for (const Entry& entry : m_Entries) {
        stream.WriteInt32(entry.key);
        stream.WriteInt32(entry.stepsLeft);
        stream.WriteFloat(entry.value);
        stream.WriteFloat(entry.step);
    }
}

bool CParamFader::Load(CDataStream& stream)
{
    int32_t count = stream.ReadInt32();
    // Dividing the remaining bytes avoids an overflow in count times 16, and bounds the count
    // before memory is taken for it.
    if (!stream.IsOk() || count < 0 || count > stream.GetRemaining() / kEntrySize) {
        stream.SetOk(false);
        return false;
    }
    // Reads into a separate list, so that a failed read leaves the table as it was.
    std::vector<Entry> entries(static_cast<size_t>(count));
    for (Entry& entry : entries) {
        entry.key = stream.ReadInt32();
        entry.stepsLeft = stream.ReadInt32();
        entry.value = stream.ReadFloat();
        entry.step = stream.ReadFloat();
        entry.target = LoadedTarget(entry);
    }
    if (!stream.IsOk())
        return false;
    m_Entries = std::move(entries);
    return true;
}

bool CParamFader::LoadAndApply(CDataStream& stream, CParamTarget& target)
{
    if (!Load(stream))
        return false;
    for (const Entry& entry : m_Entries)
        target.SetParam(entry.key, entry.value);
    return true;
}

const CParamFader::Entry* CParamFader::Find(int32_t key) const
{
    auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [key](const Entry& entry) { return entry.key == key; });
    return it != m_Entries.end() ? &*it : nullptr;
}
