/*
 * Loads the skill and perk tables from a tagged archive and answers lookups in them.
 * LoadPerksDatabase passes the entry's bytes to ReadPerksDatabase, which fills local tables record
 * by record and moves them into the database once everything has been read without error. Lookups
 * return positions or pointers into those tables, so a pointer must not be kept across a reload or
 * a clearing of its table.
 */
#include "world/rules/PerksDatabase.h"

#include <strings.h>

#include <climits>

#include "core/streams/MemoryStream.h"
#include "world/rules/TagFields.h"

CPerksDatabase g_perksDatabase;

// Ignores case and scans in table order, so the first of two equal names wins; -1 means not found.
int CPerksDatabase::FindPerkIndex(const std::string& name) const
{
    for (size_t i = 0; i < m_perks.size(); ++i) {
        if (strcasecmp(m_perks[i].name.c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// A name that is not found arrives in GetPerk as -1 and comes out as null.
const CPerkRecord* CPerksDatabase::FindPerk(const std::string& name) const { return GetPerk(FindPerkIndex(name)); }

// Compares addresses, not contents, so a copy of a perk gives -1; only a pointer into this table
// has an index.
int CPerksDatabase::IndexOfPerk(const CPerkRecord* perk) const
{
    for (size_t i = 0; i < m_perks.size(); ++i) {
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

namespace {

void ReadSkill(CTagArchive& archive, CSkillRecord& skill, bool& ok)
{
    skill.firstText = ReadTagText(archive, 0);
    skill.name = ReadTagText(archive, 1);
    skill.value = ReadTagInt(archive, 2);
    // The list is read before ok is tested, so one bad list keeps ok false for good while later
    // skills are still read in full.
    ok = ReadTagTextList(archive, 10, skill.statWords) && ok;
}

void ReadPerk(CTagArchive& archive, CPerkRecord& perk)
{
    perk.firstText = ReadTagText(archive, 0);
    perk.name = ReadTagText(archive, 1);
    perk.value2 = ReadTagInt(archive, 2);
    perk.requiredPerk = ReadTagText(archive, 10);
    perk.requiredSkill = ReadTagText(archive, 11);
    // The required skill is stored both by name and by index, and nothing here checks that the two
    // agree.
    perk.requiredSkillIndex = ReadTagInt(archive, 12);
    perk.value13 = ReadTagInt(archive, 13);
    perk.requiredSkillLevel = ReadTagInt(archive, 14);
    perk.requiredStrength = ReadTagFloat(archive, 15);
    perk.requiredDexterity = ReadTagFloat(archive, 16);
    perk.requiredIntelligence = ReadTagFloat(archive, 17);
    perk.costLevel = ReadTagInt(archive, 18);
    perk.bonus = static_cast<uint32_t>(ReadTagInt(archive, 19));
    perk.value20 = ReadTagInt(archive, 20);
    perk.value21 = ReadTagInt(archive, 21);
    perk.enabled = ReadTagByte(archive, 22);
    perk.exclusiveClass = ReadTagInt(archive, 23);
}

} // namespace

bool ReadPerksDatabase(CPerksDatabase& database, const uint8_t* data, size_t size, std::string& error)
{
    CMemoryStream stream;
    CTagArchive archive;
    if (!OpenDatabaseArchive(data, size, stream, archive, error))
        return false;
    // Read into copies, so that a damaged file leaves the tables as they were.
    std::vector<CSkillRecord> skills;
    std::vector<CPerkRecord> perks;
    bool listsOk = true;
    const bool haveSkills = ReadTagTable(archive, 1, skills, "skill", error,
                                         [&](CSkillRecord& s) { ReadSkill(archive, s, listsOk); });
    // A stat word list that fails to read only clears listsOk, so the reason is supplied here; a
    // reason already given by the table reader is kept.
    if (!error.empty() || !listsOk) {
        if (error.empty())
            error = "skill definition with too many stat words";
        archive.Close(stream);
        return false;
    }
    const bool havePerks = ReadTagTable(archive, 2, perks, "perk", error, [&](CPerkRecord& p) { ReadPerk(archive, p); });
    // Closed before the error is tested, so success and failure both release the archive.
    archive.Close(stream);
    if (!error.empty())
        return false;
    // A table that was not found, with no error reported, keeps its old contents: an entry holding
    // only perks replaces the perks and leaves the skills alone.
    if (haveSkills)
        database.Skills() = std::move(skills);
    if (havePerks)
        database.Perks() = std::move(perks);
    return true;
}

void LoadPerksDatabase(CPerksDatabase& database, const std::string& archivePath)
{
    LoadDatabaseEntry(archivePath, "perks.pdb", "perks", [&database](const uint8_t* data, size_t size, std::string& error) {
        return ReadPerksDatabase(database, data, size, error);
    });
}
