// The commands by which scripts put lights, particles, lightnings and sounds into the world, move
// them, hang them on objects and take them away again. Each tracked effect has the number the
// script gave it; a negative number asks for an automatic one (-2, -3, ...).
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "script/KeywordTable.h"
#include "script/Script.h"

namespace {

// One row of the table below; CreateParticleSource passes the type to the effect and copies the
// lifetime into the tracked source.
struct SParticleSourceType {
    const char* name;
    int32_t type;
    int32_t lifetime; // ticks; -1 until deleted
};

// Searched in this order, without regard to case.
constexpr SParticleSourceType kParticleSourceTypes[] = {
    {"AcidRay", 0x2012, -1},          {"FireArrow", 0x2011, -1},         {"FireBall", 0x2000, -1},
    {"CampFire", 0x2001, -1},         {"FireBlast", 0x2002, 200},        {"LightningBlast", 0x2030, 200},
    {"Fire", 0x2003, -1},             {"Smoke", 0x2004, -1},             {"VulcanSmoke", 0x2005, -1},
    {"Healing", 0x2006, 200},         {"PoisonFog", 0x2007, -1},         {"Geyser", 0x2009, -1},
    {"Tornado", 0x200A, -1},          {"Casting", 0x200B, 200},          {"Nuke", 0x200C, 200},
    {"Mushroom", 0x200E, 200},        {"Link", 0x2014, -1},              {"BlueGas", 0x2013, -1},
    {"SphereAcid", 0x2015, -1},       {"SphereElectricity", 0x2016, -1}, {"SphereFire", 0x2017, -1},
    {"ClayRing", 0x2018, 200},        {"Teleport", 0x2019, 200},         {"Modifier1", 0x201B, 200},
    {"Modifier2", 0x201C, 200},       {"Modifier3", 0x201D, 200},        {"Modifier4", 0x201E, 200},
    {"Modifier5", 0x201F, 200},       {"Modifier6", 0x2020, 200},        {"Modifier7", 0x2021, 200},
    {"Modifier8", 0x2022, 200},       {"Modifier9", 0x2023, 200},        {"Modifier10", 0x2024, 200},
    {"Modifier11", 0x2025, 200},      {"Modifier12", 0x2026, 200},       {"Antimagic", 0x201A, -1},
    {"CastingFire", 0x2027, -1},      {"CastingElectricity", 0x2028, -1}, {"CastingAcid", 0x2029, -1},
    {"CastingDivination", 0x202A, -1}, {"CastingIllusion", 0x202B, -1}, {"CastingDomination", 0x202C, -1},
    {"CastingEnchantment", 0x202D, -1}, {"CastingHealing", 0x202E, -1}, {"ZoneExit", 0x2038, -1},
    {"Portal", 0x203E, -1},           {"PortalStar", 0x203D, -1},        {"Cylinder1", 0x203F, 200},
    {"Cylinder2", 0x2040, 200},       {"FireStar", 0x2041, 20},          {"AcidStar", 0x2042, 20},
    {"Sparks", 0x2043, 60},           {"VisionStar1", 0x2044, -1},       {"VisionStar2", 0x2045, -1},
    {"VisionStar3", 0x2046, -1},      {"Regeneration", 0x2047, -1},      {"Silence", 0x2048, -1},
    {"FeebleMind", 0x2049, -1},       {"FeetCloud1", 0x204A, -1},        {"FeetCloud2", 0x204B, -1},
    {"CurseStars", 0x204F, -1},       {"CurseHolder", 0x2050, -1},       {"StartTrans", 0x2051, 200},
    {"Transform", 0x2052, 200},
};
// Adding or removing a row means changing this count as well.
static_assert(std::size(kParticleSourceTypes) == 64);

// The whole name must match, so "Fire" does not find "FireBall". An unknown name gives null.
const SParticleSourceType* FindParticleSourceType(const std::string& name)
{
    for (const SParticleSourceType& type : kParticleSourceTypes)
        if (strcasecmp(type.name, name.c_str()) == 0)
            return &type;
    return nullptr;
}

// Returns a pointer to the first item with that number, or null. The result type follows the
// list's item type, so one template serves particle and sound sources. The pointer refers into the
// list and should not be kept beyond the command.
template <typename List>
auto FindById(List& list, int32_t id) -> decltype(&*list.begin())
{
    for (auto& item : list)
        if (item.id == id)
            return &item;
    return nullptr;
}

} // namespace

// A number of 0 or more is used as given. A negative one is replaced by the counter, which then
// moves down: at -2 the call returns -2 and leaves -3. At INT32_MIN the counter stays put instead
// of overflowing, and that number is then handed out repeatedly.
int32_t CScript::TakeId(int32_t id, int32_t& counter)
{
    if (id >= 0)
        return id;
    const int32_t taken = counter;
    if (counter > INT32_MIN)
        --counter;
    return taken;
}

// Turns a target and a duration into a velocity per tick. From x 10 to x 30 in 20 ticks gives 1
// per tick. Calling it again during a move replaces that move, measured from the effect's present
// position.
void CScript::StartMotion(SScriptMovingEffect& source, const float target[3], float ticks, float deleteFlag)
{
    source.moving = 1;
    source.deleteAtEnd = ScriptRound(deleteFlag);
    source.ticks = ScriptRound(ticks);
    // Stays at the origin when there is no effect to ask for its position.
    float at[3] = {0.0f, 0.0f, 0.0f};
    if (m_Effects != nullptr && source.effect.effect)
        m_Effects->GetPosition(source.effect.effect.Get(), at);
    // A move over 0 ticks moves nothing; its velocity is never used.
    const float scale = source.ticks != 0 ? 1.0f / static_cast<float>(source.ticks) : 0.0f;
    for (int i = 0; i < 3; ++i)
        source.velocity[i] = (target[i] - at[i]) * scale;
}

// Gives null when no effect store is set. A non-null result therefore implies that m_Effects is
// set, and the callers use it without a further test.
CBaseObject* CScript::MakeEffect(ClassId classId)
{
    return m_Effects != nullptr ? m_Effects->CreateEffect(classId) : nullptr;
}

// True means that the command belongs to this group, even when it found nothing to act on; false
// leaves the command to the caller. The commands that track effects first update their own entry
// and then pass the values to m_Effects.
bool CScript::RunEffectCommand(SSCCmd& cmd)
{
    // Fits the commands whose Float(0) is the effect's number. CreateFX has no number and reads
    // its position from Float(0) to Float(2) instead.
    const float position[3] = {cmd.Float(1), cmd.Float(2), cmd.Float(3)};
    switch (cmd.id) {
    case ScriptWord::CreatePointLight: {
        const int32_t id = ScriptRound(cmd.Float(0));
        SScriptPointLight* slot = nullptr;
        // Takes the first slot that is free or carries the same number. A slot counts as free
        // while it has no effect, so a light recorded without one does not occupy its slot.
        for (SScriptPointLight& light : pointLights) {
            if (!light.effect.effect || light.id == id) {
                slot = &light;
                break;
            }
        }
        // Every one of the 256 slots holds another light: the new one is refused.
        if (slot == nullptr) {
            ReportOnce("Script: all " + std::to_string(kPointLightSlots) + " point lights are in use; " +
                       ScriptName(m_Running) + " makes no more");
            return true;
        }
        // The old effect is released before the slot is overwritten, because the slot's reference
        // to it is gone afterwards.
        slot->effect.Release(m_Effects);
        *slot = SScriptPointLight();
        slot->id = id;
        if (CBaseObject* effect = MakeEffect(ClassId::CEffectPointLight)) {
            slot->effect.effect = effect;
            // Scripts give colour parts on a scale of 255, so 255 becomes 1.0 and 51 becomes 0.2.
            const float colour[3] = {cmd.Float(5) / 255.0f, cmd.Float(6) / 255.0f, cmd.Float(7) / 255.0f};
            m_Effects->SetPointLight(effect, position, cmd.Float(4), colour);
        }
        return true;
    }
    case ScriptWord::MovePointLight:
    case ScriptWord::DeletePointLight: {
        const int32_t id = ScriptRound(cmd.Float(0));
        for (SScriptPointLight& light : pointLights) {
            // A slot without an effect can still carry a number from a light whose effect was not
            // made, so the number alone is not enough to match.
            if (!light.effect.effect || light.id != id)
                continue;
            if (cmd.id == ScriptWord::DeletePointLight) {
                light.effect.Release(m_Effects);
                light = SScriptPointLight();
            } else {
                StartMotion(light, position, cmd.Float(4), cmd.Float(5));
            }
            break;
        }
        return true;
    }
    case ScriptWord::CreateParticleSource: {
        // The name is checked before a number is taken. An unknown type therefore uses up no
        // automatic number and leaves an existing source with that number in place.
        const SParticleSourceType* type = FindParticleSourceType(cmd.String(0));
        if (type == nullptr)
            return true;
        const int32_t id = TakeId(ScriptRound(cmd.Float(0)), nextAutoId);
        SScriptParticleSource* source = FindById(particleSources, id);
        // A source with the same number is released and reset in its entry rather than joined by a
        // second one, so later commands find a single source per number.
        if (source != nullptr)
            source->effect.Release(m_Effects);
        else
            source = &particleSources.emplace_back();
        *source = SScriptParticleSource();
        source->id = id;
        source->lifetime = type->lifetime;
        // The entry stays in the list even when no effect could be made, which is why the attach
        // and size commands test the effect again.
        if (CBaseObject* effect = MakeEffect(ClassId::CEffectParticle)) {
            source->effect.effect = effect;
            m_Effects->SetParticles(effect, position, type->type, cmd.Float(4));
        }
        return true;
    }
    case ScriptWord::MoveParticleSource:
        if (SScriptParticleSource* source = FindById(particleSources, ScriptRound(cmd.Float(0))))
            StartMotion(*source, position, cmd.Float(4), cmd.Float(5));
        return true;
    case ScriptWord::DeleteParticleSource: {
        const int32_t id = ScriptRound(cmd.Float(0));
        for (auto it = particleSources.begin(); it != particleSources.end(); ++it) {
            if (it->id == id) {
                it->effect.Release(m_Effects);
                particleSources.erase(it);
                // The iterator is invalid after the erase, so the search must stop here.
                break;
            }
        }
        return true;
    }
    case ScriptWord::AttachParticleSource:
    case ScriptWord::AttachParticles: {
        SScriptParticleSource* source = FindById(particleSources, ScriptRound(cmd.Float(0)));
        if (source == nullptr || !source->effect.effect || m_Effects == nullptr)
            return true;
        // The two commands differ in how they name the carrier: the first gives its key as a
        // number, the second gives an object whose key is read here. A null object leaves the
        // present carrier unchanged.
        if (cmd.id == ScriptWord::AttachParticleSource)
            m_Effects->SetCarrier(source->effect.effect.Get(), ScriptRound(cmd.Float(1)));
        else if (CBaseObject* carrier = cmd.Object(0))
            m_Effects->SetCarrier(source->effect.effect.Get(), carrier->GetKey());
        return true;
    }
    case ScriptWord::SetParticleSourceSize:
        if (SScriptParticleSource* source = FindById(particleSources, ScriptRound(cmd.Float(0))))
            if (source->effect.effect && m_Effects != nullptr)
                m_Effects->SetParticleSize(source->effect.effect.Get(), cmd.Float(1));
        return true;
    case ScriptWord::CreateLightning: {
        // Unlike particle sources, lightnings are added without looking for the same number, so
        // several can share one and be removed together by DeleteLightning.
        SScriptLightning& lightning = lightnings.emplace_back();
        // The number is converted as in DeleteLightning, so the same argument names the same
        // lightning in both. Automatic numbers come from the counter that particle sources use.
        lightning.id = TakeId(ScriptTrunc(cmd.Float(0)), nextAutoId);
        if (CBaseObject* effect = MakeEffect(ClassId::CEffectLightning)) {
            lightning.effect.effect = effect;
            const float end[3] = {cmd.Float(4), cmd.Float(5), cmd.Float(6)};
            m_Effects->SetLightning(effect, position, end, cmd.Float(7));
        }
        return true;
    }
    case ScriptWord::DeleteLightning: {
        const int32_t id = ScriptTrunc(cmd.Float(0));
        // Goes through the whole list because a number can occur more than once. The iterator
        // advances by itself only when nothing was erased, since erase already returns the next
        // item.
        for (auto it = lightnings.begin(); it != lightnings.end();) {
            if (it->id == id) {
                it->effect.Release(m_Effects);
                it = lightnings.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }
    case ScriptWord::CreateFX: {
        const float at[3] = {cmd.Float(0), cmd.Float(1), cmd.Float(2)};
        CBaseObject* effect = MakeEffect(ClassId::CEffectSound);
        if (effect == nullptr)
            return true;
        m_Effects->SetSound(effect, at, cmd.String(0), ScriptTrunc(cmd.Float(3)), ScriptTrunc(cmd.Float(4)));
        // Not tracked: the world keeps it until it has played.
        return true;
    }
    case ScriptWord::CreateFXSource:
    case ScriptWord::CreateRandomizedFXSource: {
        // Sounds have their own counter, so an automatic sound number can equal an automatic
        // particle number. The two are searched in separate lists and do not clash.
        const int32_t id = TakeId(ScriptRound(cmd.Float(0)), nextAutoFXId);
        SScriptFXSource* source = FindById(fxSources, id);
        if (source != nullptr)
            source->effect.Release(m_Effects);
        else
            source = &fxSources.emplace_back();
        *source = SScriptFXSource();
        source->id = id;
        for (int i = 0; i < 3; ++i)
            source->position[i] = position[i];
        source->value1 = ScriptTrunc(cmd.Float(4));
        source->value2 = ScriptTrunc(cmd.Float(5));
        source->sound = cmd.String(0);
        // A randomized source gets its interval, radius and a zeroed counter here but no effect. A
        // plain source gets its sound effect at once.
        if (cmd.id == ScriptWord::CreateRandomizedFXSource) {
            source->randomized = 1;
            source->minimum = ScriptRound(cmd.Float(6));
            // A maximum below the minimum would leave no interval: it is taken as the minimum.
            source->maximum = std::max(ScriptRound(cmd.Float(7)), source->minimum);
            source->radius = cmd.Float(8);
            source->counter = 0;
        } else if (CBaseObject* effect = MakeEffect(ClassId::CEffectSound)) {
            source->effect.effect = effect;
            m_Effects->SetSound(effect, source->position, source->sound, source->value1, source->value2);
        }
        return true;
    }
    // Numbers are unique among sound sources because creation reuses a matching entry, so the
    // search ends at the first hit.
    case ScriptWord::DeleteFXSource: {
        const int32_t id = ScriptRound(cmd.Float(0));
        for (auto it = fxSources.begin(); it != fxSources.end(); ++it) {
            if (it->id == id) {
                it->effect.Release(m_Effects);
                fxSources.erase(it);
                break;
            }
        }
        return true;
    }
    default: return false;
    }
}
