/*
 * Runs three launchers that alternate between waiting and firing, and turns each birth into a
 * keeper, a flying spark or a short-lived dot. LauncherStep keeps the timing and direction in the
 * source records, and FireworksInit reads them from a launcher picked at random. The first
 * particle in an empty system becomes the keeper, which flickers at the emitter until emission
 * stops. FireworksUpdate tells the keeper from the others by its counter.
 */
#include "effects/particles/behaviours/Fireworks.h"

#include <cmath>
#include <limits>

#include "effects/particles/behaviours/ParticleDraws.h"

namespace fireworks {

constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;
constexpr int kLauncherCount = 3;
// Stored in a particle's counter; sparks and dots have 0 there.
constexpr int32_t kKeeper = 1;

// A launcher in its source record.
enum LauncherWord {
    kYaw = 0,
    kPitch = 1,
    kLaunchSpeed = 2,
    kWait = 3,
    kBurst = 4,
};

// A launcher waits a few ticks, then fires a burst of a few ticks in a fresh direction.
void LauncherStep(CParticle& system, CParticleSource& launcher)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    if (launcher.GetInt(kBurst) > 0) {
        const int32_t burst = launcher.GetInt(kBurst) - 1;
        launcher.SetInt(kBurst, burst);
        // The burst has run out, so the wait is drawn here, from 3 to 36 steps.
        if (burst == 0)
            launcher.SetInt(kWait, static_cast<int32_t>(random.Next() % 34) + 3);
        return;
    }
    // A zeroed record comes to -1 here and fires on its first step, which is how the launchers
    // start after the setup.
    const int32_t wait = launcher.GetInt(kWait) - 1;
    launcher.SetInt(kWait, wait);
    if (wait > 0)
        return;
    // One to seven steps. Yaw, pitch and speed are drawn once here, so the sparks of a burst share
    // a direction and differ only by the scatter added at birth.
    launcher.SetInt(kBurst, static_cast<int32_t>(random.Next() % 7) + 1);
    launcher.values[kYaw] = DrawUnit(random) * 360.0f * kRadiansPerDegree;
    // Pitch is measured from the vertical, so a launcher leans at most 10 degrees.
    launcher.values[kPitch] = DrawUnit(random) * 10.0f * kRadiansPerDegree;
    launcher.values[kLaunchSpeed] = 0.4f + 0.6f * DrawUnit(random);
}

int FireworksInit(CParticle& system, CParticleRecord& p, int)
{
    CIsaacRandom& random = system.GetParticleWorld().GetRandom();
    const uint32_t r0 = random.Next();
    p.colour = 0xFFFFFFFF;
    p.position = system.m_EmitterPosition;
    p.vector1 = p.vector2 = p.vector3 = {};
    p.frameTimer = 0;
    // An empty list marks the keeper's birth. While it lives the list is not empty, so no second
    // keeper appears.
    if (system.GetParticles().empty()) {
        p.size = 0.0f;
        p.counter = kKeeper;
        p.frame = 15;
        // Zero is enough, because the update handles the keeper before it counts life down.
        p.life = 0;
        return 1;
    }
    p.counter = 0;
    const CParticleSource& launcher = system.GetSources()[static_cast<int>(r0 % kLauncherCount)];
    p.frame = static_cast<int32_t>(random.Next() % 12);
    const float s = system.m_ParticleSize * 0.2f;
    p.life = 20;
    p.size = s;
    const CVector& lo = system.m_SpreadMin;
    const CVector& hi = system.m_SpreadMax;
    if (launcher.GetInt(kBurst) > 0) {
        // A flying spark ends by its alpha and not by its life: losing 9 an update from 255, it
        // reaches 3 after 28 updates and is removed at the next.
        p.life = std::numeric_limits<int32_t>::max();
        const float yaw = launcher.values[kYaw] + (40.0f * DrawUnit(random) - 20.0f) * kRadiansPerDegree;
        const float pitch = launcher.values[kPitch] + (20.0f * DrawUnit(random) - 10.0f) * kRadiansPerDegree;
        // The launch speed give or take 0.1.
        const float v = 0.2f * DrawUnit(random) + launcher.values[kLaunchSpeed] - 0.1f;
        const float speed = system.m_Speed;
        p.vector3 = {std::sin(yaw) * std::sin(pitch) * v * speed, std::cos(yaw) * std::sin(pitch) * v * speed,
                     std::cos(pitch) * v * speed};
        p.position.x += lo.x + DrawUnit(random) * (hi.x - lo.x);
        p.position.y += lo.y + DrawUnit(random) * (hi.y - lo.y);
        p.position.z += lo.z + DrawUnit(random) * (hi.z - lo.z);
        // Born without size; the update copies the size from vector1.x, which shrinks by a tenth
        // each tick.
        p.size = 0.0f;
        p.vector1.x = s;
    } else {
        // An idle launcher only leaves a dot that lives for one update.
        p.life = 1;
        // Half the spread in x and y: limits of -0.1 and 0.1 give -0.05 to 0.05.
        p.position.x += 0.5f * lo.x + DrawUnit(random) * 0.5f * (hi.x - lo.x);
        p.position.y += 0.5f * lo.y + DrawUnit(random) * 0.5f * (hi.y - lo.y);
        p.size = system.m_ParticleSize * 0.01f;
    }
    return 1;
}

int FireworksUpdate(CParticle& system, CParticleRecord& p)
{
    if (p.counter == kKeeper) {
        // The keeper has no lifetime of its own and goes when emission stops.
        if ((system.GetState() & CParticle::kEmitting) == 0) {
            p.size = 0.0f;
            return 0;
        }
        p.size = (0.03f + 0.27f * DrawUnit(system.GetParticleWorld().GetRandom())) * system.m_ParticleSize;
        return 1;
    }
    const uint32_t alpha = p.colour >> 24;
    if (alpha < 10)
        return 0;
    // Ends a dot at its first update, as its life of 1 drops to 0.
    if (--p.life < 1)
        return 0;
    p.vector1.x *= 0.9f;
    CVector::Accumulate(p.position, p.vector3);
    // The frames come in groups of four; a spark cycles within its group.
    p.frame = (p.frame & ~3) | ((p.frame + 1) & 3);
    p.size = p.vector1.x;
    p.colour = WithAlpha(0xFFFFFFFF, alpha - 9);
    // The pull scales with the system's speed as the launch does: 0.3 * 0.06 takes 0.018 off the
    // climb each tick.
    p.vector3.z -= system.m_Speed * 0.06f;
    return 1;
}

} // namespace fireworks

void SetupFireworks(CParticle& system)
{
    using namespace fireworks;
    system.m_EmissionChance = 88;
    system.m_ParticlesPerTick = 20;
    system.m_TicksPerFrame = 100;
    system.m_SpreadMin = {-0.1f, -0.1f, -0.02f};
    system.m_SpreadMax = {0.1f, 0.1f, 0.02f};
    system.m_Speed = 0.3f;
    system.m_Additive = 1;
    system.m_InitCallback = FireworksInit;
    system.m_UpdateCallback = FireworksUpdate;
    system.m_SourceCallback = LauncherStep;
    // The count must match kLauncherCount, which FireworksInit uses as its modulus when it indexes
    // the records.
    system.SetSourceCount(kLauncherCount);
    for (int k = 0; k < kLauncherCount; ++k)
        system.GetSources()[k] = {};
}
