/*
 * Looks up perks and skills by name, index or address in tables held by one global database.
 * Lookups that find nothing give -1 or null, and FindPerk relies on GetPerk turning that -1 into
 * null.
 */
#include "world/units/PerksDatabase.h"

#include <strings.h>

CPerksDatabase g_perksDatabase;

int CPerksDatabase::FindPerkIndex(const std::string& name) const
{
    for (size_t i = 0; i < m_perks.size(); ++i) {
        // Case is ignored, and the first of several equal names wins.
        if (strcasecmp(m_perks[i].name.c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

const CPerkRecord* CPerksDatabase::FindPerk(const std::string& name) const { return GetPerk(FindPerkIndex(name)); }

int CPerksDatabase::IndexOfPerk(const CPerkRecord* perk) const
{
    for (size_t i = 0; i < m_perks.size(); ++i) {
        // Compares addresses, not contents, so a copy of a record isn't found.
        if (&m_perks[i] == perk)
            return static_cast<int>(i);
    }
    return -1;
}

const CPerkRecord* CPerksDatabase::GetPerk(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_perks.size())
        return nullptr;
    return &m_perks[index];
}

const CSkillRecord* CPerksDatabase::GetSkillDefinition(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_skills.size())
        return nullptr;
    return &m_skills[index];
}
