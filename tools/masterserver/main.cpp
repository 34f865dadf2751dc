// masterserver: a small master server for tests and LAN parties. See --help.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "masterserver/MasterServer.h"

namespace {

// The 60 seconds, 256 servers and 16 connections repeat kServerLife, kMaxServers and
// kMaxConnections of CMasterServer, so a change there must be made here too.
const char* kHelp =
    "usage: masterserver [--bind <address>] [--port <n>] [--seconds <n>]\n"
    "\n"
    "Keeps the list of the game servers that advertise themselves to it (one datagram every 20\n"
    "seconds; a server silent for 60 seconds is forgotten) and sends it to every client that asks\n"
    "over TCP at the same port. At most 256 servers and 16 connections at once.\n"
    "\n"
    "  --bind     the address to listen on (default 127.0.0.1, the loopback; 0.0.0.0 for a LAN)\n"
    "  --port     the port (default 28004; 0 picks a free one, printed at start)\n"
    "  --seconds  stop after this many seconds (default: run until stopped)\n";

} // namespace

int main(int argc, char** argv)
{
    std::string bind = "127.0.0.1";
    int port = kMasterServerPort;
    // Negative means no time limit. With --seconds 0 the sockets are opened and the port is
    // printed, but the loop ends before the first Poll.
    double seconds = -1.0;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        const bool hasValue = i + 1 < argc;
        if (word == "--help" || word == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (word == "--bind" && hasValue) {
            bind = argv[++i];
        } else if (word == "--port" && hasValue) {
            port = std::atoi(argv[++i]);
        } else if (word == "--seconds" && hasValue) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "masterserver: unknown argument %s\n%s", word.c_str(), kHelp);
            return 2;
        }
    }
    // Checked before Open narrows the port to 16 bits, where 65536 would turn into 0 and pick a
    // free port.
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "masterserver: the port must be 0 to 65535\n");
        return 2;
    }
    CMasterServer server;
    std::string error;
    if (!server.Open(bind, port, error)) {
        std::fprintf(stderr, "masterserver: %s\n", error.c_str());
        return 1;
    }
    std::printf("masterserver listening on %s:%d\n", bind.c_str(), server.GetPort());
    // Output to a pipe or file is buffered, so without the flush a script waiting to read the
    // chosen port would see nothing while the server runs.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Seconds since the start on a clock that does not jump when the system time is changed,
        // as server and connection ages depend on it.
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds >= 0.0 && now >= seconds)
            break;
        // The wait of at most 100 ms bounds how late the --seconds limit is noticed.
        server.Poll(now, 100);
    }
    return 0;
}
