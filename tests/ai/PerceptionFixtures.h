// Server units on the sample zone whose brains are small fakes around a real perception and real
// combat options: the tests set what a brain would know (its action, its aggression, the unit's
// fighting values) and record the orders the combat choice gives.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "ai/perception/CombatOptions.h"
#include "runtime/ConsoleStream.h"
#include "world/units/ServerUnitFixtures.h"
#include "world/units/server/UnitOrder.h"

namespace perception_fixtures {

using namespace unit_fixtures;

class CFakeBrain : public CUnitBrainLink, public CAIBrainView {
public:
    explicit CFakeBrain(CUnitServer* half) : m_Half(half) {}

    // CUnitBrainLink: the tests drive the perception themselves.
    // The world drops every counted reference through these before its objects go.
    void Reset() override
    {
        perception.Reset();
        actionObject.Reset();
    }
    void Clear() override { Reset(); }
    void Update() override {}
    CUnit* GetLeader() override { return nullptr; }
    int32_t GetState() override { return 0; }
    void OnObjectRemoved(CMapObject* object) override { perception.OnObjectRemoved(object); }

    CUnit* GetUnit() const override { return m_Half->GetUnit(); }
    BrainAction GetActionState() const override { return actionState; }
    CMapObject* GetActionObject() const override { return actionObject.Get(); }
    int32_t GetActionSlot() const override { return actionSlot; }
    void SetAction(BrainAction state, CMapObject* object, int32_t slot) override
    {
        actionState = state;
        actionObject = object;
        actionSlot = slot;
    }
    void OrderAttack(CMapObject* target) override
    {
        orders.push_back("attack " + std::to_string(target->GetKey()));
        SetAction(BrainAction::Attacking, target, actionSlot);
    }
    CMapObject* GetAggressionTarget() override { return aggressionTarget; }
    bool HasActiveAggression() override { return activeAggression; }
    bool IsEnemyInSight() const override { return enemyInSight; }
    bool IsNearRoute(const CVector&, float) const override { return nearRoute; }
    CAIPerception& GetPerception() override { return perception; }
    CCombatOptions& GetCombatOptions() override { return options; }
    bool CanAttackTargetFrom(const CUnitOrder& order, const CVector&) override
    {
        return !refused.contains(order.target.Get());
    }
    void OrderUse(int32_t slot, CMapObject* target, uint8_t) override
    {
        orders.push_back("use " + std::to_string(slot) + " " + std::to_string(target->GetKey()));
    }
    bool IsInstantQuickItem(int32_t) override { return false; }
    bool GetSpellFacts(int32_t slot, SSpellFacts& out) override
    {
        auto found = spells.find(slot);
        if (found == spells.end())
            return false;
        out = found->second;
        return true;
    }
    void GetCombatFacts(SCombatFacts& out) override { out = facts; }

    CAIPerception perception;
    CCombatOptions options;
    BrainAction actionState = BrainAction::Idle;
    CInstanceRef<CMapObject> actionObject;
    int32_t actionSlot = 0;
    CMapObject* aggressionTarget = nullptr;
    bool activeAggression = false;
    bool enemyInSight = false;
    bool nearRoute = true;
    std::map<int32_t, SSpellFacts> spells;
    SCombatFacts facts;
    std::map<CMapObject*, bool> refused;
    std::vector<std::string> orders;

private:
    CUnitServer* m_Half;
};

class CPerceptionWorld : public CServerUnitTestWorld {
public:
    explicit CPerceptionWorld(const CTestInstallation& installation) : CServerUnitTestWorld(installation) {}

    std::unique_ptr<CUnitBrainLink> CreateBrain(CUnitServer* half) override { return std::make_unique<CFakeBrain>(half); }

    // A unit with a fake brain, facing -y, with the given sight, sense of life and hearing; it
    // sees every unit as visible as itself (presence 1).
    CUnit* Place(const CVector& at, int32_t key, int32_t side, float sight = 20.0f, float senseLife = 0.0f)
    {
        CUnit* unit = PlaceUnit(at, key);
        unit->side = side;
        ServerUnitHalf(unit)->Segment();
        CUnitParams& p = ServerUnitHalf(unit)->GetParams();
        for (int i = 0; i < kSenseCount; ++i)
            p.senses[i] = p.presence[i] = {0.0f, 0.0f};
        p.senses[0] = {sight, sight};
        p.senses[2] = {senseLife, senseLife};
        p.senses[3] = {10.0f, 10.0f};
        p.presence[0] = p.presence[2] = p.presence[3] = {1.0f, 1.0f};
        p.sightCosine = 0.5f;
        p.sightExtra = 0.0f;
        unit->m_LocalOrientation = CQuaternion{};
        // Eyes 1.6 over the ground (the test units have no figure to measure).
        unit->boundsFlags &= ~CObject3D::kBoxComputed;
        unit->radius = 0.0f;
        unit->boundsCentre.z = 1.6f;
        return unit;
    }

    static CFakeBrain& Brain(CUnit* unit) { return *dynamic_cast<CFakeBrain*>(ServerUnitHalf(unit)->GetBrain()); }
};

// Collects the lines written to the AI stream while it lives.
class CAiLines {
public:
    CAiLines()
    {
        g_lines = &lines;
        m_Mask = g_consoleFilterMask;
        g_consoleFilterMask |= CONSOLE_AI;
        SetConsoleTextSink([](const std::string& text) {
            if (g_lines != nullptr)
                g_lines->push_back(text);
        });
    }
    ~CAiLines()
    {
        SetConsoleTextSink(nullptr);
        g_consoleFilterMask = m_Mask;
        g_lines = nullptr;
    }
    bool Has(const std::string& part) const
    {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    size_t Count(const std::string& part) const
    {
        size_t n = 0;
        for (const std::string& line : lines)
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    std::vector<std::string> lines;

private:
    static inline std::vector<std::string>* g_lines = nullptr;
    int m_Mask = 0;
};

} // namespace perception_fixtures
