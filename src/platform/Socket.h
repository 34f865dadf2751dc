// IPv4 sockets, standing in for Winsock: non-blocking UDP with broadcast, a non-blocking TCP
// socket polled with zero-time-out selects, and host-name lookups (the only calls that block).
// Failures are answered as results; nothing here reports or stops the program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// An IPv4 address with its bytes in network order and a port in host order.
struct SocketAddress {
    uint8_t ip[4] = {};
    uint16_t port = 0;
};

// inet_addr's reading of a dotted address; false for anything else, including 255.255.255.255,
// which inet_addr cannot tell from its failure value.
bool ParseDottedAddress(const char* text, uint8_t ip[4]);
// The first IPv4 address of a host name; blocks while the name is looked up.
bool LookupHostAddress(const char* name, uint8_t ip[4]);
// The address by which this machine is known on its network: the first IPv4 address of an active
// interface other than the loopback, else the address of the host's name.
bool GetLocalHostAddress(uint8_t ip[4]);

SocketHandle OpenUdpSocket();
SocketHandle OpenTcpSocket();
// Binds to the port (0: the system picks one) on every local interface.
bool BindSocket(SocketHandle socket, uint16_t port);
bool SetNonBlocking(SocketHandle socket);
bool AllowBroadcast(SocketHandle socket);
void CloseSocket(SocketHandle socket);
// The address and port the socket is bound to.
bool GetSocketAddress(SocketHandle socket, SocketAddress& address);

// One datagram; the count sent, or -1.
long SendDatagram(SocketHandle socket, const SocketAddress& to, const void* bytes, size_t n);
// One waiting datagram of at most capacity bytes (a longer one is cut); -1 when nothing waits or
// the receive fails.
long ReceiveDatagram(SocketHandle socket, SocketAddress& from, void* buffer, size_t capacity);

// Starts a non-blocking connect; its result shows later through the polls below.
void StartConnect(SocketHandle socket, const SocketAddress& to);
enum class ConnectProgress { Pending, Connected, Failed };
// Zero-time-out select on a connecting socket: writable without a pending error is connected, an
// error is the failure that Winsock reports in its exception set.
ConnectProgress PollConnect(SocketHandle socket);
// Zero-time-out select: data (or the peer's close) is waiting.
bool IsReadable(SocketHandle socket);
// Stream send and receive; -1 on error, 0 from the receive when the peer closed the connection.
long SendStream(SocketHandle socket, const void* bytes, size_t n);
long ReceiveStream(SocketHandle socket, void* buffer, size_t capacity);

} // namespace platform
