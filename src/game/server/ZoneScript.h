// What the server world needs of its zone script machine at start-up: compile a script file into
// it and tell the last compile error. The script language supplies the machine and hands it to
// the server world; a world without one cannot compile anything.
#pragma once
#include <string>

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
    // Compiles a generated text into the machine; with flag 1 its world script starts.
    virtual bool Compile(const std::string& text, int flag)
    {
        (void)text;
        (void)flag;
        return false;
    }
    // One tick of the machine.
    virtual void Run() {}
    // Objects removed from the world leave the machine's variables and groups.
    virtual void DropRemovedObjects() {}
};
