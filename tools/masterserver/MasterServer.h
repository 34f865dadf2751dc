// A small master server for tests and LAN parties: game servers advertise themselves with one UDP
// datagram every 20 seconds, and clients ask for the list over TCP with their installation id. It
// listens on the loopback unless told otherwise, keeps a bounded number of servers and connections,
// forgets servers that stop advertising and drops connections that do not ask in time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/packets/MasterServerList.h"

class CMasterServer {
public:
    static constexpr size_t kMaxServers = 256;
    static constexpr size_t kMaxServersPerAddress = 8;
    static constexpr size_t kMaxConnections = 16;
    static constexpr double kServerLife = 60.0;
    static constexpr double kRequestTimeout = 5.0;

    CMasterServer() = default;
    ~CMasterServer();
    CMasterServer(const CMasterServer&) = delete;
    CMasterServer& operator=(const CMasterServer&) = delete;

    // Binds the UDP and the TCP socket to the address (dotted) and port; port 0 picks a free one
    // (the same number for both). False with a reason.
    bool Open(const std::string& address, int port, std::string& error);
    int GetPort() const { return m_Port; }
    // One step: datagrams, new connections, requests; waits at most the milliseconds for any.
    // The clock is the caller's, in seconds.
    void Poll(double now, int waitMilliseconds);

    size_t CountServers() const { return m_Servers.size(); }
    size_t CountConnections() const { return m_Connections.size(); }

private:
    struct Server {
        CServerListEntry entry;
        double lastSeen = 0.0;
    };
    struct Connection {
        int socket = -1;
        double opened = 0.0;
        std::vector<uint8_t> request;
        std::vector<uint8_t> reply;
        size_t sent = 0;
    };
    void ReadDatagrams(double now);
    void Advertised(const CNetAddress& from, const uint8_t* bytes, size_t size, double now);
    void AcceptConnections(double now);
    // False when the connection is done with.
    bool Serve(Connection& connection, double now);

    int m_Udp = -1;
    int m_Tcp = -1;
    int m_Port = 0;
    int32_t m_NextValue = 1;
    std::vector<Server> m_Servers;
    std::vector<Connection> m_Connections;
};
