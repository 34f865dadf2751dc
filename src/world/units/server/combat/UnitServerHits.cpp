// Blows and hits of a server unit: the battle information of both sides, the damage record a blow
// carries, its delivery (in melee at once, at range through an arrow), the hit roll on the victim's
// side, and the victim's taking of the hit with its log line and the experience of a kill.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>

#include "runtime/ConsoleStream.h"
#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "world/items/Item.h"
#include "world/objects/MapObjectSpecific.h"
#include "world/units/Unit.h"
#include "world/rules/DamageKind.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/server/UnitServer.h"
#include "world/units/server/combat/CombatHelpers.h"
#include "world/units/server/combat/CombatMath.h"

using namespace combat;

namespace {

// A resolved record carries this attack value (hit) or its negation (miss).
constexpr float kResolved = FLT_MAX;
constexpr int kCombatNoisePriority = 26;
// Hit flag of the parameter record: the unit was hit (the client shows it).
constexpr int32_t kHitFlagStruck = 0x10;
// Called shots cost attack value: at the head, at a limb.
constexpr float kHeadShotCost = 25.0f;
constexpr float kLimbShotCost = 10.0f;
// The last-damage word of a unit hit without an attacker, or by elemental damage.
constexpr int32_t kElementalDamageWord = 7;
constexpr int32_t kPrototypeDamageBase = 16;

// Locations 0 to 6 index the table; other values give "xz", so an odd location in a record cannot
// read past the words.
const char* LocationWord(int32_t location)
{
    static const char* const kWords[] = {"Head!", "Body", "LHand", "RHand", "LLeg", "RLeg", "all"};
    return location >= 0 && location <= 6 ? kWords[location] : "xz";
}

// The stored setting is clamped because the result indexes the rule tables: a difficulty of -1
// reads row 0, and one past the last level reads the last row.
int DifficultyIndex()
{
    return std::clamp(g_settings.difficulty, 0, kDifficultyLevels - 1);
}

// The index of the first non-zero share, 6 (general) when every share is 0.
int32_t FirstDamageKind(const float* shares)
{
    for (int k = 0; k < kDamageKindCount; ++k)
        if (shares[k] != 0.0f)
            return k;
    return kDamageGeneral;
}

} // namespace

// Null stands for a missing unit, a slot number out of range and an empty slot alike. Callers take
// it as fighting with the natural weapon, so they must test it.
CUnitItem* CUnitServer::GetWieldedWeapon() const
{
    if (m_Unit == nullptr || m_Unit->currentWeapon < 0 || m_Unit->currentWeapon >= CUnit::kWeaponSlots)
        return nullptr;
    return m_Unit->weapons[m_Unit->currentWeapon].Get();
}

int32_t CUnitServer::GetAttackWeaponType() const
{
    const CUnitItem* weapon = GetWieldedWeapon();
    return weapon != nullptr ? weapon->GetWeaponType() : m_Params.naturalWeaponType;
}

// A named unit with a weapon gets its damage and ratings from the weapon plus its skill. Other
// units use their natural values even with a weapon in hand, though weapon type and damage kind
// still come from that weapon.
void CUnitServer::GetBattleInfo(CBattleInfo& out)
{
    out = CBattleInfo{};
    if (m_Unit == nullptr)
        return;
    // The cast also gives null for a wielded item that is not a CItemWeapon, so such an item
    // counts here as no weapon.
    const auto* weapon = dynamic_cast<const CItemWeapon*>(GetWieldedWeapon());
    out.spread = m_Params.naturalSpread;
    out.speed = m_Params.naturalSpeed;
    // A player's unit strikes at its weapon's speed; the others keep their own.
    if (weapon != nullptr && m_Unit->IsNamed())
        if (const CWeaponPrototype* prototype = weapon->GetWeaponPrototype())
            out.speed = prototype->GetSpeedValue();
    if (weapon != nullptr) {
        float shares[kDamageKindCount];
        weapon->GetPrototypeDamage(shares);
        out.weaponType = weapon->GetPrototypeType();
        out.damageKind = FirstDamageKind(shares);
    } else {
        out.weaponType = m_Params.naturalWeaponType;
        out.damageKind = FirstDamageKind(m_Params.naturalDamageShares);
    }
    if (weapon != nullptr && m_Unit->IsNamed()) {
        const CWeaponPrototype* prototype = weapon->GetWeaponPrototype();
        const float skill = m_Params.GetAttackSkill(out.weaponType, m_Unit);
        out.minDamage = weapon->minDamage;
        out.maxDamage = weapon->minDamage + weapon->damageRange;
        // Skill and rating are added before the cast drops the fraction: 41.6 + 10.5 gives 52, not
        // 51.
        out.attack = static_cast<int32_t>(skill + (prototype != nullptr ? prototype->firstRating : 0.0f));
        out.defence = static_cast<int32_t>(skill + (prototype != nullptr ? prototype->secondRating : 0.0f));
    } else {
        out.minDamage = m_Params.naturalMinDamage;
        out.maxDamage = m_Params.naturalMinDamage + m_Params.naturalDamageRange;
        out.attack = static_cast<int32_t>(m_Params.naturalAttack);
        out.defence = static_cast<int32_t>(m_Params.naturalDefence);
    }
    // This must follow both branches, which set defence. With defence 0 a blow rolled in
    // ResolveHit lands, since its attack value is held at 0 or more.
    if (IsRangedType(out.weaponType))
        out.defence = 0;
    out.minDamage = ApplyStrengthFactor(m_Unit, out.minDamage);
    out.maxDamage = ApplyStrengthFactor(m_Unit, out.maxDamage);
}

// The attack value written here stays well below kResolved in size, which marks the record as
// unresolved and makes TakeHit roll it on the victim's side.
void CUnitServer::BuildDamageRecord(CDamageRecord& record, bool backstab, int32_t location, bool calledShot)
{
    ClearDamageRecord(record);
    const auto* weapon = dynamic_cast<const CItemWeapon*>(GetWieldedWeapon());
    if (weapon != nullptr && m_Unit->IsNamed()) {
        weapon->GetPrototypeDamage(record.amounts);
        record.weaponValue = weapon->GetKindWord();
        // The attack roll of a weapon blow is one of -4, -2, 0, 2, 4.
        const int k = (CrtRand() * 5 / kCrtRandMax) % 5;
        record.attackValue = static_cast<float>(2 * k - 4);
        record.power = weapon->RollDamage();
    } else {
        for (int k = 0; k < kDamageKindCount; ++k)
            record.amounts[k] = m_Params.naturalDamageShares[k];
        // Difficulty scales the attack of units that are not named; named ones fight with a factor
        // of 1.
        const float factor = m_Unit->IsNamed() ? 1.0f : g_gameRules.attack[DifficultyIndex()];
        record.attackValue = factor * m_Params.naturalAttack;
        float power = m_Params.naturalMinDamage;
        if (m_Params.naturalDamageRange > 0.0f) {
            // The range is drawn in hundredths with both ends included: a range of 2.5 gives 251
            // steps, so 0.00 to 2.50 is added to the minimum.
            const uint32_t steps = static_cast<uint32_t>(std::lround(m_Params.naturalDamageRange * 100.0f)) + 1;
            power += static_cast<float>(GetIsaacRandom().Next() % steps) * 0.01f;
        }
        record.power = power;
    }
    record.power = ApplyStrengthFactor(m_Unit, record.power);
    record.location = location;
    record.extraWord = 0;
    // Later steps know a backstab only by a multiplier above 1. A bonus of exactly 1 would be
    // handled as an ordinary blow.
    record.extraMultiplier = backstab ? m_Params.GetBackstabBonus() : 1.0f;
    record.sourceValue = calledShot ? 1 : 0;
    CUnitPlayerLink* link = GetPlayerLink();
    // This stays last so that Init() has the final word over the fields filled above.
    if (link != nullptr && link->GetProtectionLevel() >= 2)
        record.Init();
}

// An arrow carries its own copy or view of the blow through LaunchArrow, while a melee blow
// reaches the target within this call. Without a server world no arrow flies, but the weapon spell
// is still cast.
void CUnitServer::DeliverHit(CMapObject* target, const CDamageRecord& record)
{
    if (m_Unit == nullptr || target == nullptr)
        return;
    CServerUnitWorld* world = GetServerWorld();
    if (IsRangedType(GetAttackWeaponType())) {
        if (world != nullptr)
            world->LaunchArrow(m_Unit, target, m_Unit->GetEyePoint(), record);
    } else {
        target->ApplyHit(record, m_Unit, m_Unit);
    }
    CastWeaponSpell(target);
    // Only a blow with a multiplier of exactly 1 makes noise, so a backstab with a real bonus
    // stays silent.
    if (record.extraMultiplier == 1.0f && world != nullptr)
        world->EmitFootstep(m_Unit, 2.0f * m_Params.presence[3].current, kCombatNoisePriority);
}

// Called on the victim's half with the attacker as argument. For attack 30, speeds 10 against 5,
// distance 4, victim radius 0.5 and a spread draw of 3, the value is 3 + 30 - 0.8 + 0.1 = 32.3.
float CUnitServer::GetAttackValue(CUnitServer& attacker, bool noSpeedTerm)
{
    CBattleInfo a;
    CBattleInfo o;
    attacker.GetBattleInfo(a);
    GetBattleInfo(o);
    const float speedTerm = o.speed != 0.0f ? a.speed / (20.0f * o.speed) : 0.0f;
    const float radius = m_Unit->GetRadius();
    const CVector d = Minus(attacker.m_Unit->m_LocalPosition, m_Unit->m_LocalPosition);
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float distanceTerm = radius > 0.0f ? (2.0f * distance) / (radius * 20.0f) : 0.0f;
    float spread = 0.0f;
    if (a.spread > 0.0f) {
        const uint32_t k = GetIsaacRandom().Next() % (static_cast<uint32_t>(std::lround(a.spread)) + 1);
        // The spread moves in steps of 2 and leans downwards: a spread of 4 draws k from 0 to 4
        // and yields -5, -3, -1, 1 or 3.
        spread = 2.0f * static_cast<float>(k) - (a.spread + 1.0f);
    }
    float value = spread + static_cast<float>(a.attack) - distanceTerm;
    if (!noSpeedTerm)
        value += speedTerm;
    return std::max(value, 0.0f);
}

// The value starts at kResolved, so elemental damage, or an attacker without a server half, hits
// without a roll. The outcome replaces the record's attack value, and later readers need only
// compare it with a defence.
bool CUnitServer::ResolveHit(CDamageRecord& record, CUnit* attacker)
{
    float a = kResolved;
    if (!HasElementalDamage(record)) {
        // A victim in this stance cancels the backstab. It has to happen before the roll and the
        // defence below, because both read the multiplier.
        if (m_WantedPosture.stance)
            record.extraMultiplier = 1.0f;
        auto* attackerHalf = attacker != nullptr ? dynamic_cast<CUnitServer*>(attacker->GetHalf()) : nullptr;
        if (attackerHalf != nullptr)
            a = GetAttackValue(*attackerHalf, record.extraMultiplier > 1.0f);
        // The low byte marks a called shot. A value of 18 falls to 0 at the head and to 8 at a
        // limb; the body (1) and location 6 cost nothing. The floor of 0 keeps a hit possible
        // against defence 0.
        if ((record.sourceValue & 0xFF) != 0) {
            if (record.location == 0)
                a = std::max(0.0f, a - kHeadShotCost);
            else if (record.location >= 2 && record.location <= 5)
                a = std::max(0.0f, a - kLimbShotCost);
        }
    }
    CBattleInfo info;
    GetBattleInfo(info);
    // A backstab ignores the victim's defence altogether.
    const float defence = record.extraMultiplier > 1.0f ? 0.0f : static_cast<float>(info.defence);
    const bool hit = a >= defence;
    record.attackValue = hit ? kResolved : -kResolved;
    return hit;
}

// Resolves the blow if needed, logs it, applies the ownership rules, then the damage and its
// consequences. Returns 1 only when ApplyDamage accepted the blow; a miss, a blocked blow and a
// refused one return 0.
int CUnitServer::TakeHit(const CDamageRecord& blow, CMapObject* attacker, CMapObject* source)
{
    if (m_Unit == nullptr)
        return 0;
    // ResolveHit writes its outcome and may reset the multiplier, so it works on a copy and the
    // caller's record stays as it was.
    CDamageRecord record = blow;
    CUnit* attackerUnit = AsUnit(attacker);
    const bool wasDead = m_Unit->dead != 0;
    // A record already holding plus or minus kResolved keeps its outcome and is not rolled a
    // second time.
    if (std::fabs(record.attackValue) < kResolved)
        ResolveHit(record, attackerUnit);
    CServerUnitWorld* world = GetServerWorld();
    if (!wasDead) {
        if (world != nullptr)
            world->ActivateUnit(m_Unit);
        std::ostream& out = AiOut();
        out << "Unit " << m_Unit->GetKey();
        if (attacker != nullptr)
            out << " was attacked by " << attacker->GetKey();
        else
            out << " was attacked by xz";
        out << " skill=" << record.attackValue << " damage=" << record.power;
        if (record.extraMultiplier > 1.0f)
            out << " backstab with power=" << record.extraMultiplier;
        if ((record.sourceValue & 0xFF) != 0)
            out << " called shot";
        out << " destHL=" << LocationWord(record.location) << "\n";
        out.flush();
    }
    // A protected player's units take nothing, and no player's unit is hurt by another player's.
    if (m_Unit->HasOwner()) {
        // This check follows the roll and the log line, so a blocked blow is still reported, but
        // it leaves before the struck flag, the item spells and the marking of the attacker. Blows
        // between units of the same owner pass.
        CUnitPlayerLink* link = GetPlayerLink();
        if (link != nullptr && link->GetProtectionLevel() != 0)
            return 0;
        CUnit* sourceUnit = AsUnit(source);
        if (sourceUnit != nullptr && sourceUnit->HasOwner() && sourceUnit->GetOwnerPlayer() != m_Unit->GetOwnerPlayer())
            return 0;
    }
    CBattleInfo info;
    GetBattleInfo(info);
    // The defence is worked out again from the record as resolved. A miss holds -kResolved and so
    // fails even against defence 0.
    const float defence = record.extraMultiplier > 1.0f ? 0.0f : static_cast<float>(info.defence);
    if (record.attackValue >= defence) {
        // The flag and the item spells belong to a landed blow, whether or not ApplyDamage then
        // accepts its damage.
        m_Params.hitFlags |= kHitFlagStruck;
        m_Unit->SetChanged(CUnit::kChannelParams);
        CastItemSpells(true);
        auto* attackerHalf = attackerUnit != nullptr ? dynamic_cast<CUnitServer*>(attackerUnit->GetHalf()) : nullptr;
        CRuleItem* weapon = attackerHalf != nullptr ? attackerHalf->GetWieldedWeapon() : nullptr;
        if (m_Params.ApplyDamage(m_Unit, m_Unit->GetDefence(), record, weapon)) {
            // The clients sound the blow by it (the summary goes out with the hit).
            int32_t blow = kElementalDamageWord;
            // Attackers of the human kind give their weapon type, or 0 without a server half.
            // Others give 16 plus their user value, so a user value of 5 is sent as 21.
            if (attackerUnit != nullptr && !HasElementalDamage(record))
                blow = attackerUnit->GetType() == CUnit::kHumanKind
                           ? (attackerHalf != nullptr ? attackerHalf->GetAttackWeaponType() : 0)
                           : kPrototypeDamageBase + static_cast<int32_t>(attackerUnit->GetUserValue());
            m_Unit->unitSummary.lastHitWeaponClass = static_cast<uint16_t>(blow);
            m_Params.Recalculate(m_Unit->GetDefence(), m_Unit);
            m_Unit->SetChanged(CMapObject::kChannelSummary);
            m_Unit->SetChanged(CUnit::kChannelParams);
            // Read before OnDamaged, so the experience test below goes by the owner the unit had
            // when the blow landed.
            const bool hadPlayer = m_Unit->HasOwner();
            if (!wasDead)
                OnDamaged(attacker, record.extraWord);
            CUnit* sourceUnit = AsUnit(source);
            // Experience needs a kill by this very blow, a victim without an owner and a source
            // with one. Striking a unit that was already dead earns nothing.
            if (m_Unit->dead && !wasDead && !hadPlayer && sourceUnit != nullptr && sourceUnit->HasOwner() &&
                world != nullptr) {
                const CUnitPrototype* prototype = m_Unit->GetPrototype();
                const float experience = prototype != nullptr ? prototype->killExperience : 0.0f;
                world->GiveExperience(world->IsNetworkGame() ? nullptr : sourceUnit->GetOwnerPlayer(), experience);
            }
            return 1;
        }
    }
    // Misses and blows refused by ApplyDamage arrive here, so a failed attack still marks the
    // attacker and turns the brain's target to it.
    if (attackerUnit != nullptr && world != nullptr)
        world->MarkAttacked(attackerUnit, m_Unit, 10);
    if (CCombatBrain* brain = GetCombatBrain())
        brain->SetTarget(attackerUnit);
    return 0;
}

int CUnitServer::RecalculateParameters(bool full)
{
    (void)full;
    if (m_Unit == nullptr)
        return 0;
    // The old speed must be read before Recalculate overwrites it, as the remaining wait is scaled
    // by the ratio of the two.
    const float oldSpeed = m_Params.actionSpeed;
    m_Params.Recalculate(m_Unit->GetDefence(), m_Unit);
    const float newSpeed = m_Params.actionSpeed;
    const int32_t now = Now();
    // Only a wait still running is scaled, and a new speed of 0 is kept out of the division. At
    // tick 100 with the attack due at 140, a speed going from 1 to 2 turns 40 ticks into 20, so it
    // is due at 120.
    if (m_NextAttackTick > now && newSpeed != 0.0f)
        m_NextAttackTick = now + static_cast<int32_t>(
                                     std::lround(static_cast<float>(m_NextAttackTick - now) * oldSpeed / newSpeed));
    m_Unit->SetChanged(CMapObject::kChannelSummary);
    return 1;
}

// Settles where the blow lands and which swing code suits the heights, stores the location in the
// plan, fills the sequence and returns its length. A target that is not a unit keeps location 1
// and the default swing.
int32_t CUnitServer::ChooseSwing(CActionPlan& plan, CUnitSequence& sequence, CMapObject* target)
{
    // Repeats are the odds for a wanted location of 6: 2 in 20 for the head, 6 for the body and 3
    // for each limb.
    static const int32_t kDrawnLocations[20] = {0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
    CUnit* targetUnit = AsUnit(target);
    int32_t location = 1;
    int32_t swing = 0x2800000;
    if (targetUnit != nullptr) {
        const int32_t wanted = plan.location;
        auto* targetHalf = dynamic_cast<CUnitServer*>(targetUnit->GetHalf());
        // A location from 0 to 5 is taken as ordered. Otherwise the target's own parameters have
        // the last word on the drawn location, or on the body when nothing was drawn.
        if (wanted >= 0 && wanted <= 5)
            location = wanted;
        else if (wanted == 6 && targetHalf != nullptr)
            location = targetHalf->m_Params.ChooseHitLocation(kDrawnLocations[GetIsaacRandom().Next() % 20]);
        else if (targetHalf != nullptr)
            location = targetHalf->m_Params.ChooseHitLocation(1);
        const CVector& a = m_Unit->m_LocalPosition;
        const CVector& b = targetUnit->m_LocalPosition;
        // Heights above the zone's zero: a unit on a rise swings at a lower band of its target.
        CObjectWorld* ground = GetObjectWorld(*m_Unit);
        const float e = (ground != nullptr ? ground->GetHeight(a.x, a.y) : 0.0f) + a.z;
        const float w = m_Unit->GetFullHeight();
        const float base = (ground != nullptr ? ground->GetHeight(b.x, b.y) : 0.0f) + b.z;
        const float t = targetUnit->GetFullHeight();
        const float reach = GetWeaponReach();
        const float distance = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
        float s = 0.0f;
        // From lo to hi runs the height both bodies share. The two tests below take out the cases
        // where the target stands wholly above or wholly below.
        const float lo = std::max(e, base);
        const float hi = std::min(e + w, base + t);
        if (e + w < base) {
            swing = 0x1000000;
        } else if (base + t < e) {
            swing = 0x3000000;
        } else {
            float bandLow = lo;
            float bandHigh = hi;
            // The target is cut into bands by height. With its base at 0 and a height of 2, the
            // head is above 1.6, body and hands lie from 0.8 to 1.6, and the legs below 0.8.
            if (location == 0) {
                bandLow = std::max(lo, base + 0.8f * t);
            } else if (location >= 1 && location <= 3) {
                bandLow = std::max(lo, base + 0.4f * t);
                bandHigh = std::min(hi, base + 0.8f * t);
            } else {
                bandHigh = std::min(hi, base + 0.4f * t);
            }
            auto draw = [](float low, float high, float& out) {
                // Heights are drawn in hundredths: 0.8 to 1.6 gives 80 steps, from 0.80 to 1.59.
                // An empty or inverted band gives n of 0 or less and must be refused, as n is the
                // divisor of the modulo.
                const long n = std::lround((high - low) * 100.0f);
                if (n <= 0)
                    return false;
                out = low + static_cast<float>(GetIsaacRandom().Next() % static_cast<uint32_t>(n)) * 0.01f;
                return true;
            };
            // When the wanted band lies outside the shared height, the draw falls back to the
            // whole shared height, and to its lower edge if that is too thin.
            if (!draw(bandLow, bandHigh, s) && !draw(lo, hi, s))
                s = lo;
            // Now the drawn height is measured against the attacker's own body. With e at 0 and w
            // at 2, a point up to 0.8 gives 0x3000000, up to 1.6 gives 0x2000000, and above that
            // 0x1000000.
            if (s >= e && s <= e + 0.4f * w)
                swing = 0x3000000;
            else if (s > e + 0.4f * w && s <= e + 0.8f * w)
                swing = 0x2000000;
            else if (s > e + 0.8f * w && s <= e + w)
                swing = 0x1000000;
            else
                swing = 0x2000000;
        }
        const float near = std::min(distance, reach);
        if (near > 5.0f) {
            float h = std::fabs(s - e + 0.7f * w);
            if (e + w < base)
                h = base - (e + w);
            else if (base + t < e)
                h = e - (base + t);
            // The limit is the tangent of 60 degrees: with near at 6, h must exceed about 10.39
            // for the first code. This replaces the code chosen from the bands.
            swing = h / near > 1.73205f ? 0x1000000 : 0x2000000;
        }
        if (m_Unit->GetType() == CUnit::kHumanKind) {
            swing += 0x800000;
        } else {
            const float clearance = targetUnit->clearance + (1.0f + m_Params.reachFactor) * m_Unit->GetRadius();
            // Other kinds drop the height result and go by distance alone. With clearance 0.5,
            // reachFactor 0.5 and radius 1 the sum is 2.0, so a target nearer than 1.85 gets
            // 0x3800000.
            swing = clearance - 0.15f > distance ? 0x3800000 : 0x2800000;
        }
    }
    plan.location = location;
    int32_t length = 0;
    sequence = BuildActionSequence(OrderType::Attack, swing, length);
    return length;
}
