// The materials and item prototypes of the game, read from the entry "items.idb" of the game's
// database archive at start-up and again when the game switches between the single-player and the
// network archive. Items refer to records only by index (the kind word: prototype index in the high
// 16 bits, material id in the low 16 bits), so refilling the tables never leaves an item pointing
// at a freed record; an item whose index no longer fits finds no prototype.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "world/rules/DamageKind.h"

// Item types: the registration type number of every item and the factory kinds of the item manager.
enum class ItemType : int32_t {
    Weapon = 0x3004,
    Armor = 0x3005,
    Quick = 0x3006,
    Loot = 0x3007,
    Spell = 0x3008,
    Quest = 0x3009,
};

struct CItemMaterial {
    std::string name;
    // A prototype whose material class equals this can be made of this material.
    std::string materialClass;
    // Third part of weapon and armour figure names, suffix of quick-item texture names.
    std::string figureCode;
    // Expected to equal the material's position in its table.
    int32_t id = 0;
    float price = 0;
    float weightFactor = 0;
    float chargeBonus = 0;
    int32_t spellSkillBonus = 0;
    float durabilityFactor = 0;
    uint8_t carried9[4] = {};
    float damageFactor = 0;
    float protectionFactors[kDamageKindCount] = {};
    uint32_t armorFlags = 0;
    uint32_t traderMask = 0;
};

// The fields that all five prototype tables share (tags 0 to 15).
struct CItemPrototype {
    virtual ~CItemPrototype() = default;
    virtual int32_t GetItemType() const = 0;
    // The kind field (tag 21 of each table).
    virtual int32_t GetKind() const = 0;

    std::string name;
    std::string category;
    // Weapons: weapon type 0 to 6; armour: body slot 0 to 6.
    int32_t shapeCode = 0;
    std::string materialClass;
    int32_t carried4 = 0;
    int32_t figureNumber = 0;
    int32_t figureVariant = 0;
    float price = 0;
    float weight = 0;
    float extraValue = 0;
    float chargeCapacity = 0;
    int32_t spellSkillLimit = 0;
    float durability = 0;
    uint32_t materialAmount = 0;
    uint32_t traderMask = 0;
    // 0 marks a prototype whose items the camp does not count as constructed.
    uint8_t constructible = 1;
    // Not in the file; the first entry of the first list is the item's picture name.
    std::vector<std::string> lists[2];
};

struct CWeaponPrototype : CItemPrototype {
    int32_t GetItemType() const override { return static_cast<int32_t>(ItemType::Weapon); }
    int32_t GetKind() const override { return kind; }

    int32_t kind = 0;
    // The first four bytes are the weapon's speed value (a float), which its wielder's battle
    // information shows and the hit roll compares; the item rules read none of the eight.
    uint8_t carried22[8] = {};
    float reach = 0;
    float minDamage = 0;
    float damageRange = 0;
    float damage[kDamageKindCount] = {};
    // The wielder's bonus bytes: melee, ranged and one more that the rules do not read.
    uint8_t bonusBytes[3] = {};
    uint8_t carried28[8] = {};
    float firstRating = 0;
    float secondRating = 0;

    float GetSpeedValue() const
    {
        const uint32_t bits = static_cast<uint32_t>(carried22[0]) | (static_cast<uint32_t>(carried22[1]) << 8) |
                              (static_cast<uint32_t>(carried22[2]) << 16) | (static_cast<uint32_t>(carried22[3]) << 24);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

// One armour layer: factor, protection by damage kind and flag word (36 bytes in the file).
struct CArmorLayer {
    float factor = 0;
    float protection[kDamageKindCount] = {};
    uint32_t flags = 0;
};

struct CArmorPrototype : CItemPrototype {
    int32_t GetItemType() const override { return static_cast<int32_t>(ItemType::Armor); }
    // No rule asks an armour piece for its kind.
    int32_t GetKind() const override { return 0; }

    CArmorLayer layers[2];
    uint8_t bodyShown = 0;
    int32_t paintOrder = 0;
    uint8_t carried25[3] = {};
    uint8_t carried26[8] = {};
};

struct CQuickItemPrototype : CItemPrototype {
    static constexpr int32_t kTrapKind = 2;
    static constexpr int32_t kWandKind = 5;
    static constexpr int32_t kSpellTextKind = 8;

    int32_t GetItemType() const override { return static_cast<int32_t>(ItemType::Quick); }
    int32_t GetKind() const override { return kind; }

    int32_t kind = 0;
    int32_t useValue = 0;
    int32_t carried23 = 0;
    int32_t carried24 = 0;
    std::string spellText;
    // The bonus to use skill n (0 to 2) of the unit that carries the item.
    uint8_t useSkillBonus[3] = {};
    uint8_t carried27[8] = {};
};

struct CQuestItemPrototype : CItemPrototype {
    int32_t GetItemType() const override { return static_cast<int32_t>(ItemType::Quest); }
    int32_t GetKind() const override { return questItemKey; }

    int32_t questItemKey = 0;
    // The zones where the quest item is needed.
    std::vector<std::string> zones;
};

struct CLootPrototype : CItemPrototype {
    static constexpr int32_t kPlainLoot = 0;
    static constexpr int32_t kMaterialLoot = 1;
    static constexpr int32_t kInstructionLoot = 2;

    int32_t GetItemType() const override { return static_cast<int32_t>(ItemType::Loot); }
    int32_t GetKind() const override { return lootKind; }

    int32_t lootKind = 0;
    // For instructions: 0 weapon shape, 1 armour shape, 2 quick-item shape, 3 spell prototype, 4 rune.
    int32_t instructionKind = 0;
    int32_t targetIndex = 0;
};

// One table: the records in file order and a case-sensitive name index where a later record of a
// name wins.
template <class Record>
class CItemTable {
public:
    const Record* Get(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_Records.size() ? &m_Records[static_cast<size_t>(index)] : nullptr;
    }
    const Record* Find(const std::string& name) const
    {
        auto it = m_Index.find(name);
        return it != m_Index.end() ? &m_Records[it->second] : nullptr;
    }
    // The record's position, or -1 when the record is not in this table.
    int IndexOf(const Record* record) const
    {
        if (record == nullptr || m_Records.empty() || record < m_Records.data() || record >= m_Records.data() + m_Records.size())
            return -1;
        return static_cast<int>(record - m_Records.data());
    }
    int Size() const { return static_cast<int>(m_Records.size()); }
    const std::vector<Record>& Records() const { return m_Records; }

    void Assign(std::vector<Record> records)
    {
        m_Records = std::move(records);
        m_Index.clear();
        for (size_t i = 0; i < m_Records.size(); ++i)
            m_Index[m_Records[i].name] = i;
    }
    void Clear() { Assign({}); }

private:
    std::vector<Record> m_Records;
    std::unordered_map<std::string, size_t> m_Index;
};

class CItemDatabase {
public:
    // Empties every table and index (the database switch does this before loading again).
    void Clear();

    const CItemMaterial* FindMaterial(const std::string& name) const { return materials.Find(name); }
    const CWeaponPrototype* FindWeaponPrototype(const std::string& name) const { return weapons.Find(name); }
    const CArmorPrototype* FindArmorPrototype(const std::string& name) const { return armors.Find(name); }
    const CQuickItemPrototype* FindQuickItemPrototype(const std::string& name) const { return quickItems.Find(name); }
    const CQuestItemPrototype* FindQuestItemPrototype(const std::string& name) const { return questItems.Find(name); }
    const CLootPrototype* FindLootPrototype(const std::string& name) const { return loot.Find(name); }

    CItemTable<CItemMaterial> materials;
    CItemTable<CWeaponPrototype> weapons;
    CItemTable<CArmorPrototype> armors;
    CItemTable<CQuickItemPrototype> quickItems;
    CItemTable<CQuestItemPrototype> questItems;
    CItemTable<CLootPrototype> loot;
};

extern CItemDatabase g_itemDatabase;

// Fills the tables from "items.idb" in the archive at folder + file name; returns 1. A missing
// archive or entry, or a damaged entry, is fatal (the game's own installation data).
int LoadItemDatabase(const std::string& folder, const std::string& fileName);
// The same from the entry's bytes; false with a reason, the tables untouched, when they are not an
// item database.
bool ReadItemDatabase(CItemDatabase& database, const uint8_t* data, size_t size, std::string& error);
