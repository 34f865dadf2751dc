#include "client/WorldClient.h"

#include "world/units/Unit.h"
#include "world/units/UnitAcks.h"

namespace {

// The islands whose idle chatter differs, in their order.
constexpr const char* kIslands[] = {"Tamsk", "Oltra", "Kerrowind"};

} // namespace

void CWorldClient::OnUnitAck(int32_t unitKey, int32_t kind)
{
    auto* unit = dynamic_cast<CUnit*>(GetObject(unitKey));
    if (unit == nullptr)
        return;
    PlayAckSound(unit, kind, GetSituationMask(*unit));
}

uint32_t CWorldClient::GetSituationMask(const CUnit& unit) const
{
    uint32_t mask = 0;
    switch (unit.wantedMovementMode) {
    case 0: mask |= 8; break;
    case 1: mask |= 4; break;
    case 2: mask |= 2; break;
    case 3: mask |= 1; break;
    default: break;
    }
    for (uint32_t i = 0; i < 3; ++i)
        if (islandName == kIslands[i])
            mask |= 0x10u << i;
    mask |= IsNight() ? 0x100 : 0x80;
    mask |= caveFlag != 0 ? 0x400 : 0x200;
    // Rain and snow have chatter of their own.
    mask |= m_weather.currentMode == 1 ? 0x800 : m_weather.currentMode == 2 ? 0x1000 : 0x2000;
    return mask;
}
