/*
 * Wraps one non-blocking datagram socket and keeps a list of local networks beside it. Open must
 * succeed before anything can be sent or received, while the network list is filled by the
 * constructor and does not depend on the socket. Each list entry is a broadcast address with port
 * 0: GetBroadcastAddress hands out a copy with the wanted port, and IsLocalAddress recovers the
 * network part from its trailing 255 bytes.
 */
#include "net/sockets/UdpSocket.h"

#include "core/streams/BufferStream.h"

CUdpSocket::CUdpSocket()
{
    uint8_t ip[4] = {};
    if (platform::GetLocalHostAddress(ip)) {
        SetLocalHostAddress(ip);
    }
}

CUdpSocket::~CUdpSocket()
{
    Close();
}

void CUdpSocket::SetLocalHostAddress(const uint8_t ip[4])
{
    CNetAddress entry = CNetAddress::FromIp(ip, 0);
    uint8_t* bytes = entry.GetIp();
    int hostBytes = 0;
    if (bytes[0] >= 1 && bytes[0] <= 126) {
        hostBytes = 3;
    } else if (bytes[0] >= 128 && bytes[0] <= 191) {
        hostBytes = 2;
    } else if (bytes[0] >= 192 && bytes[0] <= 223) {
        hostBytes = 1;
    }
    for (int i = 4 - hostBytes; i < 4; ++i) {
        bytes[i] = 255;
    }
    m_LocalNetworks.assign(1, entry);
}

bool CUdpSocket::Open(int port)
{
    // Reopening drops the earlier socket first, so its handle is not lost.
    Close();
    m_Socket = platform::OpenUdpSocket();
    if (m_Socket == platform::kInvalidSocket) {
        return false;
    }
    // Port 0 binds at once to a port the system picks, so that the port is known before the first
    // send (a host names its own client's port to its server).
    if (port >= 0 && !platform::BindSocket(m_Socket, static_cast<uint16_t>(port))) {
        Close();
        return false;
    }
    platform::SetNonBlocking(m_Socket);
    // Without this permission the system refuses datagrams sent to a broadcast address.
    platform::AllowBroadcast(m_Socket);
    return true;
}

void CUdpSocket::Close()
{
    platform::CloseSocket(m_Socket);
    m_Socket = platform::kInvalidSocket;
}

int CUdpSocket::GetLocalPort() const
{
    platform::SocketAddress address;
    return IsOpen() && platform::GetSocketAddress(m_Socket, address) ? address.port : 0;
}

bool CUdpSocket::SendTo(const CNetAddress& address, const CBufferStream& stream)
{
    if (!IsOpen()) {
        return false;
    }
    const size_t size = stream.GetDataSize();
    // The size is compared as a signed number, so a negative error result cannot match it.
    return platform::SendDatagram(m_Socket, address.ToSocket(), stream.GetStart(), size) == static_cast<long>(size);
}

bool CUdpSocket::ReceiveFrom(CNetAddress& address, CBufferStream& stream)
{
    if (!IsOpen()) {
        return false;
    }
    stream.Clear();
    stream.ReserveWrite(kMaxDatagram);
    // The datagram is received straight into the stream's storage, so the full room must be there
    // before the call.
    if (stream.GetCapacity() < kMaxDatagram) {
        return false;
    }
    platform::SocketAddress from;
    long received = platform::ReceiveDatagram(m_Socket, from, stream.GetStart(), kMaxDatagram);
    // A result of 0 is an empty datagram and counts as received. On failure the stream has already
    // been cleared, but the address is untouched.
    if (received < 0) {
        return false;
    }
    stream.CommitWrite(static_cast<size_t>(received));
    stream.SetPosition(0);
    // The family is set and the padding cleared, so the sender compares equal to a parsed address.
    address = CNetAddress::FromSocket(from);
    return true;
}

bool CUdpSocket::GetBroadcastAddress(size_t index, int port, CNetAddress& address) const
{
    if (index >= m_LocalNetworks.size()) {
        return false;
    }
    // The port goes into the caller's copy; the stored entry keeps port 0.
    address = m_LocalNetworks[index];
    address.SetPort(static_cast<uint16_t>(port));
    return true;
}

bool CUdpSocket::IsLocalAddress(const CNetAddress& address) const
{
    const uint8_t* ip = address.GetIp();
    if (ip[0] == 127 && ip[1] == 0 && ip[2] == 0 && ip[3] == 1) {
        return true;
    }
    for (const CNetAddress& entry : m_LocalNetworks) {
        const uint8_t* network = entry.GetIp();
        int netBytes = 4;
        while (netBytes > 1 && network[netBytes - 1] == 255) {
            --netBytes;
        }
        if (std::memcmp(ip, network, static_cast<size_t>(netBytes)) == 0) {
            return true;
        }
    }
    return false;
}
