// The one keeper of parties outside the running zone: the parties of network players by account
// key, the player list with its named slots and the camp profiles. It moves the live party of the
// local game in and out of the current slot on zone changes, saves and loads, is written into the
// scenario of a save game and reset for every new game and network game.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/players/Party.h"
#include "game/players/PlayerInfo.h"
#include "game/players/PlayerProfile.h"

class CDataStream;

class CPartyStore {
public:
    struct SRecord {
        std::string first;
        std::string second;
        std::vector<int32_t> values;
    };

    // Key 0: an empty party, true. A stored key: a copy of its party, true. Else false, the party
    // unchanged.
    bool FindParty(uint32_t key, CParty& party) const;
    // Key 0 is never stored.
    void StoreParty(uint32_t key, const CParty& party);
    bool HasParty(uint32_t key) const { return key != 0 && parties.count(key) != 0; }
    // The most parties that network players' uploads may keep in the store at once.
    static constexpr size_t kMaxStoredParties = 1024;
    void NewAccountKey(uint32_t& key);

    // The current slot's party (or an empty one) into the party; the loaded name becomes the
    // current name.
    void LoadNamedParty(CParty& party);
    // The party into the slot it was loaded from; every slot takes its named values, zone and
    // entrance.
    void StoreNamedParty(const CParty& party);
    // Every named slot is marked changed (a quest was completed); loading a slot's party clears
    // its mark.
    void MarkAllChanged();

    void ResetSinglePlayer();
    void ResetNetworkGame();
    // Nothing stored: no party, no named slot (a login then gets an empty party).
    void Clear();

    void Save(CDataStream& stream);
    // Replaces the store with a saved one; false (the store unchanged) when the block is cut short
    // or a party in it does not read.
    bool Load(CDataStream& stream, std::string* error = nullptr);

    std::map<uint32_t, std::unique_ptr<CParty>> parties;
    std::vector<SRecord> records;
    int32_t spare = 0;
    CPlayerInfoList playerList;
    CProfileList profiles;

private:
    // Program-wide, not saved.
    static int32_t s_NextAccountKey;
};

extern CPartyStore g_partyStore;
