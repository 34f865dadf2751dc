#include "script/KeywordTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

const SScriptKeyword g_ScriptKeywords[] = {
    {"(", 109, nullptr, nullptr},
    {")", 110, nullptr, nullptr},
    {"if", 111, nullptr, nullptr},
    {"then", 112, nullptr, nullptr},
    {",", 113, nullptr, nullptr},
    {"=", 114, nullptr, nullptr},
    {":", 115, nullptr, nullptr},
    {"WorldScript", 116, nullptr, nullptr},
    {"Script", 117, nullptr, nullptr},
    {"DeclareScript", 118, nullptr, nullptr},
    {"GlobalVars", 119, nullptr, nullptr},
    {"ActivateTrap", 149, nullptr, "of"},
    {"AddLoot", 224, nullptr, "fss"},
    {"AddRectToArea", 195, nullptr, "fffff"},
    {"AddRoundToArea", 196, nullptr, "ffff"},
    {"AddMob", 160, nullptr, "s"},
    {"AddObject", 34, nullptr, "go"},
    {"AddUnitToParty", 134, nullptr, "fss"},
    {"AddUnitToServer", 136, nullptr, "sssfff"},
    {"AddUnitUnderControl", 131, nullptr, "fo"},
    {"AttachParticleSource", 18, nullptr, "ff"},
    {"AttachParticles", 231, nullptr, "fo"},
    {"Attack", 60, nullptr, "oo"},
    {"BlockUnit", 50, nullptr, "of"},
    {"Cast", 61, nullptr, "off"},
    {"CastSpellPoint", 168, nullptr, "sffff"},
    {"CastSpellUnit", 169, nullptr, "sffo"},
    {"ConsoleFloat", 125, nullptr, "f"},
    {"ConsoleString", 126, nullptr, "s"},
    {"CopyItems", 212, nullptr, "fss"},
    {"CopyLoot", 203, nullptr, "fss"},
    {"CopyStats", 157, nullptr, "fss"},
    {"Crawl", 62, nullptr, "o"},
    {"CreateFX", 23, nullptr, "fffffs"},
    {"CreateFXSource", 22, nullptr, "ffffffs"},
    {"CreateLightning", 15, nullptr, "ffffffff"},
    {"CreateParticleSource", 14, nullptr, "fffffs"},
    {"CreateParty", 154, nullptr, "fs"},
    {"CreatePointLight", 11, nullptr, "ffffffff"},
    {"CreateRandomizedFXSource", 24, nullptr, "fffffffffs"},
    {"DeleteArea", 198, nullptr, "f"},
    {"DeleteFXSource", 25, nullptr, "f"},
    {"DeleteLightning", 26, nullptr, "f"},
    {"DeleteParticleSource", 17, nullptr, "f"},
    {"DeletePointLight", 13, nullptr, "f"},
    {"Follow", 59, nullptr, "oo"},
    {"EnableLever", 204, nullptr, "of"},
    {"EraseQuestItem", 147, nullptr, "ff"},
    {"FixItems", 223, nullptr, ""},
    {"FixWorldTime", 183, nullptr, "f"},
    {"GSSetVar", 127, nullptr, "fsf"},
    {"GSSetVarMax", 152, nullptr, "fsf"},
    {"GSDelVar", 130, nullptr, "fs"},
    {"GiveDexterity", 207, nullptr, "of"},
    {"GiveIntelligence", 208, nullptr, "of"},
    {"GiveItem", 166, nullptr, "fs"},
    {"GiveMoney", 167, nullptr, "ff"},
    {"GiveQuestItem", 146, nullptr, "fs"},
    {"GiveSkill", 205, nullptr, "osf"},
    {"GiveStrength", 206, nullptr, "of"},
    {"GiveUnitQuestItem", 175, nullptr, "os"},
    {"GiveUnitSpell", 179, nullptr, "os"},
    {"GodMode", 151, nullptr, "ff"},
    {"Guard", 51, nullptr, "offf"},
    {"HideObject", 194, nullptr, "of"},
    {"Idle", 52, nullptr, "o"},
    {"InvokeAlarm", 67, nullptr, "fff"},
    {"InflictDamage", 68, nullptr, "of"},
    {"KillScript", 121, nullptr, ""},
    {"KillUnit", 53, nullptr, "o"},
    {"LeaveToZone", 138, nullptr, "fsf"},
    {"Lie", 201, nullptr, "o"},
    {"MoveParticleSource", 16, nullptr, "ffffff"},
    {"MovePointLight", 12, nullptr, "ffffff"},
    {"MoveToPoint", 2, nullptr, "off"},
    {"MoveToObject", 4, nullptr, "oo"},
    {"PlayAnimation", 27, nullptr, "os"},
    {"PlayFX", 28, nullptr, "ffffs"},
    {"PlayCamera", 161, nullptr, "s"},
    {"PlayMovie", 193, nullptr, "s"},
    {"PlayMusic", 29, nullptr, "fs"},
    {"SetPlayerAggression", 164, nullptr, "ff"},
    {"QStart", 213, nullptr, "s"},
    {"QFinish", 214, nullptr, ""},
    {"QObjArea", 215, nullptr, "f"},
    {"QObjSeeObject", 216, nullptr, "s"},
    {"QObjSeeUnit", 217, nullptr, "s"},
    {"QObjKillUnit", 218, nullptr, "s"},
    {"QObjKillGroup", 219, nullptr, "s"},
    {"QObjUse", 220, nullptr, "sf"},
    {"QObjGetItem", 221, nullptr, "f"},
    {"QuestComplete", 159, nullptr, "fs"},
    {"RecalcMercBriefings", 210, nullptr, ""},
    {"RedeployParty", 211, nullptr, "f"},
    {"RemoveParty", 155, nullptr, "fs"},
    {"RemoveObject", 35, nullptr, "go"},
    {"RemoveObjectFromServer", 150, nullptr, "o"},
    {"RemoveQuestItem", 174, nullptr, "of"},
    {"RemoveUnitFromControl", 132, nullptr, "fo"},
    {"RemoveUnitFromParty", 135, nullptr, "fs"},
    {"RemoveUnitFromServer", 137, nullptr, "o"},
    {"ResetTarget", 232, nullptr, "o"},
    {"Rest", 176, nullptr, "o"},
    {"RotateTo", 3, nullptr, "off"},
    {"Run", 65, nullptr, "o"},
    {"RunWorldTime", 182, nullptr, "f"},
    {"SendEvent", 57, nullptr, "ff"},
    {"SendStringEvent", 58, nullptr, "fs"},
    {"Sentry", 148, nullptr, "off"},
    {"SetBackGroundColor", 31, nullptr, "fff"},
    {"SetCameraOrientation", 20, nullptr, "f"},
    {"SetCameraPosition", 19, nullptr, "fff"},
    {"SetCP", 142, nullptr, "offf"},
    {"SetCPFast", 173, nullptr, "offf"},
    {"SetCurrentParty", 156, nullptr, "fs"},
    {"SetDiplomacy", 55, nullptr, "fff"},
    {"SetDirectionToObject", 6, nullptr, "f"},
    {"SetEnemy", 56, nullptr, "of"},
    {"SetParticleSourceSize", 186, nullptr, "ff"},
    {"SetPlayer", 54, nullptr, "of"},
    {"SetScience", 172, nullptr, "offffff"},
    {"SetSpellAggression", 66, nullptr, "of"},
    {"SetSunLight", 1, nullptr, "fffffffff"},
    {"SetWaterLevel", 184, nullptr, "fff"},
    {"SetWind", 30, nullptr, "ffff"},
    {"Sleep", 7, nullptr, "f"},
    {"SleepUntil", 222, nullptr, "f"},
    {"SleepUntilIdle", 185, nullptr, "o"},
    {"Stand", 63, nullptr, "o"},
    {"StartAnimation", 5, nullptr, "os"},
    {"ShowCredits", 163, nullptr, "s"},
    {"ShowBitmap", 33, nullptr, "fs"},
    {"SwitchLeverState", 145, nullptr, "of"},
    {"SwitchLeverStateEx", 158, nullptr, "off"},
    {"UMAg", 200, nullptr, "of"},
    {"UMAggression", 45, nullptr, "o"},
    {"UMClear", 36, nullptr, "o"},
    {"UMCorpseWatcher", 48, nullptr, "o"},
    {"UMFear", 199, nullptr, "of"},
    {"UMFollow", 202, nullptr, "oo"},
    {"UMGuard", 38, nullptr, "offf"},
    {"UMGuardEx", 39, nullptr, "offff"},
    {"UMPatrol", 40, nullptr, "o"},
    {"UMPatrolAddPoint", 42, nullptr, "off"},
    {"UMPatrolAddPointLook", 43, nullptr, "offf"},
    {"UMPatrolClear", 41, nullptr, "o"},
    {"UMPlayer", 49, nullptr, "o"},
    {"UMRevenge", 46, nullptr, "o"},
    {"UMSentry", 37, nullptr, "off"},
    {"UMStandard", 44, nullptr, "o"},
    {"UMSuspection", 47, nullptr, "o"},
    {"WaitEndAnimation", 10, nullptr, ""},
    {"WaitSegment", 9, nullptr, "f"},
    {"Walk", 64, nullptr, "o"},
    {"For", 107, nullptr, "Og"},
    {"ForIf", 108, nullptr, "Ogf"},
    {"Every", 104, "FOgf", nullptr},
    {"Any", 105, "FOgf", nullptr},
    {"Sum", 106, "FOgf", nullptr},
    {"IsEqual", 69, "Fff", nullptr},
    {"IsLess", 70, "Fff", nullptr},
    {"IsGreater", 71, "Fff", nullptr},
    {"IsEqualString", 72, "Fss", nullptr},
    {"Add", 73, "Fff", nullptr},
    {"Sub", 74, "Fff", nullptr},
    {"Mul", 75, "Fff", nullptr},
    {"Div", 76, "Fff", nullptr},
    {"Not", 77, "Ff", nullptr},
    {"HaveItem", 124, "Fff", nullptr},
    {"GetObject", 78, "Of", nullptr},
    {"GetObjectByName", 133, "Os", nullptr},
    {"GetObjectByID", 171, "Os", nullptr},
    {"IsInSquare", 187, "Fffffff", nullptr},
    {"UnitInSquare", 188, "Foffff", nullptr},
    {"GetMercsNumber", 209, "Ff", nullptr},
    {"GetZValue", 189, "Fff", nullptr},
    {"GetBSZValue", 190, "Fff", nullptr},
    {"HP", 79, "Fo", nullptr},
    {"MaxHP", 80, "Fo", nullptr},
    {"Mana", 81, "Fo", nullptr},
    {"MaxMana", 82, "Fo", nullptr},
    {"DistanceUnitUnit", 83, "Foo", nullptr},
    {"DistanceUnitPoint", 84, "Foff", nullptr},
    {"Random", 95, "Ff", nullptr},
    {"GetLeverState", 144, "Fo", nullptr},
    {"GetX", 85, "Fo", nullptr},
    {"GetY", 86, "Fo", nullptr},
    {"GetZ", 87, "Fo", nullptr},
    {"GetFutureX", 191, "Fof", nullptr},
    {"GetFutureY", 192, "Fof", nullptr},
    {"GroupSize", 88, "Fg", nullptr},
    {"GroupAdd", 89, "Ggg", nullptr},
    {"GroupSub", 90, "Ggg", nullptr},
    {"GroupCross", 91, "Ggg", nullptr},
    {"GroupHas", 92, "Fgo", nullptr},
    {"GSGetVar", 128, "Ffs", nullptr},
    {"IsUnitInWater", 153, "Fo", nullptr},
    {"UnitSee", 93, "Go", nullptr},
    {"GroupSee", 94, "Gg", nullptr},
    {"PlayerSee", 165, "Gf", nullptr},
    {"GetDiplomacy", 96, "Fff", nullptr},
    {"IsEnemy", 97, "Fof", nullptr},
    {"IsAlive", 99, "Fo", nullptr},
    {"IsCameraPlaying", 162, "F", nullptr},
    {"IsDead", 100, "Fo", nullptr},
    {"IsPlayerInDanger", 177, "Ff", nullptr},
    {"IsPlayerInSafety", 178, "Ff", nullptr},
    {"GetPlayerUnits", 98, "Gf", nullptr},
    {"GetUnitOfPlayer", 180, "Off", nullptr},
    {"GetPlayer", 101, "Fo", nullptr},
    {"GetObjectID", 102, "Fo", nullptr},
    {"GetAIClass", 143, "Fo", nullptr},
    {"GetLootItemsCount", 225, "Ff", nullptr},
    {"GetMoney", 226, "Ff", nullptr},
    {"IsAlarm", 103, "Ff", nullptr},
    {"AlarmTime", 139, "Ff", nullptr},
    {"AlarmPosX", 140, "Ff", nullptr},
    {"AlarmPosY", 141, "Ff", nullptr},
    {"IsNight", 170, "F", nullptr},
    {"GetWorldTime", 181, "F", nullptr},
    {"IsInArea", 197, "Ffff", nullptr},
    {"WasLooted", 227, "Fo", nullptr},
    {"IsUnitVisible", 229, "Fo", nullptr},
    {"GetLeader", 228, "O", nullptr},
    {"IsUnitBlocked", 230, "Fo", nullptr},
    {nullptr, 0, nullptr, nullptr},
};

static_assert(sizeof g_ScriptKeywords / sizeof g_ScriptKeywords[0] == kScriptKeywordCount + 1);

namespace {

constexpr int32_t kMaxId = 232;

unsigned char Lower(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

// Look-ups by id and, for the classification of every lexeme, the keywords by their first
// character, longest first, so that the first match is the longest.
struct KeywordIndex {
    std::array<const SScriptKeyword*, 256> byId{};
    std::array<std::vector<const SScriptKeyword*>, 256> byFirst;

    KeywordIndex()
    {
        for (const SScriptKeyword* k = g_ScriptKeywords; k->text != nullptr; ++k) {
            if (byId[static_cast<size_t>(k->id)] == nullptr)
                byId[static_cast<size_t>(k->id)] = k;
            byFirst[Lower(k->text[0])].push_back(k);
        }
        for (auto& bucket : byFirst)
            std::stable_sort(bucket.begin(), bucket.end(), [](const SScriptKeyword* a, const SScriptKeyword* b) {
                return std::string_view(a->text).size() > std::string_view(b->text).size();
            });
    }
};

const KeywordIndex& Index()
{
    static const KeywordIndex index;
    return index;
}

bool StartsWithNoCase(std::string_view text, std::string_view keyword)
{
    if (keyword.size() > text.size())
        return false;
    for (size_t i = 0; i < keyword.size(); ++i)
        if (Lower(text[i]) != Lower(keyword[i]))
            return false;
    return true;
}

} // namespace

const SScriptKeyword* FindScriptKeyword(int32_t id)
{
    if (id < 0 || id > kMaxId)
        return nullptr;
    return Index().byId[static_cast<size_t>(id)];
}

const SScriptKeyword* MatchScriptKeyword(std::string_view text)
{
    if (text.empty())
        return nullptr;
    for (const SScriptKeyword* k : Index().byFirst[Lower(text[0])])
        if (StartsWithNoCase(text, k->text))
            return k;
    return nullptr;
}

const char* FindFunctionSignature(int32_t id, int type)
{
    static constexpr char kResult[] = {0, 'F', 'S', 'O', 'G'};
    if (type < SCRIPT_FLOAT || type > SCRIPT_GROUP)
        return nullptr;
    const SScriptKeyword* k = FindScriptKeyword(id);
    if (k == nullptr || k->function == nullptr || k->function[0] != kResult[type])
        return nullptr;
    return k->function + 1;
}

const char* GetKeywordText(int32_t id)
{
    const SScriptKeyword* k = FindScriptKeyword(id);
    return k != nullptr ? k->text : "Unknown command";
}

const char* GetScriptTypeName(int type)
{
    switch (type) {
    case SCRIPT_FLOAT: return "float";
    case SCRIPT_STRING: return "string";
    case SCRIPT_OBJECT: return "object";
    case SCRIPT_GROUP: return "group";
    default: return "unknown";
    }
}
