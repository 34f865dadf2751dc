// What each player sees: after the world update every player's visible group is made from its
// units' perception, the players share their views with each other and with the zone script's
// "Heroes", and each player's update sends the objects that came into its view, those that left
// it and the changes of those that stayed.
#include <algorithm>

#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneScript.h"
#include "world/units/Unit.h"

namespace {

constexpr int32_t kMagicTrapKind = 59;
// The grid around each of a player's units reaches this far beyond twice the unit's sight.
constexpr float kUnitReachMargin = 5.0f;

bool ByKey(const CMapObject* a, const CMapObject* b)
{
    return a->GetKey() < b->GetKey();
}

} // namespace

void CWorldServer::UpdateVisibleGroups()
{
    for (CPlayer* player : m_playerManager->GetPlayers())
        if (CPlayerServer* end = ServerEnd(*player))
            end->UpdateVisible();
}

void CWorldServer::ShareHeroesView()
{
    // Only world objects of the script's group join: a group can name anything.
    CObjectGroup shared;
    if (const CObjectGroup* heroes = zoneScript != nullptr ? zoneScript->FindGroup("Heroes") : nullptr)
        for (const auto& member : heroes->Members())
            if (auto* object = dynamic_cast<CMapObject*>(member.Get()); object != nullptr && GetObject(object->GetKey()) == object)
                shared.Append(object);
    std::vector<CPlayerServer*> sharing;
    for (CPlayer* player : m_playerManager->GetPlayers()) {
        CPlayerServer* end = ServerEnd(*player);
        // A player who looks through another unit's eyes this tick keeps that view to itself.
        if (end == nullptr || end->viewOverride >= 0)
            continue;
        shared.Union(shared, end->visible);
        sharing.push_back(end);
    }
    for (CPlayerServer* end : sharing)
        end->visible = shared;
}

void CWorldServer::CollectCandidates(CPlayer& player, CPlayerServer& end, std::vector<CMapObject*>& candidates)
{
    candidates.clear();
    auto near = [&end](const CMapObject* object) {
        const float dx = object->m_LocalPosition.x - end.viewPoint.x;
        const float dy = object->m_LocalPosition.y - end.viewPoint.y;
        return dx * dx + dy * dy < kNearDistance * kNearDistance;
    };
    auto addNear = [&](const std::map<int32_t, CMapObject*>& map) {
        for (auto& [key, object] : map)
            if (near(object))
                candidates.push_back(object);
    };
    if (gameMode == kModeGameZone && drawVisibleOnly) {
        addNear(dynamicNonUnits);
        for (const auto& member : end.visible.Members())
            candidates.push_back(static_cast<CMapObject*>(member.Get()));
        for (auto& [key, object] : questObjects)
            candidates.push_back(object);
        // The units around the player's own are sent ahead of being seen; the status packet tells
        // which of them the player sees.
        for (auto& [key, unit] : player.ownedUnits) {
            FindUnitsInRadius(unit->m_LocalPosition, 2.0f * GetSightReach(*unit) + kUnitReachMargin, m_nearUnits);
            candidates.insert(candidates.end(), m_nearUnits.begin(), m_nearUnits.end());
        }
    } else if (gameMode == kModeGameZone) {
        addNear(dynamicObjects);
        for (auto& [key, unit] : player.ownedUnits)
            candidates.push_back(unit);
    } else if (gameMode == kModeBriefing) {
        for (auto& [key, object] : dynamicObjects)
            if ((object->GetState() & kHidden) == 0)
                candidates.push_back(object);
    } else {
        addNear(dynamicObjects);
    }
    // Static objects reach every player with the zone (a script's group may name one), and magic
    // traps are never shown.
    std::erase_if(candidates, [this](const CMapObject* object) {
        return object->GetType() == kMagicTrapKind || staticObjects.count(object->GetKey()) != 0;
    });
    std::sort(candidates.begin(), candidates.end(), ByKey);
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
}

void CWorldServer::UpdateObjectsSent(CPlayer& player, CPlayerServer& end)
{
    CollectCandidates(player, end, m_candidates);
    m_gone.clear();
    m_appeared.clear();
    m_kept.clear();
    std::set_difference(end.described.begin(), end.described.end(), m_candidates.begin(), m_candidates.end(),
                        std::back_inserter(m_gone), ByKey);
    std::set_difference(m_candidates.begin(), m_candidates.end(), end.described.begin(), end.described.end(),
                        std::back_inserter(m_appeared), ByKey);
    std::set_intersection(m_candidates.begin(), m_candidates.end(), end.described.begin(), end.described.end(),
                          std::back_inserter(m_kept), ByKey);
    for (CMapObject* object : m_gone)
        end.SendDisappear(object->GetKey());
    for (CMapObject* object : m_appeared)
        end.SendAppear(object);
    for (CMapObject* object : m_kept)
        if (object->GetChangedTick() == updateCounter)
            end.SendUpdate(object);
    for (CMapObject* object : m_candidates)
        object->AddRef();
    for (CMapObject* object : end.described)
        object->Release();
    end.described.assign(m_candidates.begin(), m_candidates.end());
}
