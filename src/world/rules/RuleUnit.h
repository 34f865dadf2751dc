// What the character rules need of the unit that owns a parameter record: whether it is a named
// unit, its effects, owner, halves, items and defence record, and the few ways the rules reach back
// into it. The unit object implements it; tests use fakes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CRuleItem;
struct CDefenceRecord;
struct CUnitBaseRecord;

constexpr int kQuickSlotCount = 4;
constexpr int kEquipmentPositionCount = 7;

// The item lists of a stored parameter set, in the order the lists are stored.
enum class StoredItemList : int { Inventory = 0, Quick = 1, Spells = 2, Weapons = 3, Equipment = 4 };
constexpr int kStoredItemListCount = 5;

class CRuleUnit {
public:
    virtual ~CRuleUnit() = default;

    // Its key is a name id: the full character rules apply.
    virtual bool IsNamed() const = 0;
    // The largest value among its effects of the type, 0 when none.
    virtual float GetEffectValue(int type) const = 0;
    virtual bool HasOwner() const = 0;
    // Its map-object half is the server's (only there do experience and gifts apply).
    virtual bool HasServerHalf() const = 0;
    // Its unit half is the server's (only that one plays acknowledgements).
    virtual bool IsServerUnit() const = 0;
    virtual void PlayAck(int kind) = 0;
    virtual CDefenceRecord& GetDefence() = 0;
    // Its database base record, null when unknown.
    virtual const CUnitBaseRecord* GetBaseRecord() const = 0;

    // The item in the current weapon slot, a quick slot 0..3 and an equipment position 0..6; null when empty.
    virtual CRuleItem* GetWeapon() = 0;
    virtual CRuleItem* GetQuickItem(int slot) = 0;
    virtual CRuleItem* GetEquipment(int position) = 0;
    // Total weight of its weapons, quick items, spells and equipment.
    virtual float GetCarriedWeight() = 0;
    virtual void ReleaseBrokenItems() = 0;
    virtual void ClearItems() = 0;
    // Creates the named items of one list and gives them to the unit.
    virtual void GiveItems(StoredItemList list, const std::vector<std::string>& names) = 0;

    // Figure morph parameters 0..2, set in both places the object keeps them.
    virtual float GetMorphParameter(int index) const = 0;
    virtual void SetMorphParameter(int index, float value) = 0;
    virtual void MarkChannel(int channel) = 0;
};
