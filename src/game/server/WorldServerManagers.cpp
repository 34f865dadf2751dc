// What the objects, units and records of the server world reach through their world: its AI map,
// players, units' brains and the order resets of units.
#include <strings.h>

#include "ai/navigation/map/AIObjectGrid.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneScript.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

CUnitPlayerLink* CWorldServer::GetPlayerLink(CUnitOwner* owner)
{
    // A unit reaches its player's client through the player's server end.
    auto* player = dynamic_cast<CPlayer*>(owner);
    return player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr;
}

std::unique_ptr<CUnitBrainLink> CWorldServer::CreateBrain(CUnitServer* half)
{
    return brainFactory ? brainFactory(half) : nullptr;
}

bool CWorldServer::AreFriends(int32_t a, int32_t b)
{
    return relations.GetRelation(a, b) == SideRelation::Friendly;
}

void CWorldServer::RunZoneScript(const std::string& text, int flag)
{
    if (zoneScript != nullptr)
        zoneScript->Load(text, flag);
}

void CWorldServer::ResetOrders(CMapObject* unit)
{
    auto* u = dynamic_cast<CUnit*>(unit);
    if (auto* half = u != nullptr ? dynamic_cast<CUnitServer*>(u->GetHalf()) : nullptr)
        half->ResetOrders();
}

CMotionTarget* CWorldServer::FindMotionTarget(int32_t key)
{
    return dynamic_cast<CUnit*>(GetObject(key));
}

CUnitItemManager* CWorldServer::GetUnitItemManager()
{
    return &itemManager;
}

void CWorldServer::ForgetPlayerUnits(CPlayer& player)
{
    // Units of a player who goes keep no owner that points at it.
    std::vector<CMapObject*> units;
    for (auto& [key, unit] : player.ownedUnits)
        units.push_back(unit);
    for (CMapObject* object : units)
        if (auto* unit = dynamic_cast<CUnit*>(object); unit != nullptr && unit->GetOwnerPlayer() == &player)
            unit->SetOwner(nullptr);
}

CUnitOwner* CWorldServer::FindPlayer(int32_t id)
{
    return GetPlayer(id);
}

bool CWorldServer::IsFreeForMovement(const CVector& point, int movementClass)
{
    return zoneMap.Map().IsLoaded() && zoneMap.Map().IsPassable(movementClass, point);
}

std::string CWorldServer::GetResourcesPath()
{
    return g_appPaths.resourcesPath;
}
