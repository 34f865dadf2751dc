// The server world's effects: every effect object lives in the effects map under its key, is
// ticked by the world update until its tick answers 0, and is sent to the players near it.
#include "ai/navigation/map/AIObjectGrid.h"
#include "ai/perception/AIPerception.h"
#include "game/server/WorldServer.h"
#include "world/effects/Effect.h"
#include "world/objects/MapObjectServer.h"
#include "world/units/Unit.h"

void CWorldServer::AddEffect(CBaseObject* effect)
{
    if (effect == nullptr)
        return;
    effect->AddRef();
    auto [entry, inserted] = effects.try_emplace(effect->GetKey(), effect);
    if (!inserted) {
        // The same key again: the newer effect takes the entry.
        if (entry->second != effect)
            entry->second->Release();
        else
            effect->Release();
        entry->second = effect;
    }
    if (auto* stamped = dynamic_cast<CEffect*>(effect)) {
        stamped->creationTick = tick;
        stamped->SetChanged();
    }
}

void CWorldServer::RemoveEffect(int32_t key)
{
    auto found = effects.find(key);
    if (found == effects.end())
        return;
    CBaseObject* effect = found->second;
    effects.erase(found);
    effect->SetState(effect->GetState() | kRemoved);
    effect->Release();
}

void CWorldServer::FindUnitsInRadius(const CVector& point, float r, std::vector<CUnit*>& units)
{
    units.clear();
    if (zoneMap.Map().IsLoaded())
        zoneMap.Map().GetObjectGrid().FindUnitsInRadius(point, units, r);
}

void CWorldServer::DeliverDamage(CMapObject& target, const CDamageRecord& damage, CMapObject* attacker,
                                 CMapObject* source)
{
    // A unit takes the blow through its own hit rules (log, reactions, experience); other
    // objects through their server half.
    if (dynamic_cast<CUnit*>(&target) != nullptr) {
        target.ApplyHit(damage, attacker, source);
        return;
    }
    if (auto* half = dynamic_cast<CMapObjectServer*>(target.GetMapHalf()))
        half->ApplyDamage(damage);
}

CBaseObject* CWorldServer::FindEffectObject(int32_t key)
{
    auto found = effects.find(key);
    return found != effects.end() ? found->second : nullptr;
}

CEffect* CWorldServer::FindEffect(int32_t key)
{
    return dynamic_cast<CEffect*>(FindEffectObject(key));
}

void CWorldServer::UpdateEffects()
{
    std::vector<int32_t> ended;
    // An effect's tick may add effects: walk a copy.
    std::vector<std::pair<int32_t, CBaseObject*>> current(effects.begin(), effects.end());
    for (auto& [key, effect] : current)
        if (FindEffectObject(key) == effect && effect->Segment() == 0)
            ended.push_back(key);
    for (int32_t key : ended) {
        auto found = effects.find(key);
        if (found == effects.end())
            continue;
        CBaseObject* effect = found->second;
        effects.erase(found);
        effect->Release();
    }
}

void CWorldServer::ComputeViewGrid(CUnit& watched, CUnit& caster, CVisibleCellGrid& grid)
{
    CAIPerception::ComputeViewGrid(watched, caster, grid);
}
