/*
 * Builds spells and moves their values between objects and streams. A container holds a prototype
 * and a rune list, and Recompute turns the two into its result spell; Clone copies a spell into a
 * new one made by a manager. The high half of a spell's user value is the prototype's position in
 * g_spellDatabase, and the damage kind, the unit-target test and the prototype lookup all start
 * from it. Rune bytes are table positions plus one, so 0 ends the rune string. Both numberings
 * hold only while the database keeps its record order.
 */
#include "world/items/Spell.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/streams/DataStream.h"
#include "world/items/SpellDatabase.h"
#include "world/items/SpellManager.h"
#include "world/rules/RuleMath.h"
#include "world/units/Unit.h"

// The radius is not touched here, unlike an assignment of a fresh CSpellEffect, which zeroes it
// too.
void CSpellEffect::Clear()
{
    type = 0;
    power = 0;
    duration = 0;
    amount = 0;
    trailing = 0;
}

void CSpell::Reset()
{
    effect = CSpellEffect();
    speed = range = manaCost = price = 0;
    targetCount = runeTally = 0;
    flags = castingTime = 0;
    requiredSkill = 1;
    std::memset(runes, 0, sizeof runes);
}

// Leaves the effect as it is, where Reset also puts that back to its defaults. The required skill
// starts at 1, not 0.
int CSpell::Init()
{
    speed = range = manaCost = price = 0;
    targetCount = runeTally = 0;
    flags = castingTime = 0;
    requiredSkill = 1;
    std::memset(runes, 0, sizeof runes);
    return 1;
}

void CSpell::Done() { std::memset(runes, 0, sizeof runes); }

void CSpell::CopyFrom(const CSpell& source)
{
    // Emptying the runes first matters because the loop below stops at the source's first zero:
    // copying two runes over five would otherwise leave three old ones behind. The source must be
    // another spell, since a spell copied onto itself would lose its runes here.
    Done();
    effect = source.effect;
    speed = source.speed;
    range = source.range;
    targetCount = source.targetCount;
    flags = source.flags;
    manaCost = source.manaCost;
    runeTally = source.runeTally;
    price = source.price;
    castingTime = source.castingTime;
    requiredSkill = source.requiredSkill;
    for (int i = 0; i < kRuneBytes && source.runes[i] != 0; ++i)
        runes[i] = source.runes[i];
    // The user value carries the prototype's position, so the copy gives the same damage kind and
    // prototype as its source. The state word is not copied.
    SetUserValue(source.GetUserValue());
}

CSpell* CSpell::Clone(CSpellManager& manager) const
{
    CSpell* spell = manager.NewSpell();
    if (spell != nullptr)
        spell->CopyFrom(*this);
    return spell;
}

// The order and widths are the stream format and must match Load: 14 bytes of effect, 32 from
// speed to casting time, 8 of runes, 4 of state and 4 of skill make the 62 of kStreamSize. The
// user value is not written here.
void CSpell::Save(CDataStream& stream)
{
    stream.WriteUInt8(effect.type);
    stream.WriteUInt8(effect.power);
    stream.WriteUInt32(effect.duration);
    stream.WriteFloat(effect.amount);
    stream.WriteFloat(effect.radius);
    stream.WriteFloat(speed);
    stream.WriteFloat(range);
    stream.WriteInt32(targetCount);
    stream.WriteUInt32(flags);
    stream.WriteFloat(manaCost);
    stream.WriteInt32(runeTally);
    stream.WriteFloat(price);
    stream.WriteUInt32(castingTime);
    stream.Write(runes, kRuneBytes);
    stream.WriteUInt32(GetState());
    stream.WriteInt32(requiredSkill);
}

void CSpell::Load(CDataStream& stream)
{
    // Everything is read before anything is taken: a short stream leaves the spell as it was.
    CSpell read;
    std::memset(read.runes, 0, sizeof read.runes);
    read.effect.type = stream.ReadUInt8();
    read.effect.power = stream.ReadUInt8();
    read.effect.duration = stream.ReadUInt32();
    read.effect.amount = stream.ReadFloat();
    read.effect.radius = stream.ReadFloat();
    read.speed = stream.ReadFloat();
    read.range = stream.ReadFloat();
    read.targetCount = stream.ReadInt32();
    read.flags = stream.ReadUInt32();
    read.manaCost = stream.ReadFloat();
    read.runeTally = stream.ReadInt32();
    read.price = stream.ReadFloat();
    read.castingTime = stream.ReadUInt32();
    const bool runesOk = stream.Read(read.runes, kRuneBytes) == kRuneBytes;
    const uint32_t state = stream.ReadUInt32();
    read.requiredSkill = stream.ReadInt32();
    // Load returns nothing, so the failure is left on the stream for the caller to find, also when
    // only the rune bytes came up short.
    if (!runesOk || !stream.IsOk()) {
        stream.SetOk(false);
        return;
    }
    effect = read.effect;
    speed = read.speed;
    range = read.range;
    targetCount = read.targetCount;
    flags = read.flags;
    manaCost = read.manaCost;
    runeTally = read.runeTally;
    price = read.price;
    castingTime = read.castingTime;
    std::memcpy(runes, read.runes, sizeof runes);
    SetState(state);
    requiredSkill = read.requiredSkill;
}

int CSpell::GetRuneCount() const
{
    int count = 0;
    while (count < kRuneBytes && runes[count] != 0)
        ++count;
    return count;
}

// The case numbers are positions in the prototype table, so inserting or moving records there
// changes which spells count as which kind.
int CSpell::GetDamageKind() const
{
    switch (GetPrototypeIndex()) {
    case 0: case 3: case 6: case 40:
        return kDamageThermal;
    case 1: case 4: case 7: case 41:
        return kDamageElectrical;
    case 2: case 5: case 8:
        return kDamageChemical;
    default:
        return kDamageGeneral;
    }
}

bool CSpell::IsUnitTargeted() const
{
    const int position = GetPrototypeIndex();
    if (position >= 0 && position <= 8)
        return true;
    for (int p : {17, 19, 25, 30, 32, 34, 36, 38})
        if (position == p)
            return true;
    return false;
}

bool CSpell::HasTriggerRune() const
{
    for (int i = 0; i < kRuneBytes && runes[i] != 0; ++i) {
        const CRuneRecord* rune = g_spellDatabase.GetRune(runes[i] - 1);
        if (rune == nullptr)
            continue;
        // Each literal is four bytes long with its closing zero, so the whole code must match:
        // "ic" followed by a third character does not count.
        if (std::memcmp(rune->code, "ic\0", 4) == 0 || std::memcmp(rune->code, "it\0", 4) == 0)
            return true;
    }
    return false;
}

// A spell with no filter bits takes anything, even a null target; once a bit is set, the target
// must be a unit. Hostility counts if either side is hostile to the other. The model checks apply
// with or without a caster.
bool CSpell::AcceptsTarget(CUnit* caster, CBaseObject* target) const
{
    const uint32_t filter = flags & kFilterMask;
    if (filter == 0)
        return true;
    CUnit* unit = target != nullptr ? AsUnit(target) : nullptr;
    if (unit == nullptr)
        return false;
    if (caster != nullptr) {
        const bool hostile = caster->IsHostileTo(*unit) || unit->IsHostileTo(*caster);
        if ((filter & kFilterFriendly) && hostile)
            return false;
        if ((filter & kFilterHostile) && !hostile)
            return false;
    }
    const std::string& model = unit->GetModelName();
    if ((filter & kFilterNoHumans) && (model == "unhuma" || model == "unhufe"))
        return false;
    if ((filter & kFilterNoGoblins) && model == "unmogo")
        return false;
    if ((filter & kFilterNoOrcs) && (model == "unorma" || model == "unorfe"))
        return false;
    if ((filter & kFilterNoLiches) && model == "unmoli")
        return false;
    return true;
}

const CSpellPrototype* GetSpellPrototype(const CSpell& spell)
{
    return g_spellDatabase.GetPrototype(spell.GetPrototypeIndex());
}

int CSpellContainer::Init()
{
    Clear();
    return m_Result.Init();
}

void CSpellContainer::Done()
{
    Clear();
    m_Result.Done();
}

// Nothing is freed: the prototype and the runes are borrowed pointers.
void CSpellContainer::Clear()
{
    m_Prototype = nullptr;
    m_Runes.clear();
}

int CSpellContainer::GetRuneAllowance(const CRuneRecord* rune) const
{
    if (m_Prototype == nullptr || rune == nullptr)
        return 0;
    for (int i = 0; i < 5; ++i)
        if (rune->Letter() == CSpellPrototype::kAllowanceLetters[i])
            return m_Prototype->allowance[i];
    return 1;
}

namespace {

// A value moved by a rune, held at 0 from below.
float AtLeastZero(float value) { return value > 0.0f ? value : 0.0f; }

// A rune that adds to a flag bit by its second letter.
uint32_t FilterBit(char variant)
{
    switch (variant) {
    case 'e': return CSpell::kFilterHostile;
    case 'f': return CSpell::kFilterFriendly;
    case 'g': return CSpell::kFilterNoGoblins;
    case 'h': return CSpell::kFilterNoHumans;
    case 'l': return CSpell::kFilterNoLiches;
    case 'o': return CSpell::kFilterNoOrcs;
    default: return 0;
    }
}

} // namespace

// Starts over from the prototype on each call, so repeating it with the same runes gives the same
// result. A rune's strength is a share of the prototype's value, not of the running one: range 10
// with two "r" runes of 0.5 goes 10, 15, 20. The floor at 0 is applied after each rune, so order
// can matter: strengths -1.5 then 1 give 10, 0, 10, but 1 then -1.5 give 10, 20, 5.
void CSpellContainer::Recompute()
{
    if (m_Prototype == nullptr)
        return;
    const CSpellPrototype& p = *m_Prototype;
    CSpell& r = m_Result;
    r.speed = p.speed;
    r.range = p.range;
    r.targetCount = static_cast<int32_t>(p.targetCount);
    r.manaCost = p.manaCost;
    r.runeTally = p.runeTally;
    r.price = p.price;
    r.castingTime = p.castingTime;
    r.requiredSkill = p.skillLevel;
    r.flags = p.delivery == CSpellPrototype::kNoArea  ? CSpell::kArealess
            : p.delivery == CSpellPrototype::kMissile ? CSpell::kMissile
                                                      : 0;
    // A key that is not found is stored as 255, which makes the user value 0xFF0000; position 3
    // makes it 0x30000. GetPrototypeIndex undoes the shift.
    const int position = g_spellDatabase.FindPrototypeIndex(p.key);
    r.effect.power = CSpell::kEffectPower;
    r.effect.type = position < 0 ? 255 : static_cast<uint8_t>(position);
    r.effect.amount = p.amount;
    // Until the runes are done this field holds an area; the square root after the loop turns it
    // into a radius.
    r.effect.radius = p.area;
    r.effect.duration = p.duration;
    r.SetUserValue(static_cast<int32_t>(static_cast<uint32_t>(position < 0 ? 255 : position) << 16));

    m_RuneBytes.clear();
    for (const CRuneRecord* rune : m_Runes) {
        const float v = rune->strength;
        switch (rune->Letter()) {
        case 'a':
            r.effect.radius = AtLeastZero(r.effect.radius + v * p.area);
            break;
        case 'd': {
            // The sum is taken in 64 bits so that a negative result stops at 0 instead of wrapping
            // to a huge unsigned duration: 100 ticks with strength -2 come to -100 and are held at
            // 0.
            const int64_t sum = int64_t(r.effect.duration) + TruncateToInt(static_cast<float>(p.duration) * v);
            r.effect.duration = static_cast<uint32_t>(std::clamp<int64_t>(sum, 0, UINT32_MAX));
            break;
        }
        case 'e':
            r.effect.amount = AtLeastZero(r.effect.amount + v * p.amount);
            break;
        case 'f':
            r.flags |= FilterBit(rune->code[1]);
            break;
        case 'i':
            if (rune->code[1] == 'c')
                r.flags |= CSpell::kNoImpact;
            else if (rune->code[1] == 't')
                r.flags |= CSpell::kSelfTriggered;
            break;
        case 'm':
            r.manaCost = AtLeastZero(r.manaCost + v * p.manaCost);
            break;
        case 'r':
            r.range = AtLeastZero(r.range + v * p.range);
            break;
        case 't':
            // Adding as unsigned makes an overflow wrap, where a signed sum would be undefined.
            r.targetCount = static_cast<int32_t>(static_cast<uint32_t>(r.targetCount) +
                                                 static_cast<uint32_t>(TruncateToInt(static_cast<float>(p.targetCount) * v)));
            break;
        default:
            break;
        }
        // These totals grow for every rune in the list, also for one whose letter changed nothing
        // above.
        r.runeTally += 1;
        r.requiredSkill += rune->skillLevel;
        r.manaCost += rune->manaCost;
        r.price += rune->price;
        m_RuneBytes.push_back(static_cast<uint8_t>(g_spellDatabase.FindRuneIndex(rune->Code()) + 1));
    }
    // The radius of a circle with that area: 12.57 becomes about 2.
    if (r.effect.radius > 0.0f)
        r.effect.radius = std::sqrt(r.effect.radius / 3.1415927f);
    // Runes cannot make the spell cheaper than its prototype: a cost of 10 with one "m" rune of
    // strength -0.5 and an own cost of 2 goes 10, 5, 7 and ends at 10.
    r.manaCost = std::max(p.manaCost, r.manaCost);

    // Bytes are ordered as signed values, so 128 and above come first: 200 compares as -56 and
    // goes before 5.
    std::sort(m_RuneBytes.begin(), m_RuneBytes.end(),
              [](uint8_t a, uint8_t b) { return static_cast<int8_t>(a) < static_cast<int8_t>(b); });
    std::memset(r.runes, 0, sizeof r.runes);
    // Only the first eight sorted bytes fit in the spell; runes past them still count in the
    // values above.
    for (size_t i = 0; i < m_RuneBytes.size() && i < CSpell::kRuneBytes && m_RuneBytes[i] != 0; ++i)
        r.runes[i] = m_RuneBytes[i];
}
