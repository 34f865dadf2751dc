// The game's side of a network game: what the endpoints ask of the game flow, the server world and
// the interface; the game flow makes the endpoints.
#pragma once
#include <string>

#include "net/endpoints/NetSessionGame.h"

// Installs the game's answers for the endpoints; called once at start-up.
void InstallNetworkSession();

struct CConsoleTargets;
// The developer console's network commands ("kick", "ban", "net", "disconnect") act through the
// client endpoint and the local player of the client world.
void InstallNetworkConsoleTargets(CConsoleTargets& targets);
