/*
 * Holds what the item classes share: charge, prototype lookup, the attached spell, comparison,
 * copying and storage. The kind word selects a prototype, but the working values are the item's
 * own copies, set by InitFromPrototype, CopyFrom or ApplyState. Spells belong to a spell manager,
 * so a saved item carries just the spell's key and a copied item needs a clone. Loading reads into
 * a separate state first and applies it when the stream is still good.
 */
#include "world/items/Item.h"

#include "core/objects/BaseManager.h"
#include "core/streams/DataStream.h"
#include "world/items/ItemOwner.h"
#include "world/items/Spell.h"
#include "world/items/SpellManager.h"

CItem::~CItem() = default;

int CItem::Init()
{
    count = 1;
    m_Spell.Reset();
    return 1;
}

void CItem::Done()
{
    // Lets go of the references; the numeric values stay.
    m_Spell.Reset();
    ownerRef.Assign(nullptr);
    interfaceData.Assign(nullptr);
}

int CItem::Segment()
{
    // Exact equality works because the steps below set the charge to the capacity itself when it
    // fills.
    if (charge == chargeCapacity)
        return 0;
    // A rate of zero or less fills the item at once.
    if (rechargeRate <= 0.0f) {
        charge = chargeCapacity;
        return 1;
    }
    // The step is a share of the capacity: at rate 0.001 a capacity of 50 gains 0.05 per tick and
    // fills from empty in about 1000 ticks.
    charge += chargeCapacity * rechargeRate;
    // The negated test also replaces a charge that is not a number.
    if (!(charge < chargeCapacity))
        charge = chargeCapacity;
    return 1;
}

const CItemPrototype* CItem::GetPrototype() const
{
    const int index = GetPrototypeIndex();
    switch (GetItemType()) {
    case ItemType::Weapon:
        return g_itemDatabase.weapons.Get(index);
    case ItemType::Armor:
        return g_itemDatabase.armors.Get(index);
    case ItemType::Quick:
        return g_itemDatabase.quickItems.Get(index);
    case ItemType::Loot:
        return g_itemDatabase.loot.Get(index);
    case ItemType::Quest:
        return g_itemDatabase.questItems.Get(index);
    case ItemType::Spell:
        break;
    }
    return nullptr;
}

int32_t CItem::GetPrototypeKind() const
{
    const CItemPrototype* prototype = GetPrototype();
    return prototype != nullptr ? prototype->GetKind() : kNoPrototypeKind;
}

int32_t CItem::GetFigureNumber() const
{
    const CItemPrototype* prototype = GetPrototype();
    return prototype != nullptr ? prototype->figureNumber : -1;
}

const float* CItem::GetProtection(int) const
{
    // Static, so the returned pointer stays valid after the call.
    static const float kNone[kDamageKindCount] = {};
    return kNone;
}

float CItem::GetRequiredCharge() const { return m_Spell ? m_Spell->manaCost : 0.0f; }

CUnitSpell* CItem::GetSpellRecord() const { return m_Spell.Get(); }

void CItem::SetSpell(CSpell* spell)
{
    // The old price must come off before the reference is replaced. A value of 100 with a spell of
    // price 20 becomes 130 for a new spell of price 50, or 80 for none.
    if (m_Spell)
        value -= m_Spell->price;
    if (spell != nullptr)
        value += spell->price;
    m_Spell = spell;
}

void CItem::AttachSpell(CSpell* spell) { m_Spell = spell; }

void CItem::InitFromPrototype(const CItemPrototype& record)
{
    // A new item starts undamaged and fully charged.
    durability = maxDurability = record.durability;
    charge = chargeCapacity = record.chargeCapacity;
    rechargeRate = kRechargeRate;
    weight = record.weight;
    value = record.price;
    extraValue = record.extraValue;
    spellSkillLimit = record.spellSkillLimit;
}

namespace {

bool SameSpells(const CSpell* a, const CSpell* b)
{
    // No spell matches only no spell.
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->GetUserValue() == b->GetUserValue() && std::equal(a->runes, a->runes + CSpell::kRuneBytes, b->runes);
}

} // namespace

bool CItem::IsSame(const CItem& other) const
{
    if (&other == this)
        return true;
    // The floats are compared exactly, so an item still recharging differs from a full one.
    return GetType() == other.GetType() && GetUserValue() == other.GetUserValue() && durability == other.durability &&
           maxDurability == other.maxDurability && charge == other.charge && chargeCapacity == other.chargeCapacity &&
           weight == other.weight && value == other.value && extraValue == other.extraValue &&
           spellSkillLimit == other.spellSkillLimit && SameSpells(m_Spell.Get(), other.m_Spell.Get());
}

int CItem::CopyFrom(CItem& target, CSpellManager* spellManager) const
{
    if (target.GetType() != GetType())
        return 0;
    // Drops the target's old spell, owner reference and interface data before the copy. The target
    // must be another item, or its own spell would be gone before it is cloned.
    target.Done();
    target.SetUserValue(GetUserValue());
    target.durability = durability;
    target.maxDurability = maxDurability;
    target.charge = charge;
    target.chargeCapacity = chargeCapacity;
    target.rechargeRate = rechargeRate;
    target.weight = weight;
    target.value = value;
    target.extraValue = extraValue;
    target.spellSkillLimit = spellSkillLimit;
    // Without a spell manager the copy has no spell, though its value is still taken over
    // unchanged.
    target.m_Spell = m_Spell && spellManager != nullptr ? m_Spell->Clone(*spellManager) : nullptr;
    target.count = 1;
    return 1;
}

CItem* CItem::Duplicate(CSpellManager* spellManager)
{
    CBaseManager* manager = GetManager();
    if (manager == nullptr)
        return nullptr;
    auto* copy = dynamic_cast<CItem*>(manager->RegisterInstant(GetType(), -1));
    if (copy == nullptr)
        return nullptr;
    // The call is virtual, so a derived class can copy its own fields as well.
    if (CopyFrom(*copy, spellManager))
        return copy;
    // Taking and dropping a reference disposes of the rejected copy when nobody else holds it.
    copy->AddRef();
    copy->Release();
    return nullptr;
}

void CItem::Save(CDataStream& stream)
{
    stream.WriteInt32(GetUserValue());
    // ReadState and the field table in ApplyState rely on this order.
    for (float v : {durability, maxDurability, charge, chargeCapacity, rechargeRate, weight, value, extraValue})
        stream.WriteFloat(v);
    stream.WriteInt32(m_Spell ? m_Spell->GetKey() : -1);
    stream.WriteInt32(count);
    stream.WriteInt32(spellSkillLimit);
}

void CItem::ReadState(CDataStream& stream, SState& state) const
{
    state.kindWord = stream.ReadInt32();
    for (float& v : state.values)
        v = stream.ReadFloat();
    state.spellKey = stream.ReadInt32();
    state.count = stream.ReadInt32();
    state.spellSkillLimit = stream.ReadInt32();
}

void CItem::ApplyState(const SState& state)
{
    SetUserValue(state.kindWord);
    float* fields[] = {&durability, &maxDurability, &charge, &chargeCapacity, &rechargeRate, &weight, &value, &extraValue};
    for (int i = 0; i < 8; ++i)
        *fields[i] = state.values[i];
    count = state.count;
    spellSkillLimit = state.spellSkillLimit;
    // The spell lives in the spell manager of the same owner; a key it does not hold gives none.
    CSpell* spell = nullptr;
    CItemOwner* owner = GetItemOwner(*this);
    CSpellManager* spells = owner != nullptr ? owner->GetSpellManager() : nullptr;
    // The spells must be in their manager before the items are loaded, or the key finds nothing.
    if (state.spellKey != -1 && spells != nullptr)
        spell = dynamic_cast<CSpell*>(spells->FindInstant(state.spellKey));
    // Assigned directly and not through SetSpell, because the saved value already reflects any
    // price added earlier.
    m_Spell = spell;
}

void CItem::Load(CDataStream& stream)
{
    SState state;
    ReadState(stream, state);
    if (stream.IsOk())
        ApplyState(state);
}

void AppendItemAndAttachment(std::vector<CItem*>& items, std::vector<CSpell*>& spells, CItem* item)
{
    // A null item is appended too, so the item list keeps its positions; the spell list has no
    // entry for items without a spell.
    items.push_back(item);
    if (item != nullptr && item->GetSpell() != nullptr)
        spells.push_back(item->GetSpell());
}
