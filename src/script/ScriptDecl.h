// Declared scripts with their if sections, and the threads that run command lists.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/ScriptVariables.h"

class CScript;
class CScriptCmdList;
struct SSCCmd;
class CScriptDecl;

// One if section: its conditions and its statements (lists of the command-list store).
struct SSCSection {
    CScriptCmdList* conditions = nullptr;
    CScriptCmdList* statements = nullptr;

    // Evaluates the conditions with the running instance's locals; when all hold, starts the statements.
    void Check(CScript& script, CScriptDecl& instance);
};

// A declared script, and (as a copy) a running instance of it.
class CScriptDecl {
public:
    int32_t done = 0; // 1 when a running instance is to end
    uint64_t serial = 0; // a running instance's number within its machine, from 1; 0 in a declaration
    int32_t index = -1;  // a running instance's declared script
    std::string name;
    std::string signature; // f, s, o, g per parameter
    std::vector<SSCSection> sections;
    CScriptVariables locals;

    void Clear() { *this = CScriptDecl(); }
    // 0 when the name is already declared with that type.
    int AddParameter(const std::string& name, int type);
    // Fills the locals from a call (id 8): the index and name come first, then the arguments.
    void BindArguments(const SSCCmd& call);
};

// An executing command list.
class CScriptThread {
public:
    CScriptCmdList* commands = nullptr;
    int32_t pc = 0;
    int32_t steps = 0;
    int32_t sleepStart = -1;
    int32_t* doneFlag = nullptr; // of the instance that started it; target of KillScript
    // The serial of the running instance whose section started it (0 for a world script): a fault
    // of the thread ends that script too, even after the instance's done flag was let go.
    uint64_t instance = 0;
    // The declared script whose section started it; kWorldScript for a world script, kUnknown for
    // a thread read from a save.
    static constexpr int32_t kWorldScript = -1;
    static constexpr int32_t kUnknown = -2;
    int32_t script = kWorldScript;
    CScriptVariables locals;

    // 0 when the thread had already reached its end before this call, else 1.
    int Execute(CScript& script);

private:
    // Runs one command; true when it waits.
    bool RunCommand(CScript& script, SSCCmd& cmd);
    void RunLoop(CScript& script, SSCCmd& cmd);
};
