#include "ui/camp/ExchangeSession.h"

#include "api/ClientAPI.h"
#include "core/streams/MemoryStream.h"
#include "net/Network.h"
#include "net/endpoints/NetClient.h"
#include "runtime/ConsoleStream.h"
#include "ui/framework/Interface3D.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/items/Spell.h"
#include "world/items/SpellManager.h"

CExchangeSession g_exchangeSession;

namespace {

// Bytes of one offered item from the other player: what reads is checked as anything from a peer.
bool ReadTradeItem(const std::vector<uint8_t>& bytes, CParty& into, CItem*& out)
{
    CMemoryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
    CSpellManager& spells = *into.GetSpellManager();
    CItemManager& items = *into.GetItemManager();
    // The spell first, under the key the sender's item names it by, so that the item finds it.
    CInstanceRef<CSpell> spell;
    const int32_t spellKey = stream.ReadInt32();
    if (!stream.IsOk())
        return false;
    if (spellKey > 0) {
        const int32_t spellType = stream.ReadInt32();
        const int32_t spellValue = stream.ReadInt32();
        // A key already held (a second record naming the same spell) or a type that is no spell
        // makes the record unreadable.
        if (!stream.IsOk() || static_cast<SpellKind>(spellType) != SpellKind::Spell || spells.FindInstant(spellKey) != nullptr)
            return false;
        spell = dynamic_cast<CSpell*>(spells.RegisterInstant(spellType, spellKey));
        if (!spell)
            return false;
        spell->SetUserValue(spellValue);
        spell->Load(stream);
        if (!stream.IsOk())
            return false;
    }
    const int32_t itemType = stream.ReadInt32();
    const int32_t kindWord = stream.ReadInt32();
    if (!stream.IsOk() || !IsItemType(itemType))
        return false;
    CInstanceRef<CItem> item(dynamic_cast<CItem*>(items.RegisterInstant(itemType, -1)));
    if (!item)
        return false;
    item->SetUserValue(kindWord);
    item->Load(stream);
    // The item's state names its spell by key: it must be the record's own, and the item's kind
    // word the one the record gives. A stack holds at least one piece.
    if (!stream.IsOk() || item->GetSpell() != spell.Get() || item->GetKindWord() != kindWord || item->GetCount() < 1)
        return false;
    out = item.Get();
    out->AddRef();
    return true;
}

} // namespace

std::vector<uint8_t> EncodeTradeItem(CItem& item)
{
    CMemoryStream stream;
    CSpell* spell = item.GetSpell();
    // Keys handed out by a manager are above 0: -1 says that the item holds no spell.
    stream.WriteInt32(spell != nullptr ? spell->GetKey() : -1);
    if (spell != nullptr) {
        stream.WriteInt32(spell->GetType());
        stream.WriteInt32(spell->GetUserValue());
        spell->Save(stream);
    }
    stream.WriteInt32(item.GetType());
    stream.WriteInt32(item.GetUserValue());
    item.Save(stream);
    const uint8_t* data = stream.GetBuffer();
    return std::vector<uint8_t>(data, data + stream.GetSize());
}

bool DecodeTradeItem(const std::vector<uint8_t>& bytes, CParty& into)
{
    CItem* item = nullptr;
    const bool read = ReadTradeItem(bytes, into, item);
    if (read) {
        into.inventory.emplace_back(item);
        item->Release();
    }
    // What a record that does not read left in the managers goes again.
    into.GetItemManager()->ReleaseUnreferenced();
    into.GetSpellManager()->ReleaseUnreferenced();
    if (!read)
        NetOut() << "Ignoring an offered item that does not read\n";
    return read;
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
