// The decoded form of one game packet, for people reading the protocol's traffic: its name and
// its fields in order.
#pragma once
#include <cstdint>
#include <string>

enum class PacketDirection { ToServer, ToClient };

// "name field field ..."; fields the layout does not name (update channels, party streams) show as
// the number of their bytes.
std::string DescribePacket(PacketDirection direction, const uint8_t* bytes, int size);
