// Server units on the sample zone with real brains: a world that answers the brain's alarms,
// player units and saved keys, and unit actions that record the fighting orders the brain gives.
#pragma once
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/PerceptionFixtures.h"
#include "ai/brain/BrainServices.h"
#include "ai/brain/UnitBrain.h"
#include "ai/perception/AIBrainView.h"
#include "world/units/server/UnitOrder.h"

namespace brain_fixtures {

using namespace perception_fixtures;

// The fighting orders as text ("attack 12 ack 28", "use 3 12", "useat 3", "interact 12 1",
// "plan"), and what the tests say the units can do.
class CRecordingActions : public CBrainUnitActions {
public:
    void OrderAttack(CUnitServer& half, CMapObject* target, int32_t, bool, int32_t ack) override
    {
        // Reads the target's key at once, so an attack order must come with a target.
        Log(half, "attack " + std::to_string(target->GetKey()) + " ack " + std::to_string(ack));
    }
    void OrderUse(CUnitServer& half, int32_t slot, CMapObject* target, bool) override
    {
        Log(half, "use " + std::to_string(slot) + " " + std::to_string(target->GetKey()));
    }
    void OrderUseAt(CUnitServer& half, int32_t slot, const CVector&, bool) override
    {
        Log(half, "useat " + std::to_string(slot));
    }
    // Reports 1 for any object and kind, and the order is logged before that.
    int32_t OrderInteract(CUnitServer& half, CMapObject* object, int32_t kind, int32_t, bool) override
    {
        Log(half, "interact " + std::to_string(object->GetKey()) + " " + std::to_string(kind));
        return 1;
    }
    void PlanMoveTo(CUnitServer& half, const CVector&, bool, bool, float) override { Log(half, "plan"); }
    bool IsInstantQuickItem(CUnitServer&, int32_t) override { return false; }
    bool CanAttackTarget(CUnitServer&, const CUnitOrder&) override { return canAttack; }
    // Without a reach, or without a target to measure to, the answer is canAttack alone. Otherwise
    // the squared ground distance from the place is compared, with the limit included: at a reach
    // of 5, a target 3 along x and 4 along y away gives 9 + 16 = 25 and can be attacked. canAttack
    // set to false rules out both ways.
    bool CanAttackTargetFrom(CUnitServer&, const CUnitOrder& order, const CVector& place) override
    {
        if (reach <= 0.0f || order.target.Get() == nullptr)
            return canAttack;
        const CVector& at = order.target->m_LocalPosition;
        return canAttack && (at.x - place.x) * (at.x - place.x) + (at.y - place.y) * (at.y - place.y) <= reach * reach;
    }
    // Being in the map is what counts here, not the stored bool, so a test makes a unit a melee
    // one by leaving it out.
    bool HasRangedAttack(CUnitServer& half) override { return ranged.contains(half.GetUnit()); }
    // Looking up a unit with no entry adds one set to false, so units start outside the combat
    // stance.
    bool HasCombatStance(CUnitServer& half) override { return stance[half.GetUnit()]; }
    void SetCombatStance(CUnitServer& half, bool on) override { stance[half.GetUnit()] = on; }
    // Refuses any slot and leaves the facts untouched.
    bool GetSpellFacts(CUnitServer&, int32_t, SSpellFacts&) override { return false; }
    void GetCombatFacts(CUnitServer& half, SCombatFacts& out) override
    {
        // Clears whatever the caller's struct held, so the facts depend only on the values set
        // here.
        out = SCombatFacts();
        out.weaponRange = 1.5f;
        out.weaponDamage[1] = 20;
        out.hitPoints = out.maxHitPoints = out.healthyMaxHitPoints = 100;
        (void)half;
    }

    // Returns a copy, empty for a unit with no orders yet. It uses find because operator[] would
    // add an entry and cannot be used in a const method.
    std::vector<std::string> OrdersOf(CUnit* unit) const
    {
        auto found = orders.find(unit);
        return found != orders.end() ? found->second : std::vector<std::string>{};
    }

    std::map<CUnit*, std::vector<std::string>> orders;
    std::map<CUnit*, bool> stance;
    std::map<CUnit*, bool> ranged;
    bool canAttack = true;
    // Above 0: attacks reach only this far (2D) from the place they are tried from.
    float reach = 0.0f;

private:
    // Orders are appended per unit and are not cleared between ticks; a test that wants only the
    // new ones clears the map itself.
    void Log(CUnitServer& half, const std::string& text) { orders[half.GetUnit()].push_back(text); }
};

struct SAlarm {
    int32_t slot;
    CVector point;
    bool forced;
};

// Serves both as the world the units live in and as the answers the brains ask for. Calls from the
// brains end up in public fields: a test sets danger, alarmPoints or actions first, ticks the
// units, then reads alarms, activated and the orders.
class CBrainTestWorld : public CPerceptionWorld, public CBrainWorld {
public:
    explicit CBrainTestWorld(const CTestInstallation& installation) : CPerceptionWorld(installation) {}

    std::unique_ptr<CUnitBrainLink> CreateBrain(CUnitServer* half) override
    {
        auto brain = std::make_unique<CUnitBrain>(half);
        // The brain gets a pointer to the world's one set of actions, so a change to canAttack or
        // reach holds for all units at once.
        brain->SetActions(&actions);
        return brain;
    }

    void InvokeAlarm(int32_t slot, const CVector& point, bool forced) override
    {
        // Each call adds one entry here and one to alarmTicks, so the same index in both lists
        // means the same alarm.
        alarms.push_back({slot, point, forced});
        alarmTicks.push_back(tick);
    }
    void ActivateObject(CMapObject* object) override { activated.push_back(object); }
    // The array has five entries, so the slot must be 0 to 4.
    CVector GetAlarmPoint(int32_t slot) override { return alarmPoints[slot]; }
    // An object found under the key that is not a CMapObject comes back as null.
    CMapObject* FindObjectByKey(int32_t key) override { return dynamic_cast<CMapObject*>(objects.FindInstant(key)); }
    bool IsInCover(const CVector& point) override { return map.IsInCover(point); }
    int32_t GetDangerLevel(CUnitOwner*) override { return danger; }
    // Adds the player's units to the end of the list in the order they were placed, and does not
    // empty the list first.
    void GetPlayerUnits(CUnitOwner* player, std::vector<CUnit*>& out) override
    {
        for (CUnit* unit : placed)
            if (unit->GetOwnerPlayer() == player)
                out.push_back(unit);
    }

    // Dereferences the brain directly, so the unit must have one.
    static CUnitBrain& Brain(CUnit* unit) { return *GetUnitBrain(unit); }
    // Ticks every placed unit n times.
    void Run(int n)
    {
        // The list of placed units is handed over anew in each round, so units placed since the
        // last call take part.
        for (int i = 0; i < n; ++i)
            Tick(placed);
    }

    CRecordingActions actions;
    std::vector<SAlarm> alarms;
    std::vector<int32_t> alarmTicks;
    std::vector<CMapObject*> activated;
    CVector alarmPoints[5] = {};
    int32_t danger = 0;
};

// The distance between two points on the ground, heights aside.
inline float Distance2D(const CVector& a, const CVector& b)
{
    // Points (0, 0, 9) and (3, 4, 0) are 5 apart, because z is left out.
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace brain_fixtures
