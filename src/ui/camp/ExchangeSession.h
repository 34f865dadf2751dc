// The local side of an item exchange between players in a network game: the two offers as parties
// (what this player puts on the table, what the partner offers) and the way between them and the
// client endpoint, which carries each offered item as bytes, keeps the party as it stood at each
// acceptance and reports the partner's offer and the finished deal.
#pragma once
#include <cstdint>
#include <vector>

#include "game/players/Party.h"

class CInterface3D;
class CNetClient;
struct CNetTradeSide;

// Each offered item travels as its own record: the key of the spell it holds (-1 for none), with
// that spell's class id, user value and saved state; then the item's type, kind word and saved
// state, which names the spell by that key.
std::vector<uint8_t> EncodeTradeItem(CItem& item);
// The item of one record added at the end of the party, its spell registered under the record's
// key in the party's spell manager; false for bytes that are not one such item, which leave the
// party as it was.
bool DecodeTradeItem(const std::vector<uint8_t>& bytes, CParty& into);
// The offer's money and items as the endpoint publishes them.
CNetTradeSide MakeTradeSide(CParty& offer);
// A party holding a side's money and items; records that do not read are left out.
void ReadTradeSide(const CNetTradeSide& side, CParty& into);

class CExchangeSession {
public:
    // The endpoint and the party it trades for; the game's session answers the client link and
    // the local player's party.
    CNetClient* GetClient() const;
    CParty* GetParty() const;
    CInterface3D* GetRoot() const;

    // Publishes the own offer as it now stands (the endpoint then clears the own acceptance).
    void PublishOffer();
    // Accepts the offers as they stand; the endpoint keeps the party with the acceptance for the
    // deal made on it.
    void Accept();
    void WithdrawAcceptance();
    void Close();

    // Called through the game's network session by the endpoint.
    void ShowPreview(const CNetTradeSide& offered);
    void FinishTrade(const CNetTradeSide& received, const CNetTradeSide& given,
                     const std::vector<uint8_t>& partyAtAcceptance);

    bool IsDealAlive() const;
    bool IsOwnOfferAlive() const;
    bool IsOwnOfferAccepted() const;
    bool HasPartnerOffer() const;
    bool IsPartnerAccepted() const;

    CParty ownOffer;
    CParty remoteOffer;

    // Set by tests that run two players in one process; the game leaves them null.
    CNetClient* client = nullptr;
    CParty* party = nullptr;
    CInterface3D* root = nullptr;
};

// The exchange of the game's own client endpoint and local party.
extern CExchangeSession g_exchangeSession;
