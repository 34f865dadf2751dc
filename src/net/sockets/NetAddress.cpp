/*
 * Builds the 16-byte address from raw bytes or text and turns it back, starting from an all-zero
 * address so that equal endpoints also match in their unused bytes.
 */
#include "net/sockets/NetAddress.h"

#include <cstdio>
#include <cstdlib>

CNetAddress CNetAddress::FromIp(const uint8_t ip[4], uint16_t port)
{
    CNetAddress address;
    address.bytes[0] = static_cast<uint8_t>(kFamily);
    std::memcpy(address.GetIp(), ip, 4);
    address.SetPort(port);
    return address;
}

platform::SocketAddress CNetAddress::ToSocket() const
{
    platform::SocketAddress address;
    std::memcpy(address.ip, GetIp(), 4);
    address.port = GetPort();
    return address;
}

bool CNetAddress::Parse(const std::string& text, int defaultPort)
{
    *this = CNetAddress();
    // The family fits in its low byte, which comes first. When the lookup fails, the address keeps
    // this family with a zero IP and port.
    bytes[0] = static_cast<uint8_t>(kFamily);
    std::string host = text;
    int port = defaultPort;
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        // The C library's conversion: digits up to the first other character, 0 for none (strtol
        // rather than atoi, whose overflow is undefined).
        port = static_cast<int>(std::strtol(text.c_str() + colon + 1, nullptr, 10) & 0xFFFF);
    }
    uint8_t ip[4] = {};
    // The dotted form is tried first, so a name lookup runs only for other text.
    if (!platform::ParseDottedAddress(host.c_str(), ip) && !platform::LookupHostAddress(host.c_str(), ip)) {
        return false;
    }
    std::memcpy(GetIp(), ip, 4);
    SetPort(static_cast<uint16_t>(port));
    return true;
}

std::string FormatNetAddressText(const CNetAddress& address)
{
    char text[1024];
    const uint8_t* ip = address.GetIp();
    std::snprintf(text, sizeof text, "%i.%i.%i.%i:%i", ip[0], ip[1], ip[2], ip[3], address.GetPort());
    return text;
}
