// What a running magic effect does each tick while its missile travels and while it lasts, by
// effect type. Where an effect ends "below -80", its timer keeps counting after the visuals are gone
// so that the risen light stays about 80 more ticks.
#include <algorithm>
#include <vector>

#include "ai/navigation/map/AIMap.h"
#include "world/items/SpellDatabase.h"
#include "world/effects/EffectArrow.h"
#include "world/effects/EffectLightning.h"
#include "world/effects/EffectWall.h"
#include "world/magic/MagicEffect.h"
#include "world/magic/MagicWorld.h"

namespace {

constexpr int32_t kLightStay = -80;
// The unit state flag of a possessed unit.
constexpr uint32_t kPossessed = 0x2000000;

} // namespace

// Type 3 flies on its timer alone and bursts at the target point; the other travelling types wait
// for their arrow to report a hit. Either way a hit sets kLasting with a timer of 35, which Last's
// default case merely counts out.
void CMagicEffect::Travel()
{
    const int type = GetType();
    const float intensity = GetIntensity();
    if (type == 3) {
        // A timer of 13 takes fourteen calls to reach -1, and the fifteenth bursts. A ball cast at
        // zero distance starts at -2 and bursts on the first call.
        if (timer >= 0) {
            CountDown();
            return;
        }
        origin = targetPoint;
        HitInRadius();
        RemoveVisuals();
        float areaRatio = 1.0f;
        const CSpellPrototype* prototype = Prototype();
        // The burst takes the larger of the amount's and the area's intensity. With radius 2 and a
        // prototype area of 6.28 the ratio is 2, which Intensity turns into about 1.06. A
        // prototype area of 0 keeps the ratio at 1 and avoids the division.
        if (prototype != nullptr && prototype->area != 0.0f)
            areaRatio = 3.1415927f * spell.effect.radius * spell.effect.radius / prototype->area;
        auto* burst = dynamic_cast<CEffectParticle*>(
            BuildParticle(8194, targetPoint, std::max(intensity, Intensity(areaRatio)), intensity, {}, -1, false));
        if (burst != nullptr)
            burst->parameterB = spell.effect.radius;
        BuildSound("magic\\fireball\\end.wav", targetPoint);
        ImpactLight(targetPoint);
        if (caster)
            world->PropagateSound(*caster, targetPoint, 5.0f, 4);
        timer = 35;
        state = kLasting;
        return;
    }
    // The missiles: the origin follows the arrow until it reports its hit.
    auto* arrow = dynamic_cast<CEffectArrow*>(mainEffect.Get());
    if (arrow != nullptr)
        origin = arrow->m_LocalPosition;
    // A hit counts only while the target still exists. If the arrow or the target is gone, origin
    // keeps its last value and the timer alone ends the flight.
    if (arrow != nullptr && arrow->HasHit() && target) {
        HitTarget(BuildDamage(), *target);
        RemoveVisuals();
        BuildParticle(type == 2 ? 8258 : 8257, {}, 0.7f * intensity, 1.0f, {}, target.GetKey(), false);
        BuildSound(type == 2 ? "magic\\Acidray\\end.wav" : "magic\\Firearrow\\end.wav", origin);
        ImpactLight(origin);
        timer = 35;
        state = kLasting;
        return;
    }
    // A miss ends when the travel time runs out.
    if (CountDown() < 0)
        End();
}

void CMagicEffect::Last()
{
    switch (GetType()) {
    case 1:
    case 41:
        // From 7 the visuals go on the seventh call and the effect ends on the 88th; the damage
        // was already dealt in Start.
        if (CountDown() == 0) {
            RemoveEffect(mainEffect);
            RemoveEffect(soundEffect);
            RiseLight();
        }
        if (timer < kLightStay)
            End();
        break;
    case 4:
        // The removal comes before the build so that the second bolt, made when the timer is 5,
        // survives until the next call.
        RemoveEffect(mainEffect);
        if (timer == 5)
            BuildLightning({origin.x, origin.y, origin.z + 30.0f}, origin, -7.0f, -1, -1, false);
        if (CountDown() < 0)
            End();
        break;
    case 5:
        // The timer starts at 30, so the area is hit once, on the fifteenth call.
        if (timer == 16)
            HitInRadius();
        if (CountDown() < 0)
            End();
        break;
    case 6:
    case 7:
    case 8:
    case 39:
        LastArea();
        break;
    case 18:
        if (timer > 0) {
            world->ActivateAround(origin, spell.effect.radius + 5.0f);
            std::vector<CUnit*> units;
            world->FindUnitsInRadius(origin, spell.effect.radius, units);
            // The priority falls with the timer: for a duration of 100 it is 300 at timer 100, 175
            // at 50 and 52.5 at 1.
            float priority = spell.effect.duration > 0
                                 ? static_cast<float>(timer) / static_cast<float>(spell.effect.duration) * 250.0f + 50.0f
                                 : 50.0f;
            for (CUnit* unit : units)
                world->AddPointOfInterest(*unit, origin, priority);
        } else if (timer == 0) {
            BuildSound("magic\\Firework\\end.wav", origin);
            RemoveEffect(mainEffect);
            RemoveEffect(soundEffect);
            RiseLight();
        }
        if (CountDown() < kLightStay)
            End();
        break;
    case 20:
    case 21:
        LastPlayerSight();
        break;
    case 23: {
        CMapObject* watched = target.Get();
        if (CountDown() < 0 || watched == nullptr || watched->IsDead())
            End();
        break;
    }
    case 27:
        LastLink();
        break;
    case 28:
        LastTeleport();
        break;
    default:
        if (CountDown() < 0)
            End();
        break;
    }
}

void CMagicEffect::LastArea()
{
    const int type = GetType();
    if (type == 39) {
        // The trap's field never ends by itself; its timer counts up.
        if (timer % 4 == 0)
            HitInRadius();
        CountUp();
        return;
    }
    // The test against 0 is needed because -4 % 4 is also 0 and would keep the hits coming while
    // the light stays. A duration of 10 gives three rounds, at 8, 4 and 0.
    if (timer >= 0 && timer % 4 == 0) {
        if (type == 6) {
            auto* wall = dynamic_cast<CEffectWall*>(mainEffect.Get());
            HitInStrip(wall != nullptr ? wall->extent : CVector{1.0f, 0.0f, 0.0f});
        } else if (type == 7) {
            auto* bolt = dynamic_cast<CEffectLightning*>(mainEffect.Get());
            HitInStrip(bolt != nullptr ? CVector{bolt->end.x - bolt->start.x, bolt->end.y - bolt->start.y, 0.0f}
                                       : CVector{1.0f, 0.0f, 0.0f});
        } else {
            HitInRadius();
        }
        // Only the first round of hits names the caster as the attacker.
        flags |= kAttackerWithheld;
    }
    if (timer == -1) {
        // Read before the removals below, since for types 6 and 7 the position comes from the
        // sound effect itself.
        CVector at = type == 8 ? targetPoint : (soundEffect ? soundEffect->m_LocalPosition : origin);
        RemoveFootprint();
        RemoveEffect(soundEffect);
        RemoveEffect(mainEffect);
        if (type == 6)
            BuildSound("magic\\Firewall\\end.wav", at);
        else if (type == 8)
            BuildSound("magic\\poison\\end.wav", at);
        RiseLight();
    }
    if (CountDown() < kLightStay)
        End();
}

void CMagicEffect::LastPlayerSight()
{
    CUnit* castingUnit = caster.Get();
    if (castingUnit == nullptr) {
        End();
        return;
    }
    const float radius = spell.effect.radius;
    if (GetType() == 20) {
        if (world->GetViewer(*castingUnit) != nullptr) {
            std::vector<CUnit*> units;
            world->FindUnitsInRadius(origin, radius, units);
            for (CUnit* unit : units)
                world->RevealToPlayer(*castingUnit, *unit);
        }
        world->ActivateAround(origin, radius + 5.0f);
        // Twelve calls remain here, this one included. The closing particle takes the radius
        // negated, and a duration below 11 never reaches it.
        if (timer == 11) {
            BuildParticle(8216, targetPoint, -radius, 1.0f, {}, -1, false);
            BuildSound("magic\\Clairvoyence\\end.wav", origin);
        }
    } else if (CUnit* possessed = TargetUnit()) {
        if (world->GetViewer(*castingUnit) != nullptr) {
            world->PossessView(*castingUnit, *possessed);
            possessed->SetState(possessed->GetState() | kPossessed);
            world->ActivateAround(possessed->m_LocalPosition, 2.0f * world->GetPerceptionReach(*possessed) + 20.0f);
        }
    }
    if (CountDown() < 0)
        End();
}

void CMagicEffect::LastLink()
{
    CUnit* castingUnit = caster.Get();
    CUnit* linked = TargetUnit();
    // Losing either unit breaks the link early and sends acknowledgement 25 to a caster that still
    // exists; plain expiry below only plays the sound.
    if (castingUnit == nullptr || linked == nullptr || castingUnit->IsDead() || linked->IsDead()) {
        BuildSound("magic\\Link\\end.wav", origin);
        if (castingUnit != nullptr)
            world->VoiceAck(*castingUnit, 25);
        End();
        return;
    }
    if (CountDown() < 0) {
        BuildSound("magic\\Link\\end.wav", origin);
        End();
    }
}

void CMagicEffect::LastTeleport()
{
    CUnit* castingUnit = caster.Get();
    if (castingUnit == nullptr || castingUnit->IsDead()) {
        End();
        return;
    }
    // The timer passes this value once, so the move is tried a single time, on the 31st call. The
    // lower bound of 1 matches the 31 that StartTeleport sets for a duration below 1.
    if (timer == std::max<int32_t>(Duration(), 1)) {
        CAIMap* map = world->GetAIMap();
        // The order matters: the unit is moved only after the map allows the spot, and having no
        // map counts as a failure. A failed move leaves the timer running.
        if (map != nullptr && map->CanUnitStandAt(castingUnit, targetPoint) && world->MoveUnit(*castingUnit, targetPoint)) {
            RemoveEffect(mainEffect);
            RemoveEffect(soundEffect);
            LayEffectOn(*castingUnit, spell.effect.power);
            world->ResetOrders(*castingUnit);
            RiseLight();
        } else {
            world->VoiceAck(*castingUnit, 16);
        }
    }
    if (CountDown() < 0)
        End();
}
