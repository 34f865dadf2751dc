// The protocol harness's decoding of packets.
#include <gtest/gtest.h>

#include "game/ServerFixtures.h"
#include "serverharness/PacketTrace.h"

namespace {

using server_fixtures::CPacket;

// The direction has to travel with the bytes because the leading number alone does not name a
// packet: 6 reads as "travel" towards the server and as "items" towards the client.
std::string Describe(PacketDirection direction, const std::vector<uint8_t>& bytes)
{
    return DescribePacket(direction, bytes.data(), static_cast<int>(bytes.size()));
}

// Rows compare the whole text, so spacing, brackets and quotes are part of what is pinned down.
TEST(PacketTrace, PacketsShowTheirFields)
{
    // Lists come in two forms. In the first row the 2 after 48 counts the keys 7 and 8, and
    // neither it nor any other count is printed; in the "6 items" row the keys run until -1, which
    // is left out too. Bytes that are not decoded appear as a number: 65 with key 9 leaves two.
    struct Case {
        PacketDirection direction;
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {PacketDirection::ToServer, CPacket().U8(48).I32(2).I32(7).I32(8).I32(1).F32(1.5f).F32(2).F32(0),
         "48 move [7 8] 1 (1.5 2 0)"},
        {PacketDirection::ToServer, CPacket().U8(6).Str("Tz2T").I32(3), "6 travel \"Tz2T\" 3"},
        {PacketDirection::ToClient, CPacket().U8(96).U8(1).I32(-1).I32(2).I32(4).I32(5).I32(2).I32(0),
         "96 status 1 -1 [4 5] 2 []"},
        {PacketDirection::ToClient, CPacket().U8(6).I32(10).U8(0).I32(3).I32(-1), "6 items 10 0 [3]"},
        {PacketDirection::ToClient, CPacket().U8(65).I32(9).U8(1).U8(2), "65 update 9 <2 bytes>"},
        {PacketDirection::ToClient, CPacket().U8(80).I32(9).I32(75).U8(1).U8(2).U8(3), "80 effect 9 75 <3 bytes>"},
        {PacketDirection::ToClient, CPacket().U8(81).I32(9).U8(1), "81 effect update 9 <1 bytes>"},
        {PacketDirection::ToClient, CPacket().U8(82).I32(9), "82 effect gone 9"},
        {PacketDirection::ToClient, CPacket().U8(3).U8(0), "3 items and spells <1 bytes>"},
        // What the layout cannot hold is said, never read past.
        {PacketDirection::ToServer, CPacket().U8(48).I32(1000), "48 move <cut short>"},
        {PacketDirection::ToClient, CPacket().U8(129).Str("q.a"), "129 named value \"q.a\" <cut short>"},
        {PacketDirection::ToClient, CPacket().U8(200).I32(1), "200 <unknown, 4 bytes>"},
        {PacketDirection::ToClient, CPacket().U8(1).I32(1), "1 dropped +4 bytes"},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.direction, c.bytes), c.text);
}

} // namespace
