// The compiled form of a script text: a command or function call with its argument slots, the
// bindings that fill slots from variables, the nested calls that fill slots with function results,
// and the command lists.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/ObjectGroup.h"

class CScript;
class CScriptVariables;
struct SSCCmd;
class CScriptCmdList;

// Copies a variable into an argument slot before the command runs: a float or string by value,
// an object or group as the address of the variable, so that a command can change the variable.
struct SSCBinding {
    int32_t type = 0;     // 1 float, 2 string, 3 object, 4 group
    int32_t argument = 0; // slot in the argument array of that type
    int32_t variable = 0; // index in the variable table of that type
};

// A function call whose result fills one argument slot; owns the call.
struct SSCFuncCall {
    int32_t type = 0; // result type, 1 to 4
    int32_t argument = 0;
    std::unique_ptr<SSCCmd> call;

    SSCFuncCall();
    SSCFuncCall(const SSCFuncCall& other);
    SSCFuncCall& operator=(const SSCFuncCall& other);
    SSCFuncCall(SSCFuncCall&&) noexcept;
    SSCFuncCall& operator=(SSCFuncCall&&) noexcept;
    ~SSCFuncCall();
};

struct SSCCmd {
    int32_t id = 0;
    std::vector<float> floats;
    std::vector<std::string> strings;
    std::vector<CInstanceRef<CBaseObject>*> objects; // not owning; set when prepared
    std::vector<CObjectGroup*> groups;               // not owning; set when prepared
    std::vector<SSCBinding> localBindings;
    std::vector<SSCBinding> globalBindings;
    std::vector<SSCFuncCall> calls;
    CScriptCmdList* body = nullptr; // loop body of For and ForIf; not owning

    void Clear();

    // Copies variable values (floats, strings) or addresses (objects, groups) into the slots.
    void SetParameters(const std::vector<SSCBinding>& bindings, CScriptVariables& variables);
    // Evaluates one nested call into its slot.
    void CalcParameters(CScript& script, CScriptVariables& locals, SSCFuncCall& call);
    // Fills every slot in the order local bindings, global bindings, nested calls.
    void Prepare(CScript& script, CScriptVariables& locals);
    // The function evaluators; each prepares its own arguments first.
    float CalcFunction(CScript& script, CScriptVariables& locals);
    void CalcObjectFunction(CScript& script, CScriptVariables& locals, CInstanceRef<CBaseObject>& result);
    void CalcGroupFunction(CScript& script, CScriptVariables& locals, CObjectGroup& result);
    // The nested call whose result is a float (the condition of loops and aggregates), or null.
    SSCFuncCall* FindConditionCall();

    // Argument accessors; a slot that the command does not have reads as 0, empty or none.
    float Float(size_t i) const { return i < floats.size() ? floats[i] : 0.0f; }
    const std::string& String(size_t i) const;
    CBaseObject* Object(size_t i) const;
    CInstanceRef<CBaseObject>* ObjectSlot(size_t i) const { return i < objects.size() ? objects[i] : nullptr; }
    CObjectGroup* Group(size_t i) const { return i < groups.size() ? groups[i] : nullptr; }
};

// An ordered list of commands. Lists of the command-list store have the ids 1, 2, 3...; lists of
// the world-script store the same count with bit 31 set, so a save can name either by its id.
class CScriptCmdList {
public:
    std::vector<SSCCmd> commands;
    int32_t id = 0;
};

// Truth value of a script number: 0 and values that are not numbers are false.
inline bool IsScriptTrue(float value) { return value == value && value != 0.0f; }
// Conversions of script numbers: toward zero, and to the nearest integer with halves to even; both
// saturate at the int32 range so that no number a script computes is undefined.
int32_t ScriptTrunc(float value);
int32_t ScriptRound(float value);
// Random (m): a random word scaled to [0, m], m itself included.
float ScaleRandomWord(uint32_t word, float range);
