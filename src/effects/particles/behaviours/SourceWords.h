// Reading and writing the words of a system's source records, which the behaviours use as storage.
#pragma once
#include <cstdint>

#include "core/math/Vector.h"
#include "effects/particles/Particle.h"

inline CVector ReadSourceVector(const CParticleSource& s, int at)
{
    return {s.values[at], s.values[at + 1], s.values[at + 2]};
}

inline void WriteSourceVector(CParticleSource& s, int at, const CVector& v)
{
    s.values[at] = v.x;
    s.values[at + 1] = v.y;
    s.values[at + 2] = v.z;
}

// Sets the record count; every record starts with all words 0, so that words a behaviour does not
// name never carry an old system's values.
inline void MakeSourceRecords(CParticle& system, int count)
{
    system.SetSourceCount(count);
    for (int i = 0; i < count; ++i)
        system.GetSources()[i] = CParticleSource{};
}

// The opacity of a white particle.
inline uint32_t WhiteWithAlpha(int32_t alpha)
{
    return (static_cast<uint32_t>(alpha) << 24) | 0x00FFFFFFu;
}

// For types whose records are storage only: Segment calls a source callback for every record.
inline void KeepSourceRecords(CParticle&, CParticleSource&) {}
