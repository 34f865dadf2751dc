// What each player sees: after the world update every player's visible group is made from its
// units' perception, the players share their views with each other and with the zone script's
// "Heroes", and each player's update sends the objects that came into its view, those that left
// it and the changes of those that stayed.
#include <algorithm>

#include "core/objects/InstanceSet.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneScript.h"
#include "world/units/Unit.h"

namespace {

constexpr int32_t kMagicTrapKind = 59;
// The grid around each of a player's units reaches this far beyond twice the unit's sight.
constexpr float kUnitReachMargin = 5.0f;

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

void CWorldServer::CollectCandidates(CPlayer& player, CPlayerServer& end, CInstanceArray& candidates)
{
    candidates.SetSize(0);
    auto near = [&end](const CMapObject* object) {
        const float dx = object->m_LocalPosition.x - end.viewPoint.x;
        const float dy = object->m_LocalPosition.y - end.viewPoint.y;
        return dx * dx + dy * dy < kNearDistance * kNearDistance;
    };
    // Static objects reach every player with the zone (a script's group may name one), and magic
    // traps are never shown. Duplicates are left to the set's update.
    auto add = [this, &candidates](CMapObject* object) {
        if (object->GetType() != kMagicTrapKind && staticObjects.count(object->GetKey()) == 0)
            candidates.Add(object);
    };
    auto addNear = [&](const std::map<int32_t, CMapObject*>& map) {
        for (auto& [key, object] : map)
            if (near(object))
                add(object);
    };
    if (gameMode == kModeGameZone && drawVisibleOnly) {
        addNear(dynamicNonUnits);
        for (const auto& member : end.visible.Members())
            add(static_cast<CMapObject*>(member.Get()));
        for (auto& [key, object] : questObjects)
            add(object);
        // The units around the player's own are sent ahead of being seen; the status packet tells
        // which of them the player sees.
        for (auto& [key, unit] : player.ownedUnits) {
            FindUnitsInRadius(unit->m_LocalPosition, 2.0f * GetSightReach(*unit) + kUnitReachMargin, m_nearUnits);
            for (CUnit* neighbour : m_nearUnits)
                add(neighbour);
        }
    } else if (gameMode == kModeGameZone) {
        addNear(dynamicObjects);
        for (auto& [key, unit] : player.ownedUnits)
            add(unit);
    } else if (gameMode == kModeBriefing) {
        for (auto& [key, object] : dynamicObjects)
            if ((object->GetState() & kHidden) == 0)
                add(object);
    } else {
        addNear(dynamicObjects);
    }
}

void CWorldServer::UpdateObjectsSent(CPlayer& player, CPlayerServer& end)
{
    CollectCandidates(player, end, m_candidates);
    // The objects that leave the view are told gone before the update lets go of them.
    m_held.CopyFrom(end.described);
    for (CBaseObject* object : m_held)
        object->AddRef();
    UpdateInstanceSet(end.described, m_candidates, m_appeared, m_gone, m_kept);
    for (CBaseObject* object : m_gone)
        end.SendDisappear(object->GetKey());
    for (CBaseObject* object : m_appeared)
        end.SendAppear(static_cast<CMapObject*>(object));
    for (CBaseObject* object : m_kept)
        if (static_cast<CMapObject*>(object)->GetChangedTick() == updateCounter)
            end.SendUpdate(static_cast<CMapObject*>(object));
    for (CBaseObject* object : m_held)
        object->Release();
    m_held.SetSize(0);
}
