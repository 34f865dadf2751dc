/*
 * Drives the making of a single item through a begin, set and end sequence. BeginCreateItem
 * registers an empty instance and clears the prototype and material, so both have to be set after
 * it; the setters only store pointers. EndCreate has ComputeValues scale a private copy of the
 * prototype by the material, hand that to the item and stamp the item with its kind word and
 * count. A failed build or a cancel sends the instance back to its manager through DropItem.
 */
#include "world/items/ItemConstructor.h"

#include <memory>
#include <utility>

#include "core/objects/BaseManager.h"

#include "core/base/ReportError.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/items/ItemOwner.h"
#include "world/items/Spell.h"
#include "world/items/SpellManager.h"

int CItemConstructor::Init()
{
    Done();
    return 1;
}

void CItemConstructor::Done()
{
    // The item goes back before the manager's count is given up, because that release may be the
    // one that ends the manager.
    DropItem();
    SetManager(nullptr);
    m_Material = nullptr;
    m_Prototype = nullptr;
    m_Spell = nullptr;
}

// The manager is counted while held and the count taken off again, never released.
void CItemConstructor::SetManager(CItemManager* manager)
{
    // Counting the new manager before releasing the old one keeps the count above zero when the
    // same manager is set again.
    if (manager != nullptr)
        manager->AddRef();
    if (m_Manager != nullptr)
        m_Manager->Release();
    m_Manager = manager;
}

int CItemConstructor::BeginCreateItem(int32_t type, int32_t key)
{
    // A failed registration returns before DropItem, so an item already under construction keeps
    // its place and settings.
    CItem* item = m_Manager != nullptr ? dynamic_cast<CItem*>(m_Manager->RegisterInstant(type, key)) : nullptr;
    if (item == nullptr)
        return ReportError("CItemConstructor::BeginCreateItem.\n");
    DropItem();
    m_Item = item;
    // The spell is not cleared here, so one set before this call still reaches the new item. The
    // count goes back to 1, so SetCount has to follow this call.
    m_Material = nullptr;
    m_Prototype = nullptr;
    m_Count = 1;
    SetState(GetState() | kBuilding);
    return 1;
}

int CItemConstructor::SetPrototype(const CItemPrototype* prototype)
{
    m_Prototype = prototype;
    return 1;
}

int CItemConstructor::SetMaterial(const CItemMaterial* material)
{
    m_Material = material;
    return 1;
}

int CItemConstructor::SetSpell(CSpell* spell)
{
    m_Spell = spell;
    return 1;
}

void CItemConstructor::DropItem()
{
    // The member is emptied first, so a second call finds nothing to drop. An item that somebody
    // has counted meanwhile stays registered; only one with a count of 0 is taken out.
    CItem* item = std::exchange(m_Item, nullptr);
    if (item != nullptr && item->GetRefCount() == 0 && item->GetManager() != nullptr)
        item->GetManager()->UnregisterInstant(item);
}

int CItemConstructor::CancelCreate()
{
    DropItem();
    m_Spell = nullptr;
    m_Material = nullptr;
    m_Prototype = nullptr;
    SetState(GetState() & ~kBuilding);
    return 1;
}

bool CItemConstructor::NeedsMaterial() const
{
    // The item's class decides, not the prototype's. With no item begun the class counts as quick,
    // so no material is demanded.
    const ClassId id = m_Item ? m_Item->GetClassId() : ClassId::CItemQuick;
    return id == ClassId::CItemWeapon || id == ClassId::CItemArmor;
}

bool CItemConstructor::GetSpellLimits(float& spellSkillLimit, float& chargeCapacity) const
{
    if (m_Prototype == nullptr || (NeedsMaterial() && m_Material == nullptr))
        return false;
    // These sums have to match the ones in ComputeValues, or the preview would differ from the
    // finished item. A limit of 10 with a bonus of 3 gives 13; without a material the prototype's
    // own values stand.
    spellSkillLimit = static_cast<float>(m_Prototype->spellSkillLimit + (m_Material != nullptr ? m_Material->spellSkillBonus : 0));
    chargeCapacity = m_Prototype->chargeCapacity + (m_Material != nullptr ? m_Material->chargeBonus : 0.0f);
    return true;
}

namespace {

// The working record: a copy of the prototype, of the kind the item's class takes.
std::unique_ptr<CItemPrototype> CopyPrototype(const CItemPrototype& p)
{
    // Copying through the concrete type keeps the fields that only that kind has, which
    // ComputeValues and the item's InitFromPrototype look for. An unknown kind gives null and the
    // build fails.
    if (const auto* r = dynamic_cast<const CWeaponPrototype*>(&p))
        return std::make_unique<CWeaponPrototype>(*r);
    if (const auto* r = dynamic_cast<const CArmorPrototype*>(&p))
        return std::make_unique<CArmorPrototype>(*r);
    if (const auto* r = dynamic_cast<const CQuickItemPrototype*>(&p))
        return std::make_unique<CQuickItemPrototype>(*r);
    if (const auto* r = dynamic_cast<const CQuestItemPrototype*>(&p))
        return std::make_unique<CQuestItemPrototype>(*r);
    if (const auto* r = dynamic_cast<const CLootPrototype*>(&p))
        return std::make_unique<CLootPrototype>(*r);
    return nullptr;
}

// The prototype's position in the table of its kind.
int PrototypeIndex(const CItemPrototype& p)
{
    // IndexOf goes by address, so this needs the record inside the table; a copy of it would give
    // -1.
    if (const auto* r = dynamic_cast<const CWeaponPrototype*>(&p))
        return g_itemDatabase.weapons.IndexOf(r);
    if (const auto* r = dynamic_cast<const CArmorPrototype*>(&p))
        return g_itemDatabase.armors.IndexOf(r);
    if (const auto* r = dynamic_cast<const CQuickItemPrototype*>(&p))
        return g_itemDatabase.quickItems.IndexOf(r);
    if (const auto* r = dynamic_cast<const CQuestItemPrototype*>(&p))
        return g_itemDatabase.questItems.IndexOf(r);
    if (const auto* r = dynamic_cast<const CLootPrototype*>(&p))
        return g_itemDatabase.loot.IndexOf(r);
    return -1;
}

} // namespace

bool CItemConstructor::ComputeValues()
{
    CItem* item = m_Item;
    if (item == nullptr || m_Prototype == nullptr || (NeedsMaterial() && m_Material == nullptr))
        return false;
    std::unique_ptr<CItemPrototype> work = CopyPrototype(*m_Prototype);
    if (work == nullptr)
        return false;
    // All factors are applied to the work copy while p stays the table's own record, so building
    // one item never alters the next one.
    const CItemPrototype& p = *m_Prototype;
    const CItemMaterial* m = m_Material;
    if (m != nullptr) {
        // A price of 50 with 3 units of a material costing 20 each gives 110.
        work->price = p.price + static_cast<float>(p.materialAmount) * m->price;
        work->weight = p.weight * m->weightFactor;
        work->chargeCapacity = p.chargeCapacity + m->chargeBonus;
        work->durability = p.durability * m->durabilityFactor;
        work->spellSkillLimit = p.spellSkillLimit + m->spellSkillBonus;
    }
    if (auto* weapon = dynamic_cast<CWeaponPrototype*>(work.get()); weapon != nullptr && m != nullptr) {
        // Minimum and range take the same factor, so a damage of 10 with a range of 4 at factor
        // 1.5 becomes 15 with a range of 6.
        weapon->minDamage *= m->damageFactor;
        weapon->damageRange *= m->damageFactor;
    }
    if (auto* armor = dynamic_cast<CArmorPrototype*>(work.get()); armor != nullptr && m != nullptr) {
        // The material can add flag bits to a layer but not remove them. Protection 20 with a
        // material factor of 1.5 and a layer factor of 0.5 becomes 15.
        for (CArmorLayer& layer : armor->layers) {
            layer.flags |= m->armorFlags;
            for (int k = 0; k < kDamageKindCount; ++k)
                layer.protection[k] = layer.protection[k] * m->protectionFactors[k] * layer.factor;
        }
    }
    if (auto* loot = dynamic_cast<CLootPrototype*>(work.get());
        loot != nullptr && loot->lootKind == CLootPrototype::kMaterialLoot && m != nullptr)
        loot->targetIndex = m->id;
    // The work record dies with this function, so an item class must copy what it needs from it
    // and keep no pointer.
    item->InitFromPrototype(*work);

    const auto* quick = dynamic_cast<const CQuickItemPrototype*>(&p);
    if (item->GetClassId() == ClassId::CItemQuick && quick != nullptr &&
        quick->kind == CQuickItemPrototype::kSpellTextKind) {
        // A spell-text item makes its spell from the prototype's text, which replaces any spell
        // given to SetSpell. Without an owner or spell manager the spell is null.
        CItemOwner* owner = GetItemOwner(*item);
        CSpellManager* spells = owner != nullptr ? owner->GetSpellManager() : nullptr;
        m_Spell = spells != nullptr ? spells->CreateSpell(quick->spellText) : nullptr;
        item->AttachSpell(m_Spell);
    } else if (m_Spell != nullptr) {
        item->SetSpell(m_Spell);
    }
    // Looked up with p, not the work copy, since only p lies in a table.
    const int index = PrototypeIndex(p);
    // Index 5 and material id 3 give 0x00050003. The shift is done unsigned because the index can
    // be -1, which fills the high half with ones.
    item->SetUserValue(static_cast<int32_t>(static_cast<uint32_t>(index) << 16 | (m != nullptr ? (m->id & 0xFFFF) : 0)));
    item->SetCount(m_Count);
    return true;
}

CItem* CItemConstructor::EndCreate()
{
    if (!ComputeValues()) {
        CancelCreate();
        return nullptr;
    }
    // The item leaves with the count its manager gave it; the caller takes its own.
    CItem* item = std::exchange(m_Item, nullptr);
    // With m_Item already emptied, a later BeginCreateItem or Done can no longer drop the item
    // just handed out.
    SetState(GetState() & ~kBuilding);
    m_Spell = nullptr;
    m_Count = 0;
    return item;
}
