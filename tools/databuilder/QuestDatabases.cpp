// The data builder's step for the quests database: "quests.qdb" from data/quests/quests.txt, a
// tagged-field archive of two tables, the quests (chunk 1) and the briefings (chunk 2).
#include <string>
#include <vector>

#include "databuilder/RecordDatabase.h"

namespace {

const SFieldLayout kQuestFields[] = {
    {"experience", 1, EShape::Float, 1},
    {"carried2", 2, EShape::Int, 1},
    {"zoneIndex", 3, EShape::Int, 1},
    {"carried4", 4, EShape::Text, 1},
    {"money", 5, EShape::Float, 1},
    {"order", 6, EShape::Int, 1},
    {"places", 7, EShape::FloatList, 1},
};

const SFieldLayout kBriefingFields[] = {
    {"experience", 1, EShape::Float, 1},
    {"money", 2, EShape::Float, 1},
    {"giveItems", 3, EShape::TextList, 1},
    {"carried4", 4, EShape::Text, 1},
    {"removeItems", 5, EShape::TextList, 1},
    {"giveQuests", 6, EShape::TextList, 1},
    {"completeQuests", 7, EShape::TextList, 1},
    {"availableZones", 8, EShape::TextList, 1},
    {"completeZones", 9, EShape::TextList, 1},
    {"carried10", 10, EShape::Int, 1},
};

} // namespace

bool AddQuestDatabase(const std::string& dataFolder, CResWriter& archive, std::string& error)
{
    return BuildDatabase(dataFolder, "quests/quests.txt",
                         {Kind("quest", 1, kQuestFields), Kind("briefing", 2, kBriefingFields)}, "quests.qdb",
                         archive, error);
}
