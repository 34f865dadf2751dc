// What a magic effect builds and does when it starts, by effect type.
#include <bit>
#include <cmath>

#include "world/effects/EffectArrow.h"
#include "world/effects/EffectShowVisibility.h"
#include "world/effects/EffectWall.h"
#include "world/items/SpellDatabase.h"
#include "world/magic/MagicEffect.h"
#include "world/magic/MagicWorld.h"

namespace {

// The horizontal perpendicular of the vector, scaled to the length; (length, 0) for a vertical one.
CVector Perpendicular(const CVector& v, float length)
{
    // Height is ignored. For (3, 4) and a length of 10 the level is 5 and the result (-8, 6, 0), a
    // quarter turn.
    float level = std::sqrt(v.x * v.x + v.y * v.y);
    if (level == 0.0f)
        return {length, 0.0f, 0.0f};
    return {-v.y / level * length, v.x / level * length, 0.0f};
}

} // namespace

// Each branch either sets a timer and leaves the state at kTravelling or kLasting, for Travel or
// Last to carry on, or calls End when nothing is left to do. Visuals that the later phases remove
// or measure are built as the main effect.
void CMagicEffect::Start()
{
    // Cleared so that the first round of area hits names the caster; LastArea sets it again
    // afterwards.
    flags &= ~kAttackerWithheld;
    const CVector working = caster ? GetSpellAimPoint(*caster) : origin;
    const int type = GetType();
    const float intensity = GetIntensity();
    const float radius = spell.effect.radius;
    const int32_t duration = Duration();
    const CSpellPrototype* prototype = Prototype();
    const float lightStrength = prototype != nullptr ? prototype->lightStrength : 0.0f;
    if (type > 41) {
        End();
        return;
    }
    switch (type) {
    case 0:
        StartMissile(8209, intensity, "magic\\Firearrow\\");
        break;
    case 40:
        StartMissile(8270, intensity, "magic\\Firearrow\\");
        break;
    case 2:
        StartMissile(8210, 0.4f * intensity, "magic\\Acidray\\");
        break;
    case 1:
    case 41: {
        CVector end = targetPoint;
        // The aim point's z less the object's own z is its height, and Above measures from the
        // ground, so an object 2.0 high is struck at 2.4.
        if (target)
            end = Above(target->m_LocalPosition, 1.2f * (GetSpellAimPoint(*target).z - target->m_LocalPosition.z));
        BuildLightning(working, end, 5.0f * intensity, caster ? CasterKey() : -1, target.GetKey(), type == 41);
        BuildSound("magic\\lightning\\start.wav", working);
        BuildLight(target ? GetSpellAimPoint(*target) : targetPoint, lightStrength, {});
        // The damage falls at once, so Last only has visuals to take away. A target that is no
        // unit gets the bolt and the light alone.
        if (CUnit* unit = TargetUnit())
            HitTarget(BuildDamage(), *unit);
        timer = 7;
        state = kLasting;
        break;
    }
    case 3:
        StartFireball();
        break;
    case 4: {
        origin = Above(targetPoint, -3.0f);
        BuildLightning({origin.x, origin.y, origin.z + 30.0f}, origin, -7.0f * intensity, -1, -1, false);
        BuildParticle(8240, targetPoint, radius, intensity, {}, -1, false);
        BuildSound("magic\\InvokeLight\\start.wav", targetPoint, 1000.0f, 1000.0f);
        BuildLight(Above(targetPoint, 2.0f), lightStrength, RisingVelocity());
        HitInRadius();
        timer = 7;
        state = kLasting;
        break;
    }
    case 5:
        origin = targetPoint;
        BuildParticle(8204, targetPoint, 1.0f, 1.0f, {}, -1, false);
        BuildSound("magic\\Acidcolumn\\start.wav", targetPoint);
        BuildLight(targetPoint, lightStrength, RisingVelocity());
        // The hit is not dealt here: Last waits until this timer is down to 16.
        timer = 30;
        state = kLasting;
        break;
    case 6:
        StartWall(working);
        break;
    case 7:
        StartLightWall(working);
        break;
    case 8:
        origin = Above(targetPoint, 1.0f);
        BuildParticle(8199, origin, radius, intensity, {}, -1, true);
        BuildSequence("magic\\poison\\start.wav", "magic\\poison\\circle.wav", 0, origin);
        BuildLight(origin, lightStrength + radius, {});
        timer = duration;
        state = kLasting;
        break;
    case 18:
        origin = Above(targetPoint, 1.0f);
        BuildParticle(8201, origin, intensity, 1.0f, {}, -1, true);
        BuildLight(origin, lightStrength, {});
        BuildSequence("", "magic\\Firework\\%i.wav", 5, origin);
        timer = duration;
        state = kLasting;
        break;
    case 20:
        origin = Above(targetPoint, 1.0f);
        BuildParticle(8216, targetPoint, radius, 1.0f, {}, -1, false);
        BuildLight(origin, radius, {});
        BuildSound("magic\\Clairvoyence\\start.wav", origin);
        timer = duration;
        state = kLasting;
        break;
    case 21:
        if (!target) {
            End();
            break;
        }
        BuildSound("magic\\Possession\\start.wav", target->m_LocalPosition);
        timer = duration;
        state = kLasting;
        break;
    case 22:
    case 35:
        End();
        break;
    case 23: {
        // Any target will do: the view itself shows only what a unit sees, and ends at once otherwise.
        CMapObject* watched = target.Get();
        // The view needs a key for each side, so it is created only when caster and target both
        // exist; otherwise the effect ends with nothing built.
        auto* view = caster && watched != nullptr
                         ? dynamic_cast<CEffectShowVisibility*>(world->CreateEffect(ClassId::CEffectShowVisibility))
                         : nullptr;
        if (view == nullptr) {
            End();
            break;
        }
        view->SetUnits(CasterKey(), watched->GetKey());
        world->AddEffect(view);
        mainEffect.Assign(view);
        BuildSound("magic\\VisionFog\\start.wav", watched->m_LocalPosition);
        timer = duration;
        state = kLasting;
        break;
    }
    case 24: {
        CUnit* unit = TargetUnit();
        if (unit == nullptr) {
            End();
            break;
        }
        // Asked before the healing, which could change the answer.
        bool wasWhole = world->IsAtFullHealth(*unit);
        world->HealUnit(*unit, spell.effect.amount);
        BuildParticle(8198, {}, intensity, 1.0f, {}, unit->GetKey(), false);
        // With a nonzero attachment, a unit that was already whole gets the particle but no sound
        // or light; with attachment 0 both come every time.
        if (attachment == 0 || !wasWhole) {
            BuildSound("magic\\Healing\\start.wav", unit->m_LocalPosition);
            BuildLight(targetPoint, -lightStrength, RisingVelocity());
        }
        timer = 30;
        state = kLasting;
        break;
    }
    case 27: {
        CUnit* unit = TargetUnit();
        CUnit* castingUnit = caster.Get();
        // A link needs two different living units. A failed one sends acknowledgement 24 to the
        // caster, if there is one, and ends before anything is built.
        if (castingUnit == nullptr || unit == nullptr || unit == castingUnit || castingUnit->IsDead() ||
            unit->IsDead()) {
            if (castingUnit != nullptr)
                world->VoiceAck(*castingUnit, 24);
            End();
            break;
        }
        CVector from = GetSpellAimPoint(*castingUnit);
        CVector to = GetSpellAimPoint(*unit);
        auto* link = dynamic_cast<CEffectWall*>(BuildParticle(8212, from, 1.0f, 1.0f, {}, -1, true));
        if (link != nullptr)
            link->extent = {to.x - from.x, to.y - from.y, to.z - from.z};
        BuildSequence("magic\\Link\\start.wav", "magic\\Link\\circle.wav", 0, from);
        timer = duration;
        state = kLasting;
        break;
    }
    case 28:
        StartTeleport();
        break;
    case 36:
        StartCharm();
        End();
        break;
    case 39:
        // LastArea counts this timer up, so the duration only shifts when the first round falls: a
        // start of 6 gives it on the third call, at 8.
        origin = Above(targetPoint, 1.0f);
        timer = duration;
        state = kLasting;
        break;
    default:
        // The record stays with the target, so this effect is done at once. Power is the intensity
        // in sixteenths, rounded down: an amount ratio of 1 gives 0.8 and power 12, the cap of 8
        // gives about 1.79 and power 28, well within the byte.
        if (target)
            LayEffectOn(*target, static_cast<uint8_t>(std::trunc(16.0f * GetIntensity())));
        End();
        break;
    }
    // Placed after the switch so that origin, visuals and state are set by then; a type that ended
    // leaves no mark.
    if (state == kLasting && (type == 6 || type == 7 || type == 8 || type == 39))
        StampFootprint();
}

void CMagicEffect::StartMissile(int32_t particleType, float scale, const char* folder)
{
    if (TargetUnit() == nullptr) {
        End();
        return;
    }
    std::string base = folder;
    BuildArrow(particleType, scale, base + "circle.wav");
    BuildSound(base + "start.wav", origin);
    timer = 150;
    state = kTravelling;
}

void CMagicEffect::StartFireball()
{
    const CVector working = caster ? GetSpellAimPoint(*caster) : origin;
    float speed = spell.speed > 0.0f ? spell.speed : 5.0f;
    float dx = targetPoint.x - working.x;
    float dy = targetPoint.y - working.y;
    float d = std::sqrt(dx * dx + dy * dy);
    // A very slow ball (a tiny speed) takes more ticks than the timer holds: it flies for the
    // longest a timer counts instead of a count the conversion cannot give.
    float ticks = std::nearbyint(d / speed * 15.0f);
    // At distance 10 and speed 5 the flight is 30 ticks and the timer 28: Travel counts down for
    // 29 calls and bursts on the thirtieth. The step below is about 0.333 per tick, so thirty
    // steps cover the same 10.
    timer = ticks < static_cast<float>(kLongestTimer) ? static_cast<int32_t>(ticks) - 2 : kLongestTimer;
    float step = 0.06666667f * speed;
    CVector velocity;
    if (d > 0.0f)
        velocity = {dx / d * step, dy / d * step, 0.0f};
    auto* ball = dynamic_cast<CEffectParticle*>(
        BuildParticle(8192, working, 0.3f * GetIntensity(), 1.0f, velocity, -1, true));
    if (ball != nullptr) {
        ball->destination = Above(targetPoint, 1.0f);
        ball->handUnitKey = CasterKey();
    }
    // A flight under about 19 ticks gets a single sound: at speed 5 that is any distance below
    // 6.25. Longer ones get the sequence.
    if (1.25f * speed > d)
        BuildSound("magic\\FireBall\\start.wav", working);
    else
        BuildSequence("magic\\Fireball\\start.wav", "magic\\Fireball\\circle.wav", 0, working);
    const CSpellPrototype* prototype = Prototype();
    BuildLight(working, prototype != nullptr ? prototype->lightStrength : 0.0f, velocity);
    state = kTravelling;
}

void CMagicEffect::StartWall(const CVector& working)
{
    const float radius = spell.effect.radius;
    const float intensity = GetIntensity();
    origin = targetPoint;
    // The wall stands across the line of casting: from (0, 0) to (10, 0) with radius 3 the extent
    // is (0, 3, 0). A cast at the caster's own spot has no direction and takes the x axis.
    // LastArea reads this extent back for its strip.
    CVector direction = Perpendicular({targetPoint.x - working.x, targetPoint.y - working.y, 0.0f}, radius);
    auto* wall = dynamic_cast<CEffectWall*>(BuildParticle(8208, targetPoint, intensity, intensity, {}, -1, true));
    if (wall != nullptr)
        wall->extent = direction;
    const CSpellPrototype* prototype = Prototype();
    BuildLight(Above(targetPoint, 1.0f), (prototype != nullptr ? prototype->lightStrength : 0.0f) + radius, {});
    BuildSequence("magic\\Firewall\\start.wav", "magic\\Firewall\\circle.wav", 0, targetPoint);
    timer = Duration();
    state = kLasting;
}

void CMagicEffect::StartLightWall(const CVector& working)
{
    const float radius = spell.effect.radius;
    origin = Above(targetPoint, 1.0f);
    CVector across = Perpendicular({targetPoint.x - working.x, targetPoint.y - working.y, 0.0f}, radius);
    // The ends lie one radius to each side, (10, 3) and (10, -3) for the same cast. Each is raised
    // from its own ground height, so the z of 0 given here does not matter.
    CVector first = Above({targetPoint.x + across.x, targetPoint.y + across.y, 0.0f}, 1.0f);
    CVector second = Above({targetPoint.x - across.x, targetPoint.y - across.y, 0.0f}, 1.0f);
    // LastArea takes the strip's direction from this bolt's ends for as long as the hits go on.
    BuildLightning(first, second, 0.0f, -1, -1, false);
    const CSpellPrototype* prototype = Prototype();
    BuildLight(origin, (prototype != nullptr ? prototype->lightStrength : 0.0f) + radius, {});
    BuildSequence("", "magic\\Lightwall\\circle.wav", 0, origin);
    timer = Duration();
    state = kLasting;
}

void CMagicEffect::StartTeleport()
{
    CVector start = origin;
    if (caster) {
        start = caster->m_LocalPosition;
        start.z += Ground(start);
    }
    BuildParticle(8217, start, 1.0f, 1.0f, {}, -1, true);
    CVector arrival = Above(targetPoint, -0.2f);
    BuildParticle(8217, arrival, -1.0f, 1.0f, {}, -1, false);
    BuildSound("magic\\Teleport\\start.wav", arrival);
    BuildLight(arrival, Prototype() != nullptr ? Prototype()->lightStrength : 0.0f, {});
    // Thirty ticks of waiting come before the move: a duration of 100 starts at 130. LastTeleport
    // compares against the same bounded duration, so both places must change together. The cap on
    // timers leaves room for the added 30.
    timer = spell.effect.duration < 1 ? 31 : Duration() + 30;
    state = kLasting;
}

void CMagicEffect::StartCharm()
{
    CUnit* castingUnit = caster.Get();
    CUnit* unit = TargetUnit();
    if (castingUnit == nullptr || unit == nullptr)
        return;
    // A side change that never fails nor arrives would hold the tick forever: the attempts are few.
    constexpr int kMaxAttempts = 64;
    float strength = spell.effect.amount + world->GetCharmBonus(*castingUnit);
    // A unit already on the caster's side skips the loop and counts as charmed. Otherwise the loop
    // stops when the sides match, a change is refused or the attempts are spent; the sides alone
    // then decide the outcome.
    for (int attempt = 0; unit->side != castingUnit->side && attempt < kMaxAttempts; ++attempt) {
        if (!world->ChangeSideToward(*unit, *castingUnit, strength))
            break;
    }
    if (unit->side == castingUnit->side)
        BuildSound("magic\\Charm\\start.wav", unit->m_LocalPosition);
    else
        world->VoiceAck(*castingUnit, 26);
}

// The teleport passes the spell's own power and Start's default case one derived from intensity;
// the rest of the record is filled the same way for both.
void CMagicEffect::LayEffectOn(CMapObject& object, uint8_t power)
{
    CMapObjectEffect record;
    record.type = spell.effect.type;
    record.power = power;
    record.remainingTicks = static_cast<int32_t>(spell.effect.duration);
    record.value = spell.effect.amount;
    // The record's fourth word holds the spell's radius as it stands.
    record.furtherValue = std::bit_cast<int32_t>(spell.effect.radius);
    record.flags = attachment;
    object.AddEffect(record);
}
