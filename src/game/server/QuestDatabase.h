// The static description of every quest and briefing: what a quest rewards, where it is marked on
// the map and in which order the quest log shows it; what a briefing gives, takes, starts and
// completes. Loaded once at start-up from "quests.qdb" and grown by every quest folder opened, whose
// "quest.reg" adds one quest and three briefings. A name is never replaced: the first record of a
// name that was added stays.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/StringHelpers.h"

struct CQuestPlace {
    float x = 0;
    float y = 0;
};

struct CQuestRecord {
    std::string name;           // 0
    float experience = 0;       // 1
    uint32_t carried2 = 0;      // 2
    int32_t zoneIndex = 0;      // 3
    std::string carried4;       // 4
    float money = 0;            // 5
    int32_t order = 0;          // 6: sort key of the quest log
    std::vector<CQuestPlace> places; // 7
};

struct CBriefingRecord {
    std::string name;           // 0
    float experience = 0;       // 1
    float money = 0;            // 2
    CStringArray giveItems;     // 3
    std::string carried4;       // 4
    CStringArray removeItems;   // 5
    CStringArray giveQuests;    // 6
    CStringArray completeQuests; // 7
    CStringArray availableZones; // 8
    CStringArray completeZones; // 9
    uint32_t carried10 = 0;     // 10
};

class CQuestDatabase {
public:
    void Clear();
    // Replaces both tables with those of a "quests.qdb" image; false with a reason (the tables then
    // stay as they were) when the bytes are no quests database.
    bool Read(const uint8_t* data, size_t size, std::string& error);

    // A copy is added unless a record of that name is present; answers whether it was added.
    bool AddQuest(const CQuestRecord& record);
    bool AddBriefing(const CBriefingRecord& record);
    const CQuestRecord* FindQuest(const std::string& name) const;
    const CBriefingRecord* FindBriefing(const std::string& name) const;

    const std::vector<CQuestRecord>& Quests() const { return m_Quests; }
    const std::vector<CBriefingRecord>& Briefings() const { return m_Briefings; }

private:
    using NameIndex = std::unordered_map<std::string, size_t>;
    template <class Record>
    static void BuildIndex(const std::vector<Record>& table, NameIndex& index);

    std::vector<CQuestRecord> m_Quests;
    std::vector<CBriefingRecord> m_Briefings;
    NameIndex m_QuestIndex;
    NameIndex m_BriefingIndex;
};

extern CQuestDatabase g_questDatabase;

// Fills the global database from "quests.qdb" in folder + "database.res"; a missing archive or
// entry is fatal. Answers 1.
int LoadQuestDatabase(const std::string& folder);
// Adds the quest and the three briefings of a quest folder's registry file to the global
// database; false (nothing added) when the bytes are no registry file.
bool ParseQuestRegistry(const uint8_t* data, size_t size);
bool ParseQuestRegistry(CQuestDatabase& database, const uint8_t* data, size_t size);
