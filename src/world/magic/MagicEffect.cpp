// The magic effect's life, hits, visual builders, footprint and save; its rules by effect type are
// in MagicEffectStart.cpp and MagicEffectLast.cpp.
#include "world/magic/MagicEffect.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "ai/navigation/map/AIMap.h"
#include "ai/navigation/map/CellSet.h"
#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "world/effects/EffectArrow.h"
#include "world/effects/EffectLightning.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectPointLight.h"
#include "world/effects/EffectSound.h"
#include "world/effects/EffectSoundSeq.h"
#include "world/effects/EffectWall.h"
#include "world/items/SpellDatabase.h"
#include "world/magic/MagicWorld.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// One cell set serves every magic effect: footprints are filled, laid and dropped at once.
CCellSet& SharedCellSet()
{
    // Created on first use. The contents hold only until the next fill, so they must be used
    // straight after FillFootprint.
    static CCellSet set;
    return set;
}

bool IsFinite(const CVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float ObjectHeight(CMapObject& object)
{
    // Units report their own full height; other objects are measured by their bounding box.
    if (auto* unit = dynamic_cast<CUnit*>(&object))
        return unit->GetFullHeight();
    return object.boxHigh.z - object.boxLow.z;
}

} // namespace

// The aim point lies above the object's position by its full height, at its top rather than its
// middle.
CVector GetSpellAimPoint(CMapObject& object)
{
    CVector aim = object.m_LocalPosition;
    aim.z += ObjectHeight(object);
    return aim;
}

CMagicEffect::~CMagicEffect()
{
    // After Abandon the world is null, and nothing of it may be touched any more.
    if (world == nullptr)
        return;
    // The footprint goes first, because for some types its cells are worked out from the main
    // visual.
    if (footprint != 0)
        RemoveFootprint();
    RemoveEffect(mainEffect);
    // Sound and light are merely released here and not taken out of the world, unlike in Finish.
    soundEffect.Reset();
    lightEffect.Reset();
}

// Lets go of the world without removing visuals from it. The footprint must be lifted while the
// world and the main visual are still held; afterwards Update returns 0 at once.
void CMagicEffect::Abandon()
{
    if (world != nullptr && footprint != 0)
        RemoveFootprint();
    mainEffect.Reset();
    soundEffect.Reset();
    lightEffect.Reset();
    caster.Reset();
    target.Reset();
    world = nullptr;
}

// Only stores the data; the spell is copied, so the source may change later. Visuals and hits wait
// for the first Update, which finds the starting state.
void CMagicEffect::Setup(CMagicWorld* owner, const CSpell& source, CUnit* castingUnit, const CVector& from,
                         CMapObject* object, const CVector& point, uint8_t byte)
{
    world = owner;
    spell.CopyFrom(source);
    caster.Assign(castingUnit);
    origin = from;
    target.Assign(object);
    targetPoint = point;
    attachment = byte;
    state = kStarting;
}

// Returns 1 while the effect goes on and 0 when it is over. One call handles one state, so a state
// set during it is acted on at the next call.
int CMagicEffect::Update()
{
    if (world == nullptr)
        return 0;
    switch (state) {
    case kStarting:
        Start();
        return 1;
    case kTravelling:
        Travel();
        return 1;
    case kLasting:
        Last();
        return 1;
    // The ending state lands here, as does any value not listed.
    default:
        Finish();
        return 0;
    }
}

void CMagicEffect::Finish()
{
    // Must precede RemoveVisuals, which drops the main visual that the footprint is recomputed
    // from.
    if (footprint != 0)
        RemoveFootprint();
    RemoveVisuals();
}

// False reports that the target is gone. Losing the caster is not fatal: the reference is cleared
// and later hits have no attacker. An object that is both counts as the target.
bool CMagicEffect::OnObjectRemoved(CMapObject* object)
{
    if (object != nullptr && object == target.Get())
        return false;
    if (object != nullptr && object == caster.Get())
        caster.Reset();
    return true;
}

int32_t CMagicEffect::Duration() const
{
    // The cap is applied while the value is still unsigned, so a huge duration cannot turn
    // negative in the cast.
    return static_cast<int32_t>(std::min(spell.effect.duration, static_cast<uint32_t>(kLongestTimer)));
}

const CSpellPrototype* CMagicEffect::Prototype() const
{
    return GetSpellPrototype(spell);
}

// Close to a cube root, so strong spells do not swell in proportion. The ratio is held to 1 to 8,
// which gives 0.8 at the low end and about 1.79 at the high end.
float CMagicEffect::Intensity(float ratio)
{
    return std::pow(std::min(std::max(ratio, 1.0f), 8.0f), 0.33f) - 0.2f;
}

float CMagicEffect::GetIntensity() const
{
    const CSpellPrototype* prototype = Prototype();
    // Without a prototype, or with an amount of 0 that cannot be divided by, the neutral 1.0 is
    // used.
    if (prototype == nullptr || prototype->amount == 0.0f)
        return 1.0f;
    return Intensity(spell.effect.amount / prototype->amount);
}

CDamageRecord CMagicEffect::BuildDamage() const
{
    CDamageRecord record;
    for (float& amount : record.amounts)
        amount = 0.0f;
    record.weaponValue = 0;
    record.attackValue = FLT_MAX;
    record.power = 0.0f;
    record.armourFactor = 1.0f;
    record.location = 6;
    record.extraWord = 0;
    record.extraMultiplier = 1.0f;
    record.sourceValue = 0;
    int kind = -1;
    int area = 0;
    // The type chooses one damage kind and whether it is an area hit. Types not listed leave the
    // kind at -1 and the record without damage.
    switch (GetType()) {
    case 0: case 3: case 40: kind = kDamageThermal; break;
    case 1: case 4: case 41: kind = kDamageElectrical; break;
    case 2: kind = kDamageChemical; break;
    case 5: case 8: kind = kDamageChemical; area = 1; break;
    case 6: case 39: kind = kDamageThermal; area = 1; break;
    case 7: kind = kDamageElectrical; area = 1; break;
    default: break;
    }
    if (kind >= 0) {
        // The kind gets the whole share of 1, while the size of the hit is carried by the power.
        record.amounts[kind] = 1.0f;
        record.power = spell.effect.amount;
        record.extraWord = area;
    }
    // Lasting effects hit every 4 ticks.
    if (spell.effect.duration > 1) {
        // The total is spread over the hits. A duration of 40 gives a share of 0.1, so a spell
        // amount of 50 becomes a power of 5 per hit, and ten hits add up to 50. The armour factor
        // shrinks by the same share.
        float share = 4.0f / static_cast<float>(spell.effect.duration);
        record.armourFactor = share;
        record.power = share * record.power;
    }
    return record;
}

void CMagicEffect::HitTarget(const CDamageRecord& damage, CMapObject& object)
{
    CUnit* castingUnit = caster.Get();
    // The spell's target rule is judged from the caster's side, so without a caster it is skipped
    // and the object is hit.
    if (castingUnit != nullptr && !spell.AcceptsTarget(castingUnit, &object))
        return;
    // The flag hides the attacker, yet the caster is still passed as the last argument.
    CMapObject* attacker = (flags & kAttackerWithheld) != 0 ? nullptr : castingUnit;
    world->DeliverDamage(object, damage, attacker, castingUnit);
}

// Units with a non-zero movement class qualify whatever their size. Those of class 0 qualify if
// they have no prototype or are smaller than 0.5.
bool CMagicEffect::CanBeHitByArea(CUnit& unit)
{
    if (unit.movementClass != 0)
        return true;
    const CUnitPrototype* prototype = unit.GetPrototype();
    return prototype == nullptr || prototype->size < 0.5f;
}

// One record serves every unit, so the damage is not divided among them or reduced with distance.
void CMagicEffect::HitInRadius()
{
    CDamageRecord damage = BuildDamage();
    std::vector<CUnit*> units;
    world->FindUnitsInRadius(origin, spell.effect.radius, units);
    for (CUnit* unit : units)
        if (unit != nullptr && CanBeHitByArea(*unit))
            HitTarget(damage, *unit);
}

void CMagicEffect::HitInStrip(const CVector& direction)
{
    CDamageRecord damage = BuildDamage();
    float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    std::vector<CUnit*> units;
    // The radius bounds the strip's length around the origin, and the test below narrows it to its
    // width.
    world->FindUnitsInRadius(origin, spell.effect.radius, units);
    for (CUnit* unit : units) {
        if (unit == nullptr || !CanBeHitByArea(*unit))
            continue;
        float dx = unit->m_LocalPosition.x - origin.x;
        float dy = unit->m_LocalPosition.y - origin.y;
        // Horizontal distance from the line through the origin along the direction.
        float off = length > 0.0f ? std::fabs(dx * direction.y - dy * direction.x) / length
                                  : std::sqrt(dx * dx + dy * dy);
        // The strip is 1 wide and runs both ways from the origin. For direction (2, 0) and offset
        // (3, 0.4) the distance is 0.8 / 2 = 0.4, a hit. A direction without horizontal length
        // leaves a disc of radius 0.5.
        if (off <= 0.5f)
            HitTarget(damage, *unit);
    }
}

float CMagicEffect::Ground(const CVector& at) const
{
    return world->GetHeight(at.x, at.y);
}

// The height is measured from the ground under the point; the point's own z is ignored.
CVector CMagicEffect::Above(const CVector& at, float h) const
{
    return {at.x, at.y, Ground(at) + h};
}

// Null both without a target and for a target that is not a unit.
CUnit* CMagicEffect::TargetUnit() const
{
    return dynamic_cast<CUnit*>(target.Get());
}

void CMagicEffect::BuildArrow(int32_t particleType, float scale, const std::string& sound)
{
    auto* arrow = dynamic_cast<CEffectArrow*>(world->CreateEffect(ClassId::CEffectArrow));
    if (arrow == nullptr)
        return;
    arrow->m_LocalPosition = origin;
    // The target is passed as a key, not as a pointer to the object.
    arrow->SetTarget(target.GetKey());
    arrow->particleType = particleType;
    arrow->particleScale = scale;
    if (const CSpellPrototype* prototype = Prototype()) {
        arrow->lightColour = {prototype->lightColour[0], prototype->lightColour[1], prototype->lightColour[2]};
        arrow->lightRadius = prototype->lightStrength;
    }
    arrow->soundName = sound;
    // Without a caster, the shooter key and the hand flag keep the arrow's own defaults.
    if (caster) {
        arrow->shooterKey = CasterKey();
        arrow->fromHand = 1;
    }
    // The arrow is filled in completely before the world receives it; the reference kept
    // afterwards lets RemoveVisuals find it.
    world->AddEffect(arrow);
    mainEffect.Assign(arrow);
}

CEffect* CMagicEffect::BuildParticle(int32_t type, const CVector& at, float scale, float strength,
                                     const CVector& velocity, int32_t carrier, bool main)
{
    // These two particle types need the wall class, whose extent FillFootprint reads for effect
    // type 6.
    bool wall = type == 8208 || type == 8212;
    auto* particle = dynamic_cast<CEffectParticle*>(
        world->CreateEffect(wall ? ClassId::CEffectWall : ClassId::CEffectParticle));
    if (particle == nullptr)
        return nullptr;
    particle->particleType = type;
    particle->m_LocalPosition = at;
    particle->scale = scale;
    particle->parameterA = strength;
    particle->StoreVelocity(velocity);
    particle->carrierKey = carrier;
    world->AddEffect(particle);
    // A secondary particle leaves the main reference alone, so the caller must keep the returned
    // pointer if it wants to reach it again.
    if (main)
        mainEffect.Assign(particle);
    return particle;
}

void CMagicEffect::BuildLightning(const CVector& from, const CVector& to, float strength, int32_t sourceKey,
                                  int32_t targetKey, bool demon)
{
    auto* bolt = dynamic_cast<CEffectLightning*>(world->CreateEffect(ClassId::CEffectLightning));
    if (bolt == nullptr)
        return;
    bolt->SetEndPoints(from, to, strength);
    bolt->SetObjects(sourceKey, targetKey);
    bolt->SetDemonStyle(demon);
    world->AddEffect(bolt);
    // Kept as the main visual because the footprint of type 7 is derived from the bolt's end
    // points.
    mainEffect.Assign(bolt);
}

// No reference is kept, so this unlooped sound is not removed along with the effect.
void CMagicEffect::BuildSound(const std::string& name, const CVector& at, float inner, float outer)
{
    auto* sound = dynamic_cast<CEffectSound*>(world->CreateEffect(ClassId::CEffectSound));
    if (sound == nullptr)
        return;
    sound->SetName(name);
    sound->m_LocalPosition = at;
    sound->innerRadius = inner;
    sound->outerRadius = outer;
    sound->highPriority = 1;
    sound->looped = 0;
    world->AddEffect(sound);
}

void CMagicEffect::BuildSequence(const std::string& start, const std::string& list, int count, const CVector& at)
{
    auto* sequence = dynamic_cast<CEffectSoundSeq*>(world->CreateEffect(ClassId::CEffectSoundSeq));
    if (sequence == nullptr)
        return;
    sequence->SetSounds(start, list, count);
    sequence->m_LocalPosition = at;
    sequence->innerRadius = 10.0f;
    sequence->outerRadius = 50.0f;
    sequence->highPriority = 1;
    world->AddEffect(sequence);
    // Unlike a single sound, the sequence is remembered, so RemoveVisuals can take it out of the
    // world.
    soundEffect.Assign(sequence);
}

void CMagicEffect::BuildLight(const CVector& at, float strength, const CVector& velocity)
{
    auto* light = dynamic_cast<CEffectPointLight*>(world->CreateEffect(ClassId::CEffectPointLight));
    if (light == nullptr)
        return;
    if (const CSpellPrototype* prototype = Prototype())
        light->colour = {prototype->lightColour[0], prototype->lightColour[1], prototype->lightColour[2]};
    light->m_LocalPosition = at;
    light->radius = strength;
    light->StoreVelocity(velocity);
    light->lightFlags = CEffectPointLight::kSpellLightFlags;
    world->AddEffect(light);
    lightEffect.Assign(light);
}

CVector CMagicEffect::RisingVelocity() const
{
    const CSpellPrototype* prototype = Prototype();
    if (prototype == nullptr)
        return {};
    // The divisor is raised to at least 1, which rules out division by zero. A strength of 6 rises
    // at 2 with a divisor of 3, and at 6 with a divisor of 0.
    return {0.0f, 0.0f, prototype->lightStrength / std::max(1.0f, prototype->lightRiseDivisor)};
}

void CMagicEffect::RiseLight()
{
    if (lightEffect)
        lightEffect->SetVelocity(RisingVelocity());
}

// The impact light is half as strong again as the prototype's and rises faster to match. Strength
// 6 with divisor 3 gives radius 9 and speed 3; without a prototype both are 0.
void CMagicEffect::ImpactLight(const CVector& at)
{
    const CSpellPrototype* prototype = Prototype();
    float strength = prototype != nullptr ? prototype->lightStrength : 0.0f;
    CVector rise = RisingVelocity();
    BuildLight(at, 1.5f * strength, {1.5f * rise.x, 1.5f * rise.y, 1.5f * rise.z});
}

void CMagicEffect::RemoveEffect(CInstanceRef<CEffect>& effect)
{
    // The key is read while the reference still holds the effect. The reset after it makes a
    // repeated call do nothing.
    if (effect)
        world->RemoveEffect(effect->GetKey());
    effect.Reset();
}

void CMagicEffect::RemoveVisuals()
{
    RemoveEffect(mainEffect);
    RemoveEffect(soundEffect);
    RemoveEffect(lightEffect);
}

// Recomputes the cells from the present origin, spell and main visual rather than storing them.
// These must not change between stamping and removal, or other cells would be unmarked than were
// marked. False means no map, no fitting visual or a type without a footprint.
bool CMagicEffect::FillFootprint()
{
    CAIMap* map = world->GetAIMap();
    if (map == nullptr)
        return false;
    CCellSet& set = SharedCellSet();
    set.Clear();
    switch (GetType()) {
    case 6: {
        auto* wall = dynamic_cast<CEffectWall*>(mainEffect.Get());
        if (wall == nullptr)
            return false;
        set.AddFrontDisc(*map, origin.x, origin.y, 0.5f, wall->extent);
        return true;
    }
    case 7: {
        auto* bolt = dynamic_cast<CEffectLightning*>(mainEffect.Get());
        if (bolt == nullptr)
            return false;
        // The disc is stretched by half the bolt to each side of the origin. A bolt from (0, 0) to
        // (4, 2) gives a half of (2, 1).
        CVector half{(bolt->end.x - bolt->start.x) * 0.5f, (bolt->end.y - bolt->start.y) * 0.5f,
                     (bolt->end.z - bolt->start.z) * 0.5f};
        set.AddFrontDisc(*map, origin.x, origin.y, 0.5f, half);
        return true;
    }
    case 8:
    case 39:
        set.AddDisc(*map, origin.x, origin.y, spell.effect.radius);
        return true;
    default:
        return false;
    }
}

void CMagicEffect::StampFootprint()
{
    // The flag keeps the cells from being marked twice. A successful fill also proves that the map
    // used below exists.
    if (footprint != 0 || !FillFootprint())
        return;
    world->GetAIMap()->AddAreaMark(SharedCellSet());
    footprint = 1;
}

void CMagicEffect::RemoveFootprint()
{
    if (footprint == 0)
        return;
    // The flag is cleared even if the cells can no longer be worked out, so removal is not tried
    // again.
    if (FillFootprint())
        world->GetAIMap()->RemoveAreaMark(SharedCellSet());
    footprint = 0;
}

// Objects and visuals are written as keys, and the order must match Load, including the origin at
// both ends. The footprint flag is not saved; Load decides from type, state and timer whether to
// stamp.
void CMagicEffect::Save(CDataStream& stream)
{
    WriteVector(stream, origin);
    stream.WriteInt32(caster.GetKey());
    stream.WriteInt32(target.GetKey());
    WriteVector(stream, targetPoint);
    stream.WriteInt32(state);
    spell.Save(stream);
    stream.WriteInt32(spell.GetUserValue());
    stream.WriteInt32(mainEffect.GetKey());
    stream.WriteInt32(soundEffect.GetKey());
    stream.WriteInt32(lightEffect.GetKey());
    stream.WriteInt32(timer);
    stream.WriteUInt32(flags);
    WriteVector(stream, origin);
}

bool CMagicEffect::Load(CDataStream& stream, CMagicWorld* owner)
{
    // Everything is read into locals first, so a refused save leaves this effect as it was.
    CVector firstOrigin = ReadVector(stream);
    int32_t casterKey = stream.ReadInt32();
    int32_t targetKey = stream.ReadInt32();
    CVector point = ReadVector(stream);
    int32_t newState = stream.ReadInt32();
    CSpell read;
    read.Load(stream);
    int32_t kindWord = stream.ReadInt32();
    int32_t keys[3];
    for (int32_t& key : keys)
        key = stream.ReadInt32();
    int32_t newTimer = stream.ReadInt32();
    uint32_t newFlags = stream.ReadUInt32();
    CVector newOrigin = ReadVector(stream);
    (void)firstOrigin; // both copies name the same field; the second one is kept
    // Points and the spell's numbers feed tick counts, footprints and hit tests: a save that holds
    // infinities or NaNs is damaged.
    bool finite = IsFinite(newOrigin) && IsFinite(point) && std::isfinite(read.speed) &&
                  std::isfinite(read.effect.amount) && std::isfinite(read.effect.radius);
    // The state must be one that Update knows. Clearing the stream's flag passes the refusal on to
    // whoever reads further.
    if (!stream.IsOk() || owner == nullptr || newState < kStarting || newState > kEnding || !finite) {
        stream.SetOk(false);
        return false;
    }
    // An old footprint must be lifted before world, origin, spell and visuals are replaced, since
    // its cells are derived from them.
    if (footprint != 0)
        RemoveFootprint();
    world = owner;
    origin = newOrigin;
    // Key -1 stands for no object, and an object that is not a unit gives no caster. The world
    // must already hold the objects and visuals for their keys to be found.
    caster.Assign(dynamic_cast<CUnit*>(casterKey != -1 ? owner->GetObject(casterKey) : nullptr));
    target.Assign(targetKey != -1 ? owner->GetObject(targetKey) : nullptr);
    targetPoint = point;
    state = newState;
    spell.CopyFrom(read);
    // Set after the copy, so that the separately saved value is the one that stays.
    spell.SetUserValue(kindWord);
    CInstanceRef<CEffect>* effects[3] = {&mainEffect, &soundEffect, &lightEffect};
    for (int i = 0; i < 3; ++i)
        effects[i]->Assign(keys[i] != -1 ? owner->FindEffect(keys[i]) : nullptr);
    timer = newTimer;
    flags = newFlags;
    int type = GetType();
    // Type 39 is marked throughout its lasting state, types 6 to 8 only while the timer is not
    // negative. The stamp comes last because it needs the origin, spell and main visual restored
    // above.
    bool marked = type == 39 || ((type == 6 || type == 7 || type == 8) && timer > -1);
    if (state == kLasting && marked)
        StampFootprint();
    return true;
}
