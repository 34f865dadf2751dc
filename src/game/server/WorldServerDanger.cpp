// What the status packet tells a player of its situation: how dangerous it is around its units,
// which drives the Player motivation (units keep their leaders and walk at once while in danger)
// and holds back the party resend of network games; and, for the lone hero of a network game, the
// corpses whose dropped goods it may take.
#include <cstring>

#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "game/players/Player.h"
#include "game/server/WorldServer.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

// A detection value at or below this means an enemy is about to notice the unit.
constexpr float kNoticedRatio = 2.0f;

constexpr int32_t kCalm = 0;
constexpr int32_t kNoticed = 1;
constexpr int32_t kFighting = 2;

// The unit's perception state of channel 12: five detection values.
bool IsAboutToBeNoticed(const CUnit& unit)
{
    for (int i = 0; i < CUnit::kPerceptionSize / 4; ++i) {
        float value = 0.0f;
        std::memcpy(&value, unit.perception + 4 * i, sizeof value);
        if (value <= kNoticedRatio)
            return true;
    }
    return false;
}

// A unit that the player counts as an enemy: the player's bit in both of its hostile masks.
bool IsHostileToPlayer(const CUnit& unit, int32_t playerId)
{
    const uint32_t bit = 1u << (static_cast<uint32_t>(playerId) & 31u);
    return (unit.hostileSides & bit) != 0 && (unit.hostileFilter & bit) != 0;
}

// The unit is in a fight: in combat stance (of its wanted posture), or one of the units it watches is an enemy of the
// player whose aggression aims at it.
bool IsInFight(CUnit& unit, int32_t playerId)
{
    auto* half = dynamic_cast<CUnitServer*>(unit.GetHalf());
    if (half == nullptr)
        return false;
    if (half->GetWantedPosture().stance != 0)
        return true;
    CAIBrainView* brain = GetBrainView(&unit);
    if (brain == nullptr)
        return false;
    for (const auto& seen : brain->GetPerception().GetSeen()) {
        CUnit* watcher = AsUnit(seen.Get());
        if (watcher == nullptr || !IsHostileToPlayer(*watcher, playerId))
            continue;
        CAIBrainView* watcherBrain = GetBrainView(watcher);
        if (watcherBrain != nullptr && watcherBrain->GetAggressionTarget() == &unit)
            return true;
    }
    return false;
}

} // namespace

int32_t CWorldServer::AssessDanger(CPlayer& player, const std::vector<CMapObject*>& visible)
{
    int32_t danger = kCalm;
    for (auto& [key, object] : player.ownedUnits)
        if (auto* unit = AsUnit(object); unit != nullptr && IsAboutToBeNoticed(*unit)) {
            danger = kNoticed;
            break;
        }
    for (CMapObject* object : visible) {
        CUnit* unit = AsUnit(object);
        if (unit != nullptr && !unit->IsDead() && IsInFight(*unit, player.playerId))
            return kFighting;
    }
    return danger;
}

void CWorldServer::CollectHeroGroup(CPlayer& player, std::vector<int32_t>& keys)
{
    keys.clear();
    if (!IsNetworkGame() || player.party.heroes.size() != 1)
        return;
    // The hero's key is the player's key in the network game's peer records.
    std::vector<CMapObject*> corpses;
    CollectStoredLoot(player.party.heroes[0].unitKey, corpses);
    for (CMapObject* corpse : corpses)
        keys.push_back(corpse->GetKey());
}
