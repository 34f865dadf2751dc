// Handlers of the developer console's commands that act on the server world. Each takes the
// command's argument words, as the console's command tables hand them over.
#pragma once
#include <string>
#include <vector>

class CWorldServer;

// "partyresend": the server world's player 0 sends its party again; nothing without a player 0.
void ConsolePartyResend(CWorldServer& world, const std::vector<std::string>& args);
