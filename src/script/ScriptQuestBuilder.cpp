// The quest builder: QStart names a quest, the QObj commands list its objectives, and QFinish turns
// them into one trigger script per objective and compiles them into the machine that runs QFinish.
// The builder is one for the whole program, shared by both machines.
#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <cctype>
#include <string>
#include <vector>

#include "script/KeywordTable.h"
#include "script/Script.h"

namespace {

struct SQuestObjective {
    int32_t kind = 0; // the id of the command that added it
    std::string text;
    float number = 0.0f;
};

struct SQuestBuilder {
    std::string name;
    std::vector<SQuestObjective> objectives;
};

SQuestBuilder& QuestBuilder()
{
    static SQuestBuilder builder;
    return builder;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

std::string Condition(const SQuestObjective& objective)
{
    const char* text = objective.text.c_str();
    const double number = objective.number;
    switch (objective.kind) {
    case ScriptWord::QObjArea: return Format("any( i, Heroes, IsInArea( %f, GetX(i), GetY(i) ) )", number);
    case ScriptWord::QObjSeeObject: return Format("any( i, Heroes, IsLess( DistanceUnitUnit( i, %s ), 7 ) )", text);
    case ScriptWord::QObjSeeUnit: return Format("IsUnitVisible( %s )", text);
    case ScriptWord::QObjKillUnit: return Format("Not( IsAlive( %s ) )", text);
    case ScriptWord::QObjKillGroup: return Format("Not( any( i, %s, IsAlive(i) ) )", text);
    case ScriptWord::QObjUse: return Format("IsEqual( GetLeverState(%s), %f )", text, number);
    default: return Format("HaveItem( 0, %f )", number);
    }
}

// Quest names and objective names become script text: a quote, a bracket or a space in them
// would change what the generated text says.
bool IsSafeQuestWord(const std::string& word)
{
    for (unsigned char c : word)
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '#' || c == '!'))
            return false;
    return true;
}

} // namespace

std::string BuildQuestScript(const std::string& quest, const std::vector<SQuestObjectiveText>& objectives)
{
    const char* q = quest.c_str();
    const int n = static_cast<int>(objectives.size());
    std::string text;
    for (int i = 0; i <= n; ++i)
        text += Format("DeclareScript Su%i()\n", i);
    for (int j = 0; j < n; ++j) {
        SQuestObjective objective{objectives[static_cast<size_t>(j)].kind, objectives[static_cast<size_t>(j)].text,
                                  objectives[static_cast<size_t>(j)].number};
        text += Format("Script Su%i(if(\n", j);
        text += Condition(objective);
        text += Format("\n)then(\nKillScript()\nSu%i()\nGSSetVar(0,\"q.%s.%s.%i\",2)\n", j + 1, q, q, j + 1);
        if (j == n - 1)
            text += ")\n)\n";
        else
            text += Format("GSSetVar(0,\"q.%s.%s.%i\",1)\n)\n)\n", q, q, j + 2);
    }
    text += Format("Script Su%i(if()then(KillScript()\nQuestComplete(0,\"%s\")\nGSSetVar(0,\"q.%s.%s\", 2)\n)\n)\n", n, q,
                   q, q);
    text += "WorldScript( Su0() )\n";
    return text;
}

bool CScript::RunQuestCommand(SSCCmd& cmd)
{
    SQuestBuilder& builder = QuestBuilder();
    switch (cmd.id) {
    case ScriptWord::QStart:
        builder.objectives.clear();
        builder.name = cmd.String(0);
        return true;
    case ScriptWord::QObjArea:
    case ScriptWord::QObjGetItem: builder.objectives.push_back({cmd.id, "", cmd.Float(0)}); return true;
    case ScriptWord::QObjSeeObject:
    case ScriptWord::QObjSeeUnit:
    case ScriptWord::QObjKillUnit:
    case ScriptWord::QObjKillGroup: builder.objectives.push_back({cmd.id, cmd.String(0), 0.0f}); return true;
    case ScriptWord::QObjUse: builder.objectives.push_back({cmd.id, cmd.String(0), cmd.Float(0)}); return true;
    case ScriptWord::QFinish: {
        std::vector<SQuestObjectiveText> objectives;
        bool safe = IsSafeQuestWord(builder.name);
        for (const SQuestObjective& objective : builder.objectives) {
            safe = safe && IsSafeQuestWord(objective.text);
            objectives.push_back({objective.kind, objective.text, objective.number});
        }
        if (!safe) {
            Output() << "Script: the quest \"" << builder.name << "\" names something that cannot be written into a script; it is not built" << std::endl;
            builder.name.clear();
            return true;
        }
        const std::string text = BuildQuestScript(builder.name, objectives);
        builder.name.clear();
        // A text that does not compile leaves its error in the machine and starts nothing.
        Load(text, 1);
        return true;
    }
    default: return false;
    }
}
