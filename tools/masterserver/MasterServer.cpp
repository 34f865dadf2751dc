/*
 * Keeps a list of game servers fed by UDP datagrams and sends it to clients over TCP, all in one
 * thread with non-blocking sockets. Open must succeed before Poll is called, since it makes both
 * sockets. Each Poll waits for activity, takes in datagrams, accepts clients, moves each
 * connection forward and then drops servers that have gone silent. The server list is the link
 * between the two sides: datagrams fill it and TCP replies are built from it. All ages are
 * measured on the clock the caller passes in, so it must not run backwards.
 */
#include "masterserver/MasterServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/streams/MemBufferStream.h"
#include "net/messages/NetCursor.h"

namespace {

// Reads the current flags first so that only O_NONBLOCK is added. The receive and accept loops
// rely on it: they run until a call fails because nothing is waiting, and would otherwise hang
// there.
void SetNonBlocking(int socket)
{
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL, 0) | O_NONBLOCK);
}

CNetAddress FromSockaddr(const sockaddr_in& address)
{
    uint8_t ip[4];
    std::memcpy(ip, &address.sin_addr.s_addr, 4);
    return CNetAddress::FromIp(ip, ntohs(address.sin_port));
}

sockaddr_in ToSockaddr(const CNetAddress& address)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(address.GetPort());
    std::memcpy(&result.sin_addr.s_addr, address.GetIp(), 4);
    return result;
}

// The four bytes as one number, good for testing equality only: its value depends on the machine's
// byte order.
uint32_t IpOf(const CNetAddress& address)
{
    uint32_t ip;
    std::memcpy(&ip, address.GetIp(), 4);
    return ip;
}

} // namespace

CMasterServer::~CMasterServer()
{
    for (Connection& connection : m_Connections)
        close(connection.socket);
    if (m_Udp >= 0)
        close(m_Udp);
    if (m_Tcp >= 0)
        close(m_Tcp);
}

bool CMasterServer::Open(const std::string& address, int port, std::string& error)
{
    sockaddr_in bind{};
    bind.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &bind.sin_addr) != 1) {
        error = "not a dotted address: " + address;
        return false;
    }
    // The descriptors go straight into the members, so after any failure below the destructor
    // closes whatever was opened.
    m_Tcp = socket(AF_INET, SOCK_STREAM, 0);
    m_Udp = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_Tcp < 0 || m_Udp < 0) {
        error = "cannot make sockets";
        return false;
    }
    int yes = 1;
    // Lets a restarted server bind its port again while old connections on it are still winding
    // down.
    setsockopt(m_Tcp, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    bind.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(m_Tcp, reinterpret_cast<sockaddr*>(&bind), sizeof bind) != 0 || listen(m_Tcp, 8) != 0) {
        error = std::string("cannot listen: ") + std::strerror(errno);
        return false;
    }
    // Reads back the port the system chose, so that UDP binds to the same number. With port 0, TCP
    // may get 40123, and bind then holds 40123 for the datagram socket too.
    socklen_t length = sizeof bind;
    getsockname(m_Tcp, reinterpret_cast<sockaddr*>(&bind), &length);
    if (::bind(m_Udp, reinterpret_cast<sockaddr*>(&bind), sizeof bind) != 0) {
        error = std::string("cannot bind the datagram socket: ") + std::strerror(errno);
        return false;
    }
    m_Port = ntohs(bind.sin_port);
    SetNonBlocking(m_Tcp);
    SetNonBlocking(m_Udp);
    return true;
}

void CMasterServer::Poll(double now, int waitMilliseconds)
{
    std::vector<pollfd> fds = {{m_Udp, POLLIN, 0}, {m_Tcp, POLLIN, 0}};
    // A connection waits for input until its reply exists, and for room to send after that. Asking
    // for POLLOUT from the start would end the wait at once, as an idle socket can nearly always
    // be written to.
    for (const Connection& connection : m_Connections)
        fds.push_back({connection.socket, static_cast<short>(connection.reply.empty() ? POLLIN : POLLOUT), 0});
    // The result is not needed, because every socket is tried below and those with nothing to do
    // return at once. The lower bound matters: a negative timeout would make poll wait forever.
    poll(fds.data(), fds.size(), std::max(0, waitMilliseconds));

    ReadDatagrams(now);
    AcceptConnections(now);
    for (auto it = m_Connections.begin(); it != m_Connections.end();) {
        if (!Serve(*it, now)) {
            // Connection does not close its socket when destroyed, so this must come before the
            // erase.
            close(it->socket);
            it = m_Connections.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(m_Servers, [now](const Server& server) { return now - server.lastSeen > kServerLife; });
}

void CMasterServer::ReadDatagrams(double now)
{
    uint8_t buffer[2048];
    // At most 256 datagrams are handled in one step, so heavy traffic cannot keep the TCP clients
    // from being served. The rest wait for the next step.
    for (int i = 0; i < 256; ++i) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(m_Udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0)
            return;
        Advertised(FromSockaddr(from), buffer, static_cast<size_t>(n), now);
    }
}

void CMasterServer::Advertised(const CNetAddress& from, const uint8_t* bytes, size_t size, double now)
{
    CMemBufferStream stream;
    if (size > 0)
        stream.WriteFast(bytes, size);
    stream.SetPosition(0);
    CSessionInfo info;
    // The lowest byte of the tag is left out of the comparison: 0x11223344 and 0x112233FF would
    // count as the same tag.
    if (!info.Read(stream) || (info.m_Tag & 0xFFFFFF00u) != (CSessionInfo::kTag & 0xFFFFFF00u))
        return;
    // A server is known by address and port together, so two games on one machine are two entries.
    auto found = std::find_if(m_Servers.begin(), m_Servers.end(), [&from](const Server& s) { return s.entry.address == from; });
    if (found == m_Servers.end()) {
        const size_t fromSameIp = static_cast<size_t>(std::count_if(m_Servers.begin(), m_Servers.end(), [&from](const Server& s) {
            return IpOf(s.entry.address) == IpOf(from);
        }));
        // The limits hold for new servers only; a known one is refreshed even when the list is
        // full. A ninth port from the same IP is ignored and gets no answer.
        if (m_Servers.size() >= kMaxServers || fromSameIp >= kMaxServersPerAddress)
            return;
        m_Servers.push_back({});
        found = m_Servers.end() - 1;
        found->entry.address = from;
        // The value a server is known by: given once, returned with every answer.
        info.m_AssignedValue = m_NextValue++;
    } else {
        // The whole info is replaced below, so the value given at first contact is carried over
        // here; otherwise the one in the datagram would take its place.
        info.m_AssignedValue = found->entry.info.m_AssignedValue;
    }
    found->entry.info = info;
    found->lastSeen = now;

    // The answer: the server's installation id and its assigned value, as a master packet.
    CMemBufferStream answer;
    CNetWriter writer;
    writer.Attach(answer, 16);
    writer.WriteByte(0xFF);
    writer.WriteInt32(info.m_InstallationId);
    writer.WriteInt32(info.m_AssignedValue);
    writer.Flush();
    sockaddr_in to = ToSockaddr(from);
    sendto(m_Udp, answer.GetStart(), answer.GetDataSize(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void CMasterServer::AcceptConnections(double now)
{
    for (;;) {
        int socket = accept(m_Tcp, nullptr, nullptr);
        if (socket < 0)
            return;
        // Clients over the limit are still accepted and then closed. Left in the queue, they would
        // keep the listening socket ready and end every wait at once.
        if (m_Connections.size() >= kMaxConnections) {
            close(socket);
            continue;
        }
        SetNonBlocking(socket);
        m_Connections.push_back({socket, now, {}, {}, 0});
    }
}

bool CMasterServer::Serve(Connection& connection, double now)
{
    // The time runs from accept to the last byte sent, so it also ends a client that asks promptly
    // but reads the reply too slowly.
    if (now - connection.opened > kRequestTimeout)
        return false;
    if (connection.reply.empty()) {
        uint8_t buffer[16];
        ssize_t n = recv(connection.socket, buffer, sizeof buffer, 0);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        connection.request.insert(connection.request.end(), buffer, buffer + n);
        // The request may arrive in pieces, so bytes gather across steps until there are four.
        // Their value is not examined.
        if (connection.request.size() < 4)
            return true;
        std::vector<CServerListEntry> entries;
        for (const Server& server : m_Servers)
            entries.push_back(server.entry);
        CMemBufferStream reply;
        WriteServerList(entries, reply);
        // The reply is built once, so later changes to the server list do not disturb a transfer
        // under way. Sending starts in this same step.
        connection.reply.assign(reply.GetStart(), reply.GetStart() + reply.GetDataSize());
    }
    while (connection.sent < connection.reply.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that
        // would end the process. A partial send moves sent forward, and the next step goes on from
        // there.
        ssize_t n = send(connection.socket, connection.reply.data() + connection.sent, connection.reply.size() - connection.sent, MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        connection.sent += static_cast<size_t>(n);
    }
    // All sent: closing tells the client the list is complete.
    return false;
}
