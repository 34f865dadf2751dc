// Helpers shared by the transport's tests: loopback addresses, free ports and byte captures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/streams/MemBufferStream.h"
#include "net/sockets/NetAddress.h"
#include "platform/Socket.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline CNetAddress Loopback(int port)
{
    const uint8_t ip[4] = {127, 0, 0, 1};
    return CNetAddress::FromIp(ip, static_cast<uint16_t>(port));
}

// A UDP port nobody holds at the moment.
inline int FreeUdpPort()
{
    platform::SocketHandle socket = platform::OpenUdpSocket();
    platform::BindSocket(socket, 0);
    platform::SocketAddress address;
    platform::GetSocketAddress(socket, address);
    platform::CloseSocket(socket);
    return address.port;
}

inline Bytes Content(const CBufferStream& stream)
{
    return Bytes(stream.GetStart(), stream.GetStart() + stream.GetDataSize());
}

inline CMemBufferStream Stream(const Bytes& bytes)
{
    CMemBufferStream stream;
    if (!bytes.empty()) {
        stream.WriteFast(bytes.data(), bytes.size());
    }
    stream.SetPosition(0);
    return stream;
}

} // namespace nettest
