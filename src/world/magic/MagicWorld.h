// What the magic effects and the world's casting need of the server world: its effect objects, its
// objects and ground, the AI map, the units near a point, the operations on units that spells
// cause (damage, healing, sides, orders, voices) and the players' and brains' part of a cast. The
// server world implements it.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"
#include "core/objects/ClassIds.h"

class CAIMap;
class CEffect;
class CEffectViewer;
class CMagicEffect;
class CMapObject;
class CSpell;
class CUnit;
struct CDamageRecord;

class CMagicWorld {
public:
    virtual ~CMagicWorld() = default;

    // Effect objects: a new one of the class from the world's effect manager (not yet in the world),
    // the world taking it in (creation tick, its count, changed), its removal by key and the one
    // under a key.
    virtual CEffect* CreateEffect(ClassId classId) = 0;
    virtual void AddEffect(CEffect* effect) = 0;
    virtual void RemoveEffect(int32_t key) = 0;
    virtual CEffect* FindEffect(int32_t key) = 0;
    // The world's running magic effects: the world keeps one count of the effect.
    virtual void AddMagicEffect(CMagicEffect* effect) = 0;

    virtual CMapObject* GetObject(int32_t key) = 0;
    // The ground height at x, y.
    virtual float GetHeight(float x, float y) = 0;
    // 1 in a game zone; units cast spells only there.
    virtual int32_t GetGameMode() const = 0;
    // The zone's AI map; null without one.
    virtual CAIMap* GetAIMap() = 0;
    // The units whose horizontal distance from the point is below r, in the grid's order.
    virtual void FindUnitsInRadius(const CVector& point, float r, std::vector<CUnit*>& units) = 0;
    // Moves a unit in the AI map's object grid; false when the grid refuses.
    virtual bool MoveUnit(CUnit& unit, const CVector& point) = 0;
    // Lets the objects within the radius of the point tick for a while.
    virtual void ActivateAround(const CVector& point, float radius) = 0;

    // The target takes the blow through its damage operation; attacker and source may be null.
    virtual void DeliverDamage(CMapObject& target, const CDamageRecord& damage, CMapObject* attacker,
                               CMapObject* source) = 0;
    virtual void HealUnit(CUnit& unit, float amount) = 0;
    virtual bool IsAtFullHealth(CUnit& unit) = 0;
    // The unit voices one of its acknowledgements.
    virtual void VoiceAck(CUnit& unit, int32_t ack) = 0;
    virtual void ResetOrders(CUnit& unit) = 0;
    // One step of the target's server half moving its side toward the caster's; false when it fails.
    virtual bool ChangeSideToward(CUnit& target, CUnit& caster, float strength) = 0;
    // The bonus of the caster's server half added to a charm's strength.
    virtual float GetCharmBonus(CUnit& caster) = 0;

    // AI: a noise that units may hear; a spot that draws the attention of a unit.
    virtual void PropagateSound(CUnit& source, const CVector& point, float loudness, int32_t kind) = 0;
    virtual void AddPointOfInterest(CUnit& unit, const CVector& point, float priority) = 0;
    // The farther of the unit's sight reach and its second perception range.
    virtual float GetPerceptionReach(CUnit& unit) = 0;
    // Whether the caster's perception has seen the unit.
    virtual bool HasSeen(CUnit& caster, CUnit& unit) = 0;
    // Whether the friendly mask of the first side holds the second.
    virtual bool IsFriendly(int32_t side, int32_t otherSide) = 0;
    // Whether the spell has a clear line from the caster (or the source point) to the target.
    virtual bool CheckCastLineOfSight(const CSpell& spell, CUnit* caster, const CVector& source, CUnit* target,
                                      const CVector& point) = 0;
    // The hostile cast: the target's brain turns to the caster and the relations note the attack.
    virtual void NoteAttack(CUnit& caster, CUnit& target) = 0;

    // Players: the objects the caster's player sees (null when the caster has no player).
    virtual const CEffectViewer* GetViewer(CUnit& caster) = 0;
    // The object joins the caster's player's extra-view group for the next update.
    virtual void RevealToPlayer(CUnit& caster, CMapObject& object) = 0;
    // The caster's player looks through the target's eyes this tick.
    virtual void PossessView(CUnit& caster, CUnit& target) = 0;
};
