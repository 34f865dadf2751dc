#include "ui/camp/ExchangeSession.h"

#include "api/ClientAPI.h"
#include "core/streams/MemoryStream.h"
#include "net/Network.h"
#include "net/endpoints/NetClient.h"
#include "runtime/ConsoleStream.h"
#include "ui/framework/Interface3D.h"
#include "world/items/Item.h"

CExchangeSession g_exchangeSession;

std::vector<uint8_t> EncodeTradeItem(CItem& item)
{
    CParty holder;
    holder.AddItem(&item, true, false);
    CMemoryStream stream;
    holder.Save(stream, false);
    const uint8_t* data = stream.GetBuffer();
    return std::vector<uint8_t>(data, data + stream.GetSize());
}

bool DecodeTradeItem(const std::vector<uint8_t>& bytes, CParty& into)
{
    CMemoryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
    CParty holder;
    std::string error;
    // One item and nothing else: a record with heroes or several items is not an offered item.
    if (!holder.Load(stream, false, &error) || holder.inventory.size() != 1 || !holder.heroes.empty() ||
        holder.inventory.front().Get() == nullptr || holder.inventory.front()->GetCount() < 1) {
        NetOut() << "Ignoring an offered item that does not read" << (error.empty() ? "" : ": " + error) << "\n";
        return false;
    }
    return into.AddItem(holder.inventory.front().Get(), true, true) != nullptr;
}

CNetTradeSide MakeTradeSide(CParty& offer)
{
    CNetTradeSide side;
    side.money = offer.money;
    for (const CInstanceRef<CItem>& item : offer.inventory)
        if (item.Get() != nullptr)
            side.items.push_back(EncodeTradeItem(*item.Get()));
    return side;
}

void ReadTradeSide(const CNetTradeSide& side, CParty& into)
{
    into.Clear(false);
    into.money = side.money;
    for (const std::vector<uint8_t>& bytes : side.items)
        DecodeTradeItem(bytes, into);
}

CNetClient* CExchangeSession::GetClient() const
{
    return client != nullptr ? client : g_clientLink.Get();
}

CParty* CExchangeSession::GetParty() const
{
    return party != nullptr ? party : CClientAPI::GetPlayerState();
}

CInterface3D* CExchangeSession::GetRoot() const
{
    return root != nullptr ? root : &g_interface;
}

void CExchangeSession::PublishOffer()
{
    if (CNetClient* endpoint = GetClient())
        endpoint->PublishExchangeOffer(MakeTradeSide(ownOffer));
}

void CExchangeSession::Accept()
{
    CNetClient* endpoint = GetClient();
    CParty* local = GetParty();
    if (endpoint == nullptr || local == nullptr)
        return;
    CMemoryStream image;
    local->Save(image, true);
    endpoint->ConfirmExchange(std::vector<uint8_t>(image.GetBuffer(), image.GetBuffer() + image.GetSize()));
}

void CExchangeSession::WithdrawAcceptance()
{
    if (CNetClient* endpoint = GetClient())
        endpoint->RetractConfirmation();
}

void CExchangeSession::Close()
{
    if (CNetClient* endpoint = GetClient())
        endpoint->CloseExchange();
}

void CExchangeSession::ShowPreview(const CNetTradeSide& offered)
{
    ReadTradeSide(offered, remoteOffer);
}

void CExchangeSession::FinishTrade(const CNetTradeSide& received, const CNetTradeSide& given,
                                   const std::vector<uint8_t>& partyAtAcceptance)
{
    // Copies: the screen rebuilds the party from them while the endpoint forgets the deal.
    CParty receivedCopy;
    CParty givenCopy;
    ReadTradeSide(received, receivedCopy);
    ReadTradeSide(given, givenCopy);
    CMemoryStream image;
    if (!partyAtAcceptance.empty())
        image.Write(partyAtAcceptance.data(), static_cast<int>(partyAtAcceptance.size()));
    image.Seek(0);
    CParty partyCopy;
    std::string error;
    // The bytes are this program's own, written at the acceptance.
    if (!partyCopy.Load(image, true, &error)) {
        NetOut() << "The party of the accepted exchange does not read: " << error << "\n";
        return;
    }
    GetRoot()->NotifyTradeEvent(&receivedCopy, &givenCopy, &partyCopy);
}

bool CExchangeSession::IsDealAlive() const
{
    const CNetClient* endpoint = GetClient();
    return endpoint != nullptr && IsAlive(endpoint->GetCurrentExchange());
}

bool CExchangeSession::IsOwnOfferAlive() const
{
    const CNetClient* endpoint = GetClient();
    return endpoint != nullptr && IsAlive(endpoint->GetOwnOffer());
}

bool CExchangeSession::IsOwnOfferAccepted() const
{
    return IsOwnOfferAlive() && GetClient()->GetOwnOffer()->m_Confirmed != 0;
}

bool CExchangeSession::HasPartnerOffer() const
{
    const CNetClient* endpoint = GetClient();
    return endpoint != nullptr && endpoint->FindCounterOffer() != nullptr;
}

bool CExchangeSession::IsPartnerAccepted() const
{
    return HasPartnerOffer() && GetClient()->FindCounterOffer()->m_Confirmed != 0;
}
