// The particle type ids (8192 to 8274) and what each one is made of: its texture and the behaviour
// that sets it up. A behaviour is a plain function that sets the parameters, state bits and
// callbacks of a freshly reset system; types whose behaviour is not written yet have none.
#pragma once
#include <cstdint>

class CParticle;

enum class ParticleType : int32_t {
    First = 8192,
    Last = 8274,
};

constexpr int32_t kParticleTypeFirst = static_cast<int32_t>(ParticleType::First);
constexpr int32_t kParticleTypeLast = static_cast<int32_t>(ParticleType::Last);
constexpr int kParticleTypeCount = kParticleTypeLast - kParticleTypeFirst + 1;

// The texture type of particle textures.
constexpr int32_t kParticleTextureType = 6;

using ParticleSetup = void (*)(CParticle& system);

struct SParticleTypeInfo {
    int32_t type;
    const char* texture;
    // What the type shows, for the diagnostics.
    const char* behaviour;
    // Null while the behaviour is not built.
    ParticleSetup setup;
};

// The entry of the type id, or null for an id outside 8192 to 8274.
const SParticleTypeInfo* FindParticleType(int32_t type);
