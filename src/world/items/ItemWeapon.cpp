// Weapons: their damage, the rules that read a weapon by its kind word, and the names of the
// figures and textures that show it.
#include <climits>

#include "core/math/IsaacRandom.h"
#include "core/streams/DataStream.h"
#include "world/items/Item.h"
#include "world/items/ItemNames.h"
#include "world/rules/UnitParams.h"

namespace {

// A kind word holds the weapon index in its high 16 bits and the material index in its low 16
// bits: 0x00030002 is weapon 3 of material 2. The cast to unsigned before the shift keeps a word
// with its top bit set from turning into a negative index.
const CWeaponPrototype* WeaponOf(int32_t kindWord)
{
    return g_itemDatabase.weapons.Get(static_cast<int>(static_cast<uint32_t>(kindWord) >> 16));
}

const CItemMaterial* MaterialOf(int32_t kindWord) { return g_itemDatabase.materials.Get(kindWord & 0xFFFF); }

} // namespace

const char* GetWeaponTypeCode(int32_t type)
{
    // The position in the list is the shape code, so the order is fixed: 0 to 4 are the hand
    // weapons, 5 the bow and 6 the crossbow, as the figure part names further down also assume.
    static const char* const kCodes[] = {"sw", "ax", "dg", "sp", "hm", "bw", "cb"};
    // A type without a code of its own is named as a sword.
    return type >= 0 && type <= 6 ? kCodes[type] : "sw";
}

// One integer and three floats follow the common fields, and Load must read them with the same
// types and in the same order.
void CItemWeapon::Save(CDataStream& stream)
{
    CItem::Save(stream);
    stream.WriteInt32(attackExtra);
    stream.WriteFloat(minDamage);
    stream.WriteFloat(damageRange);
    stream.WriteFloat(reach);
}

void CItemWeapon::Load(CDataStream& stream)
{
    SState state;
    ReadState(stream, state);
    const int32_t extra = stream.ReadInt32();
    const float minimum = stream.ReadFloat();
    const float range = stream.ReadFloat();
    const float r = stream.ReadFloat();
    // The fields are stored only past this test, so a failed read cannot leave a weapon with new
    // damage and an old reach.
    if (!stream.IsOk())
        return;
    ApplyState(state);
    attackExtra = extra;
    minDamage = minimum;
    damageRange = range;
    reach = r;
}

// The prototype supplies damage and reach but not attackExtra, which this method leaves as it is.
void CItemWeapon::InitFromPrototype(const CItemPrototype& record)
{
    CItem::InitFromPrototype(record);
    if (const auto* weapon = dynamic_cast<const CWeaponPrototype*>(&record)) {
        minDamage = weapon->minDamage;
        damageRange = weapon->damageRange;
        reach = weapon->reach;
    }
}

// The floats are compared exactly, so weapons whose damage or reach differs by the smallest step
// are not the same.
bool CItemWeapon::IsSame(const CItem& other) const
{
    if (&other == this)
        return true;
    const auto* o = dynamic_cast<const CItemWeapon*>(&other);
    return o != nullptr && CItem::IsSame(other) && attackExtra == o->attackExtra && minDamage == o->minDamage &&
           damageRange == o->damageRange && reach == o->reach;
}

int CItemWeapon::CopyFrom(CItem& target, CSpellManager* spellManager) const
{
    auto* t = dynamic_cast<CItemWeapon*>(&target);
    if (t == nullptr || !CItem::CopyFrom(target, spellManager))
        return 0;
    t->attackExtra = attackExtra;
    t->minDamage = minDamage;
    t->damageRange = damageRange;
    t->reach = reach;
    return 1;
}

// A missing prototype gives 0, which is also the sword's code. GetWeaponTypeByKind gives -1 in
// that case, so the two are not interchangeable.
int32_t CItemWeapon::GetPrototypeType() const
{
    const CWeaponPrototype* p = GetWeaponPrototype();
    return p != nullptr ? p->shapeCode : 0;
}

void CItemWeapon::GetPrototypeDamage(float out[kDamageKindCount]) const
{
    const CWeaponPrototype* p = GetWeaponPrototype();
    for (int k = 0; k < kDamageKindCount; ++k)
        out[k] = p != nullptr ? p->damage[k] : 0.0f;
}

// The result runs from minDamage to minDamage plus damageRange. With minDamage 4 and damageRange
// 6, a draw of 0 gives 4, the highest draw gives 10 and a draw in the middle about 7.
float CItemWeapon::RollDamage() const
{
    // A weapon with fixed damage returns before drawing, so it does not advance the shared random
    // sequence.
    if (damageRange == 0.0f)
        return minDamage;
    const uint32_t r = GetIsaacRandom().Next();
    return minDamage + static_cast<float>(r) * damageRange * (1.0f / 4294967295.0f);
}

uint8_t CItemWeapon::GetMeleeBonus() const
{
    const CWeaponPrototype* p = GetWeaponPrototype();
    return p != nullptr ? p->bonusBytes[0] : 0;
}

uint8_t CItemWeapon::GetRangedBonus() const
{
    const CWeaponPrototype* p = GetWeaponPrototype();
    return p != nullptr ? p->bonusBytes[1] : 0;
}

std::string CItemWeapon::GetFigureName() const
{
    return FormatWeaponFigureName(GetPrototypeIndex(), GetMaterialIndex());
}

// Gives the first entry of the prototype's first list, or an empty string when the prototype is
// missing or the list is empty.
std::string CItemWeapon::GetPictureName() const
{
    const CWeaponPrototype* p = GetWeaponPrototype();
    return p != nullptr && !p->lists[0].empty() ? p->lists[0].front() : std::string();
}

std::string CItemWeapon::GetInterfaceFigureName() const
{
    return FormatText("initwe%s%dweapon", GetWeaponTypeCode(GetPrototypeType()), GetFigureNumber());
}

// A prototype "Long Sword" of material "Iron" gives the entry "weapon long_sword iron". A missing
// record leaves its place empty, but the method still returns true.
bool CItemWeapon::GetTextKeys(STextItemKeys& keys) const
{
    const CWeaponPrototype* p = GetWeaponPrototype();
    const CItemMaterial* m = g_itemDatabase.materials.Get(GetMaterialIndex());
    keys.entry = "weapon " + (p != nullptr ? TextNamePart(p->name) : "") + " " + (m != nullptr ? TextNamePart(m->name) : "");
    keys.kindKey = "item_weapon";
    return true;
}

int32_t GetWeaponTypeByKind(int32_t kindWord)
{
    const CWeaponPrototype* p = WeaponOf(kindWord);
    return p != nullptr ? p->shapeCode : -1;
}

// The material scales the prototype's damage: minDamage 4 with a damageFactor of 1.5 gives 6. Both
// records must exist, or the result is 0.
float GetWeaponMinDamage(int32_t kindWord)
{
    const CWeaponPrototype* p = WeaponOf(kindWord);
    const CItemMaterial* m = MaterialOf(kindWord);
    return p != nullptr && m != nullptr ? m->damageFactor * p->minDamage : 0.0f;
}

// The range is added before the material's factor is applied, so it is scaled too: minDamage 4,
// damageRange 6 and factor 1.5 give 15.
float GetWeaponMaxDamage(int32_t kindWord)
{
    const CWeaponPrototype* p = WeaponOf(kindWord);
    const CItemMaterial* m = MaterialOf(kindWord);
    return p != nullptr && m != nullptr ? (p->minDamage + p->damageRange) * m->damageFactor : 0.0f;
}

float GetWeaponWeight(int32_t kindWord)
{
    const CWeaponPrototype* p = WeaponOf(kindWord);
    const CItemMaterial* m = MaterialOf(kindWord);
    return p != nullptr && m != nullptr ? m->weightFactor * p->weight : 0.0f;
}

// The lowest index with nonzero damage wins, even if a later kind does more. A weapon with no
// damage at all, or a missing one, counts as general.
int GetWeaponDamageKind(int32_t kindWord)
{
    if (const CWeaponPrototype* p = WeaponOf(kindWord))
        for (int k = 0; k < kDamageKindCount; ++k)
            if (p->damage[k] != 0.0f)
                return k;
    return kDamageGeneral;
}

float GetWeaponStatA(int32_t kindWord)
{
    const CWeaponPrototype* p = WeaponOf(kindWord);
    return p != nullptr ? p->firstRating : 0.0f;
}

float GetWeaponStatB(int32_t kindWord)
{
    const CWeaponPrototype* p = WeaponOf(kindWord);
    return p != nullptr ? p->secondRating : 0.0f;
}

// Shape codes 0 to 4 and the unarmed class use the first bonus byte, the one GetMeleeBonus
// returns; codes 5 and 6 use the second, as in GetRangedBonus. Any other code gives 0.
float GetWeaponClassBonus(int32_t kindWord)
{
    const CWeaponPrototype* p = WeaponOf(kindWord);
    if (p == nullptr)
        return 0.0f;
    const int32_t type = p->shapeCode;
    if ((type >= 0 && type <= 4) || type == kUnarmedClass)
        return p->bonusBytes[0];
    if (type == 5 || type == 6)
        return p->bonusBytes[1];
    return 0.0f;
}

// Takes separate indexes, not a kind word, and needs both records, or the name is empty. Shape
// code 0, figure 3, material code "ir" and variant 1 give "sw_03.ir.1".
std::string FormatWeaponFigureName(int prototypeIndex, int materialIndex)
{
    const CWeaponPrototype* p = g_itemDatabase.weapons.Get(prototypeIndex);
    const CItemMaterial* m = g_itemDatabase.materials.Get(materialIndex);
    if (p == nullptr || m == nullptr)
        return {};
    return FormatText("%s_%.2d.%s.%d", GetWeaponTypeCode(p->shapeCode), p->figureNumber, m->figureCode.c_str(),
                      p->figureVariant);
}

// Returns false, with out empty, only for a missing prototype. Codes 0 to 4 add the figure number,
// so code 1 with figure 3 gives "baseaxe03", while every other code has a fixed name that ignores
// it.
bool GetWeaponBaseFigureName(int prototypeIndex, std::string& out)
{
    out.clear();
    const CWeaponPrototype* p = g_itemDatabase.weapons.Get(prototypeIndex);
    if (p == nullptr)
        return false;
    static const char* const kBases[] = {"basesword", "baseaxe", "basedagger", "basepike", "baseclub"};
    if (p->shapeCode >= 0 && p->shapeCode <= 4)
        out = FormatText("%s%.2d", kBases[p->shapeCode], p->figureNumber);
    else if (p->shapeCode == 5)
        out = "basearrow00";
    else if (p->shapeCode == 6)
        out = "basearrow01";
    else
        out = "baser_hand3";
    return true;
}

// The list stays empty for a missing prototype and also for shape codes outside 0 to 6, so an
// empty list does not prove that the index is wrong.
void ListWeaponFigureParts(int prototypeIndex, std::vector<std::string>& out)
{
    out.clear();
    const CWeaponPrototype* p = g_itemDatabase.weapons.Get(prototypeIndex);
    if (p == nullptr)
        return;
    const std::string n = FormatText("%.2d", p->figureNumber);
    static const char* const kParts[] = {"sword", "axe", "dagger", "pike", "club"};
    // This test keeps the index inside the five part names. Code 1 with figure 3 gives the single
    // part "rh3.axe03".
    if (p->shapeCode >= 0 && p->shapeCode <= 4) {
        out = {std::string("rh3.") + kParts[p->shapeCode] + n};
    } else if (p->shapeCode == 5) {
        // A bow's first part has the "lh3." prefix and its arrow "rh3.", while the other weapons
        // have "rh3." on their first part. The quiver and arrows do not depend on the figure
        // number.
        out = {"lh3.bwpartb" + n, "bwparta" + n, "bwtetivaa" + n, "bwtetivab" + n, "quiver", "arrows", "rh3.arrow00"};
    } else if (p->shapeCode == 6) {
        const std::string c = "crbow" + n;
        out = {"rh3." + c + "main", c + "part01", c + "part02", c + "tetiva01", c + "tetiva02", "quiver", "arrows"};
    }
}
