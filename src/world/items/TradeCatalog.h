// What a camp trader may sell: lists of item prototypes, materials, spell prototypes and runes
// that the player profile fills from the databases and keeps in its save. On a restock the catalog
// generates fresh goods through its owner's item services: finished weapons, armour and quick items
// (some carrying a spell), building instructions, materials, spell prototypes, runes and spell
// items holding ready-composed spells. Counts and shuffles use rand (CrtRand), the other draws the
// global ISAAC generator.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/objects/InstanceRef.h"
#include "world/items/ItemDatabase.h"
#include "world/items/SpellDatabase.h"

class CDataStream;
class CItem;
class CItemOwner;
class CSpell;

class CTradeCatalog {
public:
    struct SMaterialEntry {
        const CItemMaterial* material = nullptr;
        int32_t minimum = 0;
        int32_t maximum = 0;
        int32_t current = 0;
    };
    using ItemList = std::vector<CInstanceRef<CItem>>;
    using SpellList = std::vector<CInstanceRef<CSpell>>;
    static constexpr int kSkillCount = 8;

    explicit CTradeCatalog(CItemOwner* owner = nullptr) : m_Owner(owner) {}
    void SetOwner(CItemOwner* owner) { m_Owner = owner; }
    // The profile value minus 1; spell templates are filtered by it.
    void SetAvailabilityBit(int32_t bit) { m_AvailabilityBit = bit; }

    // None is ignored, and so is a record already listed.
    void AddArmor(const CArmorPrototype* prototype);
    void AddWeapon(const CWeaponPrototype* prototype);
    void AddQuickItem(const CQuickItemPrototype* prototype);
    void AddSpellPrototype(const CSpellPrototype* prototype);
    void AddRune(const CRuneRecord* rune);
    // A listed material gets the new bounds and its current count set to the maximum.
    void AddMaterial(const CItemMaterial* material, int32_t minimum, int32_t maximum);
    void SetSkillLevels(const float lowest[kSkillCount], const float highest[kSkillCount]);
    // The spell-prototype and rune lists of the other catalog replace these.
    void CopySpellLists(const CTradeCatalog& other);

    void Save(CDataStream& stream) const;
    // Appends what the stream lists; names the databases do not know are skipped. False (nothing
    // added, the stream's ok flag cleared) for a stream that is cut short or announces more entries
    // than it holds.
    bool Load(CDataStream& stream);

    void RollMaterialCounts();
    void GenerateWeapons(int32_t minimum, int32_t maximum, ItemList& out);
    void GenerateArmor(int32_t minimum, int32_t maximum, ItemList& out);
    void GenerateQuickItems(int32_t minimum, int32_t maximum, ItemList& out);
    void GenerateWeaponInstructions(int32_t minimum, int32_t maximum, ItemList& out);
    void GenerateArmorInstructions(int32_t minimum, int32_t maximum, ItemList& out);
    void GenerateQuickItemInstructions(int32_t minimum, int32_t maximum, ItemList& out);
    void GenerateMaterials(int32_t minimum, int32_t maximum, ItemList& out);
    void GenerateSpellItems(ItemList& out);
    void GenerateSpellPrototypes(int32_t minimum, int32_t maximum, ItemList& out);
    void GenerateRunes(int32_t minimum, int32_t maximum, ItemList& out);

    // Fills the template map from a template table and the best-rune map from the rune list.
    void PrepareTemplates(CSpellDatabase::TemplateTable table);
    // One spell per template that passes the chance, within the skill budget of its prototype.
    void ComposeSpells(const float levels[kSkillCount], int chance, SpellList& out);

    const std::vector<const CArmorPrototype*>& Armors() const { return m_Armors; }
    const std::vector<const CWeaponPrototype*>& Weapons() const { return m_Weapons; }
    const std::vector<const CQuickItemPrototype*>& QuickItems() const { return m_QuickItems; }
    const std::vector<SMaterialEntry>& Materials() const { return m_Materials; }
    const std::vector<const CSpellPrototype*>& SpellPrototypes() const { return m_SpellPrototypes; }
    const std::vector<const CRuneRecord*>& Runes() const { return m_Runes; }
    const std::map<std::string, std::vector<const CSpellTemplate*>>& Templates() const { return m_Templates; }
    const CRuneRecord* FindBestRune(const std::string& key) const;

private:
    template <class Record>
    void GenerateFinished(const std::vector<const Record*>& list, int32_t minimum, int32_t maximum, ItemList& out);
    bool ChooseMaterial(const CItemPrototype& prototype, const CItemMaterial*& material);
    void AddSpellToItem();
    CItem* MakeLoot(const char* prototypeName, const CItemMaterial* material, int32_t count);
    void GenerateInstructions(const char* lootName, const std::vector<int>& targets, int32_t minimum,
                              int32_t maximum, ItemList& out);

    CItemOwner* m_Owner = nullptr;
    int32_t m_AvailabilityBit = 0;
    std::vector<const CArmorPrototype*> m_Armors;
    std::vector<const CWeaponPrototype*> m_Weapons;
    std::vector<const CQuickItemPrototype*> m_QuickItems;
    std::vector<SMaterialEntry> m_Materials;
    std::vector<const CSpellPrototype*> m_SpellPrototypes;
    std::vector<const CRuneRecord*> m_Runes;
    // Ordered by key, so that every run composes in the same order.
    std::map<std::string, std::vector<const CSpellTemplate*>> m_Templates;
    std::map<std::string, const CRuneRecord*> m_BestRunes;
    float m_LowestSkills[kSkillCount] = {};
    float m_HighestSkills[kSkillCount] = {};
};

// A count in [a, b] drawn with rand: a when a >= b.
int32_t RandomCount(int32_t a, int32_t b);
