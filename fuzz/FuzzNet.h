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
