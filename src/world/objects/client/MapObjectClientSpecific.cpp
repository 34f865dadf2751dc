/*
 * Keeps what an object shows and sounds like in step with the list of effects on it, and runs the
 * light that marks it for quests. OnEffectsRead compares the effects with the visuals and sounds
 * already kept, so that just the differences start, rescale or stop something. Segment then
 * carries the running state on: it counts effects down, repeats sounds, and moves the loop and the
 * light after the object. StartParticle and Play do nothing without a client world and its
 * managers. Two flag bits in the light decide whether LightOn and LightOff act, so their order
 * with the held flag matters throughout.
 */
#include "world/objects/client/MapObjectClientSpecific.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/base/StringHelpers.h"
#include "core/math/IsaacRandom.h"
#include "core/objects/NameObjectId.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "render/materials/Light.h"
#include "runtime/Settings.h"
#include "sound/SoundManager.h"
#include "world/objects/MapObject.h"
#include "world/objects/Object3D.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "world/objects/client/Object3DClientSpecific.h"

namespace {

// Used for an effect type that has no row in the table below; type 19 names the same particle in
// its row.
constexpr int32_t kDefaultParticle = 8211;
// The types whose rows carry this are also listed in KeepsNoParticle, so UpdateVisuals does not
// try to create a particle with id 0.
constexpr int32_t kNoParticle = 0;
constexpr float kEffectNear = 10.0f;
constexpr float kEffectFar = 50.0f;
constexpr int kPrewarmSteps = 30;
// This is 0x100 + 0x400 + 0x80. The last is kLightOff, so a new light starts switched off and the
// LightOn that follows has something to do. In the 3D half, 0x100 makes objects near the light be
// lit anew in each drawing, and 0x400 keeps the light out of the shadow direction.
constexpr uint32_t kQuestLightFlags = 0x580;
constexpr uint32_t kQuestLightExtra = 0x40;
// CreateQuestLight adds this height and Segment takes it off before comparing places, so both have
// to use the same value.
constexpr float kLightRaise = 2.0f;
// Segment decrements before it tests for a value below zero, so a countdown set to 16 plays on the
// 17th call after.
constexpr int32_t kStenchEvery = 16;

// A merged type shows one visual however many effects of it the object has. A null folder means
// that no start.wav and end.wav are played by the general rule.
struct SEffectLook {
    int32_t type;
    bool merged;
    int32_t particle;
    const char* folder;
};

// The look of each effect type; the one-shot types (17, 29, 30) name the particle they flash.
constexpr SEffectLook kLooks[] = {
    {9, true, 8215, "magic\\Fireshield"},   {10, true, 8214, "magic\\Lightsheild"},
    {11, true, 8213, "magic\\PoisonShield"}, {12, true, 8260, "magic\\Eaglesight"},
    {13, true, 8261, "magic\\Infravision"}, {14, true, 8262, "magic\\Detectlife"},
    {15, false, kNoParticle, "magic\\Invisibility"}, {16, true, 8268, "magic\\Silence"},
    {17, false, 8216, "magic\\Lichdom"},     {19, true, 8211, nullptr},
    {25, true, kNoParticle, "magic\\Stun"},   {26, true, 8218, "magic\\Antimagic"},
    {28, false, kNoParticle, nullptr},        {29, true, 8219, "magic\\Strengthen"},
    {30, true, 8219, "magic\\Weaken"},        {31, true, 8264, "magic\\Regeneration"},
    {32, true, 8265, nullptr},                {33, true, 8267, "magic\\Speed"},
    {34, true, 8266, "magic\\Slow"},          {37, false, kNoParticle, "magic\\Enlarge"},
    {38, false, kNoParticle, "magic\\Shrink"},
};

// Answers null for a type without a row. The callers turn that into the default particle, no sound
// folder and no merging, so an unlisted type still shows something.
const SEffectLook* FindLook(int32_t type)
{
    for (const SEffectLook& look : kLooks)
        if (look.type == type)
            return &look;
    return nullptr;
}

// These types flash when the effect begins and again, with the opposite sign of scale, when it
// ends. KeepsNoParticle lists them too, as their entries hold no particle in between.
bool IsOneShot(int32_t type)
{
    return type == 17 || type == 29 || type == 30;
}

// Types whose entry keeps no particle of its own.
bool KeepsNoParticle(int32_t type)
{
    switch (type) {
    case 15: case 17: case 25: case 28: case 29: case 30: case 37: case 38:
        return true;
    default:
        return false;
    }
}

SSoundPosition At(const CVector& p)
{
    return {p.x, p.y, p.z};
}

// The feeble-mind loop goes on until it is stopped.
int32_t KeepLooping(int32_t, int32_t argument)
{
    return argument != 0 ? 0x40000001 : 0;
}

} // namespace

// Gives back the counts only. Detaching the particles and taking the light off the terrain is the
// work of Done, which needs the owner or the light's world to do it.
CMapObjectClientSpecific::~CMapObjectClientSpecific()
{
    for (CVisual& visual : m_Visuals)
        ReleaseObjectRef(visual.particle);
    ReleaseObjectRef(m_Light);
}

int32_t CMapObjectClientSpecific::ParticleOfType(int32_t type)
{
    const SEffectLook* look = FindLook(type);
    return look != nullptr ? look->particle : kDefaultParticle;
}

const char* CMapObjectClientSpecific::SoundFolderOfType(int32_t type)
{
    const SEffectLook* look = FindLook(type);
    return look != nullptr ? look->folder : nullptr;
}

bool CMapObjectClientSpecific::IsMergedType(int32_t type)
{
    const SEffectLook* look = FindLook(type);
    return look != nullptr && look->merged;
}

// Null without an owner, for an owner that is in no world, and for an owner in the server's world,
// so callers test one pointer for all three cases.
IClientObjectWorld* CMapObjectClientSpecific::ClientWorld() const
{
    CObjectWorld* world = m_Object != nullptr ? GetObjectWorld(*m_Object) : nullptr;
    return world != nullptr ? world->AsClientObjectWorld() : nullptr;
}

IClientObjectWorld* CMapObjectClientSpecific::LightWorld() const
{
    IClientObjectWorld* world = ClientWorld();
    return world != nullptr ? world : m_LightWorld;
}

int CMapObjectClientSpecific::Init()
{
    m_Words[0] = m_Words[1] = 0;
    for (CVisual& visual : m_Visuals)
        ReleaseObjectRef(visual.particle);
    m_Visuals.clear();
    m_WarningSound = -1;
    m_Object = nullptr;
    return 1;
}

// The light is dealt with while m_LightWorld and m_Object are still set: LightOff and LightWorld
// read both, which is why they are cleared last.
void CMapObjectClientSpecific::Done()
{
    for (CVisual& visual : m_Visuals) {
        // Detached before the count is given back, while the pointer is sure to be valid.
        if (visual.particle != nullptr)
            visual.particle->Detach();
        ReleaseObjectRef(visual.particle);
    }
    m_Visuals.clear();
    m_Sounds.clear();
    if (m_Light != nullptr) {
        // A quest light is held while it shows its state; it goes with its object all the same.
        m_Light->SetState(m_Light->GetState() & ~kLightHeld);
        // LightOff ignores a light with the held flag, so without the step before it the terrain
        // would keep a light that is about to be released.
        LightOff();
        if (IClientObjectWorld* world = LightWorld())
            world->RemoveQuestLight(m_Light->GetKey());
        ReleaseObjectRef(m_Light);
    }
    m_LightWorld = nullptr;
    m_Object = nullptr;
}

// Answers the sound's handle, or -1 when there is no owner or sound manager. The sound is placed
// where the object stands at the call and does not follow it.
int32_t CMapObjectClientSpecific::Play(const char* name, float nearRange, float farRange)
{
    IClientObjectWorld* world = ClientWorld();
    CSoundManager* sounds = world != nullptr ? world->GetSoundManager() : nullptr;
    if (sounds == nullptr || m_Object == nullptr)
        return -1;
    return sounds->PlaySound3D(name, 0, At(m_Object->m_LocalPosition), nearRange, farRange, 0, 0);
}

// Null does not always mean failure: with oneShot the system is started but not handed out.
// Otherwise the caller gets a counted pointer, which RemoveVisual, Init, Done or the destructor
// gives back.
CParticle* CMapObjectClientSpecific::StartParticle(int32_t id, float scale, bool oneShot)
{
    IClientObjectWorld* world = ClientWorld();
    CParticleManager* particles = world != nullptr ? world->GetParticleManager() : nullptr;
    if (particles == nullptr || m_Object == nullptr)
        return nullptr;
    CParticle* particle = particles->CreateParticle(id);
    if (particle == nullptr)
        return nullptr;
    // Carried, the system's place is an offset from the object; free, it is the object's place.
    IParticleCarrier* carrier = world->GetParticleCarrier(m_Object);
    particle->m_LocalPosition = carrier != nullptr ? CVector{} : m_Object->m_LocalPosition;
    particle->AttachTo(carrier);
    particle->Scale(scale);
    if (oneShot)
        return nullptr;
    particle->AddRef();
    return particle;
}

// With full set the effects are taken as already running: no start sounds or opening flashes are
// made, and lasting particle systems are run ahead.
void CMapObjectClientSpecific::OnEffectsRead(bool full)
{
    UpdateVisuals(full);
    UpdateSounds(full);
}

// Each effect looks first for a visual of the same type and power, then for one of the same type
// whose particle can be rescaled, and gets a new visual last. Visuals that no effect claimed are
// removed at the end.
void CMapObjectClientSpecific::UpdateVisuals(bool full)
{
    if (m_Object == nullptr)
        return;
    // Merged types show once, with their strongest power; the others one by one.
    std::vector<std::pair<int32_t, int32_t>> effects;
    // Two effects of type 9 with powers 8 and 24 become the one entry (9, 24), while two of type
    // 28 stay two entries.
    for (const CMapObjectEffect& effect : m_Object->GetEffects()) {
        if (IsMergedType(effect.type)) {
            auto same = std::find_if(effects.begin(), effects.end(),
                                     [&](const auto& e) { return e.first == effect.type; });
            if (same != effects.end()) {
                same->second = std::max<int32_t>(same->second, effect.power);
                continue;
            }
        }
        effects.emplace_back(effect.type, effect.power);
    }
    for (CVisual& visual : m_Visuals)
        visual.matched = false;
    for (const auto& [type, power] : effects) {
        // Skipping visuals already matched lets two equal effects of an unmerged type claim two
        // visuals instead of sharing one.
        auto exact = std::find_if(m_Visuals.begin(), m_Visuals.end(), [&](const CVisual& v) {
            return !v.matched && v.type == type && v.power == power;
        });
        if (exact != m_Visuals.end()) {
            exact->matched = true;
            continue;
        }
        // A visual without a particle has nothing to rescale. When the power of such a type
        // changes, it gets a new visual and the old one is removed below.
        auto rescaled = std::find_if(m_Visuals.begin(), m_Visuals.end(), [&](const CVisual& v) {
            return !v.matched && v.type == type && v.particle != nullptr;
        });
        if (rescaled != m_Visuals.end()) {
            // The factor handed to Scale comes out as power / 16 divided by the particle's size:
            // power 24 at size 1 gives 1.5. The kept scale is multiplied by the same factor. The
            // particle's size and the kept scale must not be zero here.
            float scale = power / 16.0f / rescaled->particle->m_ParticleSize * rescaled->scale;
            rescaled->particle->Scale(scale / rescaled->scale);
            rescaled->scale = scale;
            rescaled->power = power;
            rescaled->matched = true;
            continue;
        }
        CVisual visual;
        visual.type = type;
        visual.power = power;
        visual.matched = true;
        // Types 15 and 25 have no particle; they show through these owner state bits, which
        // RemoveVisual takes back with the last visual of the type.
        if (type == 15)
            m_Object->SetState(m_Object->GetState() | kFaded);
        if (type == 25)
            m_Object->SetState(m_Object->GetState() | kGlowing);
        // Power counts in sixteenths: 16 is natural size, 8 is half.
        float scale = power / 16.0f;
        // Tested before KeepsNoParticle, which lists the one-shot types as well and would skip
        // their flash. Type 30 opens with a negative scale, the reverse of types 17 and 29.
        if (IsOneShot(type)) {
            if (!full)
                StartParticle(ParticleOfType(type), type == 30 ? -scale : scale, true);
        } else if (!KeepsNoParticle(type)) {
            visual.particle = StartParticle(ParticleOfType(type), scale, false);
            // A system that was running before the object came into view is stepped 30 times at
            // once, so it appears developed rather than just starting.
            if (visual.particle != nullptr && full)
                for (int i = 0; i < kPrewarmSteps; ++i)
                    visual.particle->Segment();
        }
        visual.scale = scale;
        m_Visuals.push_back(visual);
    }
    // Runs backwards because RemoveVisual erases the entry. New visuals are already in the list by
    // now, so a type 15 effect that only changed its power keeps the faded bit: the removal still
    // finds another of its type.
    for (size_t i = m_Visuals.size(); i-- > 0;)
        if (!m_Visuals[i].matched)
            RemoveVisual(i);
}

void CMapObjectClientSpecific::RemoveVisual(size_t index)
{
    // The copy takes over the particle's count, and the entry is erased first so that the search
    // for others of the type does not find the one being removed.
    CVisual visual = m_Visuals[index];
    m_Visuals.erase(m_Visuals.begin() + static_cast<std::ptrdiff_t>(index));
    auto others = [&](int32_t type) {
        return std::any_of(m_Visuals.begin(), m_Visuals.end(), [&](const CVisual& v) { return v.type == type; });
    };
    // Null when the object has no 3D half or one of another class; the state bits are cleared all
    // the same.
    auto* half3D = dynamic_cast<CObject3DClientSpecific*>(m_Object->GetHalf3D());
    if (visual.type == 15 && !others(15)) {
        m_Object->SetState(m_Object->GetState() & ~kFaded);
        if (half3D != nullptr)
            half3D->ClearFade();
    }
    if (visual.type == 25 && !others(25)) {
        m_Object->SetState(m_Object->GetState() & ~kGlowing);
        if (half3D != nullptr)
            half3D->ClearGlow();
    }
    // The closing flash mirrors the opening one: type 29 with power 8 opens at 0.5 and closes at
    // -0.5, type 30 the other way round. A dead object gets none.
    if (IsOneShot(visual.type) && !IsDead()) {
        float scale = visual.power / 16.0f;
        StartParticle(ParticleOfType(visual.type), visual.type == 30 ? scale : -scale, true);
    }
    if (visual.particle != nullptr)
        visual.particle->Detach();
    ReleaseObjectRef(visual.particle);
}

// Keeps one entry per effect type, merged or not, so a second effect of a type that already sounds
// adds nothing, and the end sound waits for the last one to go.
void CMapObjectClientSpecific::UpdateSounds(bool full)
{
    if (m_Object == nullptr)
        return;
    std::vector<int32_t> types;
    for (const CMapObjectEffect& effect : m_Object->GetEffects())
        if (std::find(types.begin(), types.end(), effect.type) == types.end())
            types.push_back(effect.type);
    for (CSound& sound : m_Sounds)
        sound.matched = false;
    IClientObjectWorld* world = ClientWorld();
    CSoundManager* sounds = world != nullptr ? world->GetSoundManager() : nullptr;
    for (int32_t type : types) {
        auto known = std::find_if(m_Sounds.begin(), m_Sounds.end(), [&](const CSound& s) { return s.type == type; });
        if (known != m_Sounds.end()) {
            known->matched = true;
            continue;
        }
        CSound sound;
        sound.type = type;
        sound.matched = true;
        const char* folder = SoundFolderOfType(type);
        if (!full && folder != nullptr)
            Play((std::string(folder) + "\\start.wav").c_str(), kEffectNear, kEffectFar);
        // Zero makes the very next Segment play the first sound, as the countdown drops to -1
        // there.
        if (type == 19)
            sound.countdown = 0;
        // The table gives type 32 no folder, so its start sound comes from this sequence and its
        // end sound from the removal below. The handle stays -1 without a sound manager, and later
        // calls do not retry, the type being known by then.
        if (type == 32 && sounds != nullptr) {
            CStringArray names = {"magic\\FeebleMind\\start.wav", "magic\\FeebleMind\\circle.wav"};
            sound.sequence = sounds->StartSequence(names, 0, At(m_Object->m_LocalPosition), kEffectNear, kEffectFar, 0,
                                                   -1, &KeepLooping);
        }
        m_Sounds.push_back(sound);
    }
    for (size_t i = m_Sounds.size(); i-- > 0;) {
        CSound sound = m_Sounds[i];
        if (sound.matched)
            continue;
        m_Sounds.erase(m_Sounds.begin() + static_cast<std::ptrdiff_t>(i));
        const char* folder = SoundFolderOfType(sound.type);
        if (folder != nullptr && !IsDead())
            Play((std::string(folder) + "\\end.wav").c_str(), kEffectNear, kEffectFar);
        // The loop would run on by itself, so it is stopped before the end sound is played.
        if (sound.type == 32) {
            if (sounds != nullptr && sound.sequence != -1)
                sounds->StopSequence(sound.sequence);
            Play("magic\\FeebleMind\\end.wav", kEffectNear, kEffectFar);
        }
    }
}

// Counts one tick off each effect and serves the sounds and the light. It answers 1 in every case,
// an object half without an owner included.
int CMapObjectClientSpecific::Segment()
{
    if (m_Object == nullptr)
        return 1;
    IClientObjectWorld* world = ClientWorld();
    CSoundManager* sounds = world != nullptr ? world->GetSoundManager() : nullptr;
    // The warning that an effect is about to run out, for the named characters' own effects.
    for (CMapObjectEffect& effect : m_Object->Effects()) {
        // Effects at zero or below are not counted down and give no warning.
        if (effect.remainingTicks <= 0)
            continue;
        --effect.remainingTicks;
        if (effect.remainingTicks < 30 && effect.flags == 0 && IsNameObjectId(m_Object->GetKey())) {
            // One handle serves all effects of the object. While the last warning is playing or
            // still waiting to play, no other is started; afterwards it repeats until the effect
            // runs out.
            bool busy = sounds != nullptr && m_WarningSound != -1 &&
                        (sounds->FindChannel(m_WarningSound) != nullptr ||
                         sounds->FindWaitingSound(m_WarningSound) != nullptr);
            if (!busy)
                m_WarningSound = Play("magic\\end1.wav", 8.0f, 20.0f);
        }
    }
    for (CSound& sound : m_Sounds) {
        if (sound.type == 19) {
            if (--sound.countdown < 0) {
                char name[64];
                std::snprintf(name, sizeof(name), "magic\\Stench\\%i.wav",
                              static_cast<int>(GetIsaacRandom().Next() % 3 + 1));
                Play(name, kEffectNear, kEffectFar);
                sound.countdown = kStenchEvery;
            }
        } else if (sound.type == 32 && sound.sequence != -1 && sounds != nullptr) {
            sounds->MoveSequence(sound.sequence, At(m_Object->m_LocalPosition));
        }
    }
    if (m_Light != nullptr && (m_Light->GetState() & kLightOff) == 0 && world != nullptr) {
        // The light hangs above the object, so its height is taken off before the places are
        // compared. The world gets the difference as a step, and the light gets the new place with
        // its colour unchanged.
        CVector lowered = m_Light->m_LocalPosition;
        lowered.z -= kLightRaise;
        CVector position = m_Object->m_LocalPosition;
        if (lowered.x != position.x || lowered.y != position.y || lowered.z != position.z) {
            world->MoveLight(m_Light, {position.x - lowered.x, position.y - lowered.y, position.z - lowered.z});
            m_Light->SetPosition(m_Light->colour, {position.x, position.y, position.z + kLightRaise});
        }
    }
    return 1;
}

void CMapObjectClientSpecific::ShowHitPoints(int a, int b)
{
    if (m_Object == nullptr || IsDead() || (m_Object->GetState() & kShowsHitPoints) == 0)
        return;
    if (IClientObjectWorld* world = ClientWorld())
        world->ShowHitPoints(m_Object->GetKey(), a, b);
}

// Without an owner the answer is no. Exactly 0 hit points already counts as dead.
bool CMapObjectClientSpecific::IsDead()
{
    return m_Object != nullptr && m_Object->summary.hitPoints <= 0;
}

// With 20 maximum hit points, -100 is not yet destroyed and anything below it is.
bool CMapObjectClientSpecific::IsDestroyed()
{
    return m_Object != nullptr && m_Object->summary.hitPoints < -5 * m_Object->summary.maxHitPoints;
}

// A light that exists already must not be held when this is called, or LightOff would leave it on
// the terrain. If no new light can be made, the earlier one is kept, switched off.
void CMapObjectClientSpecific::CreateQuestLight(const float colour[4], float radius, bool extraFlag)
{
    LightOff();
    IClientObjectWorld* world = ClientWorld();
    if (world == nullptr || m_Object == nullptr)
        return;
    CLight* light = world->CreatePointLight();
    if (light == nullptr)
        return;
    ReleaseObjectRef(m_Light);
    // The light arrives counted for the caller, so no further count is taken.
    m_Light = light;
    m_LightWorld = world;
    CVector position = m_Object->m_LocalPosition;
    position.z += kLightRaise;
    // The light shines from where it stands: the terrain and the figures light from its position
    // vector, which goes with the light object's own place.
    light->SetPosition({colour[0], colour[1], colour[2]}, position);
    // A radius of 5 gives a squared range of 25 and an attenuation of 0.04; a radius of 0 is kept
    // from dividing.
    light->limit = radius;
    light->squaredRange = radius * radius;
    light->attenuation = radius != 0.0f ? 1.0f / (radius * radius) : 0.0f;
    light->SetState(light->GetState() | kQuestLightFlags | (extraFlag ? kQuestLightExtra : 0));
    LightOn();
}

// Acts only on a light that is off and not held, so repeated calls neither add it to the terrain
// twice nor push the figure's colours twice.
void CMapObjectClientSpecific::LightOn()
{
    if (m_Light == nullptr || (m_Light->GetState() & kLightOff) == 0 || (m_Light->GetState() & kLightHeld) != 0)
        return;
    m_Light->SetState(m_Light->GetState() & ~kLightOff);
    if (IClientObjectWorld* world = LightWorld())
        world->AddLight(m_Light);
    // A unit that carries a light is told so through its figure (operation 26).
    if (m_Object != nullptr && m_Object->GetClassId() == ClassId::CUnit)
        if (CObject3DSpecific* figure = m_Object->GetHalf3D())
            figure->StackPartColours(true);
}

// Tells the figure for any class of object, although LightOn does so for units alone: the 3D half
// ignores a pop that no push came before.
void CMapObjectClientSpecific::LightOff()
{
    if (m_Light == nullptr || (m_Light->GetState() & (kLightOff | kLightHeld)) != 0)
        return;
    m_Light->SetState(m_Light->GetState() | kLightOff);
    if (IClientObjectWorld* world = LightWorld())
        world->RemoveLight(m_Light);
    if (m_Object != nullptr)
        if (CObject3DSpecific* figure = m_Object->GetHalf3D())
            figure->StackPartColours(false);
}

// State 1 lights the mark and 2 puts it out; other values change nothing. Both leave the light
// held, so a plain LightOn or LightOff between two calls cannot alter it.
void CMapObjectClientSpecific::ShowQuestState(int state)
{
    IClientObjectWorld* world = ClientWorld();
    if (state == 1) {
        if (m_Light == nullptr) {
            float colour[4] = {g_settings.questLight[0], g_settings.questLight[1], g_settings.questLight[2], 1.0f};
            CreateQuestLight(colour, g_settings.questLightRadius, true);
        } else {
            // The held flag has to go first, since LightOn refuses a held light.
            m_Light->SetState(m_Light->GetState() & ~kLightHeld);
            LightOn();
        }
        // Tested again because CreateQuestLight may have failed to make a light.
        if (m_Light != nullptr) {
            m_Light->SetState(m_Light->GetState() | kLightHeld);
            if (world != nullptr)
                world->AddQuestLight(m_Light->GetKey());
        }
    } else if (state == 2 && m_Light != nullptr) {
        m_Light->SetState(m_Light->GetState() & ~kLightHeld);
        LightOff();
        m_Light->SetState(m_Light->GetState() | kLightHeld);
        if (world != nullptr)
            world->RemoveQuestLight(m_Light->GetKey());
    }
}
