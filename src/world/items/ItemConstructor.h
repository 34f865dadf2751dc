// Builds one item at a time from a prototype record, an optional material, an optional spell and a
// count: registers a fresh instance in an item manager, computes its values from prototype and
// material, lets the item take them over and sets its kind word and count.
//
//   constructor.SetManager(&items);
//   constructor.BeginCreateItem(static_cast<int32_t>(ItemType::Weapon), -1);
//   constructor.SetPrototype(sword);
//   constructor.SetMaterial(iron);
//   CItem* item = constructor.EndCreate();   // null for a weapon without a material
//   constructor.SetManager(nullptr);
#pragma once
#include <cstdint>

#include "core/objects/BaseObject.h"

class CItem;
class CItemManager;
class CSpell;
struct CItemMaterial;
struct CItemPrototype;

class CItemConstructor : public CBaseObject {
public:
    // State flag while an item is under construction.
    static constexpr uint32_t kBuilding = 8;

    ~CItemConstructor() override { Done(); }

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CItemConstructor"; }
    ClassId GetClassId() const override { return ClassId::CItemConstructor; }

    void SetManager(CItemManager* manager);
    int BeginCreateItem(int32_t type, int32_t key);
    int SetPrototype(const CItemPrototype* prototype);
    int SetMaterial(const CItemMaterial* material);
    // No reference is taken.
    int SetSpell(CSpell* spell);
    void SetCount(int32_t n) { m_Count = n; }
    // The finished item (no reference held for it), or null when it cannot be built.
    CItem* EndCreate();
    int CancelCreate();
    // The spell skill limit and charge capacity the item would get; false for a weapon or armour
    // without a material.
    bool GetSpellLimits(float& spellSkillLimit, float& chargeCapacity) const;
    CItem* GetItem() const { return m_Item; }

private:
    bool ComputeValues();
    bool NeedsMaterial() const;
    // Sends the item under construction back to its manager.
    void DropItem();

    CItemManager* m_Manager = nullptr;
    const CItemMaterial* m_Material = nullptr;
    const CItemPrototype* m_Prototype = nullptr;
    // Held without a count: nothing else knows the item while it is built, and a count taken off
    // again at the end would send it back to the manager.
    CItem* m_Item = nullptr;
    CSpell* m_Spell = nullptr;
    int32_t m_Count = 0;
};
