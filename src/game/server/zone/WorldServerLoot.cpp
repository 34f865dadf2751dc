// The server world's loot: dead units emptied by the loot object for a player's hero, the stored
// loot of fallen heroes of a network game, and the developer's loot of every corpse.
#include <algorithm>

#include "runtime/ConsoleStream.h"
#include "game/players/Player.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "net/Network.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/units/Unit.h"

namespace {

// Gives the player the items in one list, so that its client hears of them (packets 5 and 6).
void GiveItems(CPlayer& player, const CLootList& items)
{
    // Empty references are left out, and a list with nothing in it makes no AddItems call.
    std::vector<CUnitItem*> list;
    for (const auto& held : items)
        if (held.Get() != nullptr)
            list.push_back(held.Get());
    if (!list.empty())
        player.AddItems(list, 0);
}

} // namespace

// Turns a peer key into the join serial that loot records are compared by. The result is -1 when
// there is no live server link or no such peer.
int32_t CWorldServer::LootOwnerOf(int32_t peerKey)
{
    if (!IsAlive(g_serverLink.Get()))
        return -1;
    const CPlayerEntryMessage* entry = g_serverLink->FindPeerByKey(peerKey);
    return entry != nullptr ? entry->m_JoinSerial : -1;
}

// Empties one unit for the player and tells whether the player gained anything. Stored loot and
// loot fresh from the hoover are separate paths: a unit flagged as stored never reaches the
// hoover.
bool CWorldServer::LootUnit(CUnit& unit, CPlayer& player)
{
    // Only a living unit with an owner is refused here; one without an owner goes on even while
    // alive.
    if (unit.HasOwner() && !unit.IsDead())
        return false;
    if (unit.GetState() & CHoover::kLootStored) {
        auto found = std::find_if(storedLoot.begin(), storedLoot.end(),
                                  [&unit](const SStoredLoot& record) { return record.objectId == unit.GetKey(); });
        if (found == storedLoot.end())
            return false;
        player.party.money += found->money;
        GiveItems(player, found->items);
        // The record goes once its money and items are handed over, so a second attempt finds none
        // and returns false. The erase comes last because it invalidates found.
        storedLoot.erase(found);
        return true;
    }
    CLootList loot;
    CLootList made;
    int32_t money = 0;
    if (hoover.Loot(GetWorldItemManager(), unit, loot, made, money) == 0)
        return false;
    if (g_gameFlow.IsNetworkGame()) {
        // Quest items of a network game belong to the host's player.
        CPlayer* host = GetPlayer(0);
        // Moves the quest items behind the others and keeps the order within both parts: sword,
        // quest item, bow becomes sword, bow, quest item, with quest pointing at the third.
        auto quest = std::stable_partition(loot.begin(), loot.end(), [](const CInstanceRef<CUnitItem>& item) {
            return item->GetClassId() != ClassId::CItemQuest;
        });
        if (host != nullptr)
            GiveItems(*host, CLootList(quest, loot.end()));
        // Must follow the host's share and precede the player's, or the quest items would be lost
        // to the host or given twice.
        loot.erase(quest, loot.end());
    }
    player.party.money += money;
    GiveItems(player, loot);
    RpgOut() << "Player " << player.playerId << " loots unit " << unit.GetKey() << ": " << loot.size()
             << " items, " << money << " money\n";
    // Quest items that went to the host no longer count here, so a corpse holding only those
    // returns false.
    return !loot.empty() || money > 0;
}

void CWorldServer::LootAllDead()
{
    CPlayer* player = GetPlayer(0);
    if (player == nullptr)
        return;
    // The dead are collected first, since removing objects while walking the map could invalidate
    // the iterator.
    std::vector<CUnit*> dead;
    for (auto& [key, object] : objects)
        if (auto* unit = dynamic_cast<CUnit*>(object); unit != nullptr && unit->IsDead())
            dead.push_back(unit);
    for (CUnit* unit : dead) {
        // The result is not needed: the corpse is removed whether or not it held anything.
        LootUnit(*unit, *player);
        RemoveObject(unit);
    }
}

void CWorldServer::StoreLoot(int32_t objectId, int32_t money, const CLootList& items)
{
    // The object's id also serves as the peer key here. The owner is worked out now, at storing
    // time; if no peer is found it is -1, which opens the loot to everyone.
    storedLoot.push_back({objectId, LootOwnerOf(objectId), money, items});
}

bool CWorldServer::HasStoredLoot(int32_t objectId, int32_t peerKey)
{
    // An asker who is not a known peer gets -1 and so matches only the records open to everyone.
    const int32_t owner = LootOwnerOf(peerKey);
    return std::any_of(storedLoot.begin(), storedLoot.end(), [&](const SStoredLoot& record) {
        return record.objectId == objectId && (record.owner == -1 || record.owner == owner);
    });
}

void CWorldServer::CollectStoredLoot(int32_t peerKey, std::vector<CMapObject*>& units)
{
    // The caller's list is replaced, not extended. Records whose object is no longer in the world
    // are passed over but stay stored.
    units.clear();
    const int32_t owner = LootOwnerOf(peerKey);
    for (const SStoredLoot& record : storedLoot)
        if (record.owner == -1 || record.owner == owner)
            if (CMapObject* unit = GetUnit(record.objectId))
                units.push_back(unit);
}
