// A player of the server world as its units see it: the owner that units are added to and removed
// from, and the connection through which a unit's route previews, acknowledgements and broken
// weapons reach the player's client. The world keeps one per player and lets it go with the player.
#pragma once
#include "world/units/UnitServices.h"
#include "world/units/server/ServerUnitServices.h"

class CPlayer;
class CWorldServer;

class CPlayerUnits : public CUnitOwner, public CUnitPlayerLink {
public:
    CPlayerUnits(CPlayer& player, CWorldServer& world) : m_Player(player), m_World(world) {}

    CPlayer& GetPlayer() const { return m_Player; }

    // CUnitOwner
    int32_t GetKey() const override;
    int32_t GetPlayerId() const override;
    void AddUnit(CUnit* unit) override;
    void RemoveUnit(CUnit* unit) override;
    // The server keeps hero items in the party, not per slot.
    CUnitItem* GetHeroItem(CUnit*, HeroItemList, int) override { return nullptr; }
    void OnWeaponBroken(CUnit* unit, int slot) override;
    void AddItems(const std::vector<CUnitItem*>& items, int flag) override;
    void SendUnitValue(CUnit* unit, int32_t value) override;

    // CUnitPlayerLink
    void SendRoutePreview(CUnit* unit, const CRouteList& cells, const CVector& goal, RouteKind kind, uint8_t flag,
                          float time) override;
    void OnHeroLost() override;
    bool IsLeader(CUnit* unit) override;
    int32_t GetConnectionMode() override;
    int32_t GetProtectionLevel() override { return 0; }

private:
    CPlayer& m_Player;
    CWorldServer& m_World;
};
