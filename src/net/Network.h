// The two endpoints of a network game and the pump that serves them. The network has no thread:
// TickNetwork is called at the start of every active frame, after every tick of either world and
// from inside long operations, so that peers are served while the game is busy. Single-player games
// make no endpoints; the pump then only refreshes the game's network flag.
#pragma once
#include <cstdint>

#include "core/objects/SharedObject.h"
#include "net/endpoints/NetClient.h"
#include "net/endpoints/NetServer.h"

// The host's server endpoint (none outside hosted games) and the player's client endpoint (none in
// single-player games).
extern CSharedRef<CNetServer> g_serverLink;
extern CSharedRef<CNetClient> g_clientLink;

// Link seconds per millisecond of real time: the network counts time in seconds of 1024 ms.
constexpr double kLinkSecondsPerMillisecond = 1.0 / 1024.0;
// A gap between two pumps longer than this (a debugger, a long load) counts as kLongGapCounted, so
// that no peer is dropped for the pause alone.
constexpr uint32_t kLongGap = 5000;
constexpr uint32_t kLongGapCounted = 1000;

void TickNetwork();
// The link seconds one pump advances for the milliseconds since the previous one.
double NetworkSecondsFor(uint32_t elapsedMilliseconds);
// Releases the server endpoint, then the client endpoint (each tells its peers it goes away).
void CloseNetworkEndpoints();

// The console's "rate" and "localrate": exactly one argument sets the send budget (500 to 100000
// bytes per second) for peers outside, or on, the local network; answers the text to show, empty
// when the budget was set.
std::string ConsoleSetRate(const std::vector<std::string>& args);
std::string ConsoleSetLocalRate(const std::vector<std::string>& args);
