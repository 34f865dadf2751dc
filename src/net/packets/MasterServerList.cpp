/*
 * Writes and reads the master server's datagram and list reply. WriteServerList lays the entries
 * end to end, compresses them as one block and puts the total length in front; ReadServerList
 * undoes these steps in reverse and turns each entry into a shared server record. Each call makes
 * a new codec, so a reply can be expanded without any earlier one.
 */
#include "net/packets/MasterServerList.h"

#include "core/streams/FixedBufferStream.h"
#include "core/streams/LZCodec.h"
#include "net/messages/NetCursor.h"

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

    // The length counts its own four bytes: a 100-byte block gives 104.
    const size_t total = 4 + block.GetDataSize();
    reply.Clear();
    CNetWriter writer;
    writer.Attach(reply, total);
    writer.WriteUInt32(static_cast<uint32_t>(total));
    writer.WriteBytes(block.GetStart(), block.GetDataSize());
    writer.Flush();
}

bool ReadServerList(const uint8_t* reply, size_t size, std::vector<CSharedRef<CServerInfoMessage>>& servers)
{
    CNetReader reader(reply, size);
    const uint32_t total = reader.ReadUInt32();
    // A successful read also proves that size is at least 4, so the size - 4 below cannot wrap
    // around.
    if (reader.HasFailed() || total != size) {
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
            // A bad entry ends the list, but the servers already added stay and the result is
            // still true.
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
