// The server world as the magic world: every spell that takes effect in it passes through CastSpell
// (units, traps, torches, scripts), which makes one magic effect per target; the magic effects act
// on the world's effects, units, AI map and players through the operations below.
#include <algorithm>

#include "ai/navigation/map/AIMap.h"
#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/magic/WorldSpellCaster.h"
#include "world/rules/DefenceRecord.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"
#include "world/units/server/combat/CombatRecords.h"

namespace {

// The weight with which the relations note a hostile cast.
constexpr int32_t kCastAttackWeight = 10;

CUnitServer* ServerHalf(CUnit& unit)
{
    return dynamic_cast<CUnitServer*>(unit.GetHalf());
}

// The server end of the player that owns the unit, or null.
CPlayerServer* OwnerEnd(CUnit& unit)
{
    auto* player = dynamic_cast<CPlayer*>(unit.GetOwnerPlayer());
    return player != nullptr ? ServerEnd(*player) : nullptr;
}

} // namespace

// Casting.

void CWorldServer::CastSpell(const CSpell* spell, CUnit* caster, const CVector& source, CMapObject* target,
                             const CVector& targetPoint, uint8_t attachment)
{
    CWorldSpellCaster(*this).CastSpell(spell, caster, source, target, targetPoint, attachment);
}

void CWorldServer::CastSpell(CUnit* caster, CUnitSpell* spell, CMapObject* target, const CVector& point)
{
    if (caster == nullptr)
        return;
    const CSpell* record = dynamic_cast<CSpell*>(spell);
    CastSpell(record, caster, caster->m_LocalPosition, target, point, uint8_t{0});
}

CObjectSpell* CWorldServer::CreateSpell(const std::string& name)
{
    CSpell* spell = spellManager.CreateSpell(name);
    if (spell != nullptr)
        spell->AddRef();
    return spell;
}

CObjectSpell* CWorldServer::FindSpell(int32_t key)
{
    return dynamic_cast<CSpell*>(spellManager.FindInstant(key));
}

void CWorldServer::CastSpell(CObjectSpell* spell, CMapObject* caster, const CVector& source, CMapObject* target,
                             const CVector& aim, int flag)
{
    const CSpell* record = dynamic_cast<CSpell*>(spell);
    CastSpell(record, dynamic_cast<CUnit*>(caster), source, target, aim, static_cast<uint8_t>(flag != 0 ? 1 : 0));
}

void CWorldServer::CastCampfire(const CVector& point)
{
    CObjectSpell* spell = CreateSpell("campfire");
    if (spell == nullptr)
        return;
    CastSpell(spell, nullptr, point, nullptr, point, 0);
    spell->GetSpellObject().Release();
}

// Effects and the map.

CEffect* CWorldServer::CreateEffect(ClassId classId)
{
    return effectManager.CreateEffect(classId);
}

CAIMap* CWorldServer::GetMagicAIMap()
{
    return zoneMap.Map().IsLoaded() ? &zoneMap.Map() : nullptr;
}

bool CWorldServer::MoveUnit(CUnit& unit, const CVector& point)
{
    if (!zoneMap.Map().IsLoaded() || !unit.inAIGrid) {
        unit.m_LocalPosition = point;
        return true;
    }
    return zoneMap.Move(&unit, point);
}

// Units.

void CWorldServer::HealUnit(CUnit& unit, float amount)
{
    if (CUnitServer* half = ServerHalf(unit))
        half->Heal(amount);
}

bool CWorldServer::IsAtFullHealth(CUnit& unit)
{
    const CDefenceRecord& defence = unit.GetDefence();
    return defence.hitPoints >= defence.maxHitPoints;
}

void CWorldServer::VoiceAck(CUnit& unit, int32_t ack)
{
    if (CUnitServer* half = ServerHalf(unit))
        half->PlayAck(ack);
}

bool CWorldServer::ChangeSideToward(CUnit& target, CUnit& caster, float strength)
{
    // The charm works as taming does, one step toward the caster's side per attempt.
    CUnitServer* half = ServerHalf(target);
    return half != nullptr && half->Tame(&caster, strength);
}

float CWorldServer::GetCharmBonus(CUnit&)
{
    // The server half keeps no charm bonus of its own: the spell's amount alone decides.
    return 0.0f;
}

// Perception.

void CWorldServer::PropagateSound(CUnit& source, const CVector& point, float loudness, int32_t kind)
{
    CAIPerception::PropagateSound(GetMagicAIMap(), &source, loudness, kind, &point);
}

void CWorldServer::AddPointOfInterest(CUnit& unit, const CVector& point, float priority)
{
    if (CAIBrainView* brain = GetBrainView(&unit))
        brain->GetPerception().NoteSuspicion(point, static_cast<int32_t>(priority), 0);
}

bool CWorldServer::HasSeen(CUnit& caster, CUnit& unit)
{
    CAIBrainView* brain = GetBrainView(&caster);
    return brain != nullptr && brain->GetPerception().IsSeen(&unit);
}

bool CWorldServer::IsFriendly(int32_t side, int32_t otherSide)
{
    return relations.GetRelation(side, otherSide) == SideRelation::Friendly;
}

bool CWorldServer::CheckCastLineOfSight(const CSpell& spell, CUnit* caster, const CVector& source, CUnit* target,
                                        const CVector& point)
{
    const CSpellPrototype* prototype = GetSpellPrototype(spell);
    CAIMap* map = GetMagicAIMap();
    if (prototype == nullptr || prototype->needsSight == 0 || map == nullptr)
        return true;
    // From the caster's eyes (or the source point) to the target's, as the units' sight runs.
    const CVector from = caster != nullptr ? GetAIEyePoint(map, caster) : source;
    const CVector to = target != nullptr ? GetAIEyePoint(map, target) : point;
    return map->GetVisibility(from, to) >= 0.1f;
}

void CWorldServer::NoteAttack(CUnit& caster, CUnit& target)
{
    if (CUnitServer* half = ServerHalf(target))
        if (CCombatBrain* brain = half->GetCombatBrain())
            brain->SetTarget(&caster);
    MarkAttacked(&caster, &target, kCastAttackWeight);
}

// Players.

const CEffectViewer* CWorldServer::GetViewer(CUnit& caster)
{
    // The caster's player's end sees by its visible group.
    return OwnerEnd(caster);
}

void CWorldServer::RevealToPlayer(CUnit& caster, CMapObject& object)
{
    if (CPlayerServer* end = OwnerEnd(caster))
        end->Reveal(&object);
}

void CWorldServer::PossessView(CUnit& caster, CUnit& target)
{
    if (CPlayerServer* end = OwnerEnd(caster))
        end->LookThrough(&target);
}
