// Keeps the items of one owner (a world or a party) and makes them: by item type and indexes, by a
// name text such as a script, a briefing, a loot table or a party file gives, and as spell items
// from a spell text. Every item is built through the owner's item constructor.
//
// Name texts: a prototype name, optionally a dot and a second name (a material, or an instruction's
// target), optionally a bracket text at the end ("staff.oak [firebolt{rb}]", "material.iron [25]"):
// a spell text for the spell the item carries, or for the loot prototype "material" the stack count.
#pragma once
#include <cstdint>
#include <string>

#include "core/base/StringHelpers.h"
#include "core/resources/ResourceManager.h"
#include "world/units/UnitServices.h"

class CItem;
class CSpellManager;

class CItemManager : public CResourceManager, public CUnitItemManager {
public:
    const char* GetClassName() const override { return "CItemManager"; }
    ClassId GetClassId() const override { return ClassId::CItemManager; }
    const char* GetTableName() const override { return "items"; }
    // A new, unregistered item of the type's class; null for a type that is no item type.
    CBaseObject* CreateInstance(int32_t type) override;

    // Null when the constructor cannot build it (an index past its table, a weapon without material).
    CItem* CreateItem(int32_t type, int32_t prototypeIndex, int32_t materialIndex, int32_t key);
    // Null, with a line on the output stream, for a text that names no prototype or cannot be built:
    // names come from scripts, saves, quest packs and peers, and the game goes on without the item.
    CItem* CreateItemByName(const std::string& text);
    // A spell item carrying the spell of the text, or null when the spell cannot be built.
    CItem* CreateSpellItem(const std::string& spellText, CSpellManager* spellManager);

    static void ListMaterialNames(CStringArray& out);
    static void ListWeaponNames(CStringArray& out);
    static void ListArmorNames(CStringArray& out);
    static void ListQuickItemNames(CStringArray& out);

    // What units use.
    CUnitItem* CreateItemByName(const char* name) override;
    CUnitItem* CreateSpellItem(const char* spellText) override;
    CUnitItem* FindItem(int32_t key) override;
};

// The item type the number names, or false for a number that is no item type.
bool IsItemType(int32_t type);
