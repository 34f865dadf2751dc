// The action orders of a server unit (attack, use a spell or quick item, interact by a skill) and
// their validation with the route preview that the owning player sees.
#include <cmath>

#include "ai/navigation/map/AIMap.h"
#include "world/items/Item.h"
#include "world/items/Spell.h"
#include "world/units/Unit.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/server/UnitServer.h"
#include "world/units/server/combat/CombatHelpers.h"
#include "world/units/server/combat/CombatMath.h"

using namespace combat;

namespace {

constexpr int kUseAcceptedAck = 3;
constexpr int kLootAck = 4;
constexpr int kScienceAck = 5;
constexpr int kStealAck = 6;
constexpr int kUnusableAck = 19;

} // namespace

// The centre of the last cell of a planned route, in world units; the unit's position without one.
CVector RouteEnd(const CUnitPath& path, const CVector& from)
{
    // The cells of the path come after those of its goal, so the goal's last cell is the end only
    // when the path has no cells of its own.
    const CRouteList& cells = !path.cells.empty() ? path.cells : path.goal.cells;
    if (cells.empty())
        return from;
    // A cell is half a world unit wide: column 7 has its centre at (7 + 0.5) * 0.5 = 3.75.
    return {(static_cast<float>(cells.back().x) + 0.5f) * 0.5f, (static_cast<float>(cells.back().y) + 0.5f) * 0.5f,
            from.z};
}

// How far a planned route walks: from the unit through the centres of its cells, in world units.
static float RouteLength(const CUnitPath& path, const CVector& from)
{
    float length = 0.0f;
    CVector at = from;
    // The goal's cells are walked first and the path's own cells after them; swapping the two
    // would add a false leap between the parts.
    for (const CRouteList* cells : {&path.goal.cells, &path.cells})
        for (const CRouteCell& cell : *cells) {
            const CVector centre{(static_cast<float>(cell.x) + 0.5f) * 0.5f, (static_cast<float>(cell.y) + 0.5f) * 0.5f,
                                 0.0f};
            length += std::sqrt(DistanceSquared2D(at, centre));
            at = centre;
        }
    return length;
}

// A height test for blows and interactions. A living target of movement class 0 must have its size
// plus its height above 0 below 1.5: size 1.0 at height 0.4 passes, at height 0.5 it fails. Ranged
// attacks, spells, dead targets and other movement classes are not limited.
bool CUnitServer::CanReachTarget(const CUnitOrder& order)
{
    if (order.type != OrderType::Attack && order.type != OrderType::Interact)
        return true;
    CUnit* target = AsUnit(order.target.Get());
    if (target == nullptr || target->dead || target->movementClass != 0)
        return true;
    if (order.type == OrderType::Attack && IsRangedType(GetAttackWeaponType()))
        return true;
    const CUnitPrototype* prototype = target->GetPrototype();
    const float size = prototype != nullptr ? prototype->size : 0.0f;
    return size + target->m_LocalPosition.z < 1.5f;
}

bool CUnitServer::CanAttackTarget(const CUnitOrder& order)
{
    // The plan is thrown away; what counts is whether one can be made.
    CActionPlan plan;
    return CanReachTarget(order) && PlanAction(order, plan);
}

// Planning reads the unit's own position, so the unit is moved there for the length of the test
// and put back. Nothing may return between the two assignments, or the unit would stay at the
// trial position. It keeps its present heading, so the turn is judged from that.
bool CUnitServer::CanAttackTargetFrom(const CUnitOrder& order, const CVector& position)
{
    const CVector saved = m_Unit->m_LocalPosition;
    m_Unit->m_LocalPosition = position;
    const bool can = CanAttackTarget(order);
    m_Unit->m_LocalPosition = saved;
    return can;
}

// Decides whether an order is accepted and may write the chosen use spot into it. On false the
// issuing methods clear the order. Units without an owner pass unchecked, except that their
// interactions still go through the search for a use spot.
bool CUnitServer::ValidateOrder(CUnitOrder& order, int ack)
{
    if (m_Unit == nullptr)
        return false;
    const bool hasPlayer = m_Unit->HasOwner();
    if (!hasPlayer && order.type != OrderType::Interact)
        return true;
    CMapObject* target = order.target.Get();
    // Taken before the order's height is overwritten below, so that the route search and the
    // preview keep the height asked for.
    CVector point = target != nullptr ? target->m_LocalPosition : CVector{order.point[0], order.point[1], order.point[2]};
    CUnitPlayerLink* link = GetPlayerLink();
    CServerUnitWorld* world = GetServerWorld();
    CAIMap* map = world != nullptr ? world->GetAIMap() : nullptr;
    const bool mapReady = map != nullptr && map->IsLoaded();
    order.point[2] = -1.0f;
    CUnitPath spotPath;
    bool spotFound = false;
    // Interactions of kind 0 may have fixed spots to stand on. The spot with the shortest walk is
    // chosen; a target that offers none is approached like any other.
    if (order.type == OrderType::Interact && order.param == 0 && target != nullptr) {
        std::vector<CVector> spots;
        target->GetUsePoints(spots, 0.0f);
        if (!spots.empty()) {
            float best = 0.0f;
            for (const CVector& spot : spots) {
                CUnitPath path;
                if (!mapReady || !map->FindPath(m_Unit, spot, path, kSearchLimit, 0.0f))
                    continue;
                const CVector end = RouteEnd(path, m_Unit->m_LocalPosition);
                // 0.04 is 0.2 squared, the same reach that GetActionReach gives for a use spot. A
                // route that ends farther off would bring the unit to a place from which
                // PlanAction refuses to start.
                if (DistanceSquared2D(end, spot) >= 0.04f)
                    continue;
                const float length = RouteLength(path, m_Unit->m_LocalPosition);
                // On equal lengths the earlier spot stays.
                if (!spotFound || length < best) {
                    best = length;
                    spotFound = true;
                    spotPath = path;
                    order.useSpot = 1;
                    order.point[0] = spot.x;
                    order.point[1] = spot.y;
                    order.point[2] = spot.z;
                }
            }
            // The target has spots but none can be walked to, which also happens while the map is
            // not loaded. The order is refused without trying the target's own position.
            if (!spotFound) {
                if (link != nullptr)
                    link->SendRoutePreview(m_Unit, {}, point, RouteKind::None, 1, kNoEstimate);
                PlayAck(kUnreachableAck);
                return false;
            }
        }
    }
    if (!hasPlayer)
        return true;
    CActionPlan plan;
    // The action can start from where the unit stands, so the preview carries no route.
    if (CanReachTarget(order) && PlanAction(order, plan)) {
        if (link != nullptr)
            link->SendRoutePreview(m_Unit, {}, point, RouteKind::None, 0, kNoEstimate);
        PlayAck(ack);
        return true;
    }
    CUnitPath path = spotPath;
    if (!spotFound && mapReady) {
        // The target is taken out of the object grid during the search so that its own cells do
        // not block the way to it. It goes back whether or not a route was found, but only if it
        // had been there.
        const bool inGrid = target != nullptr && map->GetObjectGrid().Remove(target);
        if (!map->FindPath(m_Unit, point, path, kSearchLimit, 0.0f))
            path.BeginHere(m_Unit);
        if (inGrid)
            map->GetObjectGrid().Insert(target);
    }
    const CVector end = RouteEnd(path, m_Unit->m_LocalPosition);
    // The action is planned a second time as if the unit already stood at the end of the route. A
    // route alone is not enough: the height, the reach and the line of fire must also hold there.
    const bool reachable = CanReachTarget(order) && CanAttackTargetFrom(order, end);
    const float estimate = reachable && !spotFound ? EstimateApproachTime(order, path) : kNoEstimate;
    RouteKind kind = RouteKind::Use;
    if (order.type == OrderType::Attack)
        kind = RouteKind::Attack;
    else if (order.type == OrderType::UseAt || order.type == OrderType::Use) {
        auto* spell = dynamic_cast<CSpell*>(GetActionSpell(order.param));
        if (spell != nullptr && GetSpellCastingType(*spell) == 0)
            kind = RouteKind::Attack;
    }
    if (link != nullptr) {
        CPathGoal preview;
        path.CopyTo(preview);
        // Sent before the verdict, so a refused order still shows its route, flagged with 1
        // instead of 0.
        link->SendRoutePreview(m_Unit, preview.cells, point, kind, reachable ? 0 : 1, estimate);
    }
    if (reachable) {
        PlayAck(ack);
        return true;
    }
    PlayAck(order.type == OrderType::Attack ? kAttackUnreachableAck : kUnreachableAck);
    return false;
}

void CUnitServer::OrderAttack(CMapObject* target, int32_t location, bool run, int ack)
{
    if (target == nullptr || target == m_Unit || m_Unit == nullptr)
        return;
    // A body part that is no longer intact cannot be singled out, so the blow falls back to
    // location 6, which PlanAction does not count as a called shot.
    if (CUnitServer* half = ServerHalf(target); half != nullptr && location >= 0 && location < 6 &&
                                                half->m_Params.bodyParts[location].state != HL_INTACT)
        location = 6;
    m_Next.Clear();
    m_Next.type = OrderType::Attack;
    m_Next.param = location;
    m_Next.target.Assign(target);
    m_Next.run = run ? 1 : 0;
    // ValidateOrder makes the same test, but would answer with the general unreachable
    // acknowledgement; asking first gives the player the precise one.
    if (!CanReachTarget(m_Next)) {
        PlayAck(kTooHighAck);
        m_Next.Clear();
        return;
    }
    if (!ValidateOrder(m_Next, ack))
        m_Next.Clear();
}

// Sorts a use into three ways: a scroll acts now, a trap becomes a self use, and the rest becomes
// an order in m_Next that has to pass ValidateOrder.
void CUnitServer::IssueUse(OrderType type, int32_t code, CMapObject* target, const CVector& point, bool run)
{
    if (m_Unit == nullptr)
        return;
    CUnitItem* quick = GetUsableQuickItem(code);
    if (quick != nullptr && quick->GetPrototypeKind() == CUnitItem::kSpellQuickKind) {
        // A scroll is read at once: no order is written.
        CUnitSpell* spell = quick->GetSpellRecord();
        CServerUnitWorld* world = GetServerWorld();
        // A scroll with no uses left does nothing, yet still ends here instead of becoming an
        // order.
        if (quick->GetCount() > 0 && spell != nullptr && world != nullptr) {
            world->CastSpell(m_Unit, spell, target, target != nullptr ? target->m_LocalPosition : point);
            world->UseItemCharge(m_Unit, quick);
            // The last use empties the quick slot.
            if (quick->GetCount() <= 0)
                m_Unit->RemoveQuickItem(static_cast<int>(static_cast<uint32_t>(code) & ~kQuickSlotBit));
        }
        return;
    }
    if (IsTrapQuickItem(code)) {
        // A trap is not aimed: whatever the use names, the unit lays it where it stands.
        OrderUseSelf(code);
        return;
    }
    CUnitSpell* spell = GetActionSpell(code);
    const bool silenced = (m_Unit->GetState() & kSilenced) != 0;
    auto* record = dynamic_cast<CSpell*>(spell);
    // The skill is asked of owned units casting from a spell slot; quick items need none. The
    // value is rounded before it is compared, so a skill of 24.6 counts as 25 and meets a
    // requirement of 25.
    const bool lacksSkill = m_Unit->HasOwner() && !(static_cast<uint32_t>(code) & kQuickSlotBit) && record != nullptr &&
                            std::lround(m_Params.GetSkillValue(GetSpellSchool(*record))) < record->requiredSkill;
    if (silenced || lacksSkill) {
        PlayAck(kUnusableAck);
        return;
    }
    m_Next.Clear();
    m_Next.type = type;
    m_Next.param = code;
    m_Next.target.Assign(target);
    m_Next.point[0] = point.x;
    m_Next.point[1] = point.y;
    m_Next.point[2] = point.z;
    m_Next.run = run ? 1 : 0;
    // Payment decides only which acknowledgement plays. An order that cannot be paid now is still
    // accepted, in silence, because BeginAction asks again when the unit is ready to act and its
    // mana may have changed by then.
    if (!ValidateOrder(m_Next, CanPay(m_Next) ? kUseAcceptedAck : kNoAck))
        m_Next.Clear();
}

void CUnitServer::OrderUseAt(int32_t code, const CVector& point, bool run)
{
    IssueUse(OrderType::UseAt, code, nullptr, point, run);
}

void CUnitServer::OrderUse(int32_t code, CMapObject* target, bool run)
{
    IssueUse(OrderType::Use, code, target, target != nullptr ? target->m_LocalPosition : CVector{}, run);
}

// The kind goes into the order's parameter, where it later selects the animation and tells whether
// a dead target is allowed.
void CUnitServer::IssueInteraction(CMapObject* target, int32_t kind, int32_t word, bool run, int ack)
{
    m_Next.Clear();
    m_Next.type = OrderType::Interact;
    m_Next.param = kind;
    m_Next.target.Assign(target);
    m_Next.word = word;
    m_Next.run = run ? 1 : 0;
    if (!ValidateOrder(m_Next, ack))
        m_Next.Clear();
}

// Alone among the interactions this one does not look at whether the target is dead; StepAction
// accepts both for kind 0.
void CUnitServer::OrderScience(CMapObject* target, int32_t other, bool run)
{
    if (target != nullptr)
        IssueInteraction(target, 0, other, run, kScienceAck);
}

void CUnitServer::OrderSteal(CMapObject* target, bool run)
{
    if (target == nullptr || target == m_Unit || target->IsDead())
        return;
    IssueInteraction(target, 1, 0, run, kStealAck);
}

void CUnitServer::OrderTame(CMapObject* target, bool run)
{
    CUnit* unit = AsUnit(target);
    // Humans cannot be tamed, nor can a unit that already belongs to the same player.
    if (target == nullptr || target == m_Unit || target->IsDead() || target->GetType() == CUnit::kHumanKind ||
        (unit != nullptr && unit->HasOwner() && unit->GetOwnerPlayer() == m_Unit->GetOwnerPlayer()))
        return;
    IssueInteraction(target, 2, 0, run, kScienceAck);
}

void CUnitServer::OrderLoot(CMapObject* target, bool run)
{
    // The reverse of the theft test: only something dead can be looted.
    if (target == nullptr || target == m_Unit || !target->IsDead())
        return;
    IssueInteraction(target, CUnitOrder::kLootKind, 0, run, kLootAck);
}

// Tells whether the unit can afford a use, without taking anything.
bool CUnitServer::CanPay(const CUnitOrder& order)
{
    if (static_cast<uint32_t>(order.param) & kQuickSlotBit) {
        CUnitItem* item = GetUsableQuickItem(order.param);
        CUnitSpell* spell = item != nullptr ? item->GetSpellRecord() : nullptr;
        if (spell == nullptr)
            return false;
        // A wand pays the full mana cost from its charge, without the unit's cost factor. Other
        // quick items need no mana at all.
        return item->GetPrototypeKind() != CUnitItem::kWandKind || item->GetCharge() >= spell->GetManaCost();
    }
    CUnitSpell* spell = GetActionSpell(order.param);
    if (spell == nullptr)
        return false;
    if (!m_Unit->HasOwner())
        return true;
    // With a cost factor of 0.5, a spell of cost 10 needs 5 mana; having exactly 5 is enough.
    return !(m_Params.GetManaCostFactor() * spell->GetManaCost() > m_Unit->GetDefence().mana);
}
