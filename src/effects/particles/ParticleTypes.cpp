/*
 * Turns a particle type id into a configured system. The compact range rows are expanded once into
 * a table with one slot per id, which FindParticleType indexes directly. CParticle::Create resets
 * the system, lays down defaults, lets the type's setup function override them, and then requests
 * the texture and cuts the frames. A type without a setup function, or an id outside the table,
 * gets callbacks that refuse and end particles, so the creator still receives a usable object.
 */
#include "effects/particles/ParticleTypes.h"

#include <array>

#include "core/base/ReportError.h"
#include "effects/particles/Particle.h"
#include "effects/particles/behaviours/AcidSplash.h"
#include "effects/particles/behaviours/BagSparkles.h"
#include "effects/particles/behaviours/Banshee.h"
#include "effects/particles/behaviours/CastingFire.h"
#include "effects/particles/behaviours/CastingGlows.h"
#include "effects/particles/behaviours/ChangeHero.h"
#include "effects/particles/behaviours/ClayRing.h"
#include "effects/particles/behaviours/Explosion.h"
#include "effects/particles/behaviours/FallingSpray.h"
#include "effects/particles/behaviours/Fireworks.h"
#include "effects/particles/behaviours/Healing.h"
#include "effects/particles/behaviours/HitSplash.h"
#include "effects/particles/behaviours/LinkArc.h"
#include "effects/particles/behaviours/ModifierPoints.h"
#include "effects/particles/behaviours/PoisonCloud.h"
#include "effects/particles/behaviours/ProtectionShell.h"
#include "effects/particles/behaviours/SmokeTrails.h"
#include "effects/particles/behaviours/StenchCloud.h"
#include "effects/particles/behaviours/TeleportColumn.h"
#include "effects/particles/behaviours/TendrilLight.h"
#include "effects/particles/behaviours/TendrilSmoke.h"
#include "effects/particles/behaviours/Tornado.h"
#include "effects/particles/behaviours/Volcano.h"
#include "runtime/ConsoleStream.h"

namespace {

// One row covers the ids from first to last, both included, that share a texture and a setup
// function. A single id has first equal to last.
struct SParticleTypeRange {
    int32_t first, last;
    const char* texture;
    const char* behaviour;
    ParticleSetup setup;
};

// Every type id once, by behaviour.
constexpr SParticleTypeRange kParticleTypeRanges[] = {
    {8192, 8192, "FireSmoke", "smoke trail", SetupFireSmokeTrail},
    {8209, 8209, "FireArrowSmoke", "arrow smoke trail", SetupArrowSmokeTrail},
    {8270, 8270, "RikArrowSmoke", "arrow smoke trail", SetupArrowSmokeTrail},
    {8210, 8210, "AcidRay", "acid trail", SetupAcidTrail},
    {8194, 8194, "Explosion", "explosion", SetupExplosion},
    {8197, 8197, "Vulkan", "volcano", SetupVolcano},
    {8198, 8198, "Healing", "healing", SetupHealing},
    {8199, 8200, "PoisonCloud", "poison cloud", SetupPoisonCloud},
    {8201, 8201, "Fireworks", "fireworks", SetupFireworks},
    {8202, 8202, "Tornado", "tornado", SetupTornado},
    {8272, 8272, "Tornado", "tornado", SetupCarriedWhirl},
    {8203, 8203, "FireSmoke", "casting fire", SetupCastingFire},
    {8204, 8204, "AcidRay", "acid splash", SetupAcidSplash},
    {8205, 8205, "Banshee", "banshee", SetupBanshee},
    {8206, 8206, "ChangeHero", "change hero", SetupChangeHero},
    {8274, 8274, "ChangeHero", "change hero", SetupChangeHero},
    {8193, 8193, "TendriSmoke", "tendril smoke", SetupTendrilSmoke},
    {8195, 8196, "TendriSmoke", "tendril smoke", SetupTendrilSmoke},
    {8208, 8208, "TendriSmoke", "tendril smoke", SetupTendrilSmoke},
    {8207, 8207, "RainSnow", "hit splash", SetupHitSplash},
    {8241, 8243, "RainSnow", "hit splash", SetupHitSplash},
    {8211, 8211, "Stench", "stench cloud", SetupStenchCloud},
    {8212, 8212, "Link", "link arc and head swirl", SetupLinkArc},
    {8265, 8265, "Link", "link arc and head swirl", SetupHeadSwirl},
    {8213, 8213, "ProtectionA", "protection shell", SetupProtectionShell},
    {8214, 8214, "ProtectionE", "protection shell", SetupProtectionShell},
    {8215, 8215, "ProtectionF", "protection shell", SetupProtectionShell},
    {8218, 8218, "AntiMagic", "protection shell", SetupProtectionShell},
    {8216, 8216, "ClayRing", "clay ring", SetupClayRing},
    {8217, 8217, "Teleport", "teleport column", SetupTeleportColumn},
    // One shared case.
    {8219, 8230, "Stun", "modifier points", SetupModifierPoints},
    {8231, 8231, "FireSmoke", "elemental casting glow", SetupConvergingGlow},
    {8232, 8232, "Casting8", "elemental casting glow", SetupConvergingGlow},
    {8233, 8233, "Casting7", "elemental casting glow", SetupConvergingGlow},
    {8234, 8234, "Casting4", "elemental casting glow", SetupConvergingGlow},
    {8235, 8235, "Casting2", "elemental casting glow", SetupOrbitingGlow},
    {8236, 8236, "Casting3", "elemental casting glow", SetupOrbitingGlow},
    {8237, 8237, "Casting6", "elemental casting glow", SetupOrbitingGlow},
    {8238, 8238, "Casting1", "elemental casting glow", SetupOrbitingGlow},
    {8239, 8239, "Teleport", "elemental casting glow", SetupRisingRing},
    {8240, 8240, "TendriLight", "tendril light", SetupTendrilLight},
    {8244, 8247, "RainSnow", "falling spray", SetupFallingSpray},
    {8248, 8248, "ZoneExit", "zone exit marker", nullptr},
    {8273, 8273, "ZoneExit", "zone exit marker", nullptr},
    {8249, 8251, "ShapeChange", "order path and target marker", nullptr},
    {8252, 8252, "Bag", "bag sparkles", SetupBagSparkles},
    {8253, 8253, "Casting6", "casting flash and spiral", nullptr},
    {8255, 8255, "Casting2", "casting flash and spiral", nullptr},
    {8256, 8256, "Casting1", "casting flash and spiral", nullptr},
    {8259, 8259, "Casting6", "casting flash and spiral", nullptr},
    {8254, 8254, "Teleport", "teleport swirl", nullptr},
    {8257, 8257, "FireArrowSmoke", "impact flash", nullptr},
    {8258, 8258, "AcidRay", "impact flash", nullptr},
    {8260, 8264, "Stun", "effect aura", nullptr},
    {8268, 8269, "Stun", "effect aura", nullptr},
    {8266, 8267, "VisionFog", "foot mist", nullptr},
    {8271, 8271, "Healing", "healing sparkles", nullptr},
};

using ParticleTypeTable = std::array<SParticleTypeInfo, kParticleTypeCount>;

// Expands the rows into slots numbered from kParticleTypeFirst: the row 8199 to 8200 fills slots 7
// and 8, and 8274 fills the last one, 82. The index is not checked, so a row outside the id range
// would write past the array. An id left out would keep null pointers, and of two rows with the
// same id the later would win. New ids therefore need both the enum limits and the rows kept in
// step.
ParticleTypeTable BuildParticleTypeTable()
{
    ParticleTypeTable table{};
    for (const SParticleTypeRange& range : kParticleTypeRanges)
        for (int32_t type = range.first; type <= range.last; ++type)
            table[type - kParticleTypeFirst] = {type, range.texture, range.behaviour, range.setup};
    return table;
}

// A type that cannot be shown (its behaviour is not built, or the id is unknown) makes a system that
// emits nothing and ends at its first tick, so that its creator may use it as any other.
int RejectParticle(CParticle&, CParticleRecord&, int)
{
    // Zero refuses the particle; the working init callbacks answer 1 to keep theirs.
    return 0;
}

int EndParticle(CParticle&, CParticleRecord&)
{
    return 0;
}

// Must run after Create has set kEmitting, since it clears that bit again. The init and update
// callbacks are replaced rather than nulled, so code that calls them still finds a function, and
// with no sources left there is nothing for a source callback to step.
void MakeInert(CParticle& system)
{
    system.SetState(system.GetState() & ~CParticle::kEmitting);
    system.m_InitCallback = RejectParticle;
    system.m_UpdateCallback = EndParticle;
    system.m_SourceCallback = nullptr;
    system.SetSourceCount(0);
}

} // namespace

const SParticleTypeInfo* FindParticleType(int32_t type)
{
    // Built on the first call and kept until the program ends, so the returned pointers stay valid
    // and may be stored. C++ guarantees that this initialisation happens once even if threads race
    // to it.
    static const ParticleTypeTable table = BuildParticleTypeTable();
    // The range test has to come before the subtraction below, because a smaller id would give a
    // negative index.
    if (type < kParticleTypeFirst || type > kParticleTypeLast)
        return nullptr;
    return &table[type - kParticleTypeFirst];
}

// Answers 0 only for an unknown id. A known type whose behaviour is not built still answers 1,
// although it is inert.
int CParticle::Create()
{
    Reset();
    // The bounds start inside out, minimum above maximum, so the first point merged in replaces
    // both. A point at x = 50 is below 100000 and above -100000 and becomes both limits.
    m_BoundsMin = {100000.0f, 100000.0f, 100000.0f};
    m_BoundsMax = {-100000.0f, -100000.0f, -100000.0f};
    // Defaults for what follows, laid down before the setup function runs so that it need only
    // name what differs; the acid splash, for example, lowers m_MaxParticles from 500 to 400.
    // Sixteen frames at four per row make four rows.
    m_FramesPerRow = 4;
    m_EmissionChance = 100;
    m_MaxParticles = 500;
    m_FrameCount = 16;
    // Clears the two optional bits and turns emission on, while the other state bits stay as Reset
    // left them. Setup functions add to this word or take from it, so they should not assign it
    // whole.
    SetState((GetState() & ~(kTicksWhilePaused | kCarrierPartPoint)) | kEmitting);

    const SParticleTypeInfo* info = FindParticleType(GetType());
    // Returns before the texture request, since without an entry there is no texture name to ask
    // for.
    if (info == nullptr) {
        MakeInert(*this);
        ReportError("CParticle::Create().\nUnknown ETypeID.\n");
        return 0;
    }
    if (info->setup != nullptr) {
        info->setup(*this);
    } else {
        MakeInert(*this);
        GraphicsOut() << "CParticle::Create(): particle type " << info->type << " (" << info->behaviour
                      << ") is not shown yet\n";
    }
    // The texture comes from the table after the setup has run, so a name set by a setup function
    // would be overwritten here. CutFrames follows last, when the setup has had its chance to
    // change the frame layout.
    m_TextureName = info->texture;
    m_Texture.Request(kParticleTextureType, info->texture);
    CutFrames();
    return 1;
}
