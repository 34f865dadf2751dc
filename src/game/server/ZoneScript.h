// What the server world needs of its zone script machine: compile a script file or a text into it,
// run it once per tick, reset it between zones and tell the last compile error. The script language
// supplies the machine (zone/ZoneScriptMachine.h hands the world a CScript through this).
#pragma once
#include <string>

class CObjectGroup;

struct CScriptError {
    std::string message;
    int code = 0;
    int line = 0;
};

class CZoneScript {
public:
    virtual ~CZoneScript() = default;
    // Reads and compiles the file into the zone's script machine; false on failure.
    virtual bool LoadFile(const std::string& path) = 0;
    virtual void GetError(CScriptError& error) const = 0;
    // Compiles the text into the machine, beside what it holds; with startWorldScript set, the text's
    // world scripts start at once. False when the text does not compile.
    virtual bool Load(const std::string& text, int startWorldScript)
    {
        (void)text;
        (void)startWorldScript;
        return false;
    }
    // One pass of the machine (its threads and running scripts).
    virtual void Run() {}
    // Forgets everything compiled and running.
    virtual void Reset() {}
    // Starts the compiled world scripts afresh (the zone's script starts with its first party).
    virtual void Restart() {}
    // Objects removed from the world leave the machine's variables and groups.
    virtual void DropRemovedObjects() {}
    // The script's global group of the name, or null when it has none.
    virtual const CObjectGroup* FindGroup(const std::string& name) const
    {
        (void)name;
        return nullptr;
    }
};
