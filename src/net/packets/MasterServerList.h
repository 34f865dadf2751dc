// The master server's exchange: a game server advertises itself with one datagram holding one
// session record; a client asks for the list over TCP and gets an int32 total length and one LZ
// block of entries {16-byte socket address, session record}.
#pragma once
#include <vector>

#include "core/objects/SharedObject.h"
#include "core/streams/MemBufferStream.h"
#include "net/messages/ServerInfoMessage.h"
#include "net/packets/SessionInfo.h"

// The port of the master server when its setting names none.
constexpr int kMasterServerPort = 28004;
// The most bytes a server list may expand to.
constexpr int kMaxServerListBytes = 1 << 20;

// The advertisement: the record alone, nothing before or after it.
void WriteAdvertisement(const CSessionInfo& info, CBufferStream& datagram);

// One entry of a server list as the master server writes it.
struct CServerListEntry {
    CNetAddress address;
    CSessionInfo info;
};

// A whole reply as the master server sends it: the total length, then the LZ block.
void WriteServerList(const std::vector<CServerListEntry>& entries, CMemBufferStream& reply);

// Reads a reply: false (nothing added) when its leading length is not the number of bytes
// received or its block does not expand. Entries are read until the content ends or one fails;
// each good one is appended to the servers as a server-list entry.
bool ReadServerList(const uint8_t* reply, size_t size, std::vector<CSharedRef<CServerInfoMessage>>& servers);
