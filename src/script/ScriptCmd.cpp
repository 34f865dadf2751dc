/*
 * Fills the argument slots of a compiled command before it runs, and turns script numbers into
 * integers. Prepare writes variable values first and then the results of nested calls, which
 * prepare their own arguments in turn, so evaluation goes depth first. Float and string slots hold
 * copies, while object and group slots point into variable tables or into the result slots of
 * CScript, so they are good only as long as that storage is.
 */
#include "script/ScriptCmd.h"

#include <cmath>
#include <limits>

#include "script/ScriptFault.h"
#include "script/KeywordTable.h"
#include "script/Script.h"

SSCFuncCall::SSCFuncCall() : call(std::make_unique<SSCCmd>()) {}

// Copies the whole tree of nested calls, so the two never share argument slots. The source must
// still own its call: one that was moved from holds null.
SSCFuncCall::SSCFuncCall(const SSCFuncCall& other)
    : type(other.type), argument(other.argument), call(std::make_unique<SSCCmd>(*other.call))
{
}

SSCFuncCall& SSCFuncCall::operator=(const SSCFuncCall& other)
{
    if (this != &other) {
        type = other.type;
        argument = other.argument;
        call = std::make_unique<SSCCmd>(*other.call);
    }
    return *this;
}

// Defaulted here because destroying the owned call needs the complete SSCCmd, which the header
// only declares ahead of this type.
SSCFuncCall::SSCFuncCall(SSCFuncCall&&) noexcept = default;
SSCFuncCall& SSCFuncCall::operator=(SSCFuncCall&&) noexcept = default;
SSCFuncCall::~SSCFuncCall() = default;

void SSCCmd::Clear()
{
    *this = SSCCmd();
}

const std::string& SSCCmd::String(size_t i) const
{
    // Static, so the returned reference outlives the call.
    static const std::string empty;
    return i < strings.size() ? strings[i] : empty;
}

CBaseObject* SSCCmd::Object(size_t i) const
{
    CInstanceRef<CBaseObject>* slot = ObjectSlot(i);
    return slot != nullptr ? slot->Get() : nullptr;
}

void SSCCmd::SetParameters(const std::vector<SSCBinding>& bindings, CScriptVariables& variables)
{
    for (const SSCBinding& binding : bindings) {
        // A negative index becomes a huge size_t and fails the bounds checks below, so the slot
        // keeps its earlier value.
        auto argument = static_cast<size_t>(binding.argument);
        auto variable = static_cast<size_t>(binding.variable);
        switch (binding.type) {
        case SCRIPT_FLOAT:
            if (argument < floats.size() && variable < variables.floats.size())
                floats[argument] = variables.floats[variable];
            break;
        case SCRIPT_STRING:
            if (argument < strings.size() && variable < variables.strings.size())
                strings[argument] = variables.strings[variable];
            break;
        case SCRIPT_OBJECT:
            if (argument < objects.size() && variable < variables.objects.size())
                objects[argument] = &variables.objects[variable];
            break;
        case SCRIPT_GROUP:
            if (argument < groups.size() && variable < variables.groups.size())
                groups[argument] = &variables.groups[variable];
            break;
        default:
            throw CScriptFault("SSCCmd::SetParameters, unknown parameter type");
        }
    }
}

void SSCCmd::CalcParameters(CScript& script, CScriptVariables& locals, SSCFuncCall& call)
{
    auto argument = static_cast<size_t>(call.argument);
    switch (call.type) {
    case SCRIPT_FLOAT: {
        // Evaluated before the slot is checked, so the call's effects happen even when its result
        // has nowhere to go.
        float value = call.call->CalcFunction(script, locals);
        if (argument < floats.size())
            floats[argument] = value;
        break;
    }
    case SCRIPT_OBJECT: {
        CInstanceRef<CBaseObject>& slot = script.PushObjectSlot();
        call.call->CalcObjectFunction(script, locals, slot);
        if (argument < objects.size())
            objects[argument] = &slot;
        break;
    }
    case SCRIPT_GROUP: {
        CObjectGroup& slot = script.PushGroupSlot();
        call.call->CalcGroupFunction(script, locals, slot);
        if (argument < groups.size())
            groups[argument] = &slot;
        break;
    }
    case SCRIPT_STRING:
        // The arguments are still evaluated first, so a fault inside them is raised before this
        // one.
        call.call->Prepare(script, locals);
        throw CScriptFault("Function does not return string at SSCCmd::CalcFunction");
    default:
        throw CScriptFault("SSCCmd::CalcParameters, unknown function parameter type");
    }
}

void SSCCmd::Prepare(CScript& script, CScriptVariables& locals)
{
    // Where two sources name the same slot, the later one wins: a nested call over a global, a
    // global over a local.
    if (!localBindings.empty())
        SetParameters(localBindings, locals);
    if (!globalBindings.empty())
        SetParameters(globalBindings, script.globals);
    for (SSCFuncCall& call : calls)
        CalcParameters(script, locals, call);
}

SSCFuncCall* SSCCmd::FindConditionCall()
{
    for (SSCFuncCall& call : calls)
        if (call.type == SCRIPT_FLOAT)
            return &call;
    return nullptr;
}

// Numbers outside the int32 range and values that are not numbers convert to the processor's
// "integer indefinite" (the lowest int32), as the game's conversions always have.
static bool FitsInt32(double value)
{
    // NaN fails both comparisons. The upper bound is exclusive because 2147483648 is one past the
    // largest int32.
    return value >= -2147483648.0 && value < 2147483648.0;
}

int32_t ScriptTrunc(float value)
{
    // Drops the fraction: -2.7 gives -2, while 3e9 gives -2147483648.
    double v = std::trunc(static_cast<double>(value));
    return FitsInt32(v) ? static_cast<int32_t>(v) : std::numeric_limits<int32_t>::min();
}

// 2.5 gives 2 and 3.5 gives 4.
int32_t ScriptRound(float value)
{
    // The default rounding mode rounds halves to even.
    double v = std::nearbyint(static_cast<double>(value));
    return FitsInt32(v) ? static_cast<int32_t>(v) : std::numeric_limits<int32_t>::min();
}
