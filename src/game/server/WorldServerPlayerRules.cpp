// Rules of the server world about its players beside the per-player update: whether the game is a
// network game, the zone's bounds that every point of an order must keep, and the party resend
// that keeps a network client's copy of its party in step with the heroes in the world.
#include <cmath>

#include "game/players/Player.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"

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
