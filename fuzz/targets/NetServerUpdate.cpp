// An update datagram from a peer of the game server: the session records it carries (the player's
// record, chat, administrator commands, quest-file requests, exchange offers and their items) go to
// the server's handlers as they would in a game.
#include "FuzzNet.h"
#include "FuzzTarget.h"
#include "net/LinkHarness.h"
#include "net/endpoints/NetServer.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    if (size == 0 || data[0] != 0)
        return;
    static const uint8_t ip[4] = {10, 0, 0, 2};
    CSharedRef<CNetServer> server(NewSharedObject<CNetServer>(1, -1));
    const CNetAddress from = CNetAddress::FromIp(ip, 4000);
    server->AddClient(from, 7, g_netRate);
    CNetReader reader(data + 1, size - 1);
    server->OnUpdate(from, reader);
    // The same datagram once more, as a duplicate or a resend would come, then the peer goes.
    CNetReader again(data + 1, size - 1);
    server->OnUpdate(from, again);
    if (CNetPeer* peer = server->FindClient(from))
        server->RemoveClient(peer);
    server.ReleaseAndClose();
}

nettest::Bytes Record(const CNetRecord& record)
{
    return FuzzNetEncode(record);
}

void Seeds(CFuzzSeeds& seeds)
{
    using nettest::UpdateDatagram;
    auto number = [](NetMessageClass c) { return static_cast<uint8_t>(c); };
    CSessionPlayerRecord player;
    player.m_Name = "Ann";
    player.m_SecondName = "Human Hero";
    player.m_Status = 1;
    player.m_Host = 1;
    CChatMessage chat;
    chat.m_Text = "hello";
    CTextMessage command;
    command.m_Code = 2;
    command.m_Text = "Ann";
    CObjectListMessage offer;
    offer.m_Money = 10;
    CPacketMessage item;
    item.m_Payload.Write("item", 4);
    seeds.Add("player-chat", UpdateDatagram(1, {{true, number(NetMessageClass::SessionPlayer), 1, Record(player)},
                                                {true, number(NetMessageClass::Chat), 1, Record(chat)}}));
    seeds.Add("player-command", UpdateDatagram(2, {{true, number(NetMessageClass::SessionPlayer), 1, Record(player)},
                                                   {true, number(NetMessageClass::Text), 1, Record(command)}}));
    seeds.Add("offer-item", UpdateDatagram(3, {{true, number(NetMessageClass::SessionPlayer), 1, Record(player)},
                                               {true, number(NetMessageClass::Packet), 1, Record(item)},
                                               {true, number(NetMessageClass::ObjectList), 1, Record(offer)}}));
    seeds.Add("player-left", UpdateDatagram(4, {{true, number(NetMessageClass::SessionPlayer), 1, Record(player)},
                                                {false, number(NetMessageClass::SessionPlayer), 1, {}}}));
}

const CFuzzTarget target("NetServerUpdate", Run, Seeds);

} // namespace
