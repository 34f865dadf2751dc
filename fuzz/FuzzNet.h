// The cursors of the transport's records over a fuzz input, and a link with the game's message
// classes whose handlers take every record the way a receiver keeps it (a copy).
#pragma once
#include <vector>

#include "core/streams/MemBufferStream.h"
#include "net/link/NetLink.h"
#include "net/messages/NetCursor.h"

// The bytes a record writes (with room for any record of one datagram).
inline std::vector<uint8_t> FuzzNetEncode(const CNetRecord& record)
{
    CMemBufferStream stream;
    CNetWriter writer;
    writer.Attach(stream, 65536);
    record.Write(writer);
    writer.Flush();
    return std::vector<uint8_t>(stream.GetStart(), stream.GetStart() + stream.GetDataSize());
}

class CFuzzLink : public CNetLink {
public:
    CFuzzLink()
    {
        m_ProtocolTag = kProtocolTag;
        RegisterMessageClasses();
        for (int kind = 0; kind < 3; ++kind)
            for (int classId = 1; classId <= 17; ++classId)
                RegisterHandler(static_cast<NetRecordKind>(kind), classId, [](CNetLink&, CNetMessage* object) {
                    if (object != nullptr)
                        CSharedRef<CNetMessage>(static_cast<CNetMessage*>(object->Clone())).ReleaseAndClose();
                });
    }
};

// A datagram (its type byte first) from the address of the link's one peer, whose link id is 7,
// handed to the link's reader of that type as its receive loop does.
template <class Read>
void FuzzPeerDatagram(const uint8_t* data, size_t size, Read read)
{
    if (size == 0)
        return;
    static const uint8_t ip[4] = {10, 0, 0, 2};
    CSharedRef<CFuzzLink> link(NewSharedObject<CFuzzLink>());
    const CNetAddress from = CNetAddress::FromIp(ip, 4000);
    link->AddClient(from, 7, g_netRate);
    CNetReader reader(data + 1, size - 1);
    read(*link, from, reader);
    link.ReleaseAndClose();
}
