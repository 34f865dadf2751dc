/*
 * Keeps the variables in a sorted map and moves them to and from a stream. Get answers 0 for an
 * absent name, so Set can drop zeros without changing what a reader sees. The prefix search and
 * the saved form both follow the map's order.
 */
#include "core/objects/VarMap.h"

#include "core/streams/DataStream.h"

float CVarMap::Get(const std::string& name) const
{
    auto found = m_Values.find(name);
    return found != m_Values.end() ? found->second : 0.0f;
}

void CVarMap::Set(const std::string& name, float value)
{
    if (name.empty())
        return;
    // Both comparisons are false for NaN, which therefore lands in the erase branch together with
    // 0 and -0.
    if (value < 0.0f || value > 0.0f)
        m_Values[name] = value;
    else
        m_Values.erase(name);
}

void CVarMap::Remove(const std::string& name)
{
    m_Values.erase(name);
}

void CVarMap::CollectByPrefix(const std::string& prefix, CVarMap& out) const
{
    out.Clear();
    // Names with a common prefix are neighbours in the sorted map, so the first mismatch ends the
    // walk.
    for (auto it = m_Values.lower_bound(prefix); it != m_Values.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        out.m_Values.emplace(it->first, it->second);
    }
}

void CVarMap::Save(CDataStream& stream) const
{
    for (const auto& [name, value] : m_Values) {
        stream.WriteString(name.c_str());
        stream.WriteFloat(value);
    }
    stream.WriteUInt8(0);
}

void CVarMap::Load(CDataStream& stream)
{
    Clear();
    for (;;) {
        // The name is read a byte at a time, so it can be no longer than the stream.
        std::string name;
        for (;;) {
            uint8_t c = stream.ReadUInt8();
            if (c == 0)
                break;
            name.push_back(static_cast<char>(c));
        }
        if (name.empty() || !stream.IsOk())
            return;
        float value = stream.ReadFloat();
        if (!stream.IsOk())
            return;
        // A name that occurs twice in the stream keeps the later value.
        m_Values[name] = value;
    }
}
