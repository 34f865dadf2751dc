#include "net/Network.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Time.h"

CSharedRef<CNetServer> g_serverLink;
CSharedRef<CNetClient> g_clientLink;

namespace {

uint32_t g_lastNetworkTick = 0;

bool ParseRate(const std::vector<std::string>& args, int& rate)
{
    if (args.size() != 1) {
        return false;
    }
    long value = std::strtol(args[0].c_str(), nullptr, 10);
    rate = static_cast<int>(std::clamp<long>(value, 500, 100000));
    return true;
}

} // namespace

double NetworkSecondsFor(uint32_t elapsedMilliseconds)
{
    if (elapsedMilliseconds > kLongGap) {
        elapsedMilliseconds = kLongGapCounted;
    }
    return static_cast<double>(elapsedMilliseconds) * kLinkSecondsPerMillisecond;
}

void TickNetwork()
{
    const uint32_t now = platform::TimeGetTime();
    const uint32_t elapsed = now - g_lastNetworkTick;
    g_lastNetworkTick = now;
    const double seconds = NetworkSecondsFor(elapsed);
    // The server first: on the host, what its own client sends in this pass is read in the next.
    // Each is held while it runs, so that a handler that lets the game release it does no harm.
    if (CSharedRef<CNetServer> server = g_serverLink; server && !server->IsClosed()) {
        server->Receive(seconds);
    }
    if (CSharedRef<CNetClient> client = g_clientLink; client && !client->IsClosed()) {
        client->Receive(seconds);
    }
    if (CNetSessionGame* game = GetNetSessionGame()) {
        game->UpdateNetworkFlag();
    }
}

void CloseNetworkEndpoints()
{
    g_serverLink.ReleaseAndClose();
    g_clientLink.ReleaseAndClose();
}

std::string ConsoleSetRate(const std::vector<std::string>& args)
{
    if (!ParseRate(args, g_netRate)) {
        return "Rate has one parameter - connection rate in bytes per second";
    }
    return std::string();
}

std::string ConsoleSetLocalRate(const std::vector<std::string>& args)
{
    if (!ParseRate(args, g_netLocalRate)) {
        return "LocalRate has one parameter - connection rate in bytes per second";
    }
    return std::string();
}
