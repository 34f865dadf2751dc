// An update datagram from the server to a connected client: the session's records (players, event
// lines, quest state and files, party operations, offers and exchanges) go to the client's handlers.
#include "FuzzNet.h"
#include "FuzzTarget.h"
#include "net/LinkHarness.h"
#include "net/endpoints/NetClient.h"

namespace {

// Brings a client through connecting without a server, by handing it an acceptance directly, and
// then gives it the input as an update datagram. The input must start with a 0 byte, which is
// dropped before reading. The seeds wrap encoded records in datagrams of one or two records each.
void Run(const uint8_t* data, size_t size)
{
    if (size == 0 || data[0] != 0)
        return;
    static const uint8_t ip[4] = {127, 0, 0, 1};
    const CNetAddress server = CNetAddress::FromIp(ip, 9);
    CSharedRef<CNetClient> client(NewSharedObject<CNetClient>());
    const std::vector<uint8_t> field = CNetClient::MakePasswordField("");
    client->Connect(server, field.data(), field.size());
    uint8_t accepted[4];
    // The link id is taken after Connect and sent back as the four bytes of the acceptance, so the
    // reply carries the client's own id.
    const int32_t linkId = client->GetLinkId();
    std::memcpy(accepted, &linkId, 4);
    CNetReader acceptReader(accepted, 4);
    client->OnAccepted(server, acceptReader);
    // The same datagram is delivered twice, each time through a new reader, so the second pass is
    // a repeat that meets the state left by the first.
    for (int i = 0; i < 2; ++i) {
        CNetReader reader(data + 1, size - 1);
        client->OnUpdate(server, reader);
    }
    client.ReleaseAndClose();
}

void Seeds(CFuzzSeeds& seeds)
{
    using nettest::UpdateDatagram;
    auto number = [](NetMessageClass c) { return static_cast<uint8_t>(c); };
    CPlayerEntryMessage entry;
    entry.m_Name = "Ann";
    CEventLineMessage line;
    line.m_Text = "^1Ann^7: hello";
    CIndexedTextMessage file;
    file.m_Name = "crypt.qst";
    file.m_Length = 70;
    // The file is announced as two blocks, but the seed carries a single block record, so the
    // transfer is left part way.
    file.m_BlockCount = 2;
    CSlotDataMessage block;
    CExchangeMessage exchange;
    exchange.m_State = 1;
    seeds.Add("entry-line", UpdateDatagram(1, {{true, number(NetMessageClass::PlayerEntry), 1, FuzzNetEncode(entry)},
                                               {true, number(NetMessageClass::EventLine), 1, FuzzNetEncode(line)}}));
    seeds.Add("file-block", UpdateDatagram(2, {{true, number(NetMessageClass::IndexedText), 1, FuzzNetEncode(file)},
                                               {true, number(NetMessageClass::SlotData), 1, FuzzNetEncode(block)}}));
    seeds.Add("exchange", UpdateDatagram(3, {{true, number(NetMessageClass::Exchange), 1, FuzzNetEncode(exchange)}}));
}

const CFuzzTarget target("NetClientUpdate", Run, Seeds);

} // namespace
