// Handlers of the developer console's commands that act on the server world. Each takes the
// command's argument words, as the console's command tables hand them over.
#pragma once
#include <string>
#include <vector>

class CWorldServer;

// "partyresend": the server world's player 0 sends its party again; nothing without a player 0.
void ConsolePartyResend(CWorldServer& world, const std::vector<std::string>& args);

// A console line that begins with "@": the rest compiles into the zone's script beside what it
// holds (its world script starts at once). False with the compile error's line in the reply.
bool ConsoleScriptLine(CWorldServer& world, const std::string& line, std::string& reply);
