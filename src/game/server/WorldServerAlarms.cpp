// The five alarm slots of the server world. Scripts and unit brains raise them; every unit
// without a player then takes the AI record of the alarm, and units that listen wake up.
#include "game/server/WorldServer.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

void CWorldServer::InvokeAlarm(int n, const CVector& point, bool force)
{
    if (n < 0 || n >= kAlarmSlots)
        return;
    SAlarm& slot = alarms[n];
    if (slot.active && !force)
        return;
    if (n == 0 && force)
        for (SAlarm& alarm : alarms)
            alarm = SAlarm{};
    slot = SAlarm{true, tick, point.x, point.y};
    for (auto& [key, object] : objects) {
        auto* unit = dynamic_cast<CUnit*>(object);
        if (unit == nullptr || unit->HasOwner())
            continue;
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        auto* brain = half != nullptr ? dynamic_cast<CWorldBrainLink*>(half->GetBrain()) : nullptr;
        if (brain == nullptr)
            continue;
        brain->SelectRecord(n);
        if (brain->WakesOnAlarm())
            ActivateObject(unit);
    }
}
