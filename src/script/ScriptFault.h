// A fault of a running script: a KillScript where the thread has no script to kill, a call whose
// arguments do not match the called script, or a binding or function call of a kind the executor
// does not know (which only a damaged saved state can hold). The command that meets it throws; the
// machine writes the message on its output stream and ends the thread that ran it together with the
// running script whose section started that thread (which would meet it again at every tick), or
// the running script whose condition it was evaluating. Other threads, scripts and the game go on.
#pragma once
#include <stdexcept>
#include <string>

class CScriptFault : public std::runtime_error {
public:
    explicit CScriptFault(const std::string& message) : std::runtime_error(message) {}
};
