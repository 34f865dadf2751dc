// The skill definitions and the perk table that the character rules and the camp read, loaded from
// the entry "perks.pdb" of the game's database archive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One skill, in the order of a unit's skill bytes (definition 0 melee, 1 archery, ...).
struct CSkillRecord {
    std::string firstText;
    std::string name;
    int32_t value = 0;
    // The first character of the first word names the governing stat: 's', 'd' or 'i'.
    std::vector<std::string> statWords;
};

// Record i belongs to perk group i / 3 at level i mod 3 + 1.
struct CPerkRecord {
    static constexpr int32_t kNoSkill = 2147483647;

    std::string firstText;
    std::string name;
    int32_t value2 = 0;
    std::string requiredPerk; // "none" or empty for none
    int32_t exclusiveClass = 0;
    std::string requiredSkill; // "none" or empty for none
    int32_t requiredSkillIndex = 0;
    int32_t value13 = 0;
    int32_t requiredSkillLevel = 0;
    float requiredStrength = 0;
    float requiredDexterity = 0;
    float requiredIntelligence = 0;
    int32_t costLevel = 0;
    uint32_t bonus = 0;
    int32_t value20 = 0;
    int32_t value21 = 0;
    uint8_t enabled = 0;
};

constexpr int kPerkLevelsPerGroup = 3;

class CPerksDatabase {
public:
    // Frees the skill definitions; the perk table is replaced by the next load.
    void ClearSkillTable() { m_skills.clear(); }

    int FindPerkIndex(const std::string& name) const;
    const CPerkRecord* FindPerk(const std::string& name) const;
    int IndexOfPerk(const CPerkRecord* perk) const;
    const CPerkRecord* GetPerk(int index) const;
    const CSkillRecord* GetSkillDefinition(int index) const;
    int GetPerkCount() const { return static_cast<int>(m_perks.size()); }
    int GetSkillCount() const { return static_cast<int>(m_skills.size()); }

    // The tables, for the loader and the fixtures of tests.
    std::vector<CSkillRecord>& Skills() { return m_skills; }
    std::vector<CPerkRecord>& Perks() { return m_perks; }

private:
    std::vector<CSkillRecord> m_skills;
    std::vector<CPerkRecord> m_perks;
};

extern CPerksDatabase g_perksDatabase;

// Fills both tables from "perks.pdb" in the archive; a missing archive or entry is fatal.
void LoadPerksDatabase(CPerksDatabase& database, const std::string& archivePath);
// The same from the entry's bytes; false with a reason when they are not a perks database.
bool ReadPerksDatabase(CPerksDatabase& database, const uint8_t* data, size_t size, std::string& error);
