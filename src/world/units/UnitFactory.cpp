/*
 * Creates units by object kind and fills them from prototypes. CreateUnit makes the bare object;
 * ApplyUnitPrototype then sets its defence, parameters, model offset and shape from records that
 * the caller has already found. EquipFromPrototype is a separate step that looks the prototype up
 * by name and puts newly created items into the unit's slots. Those items come from the item
 * manager of the unit's world, so the unit must belong to a world before anything can be created
 * for it. The factory keeps no state between calls.
 */
#include "world/units/UnitFactory.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/base/ReportError.h"
#include "world/rules/DefenceRecord.h"
#include "world/units/SceneModelUnit.h"
#include "world/units/Unit.h"
#include "world/rules/UnitParams.h"
#include "world/rules/UnitsDatabase.h"

namespace {

// Gives null without an item manager, so a unit outside a world ends in the caller's ordinary
// "can't create" report.
CUnitItem* CreateItem(CUnitItemManager* items, const std::string& name, bool spell)
{
    if (items == nullptr)
        return nullptr;
    return spell ? items->CreateSpellItem(name.c_str()) : items->CreateItemByName(name.c_str());
}

} // namespace

CUnitFactory& GetUnitFactory()
{
    static CUnitFactory factory;
    return factory;
}

CBaseObject* CUnitFactory::CreateUnit(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Human:
    case ObjectKind::Unit:
    case ObjectKind::Monster:
        return new CUnit;
    case ObjectKind::FakeUnit:
        return new CFakeUnit;
    default:
        return nullptr;
    }
}

bool CUnitFactory::SetUnitParams(CMapObject* object, const CUnitParams& params)
{
    CUnit* unit = AsUnit(object);
    if (unit == nullptr)
        return false;
    unit->SetParams(params);
    return true;
}

bool CUnitFactory::ApplyUnitPrototype(CMapObject* object, const CUnitPrototype& prototype,
                                      const CDefenceRecord& defence, const CUnitParams& params)
{
    CUnit* unit = AsUnit(object);
    if (unit == nullptr)
        return false;
    // A prototype whose base record is missing reads a record of zeros.
    const CUnitBaseRecord* base = g_unitsDatabase.GetBaseRecord(prototype.baseIndex);
    unit->SetDefenceRecord(defence);
    unit->SetParams(params);
    // The offset is negated: a heightOffset of 2 puts the model at y = -2. Without a base record
    // the result is -0.0, the same as negating a zero.
    unit->modelOffset = {0.0f, base != nullptr ? -base->heightOffset : -0.0f, 0.0f};
    unit->SetMorphParameters(prototype.morph[0], prototype.morph[1], prototype.morph[2]);
    std::copy(std::begin(prototype.morph), std::end(prototype.morph), unit->baseShape);
    unit->ApplyMorph();
    unit->SetPrototype(&prototype);
    return true;
}

// Returns 1 when everything named was created, and 0 at the first failure. Nothing is rolled back:
// items placed before the failure stay on the unit. Armour and weapons go to humans only, spells
// to every kind.
int CUnitFactory::EquipFromPrototype(CUnit* unit, const char* name)
{
    std::string prototypeName = name != nullptr ? name : "";
    const CUnitPrototype* prototype = g_unitsDatabase.FindPrototype(prototypeName);
    if (prototype == nullptr) {
        ReportError("Can't find prototype \"%s\".\n", prototypeName.c_str());
        return 0;
    }
    CUnitWorld* world = GetUnitWorld(*unit);
    CUnitItemManager* items = world != nullptr ? world->GetItemManager() : nullptr;
    if (unit->GetType() == TypeNumber(ObjectKind::Human)) {
        for (const std::string& armour : prototype->armour) {
            CUnitItem* item = CreateItem(items, armour, false);
            if (item == nullptr) {
                ReportError("Can't create armor \"%s\" for unit \"%s\".\n", armour.c_str(), prototypeName.c_str());
                return 0;
            }
            unit->EquipItem(item);
        }
        bool first = true;
        for (const std::string& weapon : {prototype->weapon1, prototype->weapon2}) {
            // The flag is cleared before the skip below, so when weapon1 is empty or "none",
            // weapon2 does not count as the first and previousWeapon stays as it was.
            bool isFirst = std::exchange(first, false);
            if (weapon.empty() || weapon == "none")
                continue;
            CUnitItem* item = CreateItem(items, weapon, false);
            if (item == nullptr) {
                ReportError("Can't create weapon \"%s\" for unit \"%s\".\n", weapon.c_str(), prototypeName.c_str());
                return 0;
            }
            int slot = unit->AddWeapon(item);
            if (isFirst && slot != -1)
                unit->previousWeapon = slot;
        }
    }
    for (const std::string& spell : prototype->spells) {
        CUnitItem* item = CreateItem(items, spell, true);
        if (item == nullptr) {
            ReportError("Can't create spell \"%s\" for unit \"%s\".\n", spell.c_str(), prototypeName.c_str());
            return 0;
        }
        unit->AddSpell(item);
    }
    return 1;
}
