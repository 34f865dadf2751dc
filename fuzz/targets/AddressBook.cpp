// The multiplayer address book file: the known servers with their stored info records and the
// installation's identifier, read into a fresh client endpoint.
#include "FuzzTarget.h"
#include "net/endpoints/NetClient.h"
#include "net/link/AddressBook.h"
#include "net/messages/NetCursor.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CSharedRef<CNetClient> client(NewSharedObject<CNetClient>());
    if (ReadAddressBook(std::vector<uint8_t>(data, data + size), *client)) {
        // What was read is written back whole.
        (void)WriteAddressBook(*client);
    }
    client.ReleaseAndClose();
}

void Seeds(CFuzzSeeds& seeds)
{
    CSharedRef<CNetClient> client(NewSharedObject<CNetClient>());
    const uint8_t ip[4] = {127, 0, 0, 1};
    CSharedRef<CServerInfoMessage> info(NewSharedObject<CServerInfoMessage>());
    info->m_Name = "Hall";
    CMemBufferStream cache;
    CNetWriter writer;
    writer.Attach(cache, 1024);
    info->Write(writer);
    writer.Flush();
    std::vector<CNetClientLink::KnownServer> servers(2);
    servers[0].address = CNetAddress::FromIp(ip, 8888);
    servers[1].address = CNetAddress::FromIp(ip, 8889);
    servers[1].cachedInfo.assign(cache.GetStart(), cache.GetStart() + cache.GetDataSize());
    info.ReleaseAndClose();
    client->SetKnownServers(servers, 0x01020304);
    seeds.Add("two-servers", WriteAddressBook(*client));
    client.ReleaseAndClose();
    seeds.Add("empty", FuzzBytes{});
}

const CFuzzTarget target("AddressBook", Run, Seeds);

} // namespace
