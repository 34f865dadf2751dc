/*
 * Wraps the system's IPv4 socket calls, with addresses passing through ToSockaddr and FromSockaddr
 * on their way in and out. No state is kept here: a handle is a plain descriptor that its owner
 * must pass to CloseSocket. For a stream, the order is OpenTcpSocket, SetNonBlocking,
 * StartConnect, then PollConnect until it stops answering Pending, and only then SendStream and
 * ReceiveStream. Both polls go through SelectOne, which never waits.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

sockaddr_in ToSockaddr(const SocketAddress& address)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(address.port);
    // The address bytes are in network order already, so they are copied unswapped; only the port
    // is converted.
    std::memcpy(&result.sin_addr.s_addr, address.ip, 4);
    return result;
}

SocketAddress FromSockaddr(const sockaddr_in& address)
{
    SocketAddress result;
    std::memcpy(result.ip, &address.sin_addr.s_addr, 4);
    result.port = ntohs(address.sin_port);
    return result;
}

bool SelectOne(SocketHandle socket, bool forWrite)
{
    // FD_SET with a descriptor outside 0..FD_SETSIZE-1 would write outside the set, so such a
    // socket is answered as not ready.
    if (socket < 0 || socket >= FD_SETSIZE) {
        return false;
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    // A zero time makes select return at once; a null pointer in its place would wait without
    // limit.
    timeval zero{};
    // The first argument is the highest descriptor plus one: socket 5 passes 6.
    int ready = select(socket + 1, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &zero);
    return ready > 0 && FD_ISSET(socket, &set);
}

} // namespace

bool ParseDottedAddress(const char* text, uint8_t ip[4])
{
    in_addr_t value = inet_addr(text);
    if (value == INADDR_NONE) {
        return false;
    }
    std::memcpy(ip, &value, 4);
    return true;
}

bool LookupHostAddress(const char* name, uint8_t ip[4])
{
    addrinfo hints{};
    // Restricting the family to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    std::memcpy(ip, &address->sin_addr.s_addr, 4);
    freeaddrinfo(found);
    return true;
}

bool GetLocalHostAddress(uint8_t ip[4])
{
    ifaddrs* list = nullptr;
    bool found = false;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
            // An interface may have no address at all, so the null test must come before the
            // family is read.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
                (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
                continue;
            }
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            std::memcpy(ip, &address->sin_addr.s_addr, 4);
            found = true;
        }
        freeifaddrs(list);
    }
    if (found) {
        return true;
    }
    char name[1000] = {};
    // The last byte is held back and stays zero, so a name cut to fit is still terminated.
    if (gethostname(name, sizeof name - 1) != 0) {
        return false;
    }
    return LookupHostAddress(name, ip);
}

SocketHandle OpenUdpSocket()
{
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

SocketHandle OpenTcpSocket()
{
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

bool BindSocket(SocketHandle socket, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool SetNonBlocking(SocketHandle socket)
{
    // The present flags are read first so that adding O_NONBLOCK keeps the others.
    int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool AllowBroadcast(SocketHandle socket)
{
    int on = 1;
    return setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

void CloseSocket(SocketHandle socket)
{
    if (socket != kInvalidSocket) {
        close(socket);
    }
}

bool GetSocketAddress(SocketHandle socket, SocketAddress& address)
{
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return false;
    }
    address = FromSockaddr(bound);
    return true;
}

long SendDatagram(SocketHandle socket, const SocketAddress& to, const void* bytes, size_t n)
{
    sockaddr_in address = ToSockaddr(to);
    return sendto(socket, bytes, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

long ReceiveDatagram(SocketHandle socket, SocketAddress& from, void* buffer, size_t capacity)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    long received = recvfrom(socket, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&address), &length);
    // On failure the sender is left untouched. A result of 0 is a valid empty datagram, not a
    // close.
    if (received < 0) {
        return -1;
    }
    from = FromSockaddr(address);
    return received;
}

void StartConnect(SocketHandle socket, const SocketAddress& to)
{
    // The result is dropped because a non-blocking connect normally returns -1 with EINPROGRESS.
    // On a blocking socket this call would wait.
    sockaddr_in address = ToSockaddr(to);
    (void)connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

ConnectProgress PollConnect(SocketHandle socket)
{
    if (!SelectOne(socket, true)) {
        return ConnectProgress::Pending;
    }
    // A failed connect also makes the socket writable, so SO_ERROR tells the two apart. Reading it
    // clears the error, so act on the first Failed.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        return ConnectProgress::Failed;
    }
    return ConnectProgress::Connected;
}

bool IsReadable(SocketHandle socket)
{
    return SelectOne(socket, false);
}

long SendStream(SocketHandle socket, const void* bytes, size_t n)
{
    // Without MSG_NOSIGNAL, sending after the peer has closed would raise SIGPIPE, which ends the
    // process by default.
    return send(socket, bytes, n, MSG_NOSIGNAL);
}

long ReceiveStream(SocketHandle socket, void* buffer, size_t capacity)
{
    return recv(socket, buffer, capacity, 0);
}

} // namespace platform
