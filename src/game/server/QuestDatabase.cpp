/*
 * Keeps the quest and briefing tables, fills them from two sources and finds records by name. Read
 * takes a binary tag archive and replaces both tables at once, while ParseQuestRegistry takes a
 * text registry and adds to what is there, so the archive has to be loaded first or the added
 * records are lost. Each table is a vector with an index from name to position, and the index is
 * rebuilt whenever its table gains or changes records. The Find methods return pointers into the
 * vectors, which a later add, Read or Clear can invalidate.
 */
#include "game/server/QuestDatabase.h"

#include <bit>

#include "core/resources/FileRegistry.h"
#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "world/rules/TagFields.h"

CQuestDatabase g_questDatabase;

namespace {

// The order here is the order in which a registry's briefings are added to the table.
constexpr const char* kBriefingSections[] = {"briefing receive", "briefing reject", "briefing complete"};

// The tag numbers must match those noted beside the fields of CQuestRecord. A list that fails only
// clears listsOk; the reading goes on, and Read turns the flag into an error after both tables.
void ReadQuest(CTagArchive& archive, CQuestRecord& r, bool& listsOk)
{
    r.name = ReadTagText(archive, 0);
    r.experience = ReadTagFloat(archive, 1);
    r.carried2 = static_cast<uint32_t>(ReadTagInt(archive, 2));
    r.zoneIndex = ReadTagInt(archive, 3);
    r.carried4 = ReadTagText(archive, 4);
    r.money = ReadTagFloat(archive, 5);
    r.order = ReadTagInt(archive, 6);
    std::vector<int32_t> values;
    // The list holds integers whose bits are those of floats, so they are reinterpreted, not
    // converted: 0x3FC00000 becomes 1.5 and 0x40000000 becomes 2.
    listsOk &= ReadTagIntList(archive, 7, values);
    // The places come in pairs; an odd value at the end has no partner.
    for (size_t i = 0; i + 1 < values.size(); i += 2)
        r.places.push_back({std::bit_cast<float>(values[i]), std::bit_cast<float>(values[i + 1])});
}

// Because &= does not short-circuit, every list is still read after one has failed, and a later
// success can't set the flag again.
void ReadBriefing(CTagArchive& archive, CBriefingRecord& r, bool& listsOk)
{
    r.name = ReadTagText(archive, 0);
    r.experience = ReadTagFloat(archive, 1);
    r.money = ReadTagFloat(archive, 2);
    listsOk &= ReadTagTextList(archive, 3, r.giveItems);
    r.carried4 = ReadTagText(archive, 4);
    listsOk &= ReadTagTextList(archive, 5, r.removeItems);
    listsOk &= ReadTagTextList(archive, 6, r.giveQuests);
    listsOk &= ReadTagTextList(archive, 7, r.completeQuests);
    listsOk &= ReadTagTextList(archive, 8, r.availableZones);
    listsOk &= ReadTagTextList(archive, 9, r.completeZones);
    r.carried10 = static_cast<uint32_t>(ReadTagInt(archive, 10));
}

// "{1.5;2}": the leading braces and the trailing ones go, the rest splits at ";".
bool ParsePlace(const std::string& entry, CQuestPlace& place)
{
    std::string text = entry;
    // For a text of opening braces only, the search gives npos and the erase empties the string.
    text.erase(0, text.find_first_not_of('{'));
    while (!text.empty() && text.back() == '}')
        text.pop_back();
    CStringArray parts;
    SplitString(text, parts, ';');
    // "{1.5;2}" has become "1.5;2" and gives the place (1.5, 2). With another number of parts the
    // caller's place is left untouched.
    if (parts.size() != 2)
        return false;
    place.x = ParseDecimalFloat(parts[0]);
    place.y = ParseDecimalFloat(parts[1]);
    return true;
}

// Replaces what out held and drops empty entries, so the lists of a briefing hold no blank names
// from a registry.
void ReadList(const CFileRegistry& registry, const char* section, const char* key, CStringArray& out)
{
    CStringArray entries;
    registry.GetStringList(section, key, entries);
    out.clear();
    for (std::string& entry : entries)
        if (!entry.empty())
            out.push_back(std::move(entry));
}

} // namespace

// Maps each name to its position in the table: names a, b, a give a = 2 and b = 1. The first a
// stays in the table and is still seen by those who walk it.
template <class Record>
void CQuestDatabase::BuildIndex(const std::vector<Record>& table, NameIndex& index)
{
    index.clear();
    // Of two records of one name the later is found.
    for (size_t i = 0; i < table.size(); ++i)
        index[table[i].name] = i;
}

// Tables and indexes must be emptied together, as a position left in an index would point past the
// end of its vector.
void CQuestDatabase::Clear()
{
    m_Quests.clear();
    m_Briefings.clear();
    m_QuestIndex.clear();
    m_BriefingIndex.clear();
}

// Everything is read into local tables first, and the members are only touched once no error is
// left.
bool CQuestDatabase::Read(const uint8_t* data, size_t size, std::string& error)
{
    CMemoryStream stream;
    CTagArchive archive;
    if (!OpenDatabaseArchive(data, size, stream, archive, error))
        return false;
    std::vector<CQuestRecord> quests;
    std::vector<CBriefingRecord> briefings;
    bool listsOk = true;
    // An empty error text is the sign of success from here on, so text left by the caller must go
    // first.
    error.clear();
    ReadTagTable(archive, 1, quests, "quest", error, [&](CQuestRecord& r) { ReadQuest(archive, r, listsOk); });
    if (error.empty())
        ReadTagTable(archive, 2, briefings, "briefing", error,
                     [&](CBriefingRecord& r) { ReadBriefing(archive, r, listsOk); });
    // Closed before the checks, so that the failing path closes it too.
    archive.Close(stream);
    if (error.empty() && !listsOk)
        error = "a list holds more than " + std::to_string(kMaxDatabaseRecords) + " entries";
    if (!error.empty())
        return false;
    m_Quests = std::move(quests);
    m_Briefings = std::move(briefings);
    BuildIndex(m_Quests, m_QuestIndex);
    BuildIndex(m_Briefings, m_BriefingIndex);
    return true;
}

// Names are compared exactly, and an empty name counts as a name like the others, so it can be
// added only once.
bool CQuestDatabase::AddQuest(const CQuestRecord& record)
{
    if (m_QuestIndex.count(record.name) != 0)
        return false;
    m_Quests.push_back(record);
    BuildIndex(m_Quests, m_QuestIndex);
    return true;
}

// Briefings have an index of their own, so a briefing may bear the name of a quest.
bool CQuestDatabase::AddBriefing(const CBriefingRecord& record)
{
    if (m_BriefingIndex.count(record.name) != 0)
        return false;
    m_Briefings.push_back(record);
    BuildIndex(m_Briefings, m_BriefingIndex);
    return true;
}

const CQuestRecord* CQuestDatabase::FindQuest(const std::string& name) const
{
    auto it = m_QuestIndex.find(name);
    return it != m_QuestIndex.end() ? &m_Quests[it->second] : nullptr;
}

const CBriefingRecord* CQuestDatabase::FindBriefing(const std::string& name) const
{
    auto it = m_BriefingIndex.find(name);
    return it != m_BriefingIndex.end() ? &m_Briefings[it->second] : nullptr;
}

// The folder is joined to the file name as it stands, so it must end with a separator.
int LoadQuestDatabase(const std::string& folder)
{
    LoadDatabaseEntry(folder + "database.res", "quests.qdb", "quests",
                      [](const uint8_t* data, size_t size, std::string& error) {
                          return g_questDatabase.Read(data, size, error);
                      });
    return 1;
}

bool ParseQuestRegistry(const uint8_t* data, size_t size) { return ParseQuestRegistry(g_questDatabase, data, size); }

// Fails only if the registry can't be opened. A quest or briefing whose name is already known is
// passed over without changing the result, and each of the four records is decided on its own.
bool ParseQuestRegistry(CQuestDatabase& database, const uint8_t* data, size_t size)
{
    CFileRegistry registry;
    if (registry.OpenFromMemory(data, size) == 0)
        return false;
    CQuestRecord quest;
    quest.name = registry.GetString("quest", "name", "");
    quest.experience = registry.GetFloat("quest", "exp", 0.0f);
    quest.money = registry.GetFloat("quest", "money", 0.0f);
    quest.zoneIndex = registry.GetInt("quest", "zone index", 0);
    quest.order = registry.GetInt("quest", "order", 0);
    CStringArray places;
    registry.GetStringList("quest", "questplaces", places);
    for (const std::string& entry : places) {
        CQuestPlace place;
        // An entry that is no pair is skipped and the other places are kept.
        if (ParsePlace(entry, place))
            quest.places.push_back(place);
    }
    database.AddQuest(quest);
    for (const char* section : kBriefingSections) {
        CBriefingRecord briefing;
        briefing.name = registry.GetString(section, "name", "");
        briefing.experience = registry.GetFloat(section, "exp", 0.0f);
        briefing.money = registry.GetFloat(section, "money", 0.0f);
        ReadList(registry, section, "give items", briefing.giveItems);
        ReadList(registry, section, "remove items", briefing.removeItems);
        ReadList(registry, section, "give quests", briefing.giveQuests);
        ReadList(registry, section, "complete quests", briefing.completeQuests);
        ReadList(registry, section, "available zones", briefing.availableZones);
        ReadList(registry, section, "complete zones", briefing.completeZones);
        database.AddBriefing(briefing);
    }
    return true;
}
