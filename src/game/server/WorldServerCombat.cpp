// What the fighting of units asks of the server world: arrows and casting glows become effect
// objects of the world.
#include "game/server/WorldServer.h"
#include "game/players/Player.h"
#include "world/effects/EffectArrowFigure.h"
#include "world/effects/EffectParticle.h"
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
