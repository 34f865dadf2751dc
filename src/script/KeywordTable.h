// The keyword table of the script language: every keyword's text, id and typed signature. The
// compiler classifies lexemes and checks calls against it, the executor dispatches on its ids, and
// saved games store the ids, so every id is fixed.
#pragma once
#include <cstdint>
#include <string_view>

// Ids that the compiler and the executor name in code. The others are only in the table.
namespace ScriptWord {
enum : int32_t {
    Name = 0,
    SetSunLight = 1,
    StartAnimation = 5,
    SetDirectionToObject = 6,
    Sleep = 7,
    ScriptCall = 8,
    WaitSegment = 9,
    WaitEndAnimation = 10,
    SetCameraPosition = 19,
    SetCameraOrientation = 20,
    PlayFX = 28,
    ShowBitmap = 33,
    AddObject = 34,
    RemoveObject = 35,
    IsEqual = 69,
    IsLess = 70,
    IsGreater = 71,
    IsEqualString = 72,
    Add = 73,
    Sub = 74,
    Mul = 75,
    Div = 76,
    Not = 77,
    GroupSize = 88,
    GroupAdd = 89,
    GroupSub = 90,
    GroupCross = 91,
    GroupHas = 92,
    Random = 95,
    Every = 104,
    Any = 105,
    Sum = 106,
    For = 107,
    ForIf = 108,
    Open = 109,
    Close = 110,
    If = 111,
    Then = 112,
    Comma = 113,
    Equals = 114,
    Colon = 115,
    WorldScript = 116,
    Script = 117,
    DeclareScript = 118,
    GlobalVars = 119,
    Assignment = 120,
    KillScript = 121,
    Number = 122,
    String = 123,
    ConsoleFloat = 125,
    AddRectToArea = 195,
    AddRoundToArea = 196,
    IsInArea = 197,
    DeleteArea = 198,
    ConsoleString = 126,
    ShowCredits = 163,
    SetPlayerAggression = 164,
    SleepUntilIdle = 185,
    IsInSquare = 187,
    SleepUntil = 222,
};
}

// Value types of variables, arguments and results.
enum ScriptType : int32_t {
    SCRIPT_FLOAT = 1,
    SCRIPT_STRING = 2,
    SCRIPT_OBJECT = 3,
    SCRIPT_GROUP = 4,
};

// One entry: a function has a function signature (result letter, then one letter per parameter),
// a command a command signature (one letter per parameter), a syntax word neither.
struct SScriptKeyword {
    const char* text;
    int32_t id;
    const char* function;
    const char* command;
};

// The 225 keywords, ended by an entry whose text is null.
extern const SScriptKeyword g_ScriptKeywords[];
constexpr int kScriptKeywordCount = 225;

// The keyword of the table with that id, or null.
const SScriptKeyword* FindScriptKeyword(int32_t id);
// The longest keyword that begins the text, compared without regard to case; null when none does.
const SScriptKeyword* MatchScriptKeyword(std::string_view text);
// The signature after the result letter of the keyword with that id whose function returns the
// type (F, S, O or G for 1 to 4), or null.
const char* FindFunctionSignature(int32_t id, int type);
// The text of the keyword with that id, or "Unknown command".
const char* GetKeywordText(int32_t id);
// The declaration word of a type ("float", "string", "object", "group").
const char* GetScriptTypeName(int type);
