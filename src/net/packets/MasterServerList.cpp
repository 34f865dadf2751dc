#include "net/packets/MasterServerList.h"

#include "core/streams/FixedBufferStream.h"
#include "core/streams/LZCodec.h"

void WriteAdvertisement(const CSessionInfo& info, CBufferStream& datagram)
{
    info.Write(datagram);
}

void WriteServerList(const std::vector<CServerListEntry>& entries, CMemBufferStream& reply)
{
    CMemBufferStream content;
    for (const CServerListEntry& entry : entries) {
        content.WriteFast(entry.address.bytes, CNetAddress::kSize);
        entry.info.Write(content);
    }
    CFixedBufferStream input(content.GetStart(), content.GetDataSize());
    CMemBufferStream block;
    CLZCodec codec;
    codec.Compress(input, block);

    const uint32_t total = static_cast<uint32_t>(4 + block.GetDataSize());
    const uint8_t length[4] = {static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8),
                               static_cast<uint8_t>(total >> 16), static_cast<uint8_t>(total >> 24)};
    reply.Clear();
    reply.WriteFast(length, 4);
    reply.WriteFast(block.GetStart(), block.GetDataSize());
}

bool ReadServerList(const uint8_t* reply, size_t size, std::vector<CSharedRef<CServerInfoMessage>>& servers)
{
    if (size < 4) {
        return false;
    }
    const uint32_t total = static_cast<uint32_t>(reply[0]) | static_cast<uint32_t>(reply[1]) << 8 |
                           static_cast<uint32_t>(reply[2]) << 16 | static_cast<uint32_t>(reply[3]) << 24;
    if (total != size) {
        return false;
    }
    CFixedBufferStream block(const_cast<uint8_t*>(reply + 4), size - 4);
    CMemBufferStream content;
    CLZCodec codec;
    if (!codec.Decompress(block, content, kMaxServerListBytes)) {
        return false;
    }
    content.SetPosition(0);
    while (content.GetRemaining() > 0) {
        CServerListEntry entry;
        if (content.GetRemaining() < CNetAddress::kSize) {
            break;
        }
        content.ReadFast(entry.address.bytes, CNetAddress::kSize);
        if (!entry.info.Read(content)) {
            break;
        }
        CServerInfoMessage* server = NewSharedObject<CServerInfoMessage>();
        server->m_Address = entry.address;
        server->m_Name = entry.info.m_Name;
        server->m_SessionKind = entry.info.m_Kind;
        server->m_QuestName = entry.info.m_Quest;
        server->m_Players = entry.info.m_Players;
        server->m_MaxPlayers = entry.info.m_MaxPlayers;
        server->m_PasswordRequired = entry.info.m_Password;
        servers.emplace_back(server);
    }
    return true;
}
