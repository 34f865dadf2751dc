// The server-side controller of one cast spell on one target: it keeps a copy of the spell, the
// caster, the target and the points involved, lays the spell's damage or state on its targets at
// the right moment, and creates, moves and removes the world effects that players see and hear.
// What it does is chosen by its effect type, the position of the spell's prototype in the spell
// table, so the order of the prototypes is part of the game's rules.
#pragma once
#include <cstdint>
#include <climits>
#include <string>

#include "core/math/Vector.h"
#include "core/objects/InstanceRef.h"
#include "core/objects/SharedObject.h"
#include "world/effects/Effect.h"
#include "world/items/Spell.h"
#include "world/rules/DamageRecord.h"
#include "world/units/Unit.h"

class CDataStream;
class CMagicWorld;
class CMapObject;
class CUnit;
struct CSpellPrototype;

class CMagicEffect : public CSharedObject {
public:
    enum State : int32_t { kStarting = 0, kTravelling = 1, kLasting = 2, kEnding = 3 };
    // Once set, later hits name no attacker.
    static constexpr uint32_t kAttackerWithheld = 0x1;
    static constexpr int kSavedSize = 134;
    // The longest a timer counts, with room for the ticks that rules add to it.
    static constexpr int32_t kLongestTimer = INT32_MAX - 1000;

    CMagicEffect() = default;
    ~CMagicEffect() override;

    void Setup(CMagicWorld* world, const CSpell& spell, CUnit* caster, const CVector& origin, CMapObject* target,
               const CVector& targetPoint, uint8_t attachment);
    // One server tick: 0 when the effect is over (or has no world).
    int Update();
    // False when the object is the target (the world then drops the effect); a removed caster is let go.
    bool OnObjectRemoved(CMapObject* object);
    void Save(CDataStream& stream);
    // Reads the whole layout before taking anything; false (the effect unchanged) on a short stream.
    bool Load(CDataStream& stream, CMagicWorld* world);

    // Lets go of the footprint and the references without touching the world's effects (a load
    // that is thrown away).
    void Abandon();

    int GetType() const { return spell.GetPrototypeIndex(); }
    // min(max(a, 1), 8)^0.33 - 0.2 for the ratio a of the effect amount to the prototype's amount.
    float GetIntensity() const;
    static float Intensity(float ratio);
    CDamageRecord BuildDamage() const;
    void HitTarget(const CDamageRecord& damage, CMapObject& object);
    void HitInRadius();
    void HitInStrip(const CVector& direction);
    static bool CanBeHitByArea(CUnit& unit);

    CMagicWorld* world = nullptr;
    uint32_t flags = 0;
    CVector origin;
    CInstanceRef<CMapObject> target;
    CInstanceRef<CUnit> caster;
    CVector targetPoint;
    int32_t state = kStarting;
    CSpell spell;
    CInstanceRef<CEffect> mainEffect;
    CInstanceRef<CEffect> soundEffect;
    CInstanceRef<CEffect> lightEffect;
    uint8_t footprint = 0;
    int32_t timer = 0;
    uint8_t attachment = 0;

private:
    void Start();
    void StartMissile(int32_t particleType, float scale, const char* folder);
    void StartFireball();
    void StartWall(const CVector& working);
    void StartLightWall(const CVector& working);
    void StartTeleport();
    void StartCharm();
    void LayEffectOn(CMapObject& object, uint8_t power);
    void End() { state = kEnding; }
    void Travel();
    void Last();
    void LastTimed();
    void LastArea();
    void LastTeleport();
    void LastPlayerSight();
    void LastLink();
    void Finish();

    // Visual builders; each effect made is handed to the world.
    void BuildArrow(int32_t particleType, float scale, const std::string& sound);
    CEffect* BuildParticle(int32_t type, const CVector& at, float scale, float strength, const CVector& velocity,
                           int32_t carrier, bool main);
    void BuildLightning(const CVector& from, const CVector& to, float strength, int32_t sourceKey,
                        int32_t targetKey, bool demon);
    void BuildSound(const std::string& name, const CVector& at, float inner = 10.0f, float outer = 50.0f);
    void BuildSequence(const std::string& start, const std::string& list, int count, const CVector& at);
    void BuildLight(const CVector& at, float strength, const CVector& velocity);
    // The finished effect's light drifts upward.
    CVector RisingVelocity() const;
    void RiseLight();
    void ImpactLight(const CVector& at);
    void RemoveEffect(CInstanceRef<CEffect>& effect);
    void RemoveVisuals();

    // The area mark of walls, clouds and traps in the AI map.
    bool FillFootprint();
    void StampFootprint();
    void RemoveFootprint();

    // The timer's steps; a timer never wraps, whatever a save held.
    int32_t CountDown() { return timer > INT32_MIN ? --timer : timer; }
    int32_t CountUp() { return timer < INT32_MAX ? ++timer : timer; }
    // The spell's duration as a timer value, at most the longest a timer counts.
    int32_t Duration() const;
    const CSpellPrototype* Prototype() const;
    float Ground(const CVector& at) const;
    // The point at the ground under the point, raised by h.
    CVector Above(const CVector& at, float h) const;
    CUnit* TargetUnit() const;
    int32_t CasterKey() const { return caster.GetKey(); }
};

// Where spells aim at an object: its position raised by its height.
CVector GetSpellAimPoint(CMapObject& object);
