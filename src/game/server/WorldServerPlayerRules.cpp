// Rules of the server world about its players beside the per-player update: whether the game is a
// network game, the zone's bounds that every point of an order must keep, which of a player's units
// can reach the target of an interaction, and the party resend that keeps a network client's copy
// of its party in step with the heroes in the world.
#include <cmath>

#include "ai/navigation/path/UnitPath.h"
#include "game/players/Player.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitOrder.h"
#include "world/units/server/UnitServer.h"

namespace {

// How far the path search of an interaction may look.
constexpr float kInteractionSearchLimit = 1000000.0f;

} // namespace

bool CWorldServer::IsNetworkGame() const
{
    return connectionMode == kConnectionHost || g_gameFlow.IsNetworkGame();
}

bool CWorldServer::IsPointInZone(const CVector& point)
{
    // The zone is the AI map: cells of half a world unit from the origin. Without a loaded map there
    // is nothing an order could aim at.
    const CAIMap& map = zoneMap.Map();
    if (!map.IsLoaded() || !std::isfinite(point.z))
        return false;
    const float width = static_cast<float>(map.GetWidth()) * 0.5f;
    const float height = static_cast<float>(map.GetHeight()) * 0.5f;
    return point.x >= 0.0f && point.x < width && point.y >= 0.0f && point.y < height;
}

void CWorldServer::PrepareResend(CPlayer& player)
{
    UpdatePartyFromUnits(player);
}

void CWorldServer::FinishResend(CPlayer& player)
{
    EmptyPartyInventory(player);
}

bool CWorldServer::CanInteract(CMapObject* unit, CMapObject* target, int32_t kind, int& pathSearchesLeft)
{
    auto* real = dynamic_cast<CUnit*>(unit);
    auto* half = real != nullptr ? dynamic_cast<CUnitServer*>(real->GetHalf()) : nullptr;
    if (half == nullptr || target == nullptr)
        return false;
    CUnitOrder order;
    order.type = OrderType::Interact;
    order.param = kind;
    order.target.Assign(target);
    if (half->CanAttackTarget(order))
        return true;
    // A path search is dear: a player's orders may cause only so many in a tick, and a unit that
    // would need one beyond them counts as unable.
    if (pathSearchesLeft <= 0)
        return false;
    --pathSearchesLeft;
    CVector from = real->m_LocalPosition;
    CAIMap& map = zoneMap.Map();
    CUnitPath path;
    if (map.IsLoaded() && map.FindPath(real, target->m_LocalPosition, path, kInteractionSearchLimit, 0.0f)) {
        const CRouteList& cells = !path.cells.empty() ? path.cells : path.goal.cells;
        if (!cells.empty())
            from = {static_cast<float>(cells.back().x) * 0.5f, static_cast<float>(cells.back().y) * 0.5f, 0.0f};
    }
    return half->CanAttackTargetFrom(order, from);
}
