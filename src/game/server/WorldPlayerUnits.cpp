/*
 * Passes a unit's reports on to its player: ownership, items and leadership go straight to the
 * player object, while news for the client goes through the player's server connection and is
 * dropped when there is none.
 */
#include "game/server/WorldPlayerUnits.h"

#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "world/items/Item.h"
#include "world/units/Unit.h"

namespace {

CPlayerServer* ServerEnd(CPlayer& player)
{
    // Null when the player has no connection or one of another kind, so callers test the result
    // before sending.
    return dynamic_cast<CPlayerServer*>(player.GetConnection());
}

} // namespace

int32_t CPlayerUnits::GetKey() const
{
    return m_Player.GetKey();
}

int32_t CPlayerUnits::GetPlayerId() const
{
    return m_Player.playerId;
}

void CPlayerUnits::AddUnit(CUnit* unit)
{
    m_Player.AddUnit(unit);
}

void CPlayerUnits::RemoveUnit(CUnit* unit)
{
    m_Player.RemoveUnit(unit);
}

void CPlayerUnits::OnWeaponBroken(CUnit* unit, int slot)
{
    // The message names the unit by its key, so a null unit sends nothing.
    if (CPlayerServer* end = ServerEnd(m_Player); end != nullptr && unit != nullptr)
        end->SendRemoveHeroWeapon(unit->GetKey(), slot);
}

void CPlayerUnits::AddItems(const std::vector<CUnitItem*>& items, int flag)
{
    // Entries that are null or not a CItem are left out and the rest keep their order: of three
    // with a null second, two are handed on.
    std::vector<CItem*> list;
    for (CUnitItem* item : items)
        if (auto* real = dynamic_cast<CItem*>(item))
            list.push_back(real);
    m_Player.AddItems(list, flag);
}

void CPlayerUnits::SendUnitValue(CUnit* unit, int32_t value)
{
    if (CPlayerServer* end = ServerEnd(m_Player); end != nullptr && unit != nullptr)
        end->SendUnitValue(unit->GetKey(), value);
}

void CPlayerUnits::SendRoutePreview(CUnit* unit, const CRouteList& cells, const CVector& goal, RouteKind kind,
                                    uint8_t flag, float time)
{
    // Only x and y of the goal are sent.
    if (CPlayerServer* end = ServerEnd(m_Player); end != nullptr && unit != nullptr)
        end->SendUnitEffect(static_cast<int32_t>(kind), flag, goal.x, goal.y, unit->GetKey(), time, &cells);
}

void CPlayerUnits::OnHeroLost()
{
    if (CPlayerServer* end = ServerEnd(m_Player))
        end->OnLeaderLost();
}

bool CPlayerUnits::IsLeader(CUnit* unit)
{
    return m_Player.IsLeader(unit);
}

int32_t CPlayerUnits::GetConnectionMode()
{
    return m_World.connectionMode;
}
