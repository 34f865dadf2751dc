// The master server's reply to a client's list request: the total length and an LZ block of
// entries, each becoming an entry of the client's server list.
#include "FuzzNet.h"
#include "FuzzTarget.h"
#include "net/endpoints/NetClient.h"
#include "net/packets/MasterServerList.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CMemBufferStream reply;
    if (size > 0)
        reply.WriteFast(data, size);
    CSharedRef<CNetClient> client(NewSharedObject<CNetClient>());
    (void)CNetClient::GetMasterProgress(reply);
    client->ReadMasterServerReply(reply);
    client.ReleaseAndClose();
}

void Seeds(CFuzzSeeds& seeds)
{
    std::vector<CServerListEntry> entries(2);
    const uint8_t ip[4] = {127, 0, 0, 1};
    entries[0].address = CNetAddress::FromIp(ip, 8888);
    entries[0].info.m_Name = "Hall";
    entries[1].address = CNetAddress::FromIp(ip, 8889);
    entries[1].info.m_Name = "Crypt";
    CMemBufferStream reply;
    WriteServerList(entries, reply);
    seeds.Add("two-servers", FuzzBytes(reply.GetStart(), reply.GetStart() + reply.GetDataSize()));
    seeds.Add("empty", FuzzBytes{});
}

const CFuzzTarget target("NetServerList", Run, Seeds);

} // namespace
