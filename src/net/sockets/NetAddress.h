// The IPv4 socket address as the network game keeps, compares and sends it: 16 bytes, family 2
// (16-bit), port (16-bit, network order), address (4 bytes, network order), 8 zero bytes.
// Addresses are compared byte for byte.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Socket.h"

struct CNetAddress {
    static constexpr int kSize = 16;
    static constexpr uint16_t kFamily = 2;

    uint8_t bytes[kSize] = {};

    // The text is a host (dotted address or name) with an optional ":" and decimal port; without
    // the colon the port is the default. False when the host cannot be found.
    bool Parse(const std::string& text, int defaultPort);

    static CNetAddress FromIp(const uint8_t ip[4], uint16_t port);
    static CNetAddress FromSocket(const platform::SocketAddress& address) { return FromIp(address.ip, address.port); }
    platform::SocketAddress ToSocket() const;

    uint16_t GetPort() const { return static_cast<uint16_t>(bytes[2] << 8 | bytes[3]); }
    void SetPort(uint16_t port)
    {
        bytes[2] = static_cast<uint8_t>(port >> 8);
        bytes[3] = static_cast<uint8_t>(port);
    }
    const uint8_t* GetIp() const { return bytes + 4; }
    uint8_t* GetIp() { return bytes + 4; }

    bool operator==(const CNetAddress& other) const { return std::memcmp(bytes, other.bytes, kSize) == 0; }
    bool operator<(const CNetAddress& other) const { return std::memcmp(bytes, other.bytes, kSize) < 0; }
};

// "%i.%i.%i.%i:%i": the four address bytes and the port.
std::string FormatNetAddressText(const CNetAddress& address);
