// What the server's packets tell the interface (the items received, the party's loss, a unit's
// acknowledgement, a zone script's message) goes on to the interface listener; the screen on top
// shows it. The track the server names plays in the zone's music.
#include "client/WorldClient.h"

#include "sound/MusicSystem.h"
#include "world/units/Unit.h"

namespace {

// The islands whose idle chatter differs, in their order.
constexpr const char* kIslands[] = {"Tamsk", "Oltra", "Kerrowind"};

} // namespace

void CWorldClient::OnUnitAck(int32_t unitKey, int32_t kind)
{
    // The screen voices it, and shows its line under the speaker's name.
    if (interfaceListener != nullptr)
        interfaceListener->NotifySay(unitKey, kind);
}

void CWorldClient::OnGameOver()
{
    if (interfaceListener != nullptr)
        interfaceListener->NotifyGameOver();
}

void CWorldClient::OnItemsChanged(std::vector<CItem*>& items, int32_t moneyChange, int32_t flag)
{
    if (interfaceListener != nullptr)
        interfaceListener->NotifyUnitsChanged(&items, moneyChange, flag);
}

void CWorldClient::OnScriptMessage(const std::string& text)
{
    if (interfaceListener != nullptr)
        interfaceListener->OnScriptMessage(text.c_str());
}

void CWorldClient::PlayMusic(const std::string& theme)
{
    if (m_musicSystem)
        m_musicSystem->PlayTrack(theme);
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
