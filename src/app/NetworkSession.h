// The game's side of a network game: what the endpoints ask of the game flow, the server world and
// the interface, and the hosting and joining that make the endpoints.
#pragma once
#include <string>

#include "net/endpoints/NetSessionGame.h"
#include "net/sockets/NetAddress.h"

// Installs the game's answers for the endpoints; called once at start-up.
void InstallNetworkSession();

// Hosting: the server endpoint with the session's settings, then the host's own client, which
// joins it over the loopback like any other player. False when the game port cannot be had.
bool HostNetworkGame(int sessionKind, const std::string& sessionName, int maxPlayers, const std::string& password,
                     bool advertise, int32_t installationId);
// Joining: a fresh client endpoint that connects to the address with the password field.
void JoinNetworkGame(const CNetAddress& address, const std::string& password);
// The connection screen opens: no server, a fresh client with the personage's names.
void PrepareNetworkClient(const std::string& name, const std::string& secondName);
