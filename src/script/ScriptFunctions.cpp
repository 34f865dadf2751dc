// The functions of the script language: evaluated whenever a command or condition that uses them
// is prepared. The machine answers the language's own functions; those that ask the world go to
// the world the machine runs in, and without one give their neutral result and say so once.
#include <string>

#include "script/ScriptFault.h"
#include "core/math/IsaacRandom.h"
#include "script/KeywordTable.h"
#include "script/Script.h"

namespace {

float Bool(bool value) { return value ? 1.0f : 0.0f; }

void ReportNoWorld(CScript& script, int32_t id)
{
    script.ReportOnce(id, std::string("Script function ") + GetKeywordText(id) + " has no world to ask");
}

// Every, Any and Sum: with a float call among the arguments (the condition) it is evaluated for each
// member, first to last, with the counter on that member; without one the prepared value stands.
float Aggregate(SSCCmd& cmd, CScript& script, CScriptVariables& locals)
{
    CObjectGroup* group = cmd.Group(0);
    CInstanceRef<CBaseObject>* counter = cmd.ObjectSlot(0);
    SSCFuncCall* condition = cmd.FindConditionCall();
    if (condition == nullptr || group == nullptr || counter == nullptr) {
        float value = cmd.Float(0);
        switch (cmd.id) {
        case ScriptWord::Every: return value;
        case ScriptWord::Any: return Bool(IsScriptTrue(value));
        default: return static_cast<float>(group != nullptr ? group->Size() : 0) * value;
        }
    }
    float sum = 0.0f;
    for (int k = 0; k < group->Size(); ++k) {
        counter->Assign(group->At(k));
        cmd.CalcParameters(script, locals, *condition);
        if (script.IsOutOfSteps())
            return 0.0f;
        float value = cmd.Float(0);
        if (cmd.id == ScriptWord::Every && !IsScriptTrue(value))
            return 0.0f;
        if (cmd.id == ScriptWord::Any && IsScriptTrue(value))
            return 1.0f;
        sum += value;
    }
    return cmd.id == ScriptWord::Every ? 1.0f : cmd.id == ScriptWord::Any ? 0.0f : sum;
}

} // namespace

float ScaleRandomWord(uint32_t word, float range)
{
    return static_cast<float>(static_cast<double>(word) * static_cast<double>(range) / 4294967295.0);
}

float SSCCmd::CalcFunction(CScript& script, CScriptVariables& locals)
{
    if (!script.CountStep())
        return 0.0f;
    Prepare(script, locals);
    float a = Float(0);
    float b = Float(1);
    switch (id) {
    // Compared as the game always has: a value that is not a number is equal to and less than
    // anything, and greater than nothing.
    case ScriptWord::IsEqual: return Bool(!(a < b) && !(a > b));
    case ScriptWord::IsLess: return Bool(!(a >= b));
    case ScriptWord::IsGreater: return Bool(a > b);
    case ScriptWord::IsEqualString: return Bool(String(0) == String(1));
    case ScriptWord::Add: return a + b;
    case ScriptWord::Sub: return a - b;
    case ScriptWord::Mul: return a * b;
    case ScriptWord::Div: return a / b;
    case ScriptWord::Not: return Bool(!IsScriptTrue(a));
    case ScriptWord::Random: return ScaleRandomWord(GetIsaacRandom().Next(), a);
    case ScriptWord::IsInSquare:
        return Bool(Float(2) <= a && a <= Float(4) && Float(3) <= b && b <= Float(5));
    case ScriptWord::IsInArea: return Bool(script.GetArea(ScriptRound(a)).Contains(b, Float(2)));
    case ScriptWord::GroupSize: return Group(0) != nullptr ? static_cast<float>(Group(0)->Size()) : 0.0f;
    case ScriptWord::GroupHas: {
        CBaseObject* object = Object(0);
        return Bool(object != nullptr && Group(0) != nullptr && Group(0)->Contains(object));
    }
    case ScriptWord::Every:
    case ScriptWord::Any:
    case ScriptWord::Sum:
        return Aggregate(*this, script, locals);
    default:
        if (FindFunctionSignature(id, SCRIPT_FLOAT) == nullptr)
            throw CScriptFault("Function does not return float at SSCCmd::CalcFunction");
        if (script.GetWorld() != nullptr)
            return script.GetWorld()->CalcFunction(script, *this);
        ReportNoWorld(script, id);
        return 0.0f;
    }
}

void SSCCmd::CalcObjectFunction(CScript& script, CScriptVariables& locals, CInstanceRef<CBaseObject>& result)
{
    if (!script.CountStep())
        return;
    Prepare(script, locals);
    if (FindFunctionSignature(id, SCRIPT_OBJECT) == nullptr)
        throw CScriptFault("Function does not return object at SSCCmd::CalcFunction");
    result.Reset();
    if (script.GetWorld() != nullptr)
        script.GetWorld()->CalcObjectFunction(script, *this, result);
    else
        ReportNoWorld(script, id);
}

void SSCCmd::CalcGroupFunction(CScript& script, CScriptVariables& locals, CObjectGroup& result)
{
    if (!script.CountStep())
        return;
    Prepare(script, locals);
    CObjectGroup* a = Group(0);
    CObjectGroup* b = Group(1);
    switch (id) {
    case ScriptWord::GroupAdd:
    case ScriptWord::GroupSub:
    case ScriptWord::GroupCross: {
        if (a == nullptr || b == nullptr)
            return;
        if (id == ScriptWord::GroupAdd)
            result.Union(*a, *b);
        else if (id == ScriptWord::GroupSub)
            result.Subtract(*a, *b);
        else
            result.Cross(*a, *b);
        return;
    }
    default:
        if (FindFunctionSignature(id, SCRIPT_GROUP) == nullptr)
            throw CScriptFault("Function does not return string at SSCCmd::CalcFunction");
        if (script.GetWorld() != nullptr)
            script.GetWorld()->CalcGroupFunction(script, *this, result);
        else
            ReportNoWorld(script, id);
        return;
    }
}
