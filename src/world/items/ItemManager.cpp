/*
 * Builds items from type numbers and table indexes or from name texts, finds them by key and lists
 * database names. Building goes through the item constructor that the manager's owner supplies:
 * the manager is set on it, an item is begun, prototype and material are handed over, the item is
 * ended and the manager is cleared again. A name text is first cut into names and a bracket text,
 * which becomes a spell or a stack count. Spell containers take their own path, where the spell is
 * made before the item. Without an owner or a constructor no item is made.
 */
#include "world/items/ItemManager.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "core/base/StringHelpers.h"
#include "runtime/ConsoleStream.h"
#include "world/items/Item.h"
#include "world/items/ItemConstructor.h"
#include "world/items/ItemDatabase.h"
#include "world/items/ItemOwner.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/items/SpellManager.h"
#include "platform/NoCase.h"

namespace {

// Compared with a name part that is already in lower case, so this text must stay in lower case
// too.
constexpr const char* kSpellContainer = "spell container";
// Compared directly with the name stored in the prototype record, with no change of case.
constexpr const char* kMaterialLoot = "material";

// Cuts a name text into its dot-separated name parts (trimmed, lower case) and its bracket text.
void SplitItemName(const std::string& text, CStringArray& parts, std::string& bracket)
{
    std::string names = text;
    bracket.clear();
    const size_t open = text.find('[');
    // The bracket is cut off before the split at dots, so dots inside a spell text do not make
    // extra names. "Staff.Oak [firebolt{rb}]" gives the parts "staff" and "oak" and the bracket
    // "firebolt{rb}", whose case is kept.
    if (open != std::string::npos) {
        bracket = text.substr(open);
        // If the bracket text holds nothing but '[', the search finds no position and the erase
        // clears the whole text.
        bracket.erase(0, bracket.find_first_not_of('['));
        while (!bracket.empty() && bracket.back() == ']')
            bracket.pop_back();
        bracket = TrimWhiteSpace(bracket);
        names = text.substr(0, open);
        while (!names.empty() && std::isspace(static_cast<unsigned char>(names.back())))
            names.pop_back();
    }
    SplitString(names, parts, '.');
    for (std::string& part : parts)
        part = platform::LowerCase(part);
}

int SpellContainerIndex()
{
    return g_itemDatabase.quickItems.IndexOf(g_itemDatabase.FindQuickItemPrototype(kSpellContainer));
}

template <class Record>
void ListNames(const CItemTable<Record>& table, CStringArray& out)
{
    out.clear();
    for (const Record& record : table.Records())
        out.push_back(record.name);
}

// The position that an instruction's second name gives for its kind; -1 for a name not found.
int32_t InstructionTarget(int32_t instructionKind, const std::string& name)
{
    // The literals must match the Instruction values that the loot items switch on. An unknown
    // kind gives position 0, not -1.
    switch (instructionKind) {
    case 0: return g_itemDatabase.weapons.IndexOf(g_itemDatabase.FindWeaponPrototype(name));
    case 1: return g_itemDatabase.armors.IndexOf(g_itemDatabase.FindArmorPrototype(name));
    case 2: return g_itemDatabase.quickItems.IndexOf(g_itemDatabase.FindQuickItemPrototype(name));
    case 3: return g_spellDatabase.FindPrototypeIndex(name);
    case 4: return g_spellDatabase.FindRuneIndex(name);
    default: return 0;
    }
}

// A spell made for an item that was not made goes back to its manager.
void DropUnheld(CBaseObject* object)
{
    // A count of zero means nobody took the object. Taking one reference and releasing it moves
    // the count through 1 back to 0, so disposal runs through Release. An object that someone
    // holds is left alone.
    if (object != nullptr && object->GetRefCount() == 0) {
        object->AddRef();
        object->Release();
    }
}

// Null both when the manager has no owner and when its owner is not an item owner, so callers test
// only the result.
CItemConstructor* ConstructorOf(CItemManager& manager)
{
    CItemOwner* owner = GetItemOwner(manager);
    return owner != nullptr ? owner->GetItemConstructor() : nullptr;
}

CSpellManager* SpellManagerOf(CItemManager& manager)
{
    CItemOwner* owner = GetItemOwner(manager);
    return owner != nullptr ? owner->GetSpellManager() : nullptr;
}

} // namespace

// The range test relies on Weapon being the lowest and Quest the highest item type, with no gaps
// between them. A type added outside that range would be refused here.
bool IsItemType(int32_t type)
{
    return type >= static_cast<int32_t>(ItemType::Weapon) && type <= static_cast<int32_t>(ItemType::Quest);
}

CBaseObject* CItemManager::CreateInstance(int32_t type)
{
    if (!IsItemType(type))
        return nullptr;
    switch (static_cast<ItemType>(type)) {
    case ItemType::Weapon: return new CItemWeapon;
    case ItemType::Armor: return new CItemArmor;
    case ItemType::Quick: return new CItemQuick;
    case ItemType::Loot: return new CItemLoot;
    case ItemType::Spell: return new CItemSpell;
    case ItemType::Quest: return new CItemQuest;
    }
    return nullptr;
}

// A key of -1 asks for no particular key and skips the duplicate test. Any other key must not
// belong to an existing instance, or nothing is made.
CItem* CItemManager::CreateItem(int32_t type, int32_t prototypeIndex, int32_t materialIndex, int32_t key)
{
    CItemConstructor* constructor = ConstructorOf(*this);
    // The type may come from a save or a peer: a number that is no item type makes nothing.
    if (constructor == nullptr || !IsItemType(type) || (key != -1 && FindInstant(key) != nullptr))
        return nullptr;
    // An index whose low 16 bits are all set is replaced by the first record: both -1 and 65535
    // become 0.
    if ((prototypeIndex & 0xFFFF) == 0xFFFF)
        prototypeIndex = 0;
    const CItemPrototype* prototype = nullptr;
    const CItemMaterial* material = nullptr;
    // Only weapons and armour look up a material, so materialIndex has no effect on the other
    // types. Spell items take their prototype from the quick item table, as their container is a
    // quick item.
    switch (static_cast<ItemType>(type)) {
    case ItemType::Weapon:
        prototype = g_itemDatabase.weapons.Get(prototypeIndex);
        material = g_itemDatabase.materials.Get(materialIndex);
        break;
    case ItemType::Armor:
        prototype = g_itemDatabase.armors.Get(prototypeIndex);
        material = g_itemDatabase.materials.Get(materialIndex);
        break;
    case ItemType::Loot:
        prototype = g_itemDatabase.loot.Get(prototypeIndex);
        break;
    case ItemType::Quest:
        prototype = g_itemDatabase.questItems.Get(prototypeIndex);
        break;
    case ItemType::Quick:
    case ItemType::Spell:
        prototype = g_itemDatabase.quickItems.Get(prototypeIndex);
        break;
    }
    // The constructor belongs to the owner and is used again for later items, so the manager is
    // set before the item is begun and cleared once it has ended.
    constructor->SetManager(this);
    constructor->BeginCreateItem(type, key);
    constructor->SetPrototype(prototype);
    constructor->SetMaterial(material);
    CItem* item = constructor->EndCreate();
    constructor->SetManager(nullptr);
    return item;
}

CItem* CItemManager::CreateItemByName(const std::string& text)
{
    CItemConstructor* constructor = ConstructorOf(*this);
    CSpellManager* spells = SpellManagerOf(*this);
    if (constructor == nullptr)
        return nullptr;
    CStringArray parts;
    std::string bracket;
    SplitItemName(text, parts, bracket);
    const std::string& first = parts[0];
    if (first == kSpellContainer)
        return CreateSpellItem(bracket, spells);
    // The tables are searched in a fixed order, so a name found in two of them means the earlier
    // one: weapon, armour, quick item, quest item, then loot.
    const CItemPrototype* prototype = g_itemDatabase.FindWeaponPrototype(first);
    if (prototype == nullptr)
        prototype = g_itemDatabase.FindArmorPrototype(first);
    if (prototype == nullptr)
        prototype = g_itemDatabase.FindQuickItemPrototype(first);
    if (prototype == nullptr)
        prototype = g_itemDatabase.FindQuestItemPrototype(first);
    if (prototype == nullptr)
        prototype = g_itemDatabase.FindLootPrototype(first);
    if (prototype == nullptr) {
        UnfilteredOut() << "Can't find prototype for item \"" << first << "\"." << std::endl;
        return nullptr;
    }
    constructor->SetManager(this);
    constructor->BeginCreateItem(prototype->GetItemType(), -1);
    // The second name is tried as a material for every prototype. For an instruction it names the
    // target instead, which is resolved after the item exists.
    const CItemMaterial* material = parts.size() > 1 ? g_itemDatabase.FindMaterial(parts[1]) : nullptr;
    constructor->SetPrototype(prototype);
    constructor->SetMaterial(material);
    CSpell* spell = nullptr;
    if (!bracket.empty() && prototype->name != kMaterialLoot) {
        spell = spells != nullptr ? spells->CreateSpell(bracket) : nullptr;
        if (spell != nullptr)
            constructor->SetSpell(spell);
    } else if (!bracket.empty()) {
        // The count is read as a wide number and clamped before it is narrowed: "25" gives 25,
        // "99999999999" gives 2147483647, and a text without leading digits gives 0.
        const long long n = std::strtoll(bracket.c_str(), nullptr, 10);
        constructor->SetCount(static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX)));
    }
    CItem* item = constructor->EndCreate();
    constructor->SetManager(nullptr);
    if (item == nullptr) {
        // The spell was made before the item, so after a failed build it may have no holder and
        // must be disposed of here.
        DropUnheld(spell);
        UnfilteredOut() << "Can't create item \"" << text << "\".\nCheck shape and material names" << std::endl;
        return nullptr;
    }
    auto* loot = dynamic_cast<CItemLoot*>(item);
    // The name overrides the target copied from the prototype, and which table it is searched in
    // depends on the instruction kind. A name not found stores -1. Without a second name the
    // prototype's target stays.
    if (loot != nullptr && loot->lootKind == CLootPrototype::kInstructionLoot && parts.size() > 1)
        loot->targetIndex = InstructionTarget(loot->instructionKind, parts[1]);
    return item;
}

// The spell is made first, so a spell text that cannot be built leaves no empty container item
// behind. If the container fails instead, the spell is dropped.
CItem* CItemManager::CreateSpellItem(const std::string& spellText, CSpellManager* spellManager)
{
    CSpell* spell = spellManager != nullptr ? spellManager->CreateSpell(spellText) : nullptr;
    if (spell == nullptr)
        return nullptr;
    CItem* item = CreateItem(static_cast<int32_t>(ItemType::Spell), SpellContainerIndex(), 0, -1);
    if (item != nullptr)
        item->SetSpell(spell);
    else
        DropUnheld(spell);
    return item;
}

void CItemManager::ListMaterialNames(CStringArray& out) { ListNames(g_itemDatabase.materials, out); }
void CItemManager::ListWeaponNames(CStringArray& out) { ListNames(g_itemDatabase.weapons, out); }
void CItemManager::ListArmorNames(CStringArray& out) { ListNames(g_itemDatabase.armors, out); }
void CItemManager::ListQuickItemNames(CStringArray& out) { ListNames(g_itemDatabase.quickItems, out); }

CUnitItem* CItemManager::CreateItemByName(const char* name)
{
    return CreateItemByName(std::string(name != nullptr ? name : ""));
}

CUnitItem* CItemManager::CreateSpellItem(const char* spellText)
{
    return CreateSpellItem(std::string(spellText != nullptr ? spellText : ""), SpellManagerOf(*this));
}

// Null when no instance has the key or when the instance is not an item.
CUnitItem* CItemManager::FindItem(int32_t key) { return dynamic_cast<CItem*>(FindInstant(key)); }
