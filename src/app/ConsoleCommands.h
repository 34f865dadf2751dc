// The developer console's commands: one line at a time, either a world-script statement (the
// prefixes "@", "#" and "$"), "quit"/"exit", or a command of one of two tables: the public commands,
// always available, and the developer commands, available after the console was unlocked and never
// in a network game. Lines come from the console window, from command files run with "exec" and
// from the game flow's "exec autoexec.cfg". Every reply goes to the unfiltered output stream.
//
// Only the local player's own typing and command files reach this: nothing a peer sends is ever run
// as a console line.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "core/base/StringHelpers.h"
#include "platform/DDrawTypes.h"

// What the commands act on in the interface and the network client. The shell connects them to the
// interface root and the client link; a target that is not connected leaves its command without
// effect (its replies still come).
struct CConsoleTargets {
    std::function<void(const RECT&)> setConsoleRect;      // layout rectangle of the console window
    std::function<void(int)> setConsoleHistory;            // output lines the console keeps
    std::function<void(const RECT&)> setDebugInfoRect;    // layout rectangle of the statistics panel
    std::function<void(bool)> showFps;                     // the interface's frame counter
    std::function<void(int)> startFade;                    // the screen fade, in milliseconds
    std::function<void(int)> setNetworkMode;               // the top screen's kick (1) or ban (2) selection
    std::function<void()> refreshAssortment;               // the top screen renews the traders' goods
    std::function<bool()> canSelectForKick;                // the client link is open and its state allows it
    std::function<bool(int, const std::string&)> sendTextMessage; // false when the client link is not open
    std::function<void()> disconnect;                      // closes the client world's connection
    std::function<void(int)> setClientTraffic;             // the local client player's traffic display
    std::function<void(int)> setServerTraffic;             // the server world's player 0 traffic display
};

class CDeveloperConsole {
public:
    using Handler = std::function<void(const CStringArray&)>;
    // Command files run through "exec" nest at most this deep.
    static constexpr int kExecDepthLimit = 16;

    CDeveloperConsole();

    // Answers 1 (the console window hands the answer on).
    int ExecuteLine(const std::string& line);
    bool IsUnlocked() const { return m_unlocked; }
    void Lock() { m_unlocked = false; }
    bool HasPublicCommand(const std::string& name) const { return m_public.count(name) != 0; }
    bool HasDeveloperCommand(const std::string& name) const { return m_developer.count(name) != 0; }

    CConsoleTargets targets;

private:
    void RegisterPublic();
    void RegisterDeveloper();
    bool MatchesUnlockWord(const std::string& command) const;
    void RunScript(const std::string& first, const CStringArray& words, const char* prefix, const char* suffix);
    void Exec(const CStringArray& args);

    std::map<std::string, Handler> m_public;
    std::map<std::string, Handler> m_developer;
    bool m_unlocked = false;
    int m_execDepth = 0;
};

extern CDeveloperConsole g_developerConsole;

int ExecuteConsoleLine(const std::string& line);

// The scrambled form of an unlock word, as the setting "Console Unlock Word" holds it: each lower-case
// character combined with the key by exclusive-or, written as two hex digits.
std::string ScrambleConsoleUnlockWord(const std::string& word, int key);
