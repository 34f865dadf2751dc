// One participant of a world: in the server world one per connected client, in the client world the
// local player. It holds its party, its message port to the other end, its connection half and the
// bookkeeping of the game protocol: the objects the other end knows and the units it owns.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/objects/BaseObject.h"
#include "core/objects/InstanceMap.h"
#include "core/objects/InstanceRef.h"
#include "core/objects/SharedObject.h"
#include "core/ports/MessagePort.h"
#include "game/players/Party.h"
#include "world/units/UnitServices.h"

class CEffect;
class CItem;
class CMapObject;
class CPlayerConnection;

class CPlayer : public CBaseObject, public CUnitOwner {
public:
    // The player manager's instance type of players.
    static constexpr int32_t kInstanceType = 0x300A;

    // Pending-update bits: what the server's next per-player update must send.
    enum : uint32_t {
        kPendingZone = 1,
        kPendingWeather = 2,
        kPendingTime = 4,
        kPendingWind = 8,
        kPendingStatus = 16,
        kPendingFader = 32,
        kPendingAll = 0xFFFFFFFF,
    };

    CPlayer();
    ~CPlayer() override;
    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CPlayer"; }
    ClassId GetClassId() const override { return ClassId::CPlayer; }

    // Detaches the current half and takes the new one (owned).
    void SetConnection(std::unique_ptr<CPlayerConnection> connection);
    CPlayerConnection* GetConnection() const { return m_connection.get(); }
    // Tells the connection that the old port goes, resets the player, closes the old port, takes the
    // new one and resets the connection.
    void SetPort(CMessagePort* port);
    void ReleasePort();
    CMessagePort* GetPort() const { return m_port.Get(); }
    // Forgets the known objects and owned units and tells the connection.
    void Reset();
    // Forgets what the other end knows and sets every pending bit, so that the next update
    // describes everything again.
    void ForgetKnown();

    // CUnitOwner: the player as its units see it (PlayerUnits.cpp).
    int32_t GetKey() const override { return CBaseObject::GetKey(); }
    int32_t GetPlayerId() const override { return playerId; }
    void AddUnit(CUnit* unit) override;
    void RemoveUnit(CUnit* unit) override;
    CUnitItem* GetHeroItem(CUnit* unit, HeroItemList list, int slot) override;
    void OnWeaponBroken(CUnit* unit, int slot) override;
    void AddItems(const std::vector<CUnitItem*>& list, int flag) override;
    void SendUnitValue(CUnit* unit, int32_t value) override;

    bool IsLeader(const CMapObject* unit) const;
    void AddUnit(CMapObject* unit);
    void RemoveUnit(CMapObject* unit);
    // Every owned unit whose server half answers its release test leaves the player.
    void DropReleasedUnits();
    // A unit of no player reached the last taming stage for this player: it joins the player.
    void OnUnitTamed(CUnit* unit);
    // Empties the recharging list and takes a copy of the party (the game flow's party for a game).
    void AssignParty(const CParty& source);
    bool OwnsUnit(int32_t key) const { return ownedUnits.count(key) != 0; }

    // Known objects hold one count each.
    void AddKnown(CMapObject* object);
    // Erases and releases; false when the key was not known.
    bool ForgetKnownObject(int32_t key);
    CMapObject* FindKnown(int32_t key) const;
    // Known effects (packets 80 and 82) hold one count each, as known objects do.
    void AddKnownEffect(CEffect* effect);
    bool ForgetKnownEffect(int32_t key);
    CEffect* FindKnownEffect(int32_t key) const;
    // The keys of the known objects and effects in ascending order, for walks whose order the
    // other end or the interface can see (the tables themselves are hashed).
    std::vector<int32_t> KnownObjectKeys() const;
    std::vector<int32_t> KnownEffectKeys() const;

    // Items handed to the player outside the party inventory: quest items and rewards
    // (PlayerItems.cpp). Each change is told to the connection first.
    void AddItems(const std::vector<CItem*>& list, int32_t flag);
    void ClearItems();
    // The held item of that key, or the first held quest item of that id, goes; false when none.
    bool RemoveItem(int32_t key);
    bool RemoveQuestItem(int32_t id);
    bool HasQuestItem(int32_t id) const;
    // The item keeps being updated while it recharges; the other end hears of its charge.
    void WatchItem(CItem* item);
    // The party's copy of a unit's item (same key, type and kind) takes the item's charge and is
    // watched; false when the party holds no such item.
    bool UpdateItemCharge(const CItem& item);
    // Drops the recharging keys whose item is gone or full.
    void DropMissingObjects();

    int32_t playerId = -1;
    // Each entry holds one count; the maps' largest-key marks are the highest keys known.
    CInstanceMap knownObjects;
    CInstanceMap knownEffects;
    std::map<int32_t, CMapObject*> ownedUnits;
    int32_t highestUnitKey = 0;
    CParty party;
    int32_t accountKey = 0;
    int32_t mode = 0;
    int32_t previousMode = 0;
    int32_t netLog = 0;
    int32_t gameTimeStamp = -1;
    uint32_t pendingUpdates = 0;
    // Not 0: the player's units take no damage and run for free (a script sets it).
    uint8_t protectionLevel = 0;
    std::vector<CInstanceRef<CItem>> items;
    std::vector<int32_t> recharging;

private:
    void ReleaseKnown();
    void ReleaseUnits();
    // The first held item that matches goes, after the connection heard of it.
    bool RemoveHeldItem(const std::function<bool(const CItem&)>& match);

    CSharedRef<CMessagePort> m_port;
    std::unique_ptr<CPlayerConnection> m_connection;
};
