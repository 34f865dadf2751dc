// The named slots of the player list: each holds a party (heroes, items, named values, zone and
// entrance). Zone scripts add and remove slots and choose the current one; the party store copies
// the live party in and out of the current slot. The tagged-field archives re-create the player
// profile (class id 1) and the player slot (class id 2) by their factories.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/SharedObject.h"
#include "game/players/Party.h"

class CTagArchive;

constexpr int32_t kPlayerInfoClassId = 2;
// Where a new game starts: the first zone of the first island ("Tamsk"), in the form of every zone
// code: the island's initial, "z", the zone's number and the initial again.
constexpr const char* kFirstZoneName = "Tz1T";

class CPlayerInfo : public CSharedObject {
public:
    void Serialize(CTagArchive& archive) override;
    bool ReadFailed() const { return m_ReadFailed; }

    CParty party;
    std::string name; // empty: the default slot
    // The game moved on (a quest was completed) since the live party was last loaded from this
    // slot; not saved.
    bool changed = false;

private:
    bool m_ReadFailed = false;
};

class CPlayerInfoList {
public:
    // One slot with the empty name, whose party is a new game's: one hero, the first zone,
    // "gtime" 6.0.
    void Reset();
    // The party of the first slot of that name, else of the last slot with the empty name.
    CParty* FindPartyByName(const std::string& slotName) const;
    CPlayerInfo* FindSlot(const std::string& slotName) const;
    void AddPlayerInfo(const std::string& slotName);
    void RemovePlayerInfo(const std::string& slotName);
    // Reading answers false (the list unchanged) when a slot's party does not read.
    bool Serialize(CTagArchive& archive);

    std::vector<CSharedRef<CPlayerInfo>> entries;
    std::string currentName; // chosen by scripts
    std::string loadedName;  // the slot the live party was last loaded from
};

CSharedObject* CreatePlayerInfo();
// Registers the factories of both classes with the process's factory registry.
void RegisterPlayerFactories();
