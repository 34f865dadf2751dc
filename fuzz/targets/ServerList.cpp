// The master server's reply to a client: the list of game servers.
#include "FuzzTarget.h"
#include "core/streams/MemBufferStream.h"
#include "net/packets/MasterServerList.h"

namespace {

// Hands the raw bytes straight to the list reader, which fills a vector of server messages that is
// released when the run ends. Seeds are replies made by the matching writer for two, no and nine
// servers.
void Run(const uint8_t* data, size_t size)
{
    std::vector<CSharedRef<CServerInfoMessage>> servers;
    ReadServerList(data, size, servers);
}

void Seeds(CFuzzSeeds& seeds)
{
    std::vector<CServerListEntry> entries(2);
    const uint8_t first[4] = {127, 0, 0, 1};
    entries[0].address = CNetAddress::FromIp(first, 8888);
    entries[0].info.m_Name = "Ann's island";
    entries[0].info.m_Quest = "The Well";
    entries[0].info.m_MaxPlayers = 8;
    const uint8_t second[4] = {10, 0, 0, 9};
    entries[1].address = CNetAddress::FromIp(second, 8889);
    entries[1].info.m_Name = "Second";
    entries[1].info.m_Kind = 2;
    CMemBufferStream reply;
    WriteServerList(entries, reply);
    seeds.Add("two-servers", FuzzBytes(reply.GetStart(), reply.GetStart() + reply.GetDataSize()));
    CMemBufferStream none;
    // The empty list goes through the writer too, so the seed is the reply it makes for no servers
    // rather than simply no input.
    WriteServerList({}, none);
    seeds.Add("no-servers", FuzzBytes(none.GetStart(), none.GetStart() + none.GetDataSize()));
    // Nine copies of the second entry share its address and port; the loop then tells them apart
    // by name, from \"Server 0\" to \"Server 8\".
    std::vector<CServerListEntry> many(9, entries[1]);
    for (size_t i = 0; i < many.size(); ++i)
        many[i].info.m_Name = "Server " + std::to_string(i);
    CMemBufferStream nine;
    WriteServerList(many, nine);
    seeds.Add("nine-servers", FuzzBytes(nine.GetStart(), nine.GetStart() + nine.GetDataSize()));
}

const CFuzzTarget target("ServerList", Run, Seeds);

} // namespace
