/*
 * Carries orders from a map object to the unit behind it, on to that unit's server half and, for
 * the motivation lookup, to the half's brain. Checked casts guard the way down, so an object of
 * the wrong kind drops the order silently. The hero key takes another way, into the client
 * endpoint's own record.
 */
#include "game/players/PlayerWorld.h"

#include <cmath>

#include "ai/brain/PlayerMotivationLink.h"
#include "net/Network.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

// A null object, one that is no unit and a half of another class all give null, so callers test
// only the result.
CUnitServer* ServerHalfOf(CMapObject* object)
{
    auto* unit = dynamic_cast<CUnit*>(object);
    return unit != nullptr ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
}

} // namespace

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

void PublishNetworkHeroKey(int32_t unitKey)
{
    CNetClient* client = g_clientLink.Get();
    if (client == nullptr || client->IsClosed())
        return;
    CSessionPlayerRecord* record = client->GetOwnRecord();
    // The key goes in before the version rises, so the raised version never stands for the old
    // key.
    record->m_Key = unitKey;
    record->RaiseVersion();
}
