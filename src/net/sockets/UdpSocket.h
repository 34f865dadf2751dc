// The non-blocking UDP socket through which a network endpoint sends and receives all its
// datagrams, LAN broadcasts included. It also knows the local networks, for the broadcast
// addresses of discovery and for telling local peers (who get the local send rate) from others.
#pragma once
#include <vector>

#include "net/sockets/NetAddress.h"

class CBufferStream;

class CUdpSocket {
public:
    // The largest datagram read; longer ones are cut.
    static constexpr size_t kMaxDatagram = 2048;

    CUdpSocket();
    ~CUdpSocket();
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    // A port of 1 or more binds to it on every interface; 0 binds at once to a port the system picks;
    // below 0 the system picks one at the first send.
    bool Open(int port);
    void Close();
    bool IsOpen() const { return m_Socket != platform::kInvalidSocket; }
    // The port the socket is bound to (0 when none yet).
    int GetLocalPort() const;

    // Sends the stream's whole content (start to data end) as one datagram; true when all went.
    bool SendTo(const CNetAddress& address, const CBufferStream& stream);
    // One waiting datagram into the stream (its whole content, read position 0); false when none.
    bool ReceiveFrom(CNetAddress& address, CBufferStream& stream);

    bool GetBroadcastAddress(size_t index, int port, CNetAddress& address) const;
    bool IsLocalAddress(const CNetAddress& address) const;

    // Replaces the local networks with the one of a host address: its host part set to 255 by the
    // address class of its first byte (A: three bytes, B: two, C: one; others keep the address).
    void SetLocalHostAddress(const uint8_t ip[4]);
    size_t CountLocalNetworks() const { return m_LocalNetworks.size(); }

private:
    platform::SocketHandle m_Socket = platform::kInvalidSocket;
    std::vector<CNetAddress> m_LocalNetworks;
};
