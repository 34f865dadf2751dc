#include "game/players/PlayerWorld.h"

#include <cmath>

#include "game/players/PlayerMotivationLink.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

CUnitServer* ServerHalfOf(CMapObject* object)
{
    auto* unit = dynamic_cast<CUnit*>(object);
    return unit != nullptr ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
}

} // namespace

bool CPlayerServerWorld::GetZoneExit(int32_t, std::string&, int32_t&)
{
    return false;
}

void CPlayerServerWorld::CompleteBriefing(int32_t, const std::string&) {}

CPlayerMotivationLink* CPlayerServerWorld::FindPlayerMotivation(CMapObject* unit)
{
    CUnitServer* half = ServerHalfOf(unit);
    auto* brain = half != nullptr ? dynamic_cast<CPlayerBrainLink*>(half->GetBrain()) : nullptr;
    return brain != nullptr ? brain->FindPlayerMotivation() : nullptr;
}

void CPlayerServerWorld::SetWantedWeapon(CMapObject* unit, int32_t slot)
{
    if (CUnitServer* half = ServerHalfOf(unit))
        half->RequestWeapon(slot);
}

void CPlayerServerWorld::SetMoveMode(CMapObject* unit, int32_t mode)
{
    if (CUnitServer* half = ServerHalfOf(unit))
        half->SetMoveMode(mode);
}

void CPlayerServerWorld::SetCommandFlag(CMapObject* unit, int32_t flag)
{
    if (auto* real = dynamic_cast<CUnit*>(unit))
        real->SetCommandFlag(flag);
}

bool CPlayerServerWorld::CanInteract(CMapObject*, CMapObject*, int32_t, int&)
{
    // Until the units answer whether an interaction reaches its target, every unit counts as able,
    // so the nearest unit acts.
    return true;
}

bool CPlayerServerWorld::IsPointInZone(const CVector& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}
