// What the unit brains ask of the server world beyond what their units see: the points of raised
// alarms, the cover test, the danger of the owning player and the units that player owns (the
// Player motivation spreads a move order over them).
#include "ai/perception/PerceptionService.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "world/units/Unit.h"

CVector CWorldServer::GetAlarmPoint(int32_t slot)
{
    if (slot < 0 || slot >= kAlarmSlots)
        return {};
    const SAlarm& alarm = alarms[slot];
    return {alarm.x, alarm.y, GetHeight(alarm.x, alarm.y)};
}

bool CWorldServer::IsInCover(const CVector& point)
{
    return zoneMap.Map().IsInCover(point);
}

int32_t CWorldServer::GetDangerLevel(CUnitOwner* owner)
{
    auto* player = dynamic_cast<CPlayer*>(owner);
    auto* end = player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr;
    return end != nullptr ? end->danger : 0;
}

void CWorldServer::GetPlayerUnits(CUnitOwner* owner, std::vector<CUnit*>& out)
{
    auto* player = dynamic_cast<CPlayer*>(owner);
    if (player == nullptr)
        return;
    for (const auto& [key, object] : player->ownedUnits)
        if (auto* unit = dynamic_cast<CUnit*>(object))
            out.push_back(unit);
}

void CWorldServer::EmitFootstep(CUnit* unit, float loudness, int priority)
{
    EmitUnitFootstep(&zoneMap.Map(), unit, loudness, priority);
}

void CWorldServer::UpdatePerception(CUnit* unit, const uint8_t*)
{
    // The unit hands in its own block; the senses write the summary straight into it.
    UpdateUnitPerception(unit);
}

void CWorldServer::GetPerceivedUnits(CUnit* unit, std::vector<CUnit*>& out)
{
    CollectPerceivedUnits(unit, out);
}
