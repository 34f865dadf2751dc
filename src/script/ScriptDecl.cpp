/*
 * Builds a script's parameter list, moves a call's arguments into an instance's locals and tests a
 * section before starting its statements. AddParameter extends locals and signature together, so
 * the argument counts the compiler derives from the signature agree with those BindArguments
 * checks. Conditions read the instance's locals, so arguments must be bound before Check can use
 * them.
 */
#include "script/ScriptDecl.h"

#include "script/KeywordTable.h"
#include "script/Script.h"
#include "script/ScriptFault.h"

int CScriptDecl::AddParameter(const std::string& parameter, int type)
{
    static constexpr char kLetters[] = {0, 'f', 's', 'o', 'g'};
    if (!locals.Add(type, parameter))
        return 0;
    signature += kLetters[type];
    return 1;
}

void CScriptDecl::BindArguments(const SSCCmd& call)
{
    // Slot 0 holds the script's index, so two float parameters require three floats.
    if (call.floats.size() != locals.floats.size() + 1) {
        throw CScriptFault("Wrong number of script " + name + " float parameters");
    }
    if (call.strings.size() != locals.strings.size() + 1) {
        throw CScriptFault("Wrong number of script " + name + " string parameters");
    }
    if (call.objects.size() != locals.objects.size()) {
        throw CScriptFault("Wrong number of script " + name + " object parameters");
    }
    if (call.groups.size() != locals.groups.size()) {
        throw CScriptFault("Wrong number of script " + name + " group parameters");
    }
    for (size_t i = 0; i < locals.floats.size(); ++i)
        locals.floats[i] = call.floats[i + 1];
    for (size_t i = 0; i < locals.strings.size(); ++i)
        locals.strings[i] = call.strings[i + 1];
    for (size_t i = 0; i < locals.objects.size(); ++i)
        locals.objects[i] = call.Object(i);
    for (size_t i = 0; i < locals.groups.size(); ++i) {
        if (call.groups[i] != nullptr)
            locals.groups[i] = *call.groups[i];
        else
            locals.groups[i].Clear();
    }
}

void SSCSection::Check(CScript& script, CScriptDecl& instance)
{
    if (conditions == nullptr || statements == nullptr || !script.CountStep())
        return;
    for (SSCCmd& condition : conditions->commands) {
        float value = condition.CalcFunction(script, instance.locals);
        script.ClearStacks();
        // The first condition that is not true, or an exhausted step budget, ends the check with
        // nothing started.
        if (script.IsOutOfSteps() || !IsScriptTrue(value))
            return;
    }
    script.StartSection(statements, instance);
}
