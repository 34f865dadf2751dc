// An info reply to a client looking for games: the echoed clock, the tag and the server's record.
#include "FuzzNet.h"
#include "FuzzTarget.h"
#include "net/endpoints/NetClient.h"

namespace {

// Hands a client the same info reply twice from one address, then lets it receive once and closes
// it. The first input byte is required but skipped, so the reader starts at the second.
void Run(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    static const uint8_t ip[4] = {127, 0, 0, 1};
    CSharedRef<CNetClient> client(NewSharedObject<CNetClient>());
    const CNetAddress from = CNetAddress::FromIp(ip, 8888);
    for (int i = 0; i < 2; ++i) {
        CNetReader reader(data + 1, size - 1);
        client->OnInfo(from, reader);
    }
    client->Receive(30.0);
    client.ReleaseAndClose();
}

void Seeds(CFuzzSeeds& seeds)
{
    CServerInfoMessage info;
    info.m_Name = "Hall";
    info.m_QuestName = "Crypt";
    info.m_Players = 2;
    info.m_MaxPlayers = 8;
    FuzzBytes reply = {5, 0, 0, 0, 0, 0x07, 0xAD, 0xC0, 0xDE};
    FuzzBytes record = FuzzNetEncode(info);
    reply.insert(reply.end(), record.begin(), record.end());
    seeds.Add("reply", reply);
    // Only this byte differs from the first seed. Its index counts the leading byte that Run
    // skips, so the reader meets it at offset 4.
    reply[5] = 0x06;
    seeds.Add("other-version", reply);
    seeds.Add("short", FuzzBytes{5, 0, 0});
}

const CFuzzTarget target("NetClientInfo", Run, Seeds);

} // namespace
