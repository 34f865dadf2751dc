// How a server unit reacts when it is hurt, killed or healed, what the units that watch a murder
// conclude, and how units of one side share which players they know to be enemies.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>

#include "ai/navigation/map/AIMap.h"
#include "runtime/ConsoleStream.h"
#include "core/math/Quaternion.h"
#include "world/objects/MapObjectSpecific.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"
#include "world/units/server/combat/CombatHelpers.h"
#include "world/units/server/combat/CombatMath.h"

using namespace combat;

namespace {

// Passed to the attacker's PlayAck when a unit that has an owner kills this one.
constexpr int kKillShoutAck = 48;
constexpr int32_t kVictimAlertLevel = 9;
// Set on a friendly witness by WitnessMurder, even when that witness has no combat brain.
constexpr uint32_t kWitnessBit = 0x2000000;
constexpr uint32_t kNetworkCorpseBit = 0x20000000;
constexpr int32_t kClaimPriority = 30;

} // namespace

// Serves both a survived hit and a death. The two are told apart by the map half's IsDead, not by
// the unit's own dead flag, which SetDead changes further down. The attacker may be null or
// something other than a unit; attackerUnit is then null and the steps that need a unit are
// skipped.
void CUnitServer::OnDamaged(CMapObject* attacker, int32_t word)
{
    if (m_Unit == nullptr)
        return;
    CServerUnitWorld* world = GetServerWorld();
    CUnit* attackerUnit = AsUnit(attacker);
    CMapObjectSpecific* mapHalf = m_Unit->GetMapHalf();
    const bool dead = mapHalf != nullptr && mapHalf->IsDead();
    if (!dead) {
        CastItemSpells(false);
        if (attackerUnit != nullptr && world != nullptr)
            world->MarkAttacked(attackerUnit, m_Unit, kAttackWeight);
        // The target is handed over even when it is null, so a hit that did not come from a unit
        // reaches the brain as "no target".
        if (CCombatBrain* brain = GetCombatBrain())
            brain->SetTarget(attackerUnit);
        // SpreadClaims returns at once unless this bit is set, and clears it itself, so the bit
        // must be raised before the call.
        m_Unit->SetState(m_Unit->GetState() | CUnit::kHostilityChanged);
        SpreadClaims();
        // While a switch is pending, the reaction request already stored is kept.
        if (!m_SwitchPending)
            m_ReactionRequest = HitDirection(attacker, word);
        return;
    }
    // An attacker with an owner plays the kill shout. One without an owner has its ack level
    // raised instead, and only if the dead unit had an owner.
    if (CUnitServer* attackerHalf = ServerHalf(attackerUnit)) {
        if (attackerUnit->HasOwner())
            attackerHalf->PlayAck(kKillShoutAck);
        else if (m_Unit->HasOwner())
            attackerHalf->GetAcks().RaiseLevel(kVictimAlertLevel);
    }
    // The second call passes the attacker as both victim and murderer, so it picks friends of the
    // attacker's side. A witness that gets past the watch check there already has the attacker in
    // its list, so nothing is added and only MarkAttacked follows.
    if (attackerUnit != nullptr && world != nullptr) {
        std::vector<CUnit*> seen;
        world->GetPerceivedUnits(m_Unit, seen);
        WitnessMurder(seen, m_Unit, attackerUnit);
        seen.clear();
        world->GetPerceivedUnits(attackerUnit, seen);
        WitnessMurder(seen, attackerUnit, attackerUnit);
    }
    m_Unit->ClearEffects();
    SetDead(true);
    std::ostream& out = AiOut();
    out << "Unit " << m_Unit->GetKey() << " damaged to death\n";
    out.flush();
    const CUnitSequence death = BuildReactionSequence(HitDirection(attacker, word), true, false);
    m_HoldAll = 0;
    m_HoldAction = 0;
    PlayOneShot(death);
    if (world != nullptr)
        world->RegisterCorpse(m_Unit);
    if (m_Unit->HasOwner() && world != nullptr) {
        // The other units of the player see the corpse at once.
        std::vector<CUnit*> all;
        if (CAIMap* map = world->GetAIMap(); map != nullptr && map->IsLoaded())
            map->GetObjectGrid().FindUnitsInRadius(m_Unit->m_LocalPosition, all, 1.0e6f);
        for (CUnit* other : all) {
            // Half stays null for the dead unit itself, for units of another owner and for those
            // without a server half, so none of them is told.
            CUnitServer* half = other != m_Unit && other->GetOwnerPlayer() == m_Unit->GetOwnerPlayer() ? ServerHalf(other) : nullptr;
            if (CCombatBrain* brain = half != nullptr ? half->GetCombatBrain() : nullptr)
                brain->SeeCorpse(m_Unit);
        }
    }
    if (world != nullptr && world->IsNetworkGame())
        m_Unit->SetState(m_Unit->GetState() | kNetworkCorpseBit);
}

// Does nothing when the flag already has the wanted value, so a repeated call neither touches the
// grid nor marks a change.
void CUnitServer::SetDead(bool dead)
{
    if (m_Unit == nullptr || (m_Unit->dead != 0) == dead)
        return;
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    // The unit leaves the grid before its flag changes and returns afterwards, so the grid never
    // holds it during the change. Insert depends on Remove having succeeded, so a unit that was
    // not in the grid is not added to it.
    const bool inGrid = map != nullptr && map->IsLoaded() && map->GetObjectGrid().Remove(m_Unit);
    m_Unit->dead = dead ? 1 : 0;
    if (inGrid)
        map->GetObjectGrid().Insert(m_Unit);
    if (dead)
        RemoveCastEffect();
    m_Unit->SetChanged(CUnit::kChannelMotionFlags);
}

// Picks one of four codes for the side the attacker stands on, relative to where this unit faces.
// A null attacker or a non-zero word gives 0, meaning no direction.
int32_t CUnitServer::HitDirection(CMapObject* attacker, int32_t word)
{
    if (attacker == nullptr || word != 0 || m_Unit == nullptr)
        return 0;
    const CVector d = Minus(attacker->m_LocalPosition, m_Unit->m_LocalPosition);
    CVector forward;
    CVector side;
    // Units face along their negated Y axis.
    CQuaternion::GetAxisY(m_Unit->m_LocalOrientation, forward);
    forward = forward.Negated();
    CQuaternion::GetAxisX(m_Unit->m_LocalOrientation, side);
    const float a = d.x * forward.x + d.y * forward.y + d.z * forward.z;
    const float f = d.x * side.x + d.y * side.y + d.z * side.z;
    // The larger component wins and a tie goes to the sides. With forward (0,-1,0) and side
    // (1,0,0), an offset of (3,-1,0) gives a = 1 and f = 3, so the result is 0xC00000; (1,-4,0)
    // gives a = 4 and f = 1, so 0x800000. A zero offset ends as 0x1000000.
    if (std::fabs(f) >= std::fabs(a))
        return f > 0.0f ? 0xC00000 : 0x1000000;
    return a > 0.0f ? 0x800000 : 0x400000;
}

// Filters the list in two stages: friends of the victim's side get the state bit and a forced
// look, and those already forced to watch the victim also turn on the murderer.
void CUnitServer::WitnessMurder(const std::vector<CUnit*>& list, CUnit* victim, CUnit* murderer)
{
    CServerUnitWorld* world = GetServerWorld();
    if (world == nullptr || victim == nullptr || murderer == nullptr)
        return;
    for (CUnit* witness : list) {
        if (witness == nullptr || !world->AreFriends(witness->side, victim->side))
            continue;
        witness->SetState(witness->GetState() | kWitnessBit);
        world->ForceLook(witness);
        CUnitServer* half = ServerHalf(witness);
        CCombatBrain* brain = half != nullptr ? half->GetCombatBrain() : nullptr;
        if (brain == nullptr)
            continue;
        std::vector<CUnit*>& watched = brain->GetForcedWatch();
        if (std::find(watched.begin(), watched.end(), victim) == watched.end())
            continue;
        // The search keeps the murderer from being listed twice. MarkAttacked below runs whether
        // or not it was added.
        if (std::find(watched.begin(), watched.end(), murderer) == watched.end()) {
            watched.push_back(murderer);
            std::ostream& out = AiOut();
            out << "Unit " << witness->GetKey() << " has seen murder and is forced to see unit " << murderer->GetKey()
                << "\n";
            out.flush();
        }
        world->MarkAttacked(murderer, witness, kAttackWeight);
    }
}

// Trades enemy knowledge with friendly units nearby, in both directions. The change bit is used up
// here, even if there is no world or brain to go on with.
void CUnitServer::SpreadClaims()
{
    if (m_Unit == nullptr || !(m_Unit->GetState() & CUnit::kHostilityChanged))
        return;
    m_Unit->SetState(m_Unit->GetState() & ~CUnit::kHostilityChanged);
    m_KnownEnemies |= m_Unit->hostileSides;
    CServerUnitWorld* world = GetServerWorld();
    CCombatBrain* brain = GetCombatBrain();
    if (world == nullptr || brain == nullptr)
        return;
    const float r = brain->GetClaimRadius();
    std::vector<CUnit*> seen;
    world->GetPerceivedUnits(m_Unit, seen);
    for (CUnit* other : seen) {
        CUnitServer* half = ServerHalf(other);
        // The distance ignores height and must be strictly less than the claim radius; comparing
        // squares avoids a root.
        if (half == nullptr || !world->AreFriends(m_Unit->side, other->side) ||
            DistanceSquared2D(other->m_LocalPosition, m_Unit->m_LocalPosition) >= r * r)
            continue;
        if (half->m_KnownEnemies == m_Unit->hostileSides)
            continue;
        // Only the missing bits are passed on: hostile sides 0b0110 against known 0b0010 leaves
        // 0b0100, which is player 2. ClaimEnemies adds to m_KnownEnemies during the loop, so a
        // later neighbour does not repeat to this unit what an earlier one already told it.
        const uint32_t toOther = m_Unit->hostileSides & ~half->m_KnownEnemies;
        const uint32_t toThis = other->hostileSides & ~m_KnownEnemies;
        if (toOther != 0)
            half->ClaimEnemies(m_Unit, toOther);
        if (toThis != 0)
            ClaimEnemies(other, toThis);
    }
}

// Bit i of the mask stands for player i, so 0b101 yields one sentence for player 0 and one for
// player 2. They are joined and reach the brain as a single claim; a null claimant is printed as
// -1.
void CUnitServer::ClaimEnemies(CUnit* claimant, uint32_t mask)
{
    m_KnownEnemies |= mask;
    std::string text;
    char sentence[96];
    for (int i = 0; i < 32; ++i) {
        if (!(mask & (1u << i)))
            continue;
        std::snprintf(sentence, sizeof sentence, "Unit %i claims that player %i are enemies! ",
                      claimant != nullptr ? claimant->GetKey() : -1, i);
        text += sentence;
    }
    if (CCombatBrain* brain = GetCombatBrain())
        brain->HearClaim(mask, kClaimPriority, text.c_str());
}

void CUnitServer::AddHostileSides(uint32_t mask)
{
    if (m_Unit != nullptr)
        m_Unit->AddHostileSides(mask);
}

// Knowledge is held both in this mask and in the brain, so both are cleared together.
void CUnitServer::ForgetEnemies()
{
    m_KnownEnemies = 0;
    if (CCombatBrain* brain = GetCombatBrain())
        brain->ForgetEnemies();
}

// Returns true only if the hit points really changed. Otherwise nothing is recalculated, marked as
// changed or logged.
bool CUnitServer::Heal(float amount)
{
    if (m_Unit == nullptr)
        return false;
    CDefenceRecord& defence = m_Unit->GetDefence();
    const float before = defence.hitPoints;
    m_Params.HealAndUpdate(defence, amount);
    if (defence.hitPoints == before)
        return false;
    m_Params.Recalculate(m_Unit->GetDefence(), m_Unit);
    m_Unit->SetChanged(CMapObject::kChannelSummary);
    m_Unit->SetChanged(CUnit::kChannelParams);
    std::ostream& out = AiOut();
    out << "Unit " << m_Unit->GetKey() << " was healed\n";
    out.flush();
    return true;
}
