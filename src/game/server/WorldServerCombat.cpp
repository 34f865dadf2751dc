// What the fighting of units asks of the server world: arrows and casting glows become effect
// objects of the world; attacks reach the side relations; steals and loots hand goods over; traps
// are laid; item charges reach the owning player; witnesses look and corpses are registered by the
// units' perception; and an order's target stays within what the player's connection knows.
#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "game/server/WorldSideUnits.h"
#include "world/effects/EffectArrowFigure.h"
#include "world/effects/EffectParticle.h"
#include "world/items/Item.h"
#include "world/items/ItemManager.h"
#include "world/units/Unit.h"

void CWorldServer::LaunchArrow(CUnit* attacker, CMapObject* target, const CVector& from, const CDamageRecord& record)
{
    if (attacker == nullptr || target == nullptr)
        return;
    AddEffect(effectManager.CreateArrowShot(attacker->GetKey(), target->GetKey(), from, record));
}

int32_t CWorldServer::AddCastEffect(CUnit* unit, int32_t effectId, float strength)
{
    if (unit == nullptr)
        return -1;
    CEffectParticle* effect = effectManager.CreateCastingEffect(unit->GetKey(), effectId, strength);
    if (effect == nullptr)
        return -1;
    AddEffect(effect);
    return effect->GetKey();
}


void CWorldServer::GiveExperience(CUnitOwner* player, float amount)
{
    // Only the world's own players share in a kill; anything else owning a unit gets nothing.
    CPlayer* owner = dynamic_cast<CPlayer*>(player);
    if (player == nullptr || owner != nullptr)
        GiveExperience(owner, amount);
}

void CWorldServer::ActivateUnit(CUnit* unit)
{
    ActivateObject(unit);
}

void CWorldServer::MarkAttacked(CUnit* attacker, CUnit* victim, int32_t)
{
    // Every attack weighs alike in the relations: the victim turns on the attacker's side.
    if (attacker == nullptr || victim == nullptr)
        return;
    CUnitSide attackerSide(*attacker);
    CUnitSide victimSide(*victim);
    relations.MarkAttacked(&attackerSide, &victimSide);
}

bool CWorldServer::HandOverGoods(CUnit* corpse, CUnitOwner* player)
{
    // Only the world's own players can take goods; the loot rules decide what there is.
    auto* owner = dynamic_cast<CPlayer*>(player);
    if (corpse == nullptr || owner == nullptr)
        return false;
    return LootUnit(*corpse, *owner);
}

void CWorldServer::LayTrap(CUnit* unit, CUnitItem*)
{
    // Every trap item lays the same armed trap at the unit's feet.
    CreateTrapAt(unit);
}

void CWorldServer::OnItemChanged(CUnit* unit, CUnitItem* item)
{
    auto* changed = dynamic_cast<CItem*>(item);
    if (changed == nullptr)
        return;
    // A spent charge rises again with the world's recharging items.
    AddRechargingItem(changed);
    if (auto* player = unit != nullptr ? dynamic_cast<CPlayer*>(unit->GetOwnerPlayer()) : nullptr)
        player->UpdateItemCharge(*changed);
}

void CWorldServer::UseItemCharge(CUnit* unit, CUnitItem* item)
{
    auto* used = dynamic_cast<CItem*>(item);
    if (used == nullptr || used->GetCount() <= 0)
        return;
    // The hero record's item is used up alike, and the player's copy and client hear of it.
    ConsumeItem(unit, used);
    OnItemChanged(unit, item);
}

void CWorldServer::OnUnitTamed(CUnit* unit, CUnitOwner* player)
{
    // Only the world's own players take tamed units.
    auto* owner = dynamic_cast<CPlayer*>(player);
    if (owner != nullptr && m_playerManager && owner->GetManager() == m_playerManager.get())
        owner->OnUnitTamed(unit);
}

void CWorldServer::ForceLook(CUnit* witness)
{
    // A sight pass at once; the witness mark makes it thorough (corpses and friends count too).
    CAIBrainView* brain = witness != nullptr ? GetBrainView(witness) : nullptr;
    if (brain != nullptr)
        brain->GetPerception().UpdateSight(witness);
}

void CWorldServer::RegisterCorpse(CUnit* corpse)
{
    // The units that have the dying unit in sight take it as a corpse now rather than at their
    // next sight pass, so that what they do this tick already knows of the death.
    if (corpse == nullptr)
        return;
    std::vector<CUnit*> watchers;
    for (auto& [key, object] : objects) {
        auto* unit = dynamic_cast<CUnit*>(object);
        CAIBrainView* brain = unit != nullptr && unit != corpse && !unit->IsDead() ? GetBrainView(unit) : nullptr;
        if (brain != nullptr && brain->GetPerception().IsSeen(corpse))
            watchers.push_back(unit);
    }
    for (CUnit* unit : watchers)
        if (CAIBrainView* brain = GetBrainView(unit))
            brain->GetPerception().UpdateSight(unit);
}

bool CWorldServer::PlayerKnowsObject(CUnitOwner* player, CMapObject* object)
{
    // What the player's connection sees; an owner without a connection of this world has nothing
    // to judge by and keeps its target.
    auto* owner = dynamic_cast<CPlayer*>(player);
    auto* end = owner != nullptr ? dynamic_cast<CPlayerServer*>(owner->GetConnection()) : nullptr;
    if (end == nullptr)
        return true;
    return object != nullptr && end->KnowsObject(object);
}
