// A server world where units fight: it records what blows, spells and reactions ask of the world,
// gives every unit a brain that remembers its target, forced watches and heard claims, and ticks
// the units with the fighting joined into their tick.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/ConsoleStream.h"
#include "core/streams/DataStream.h"
#include "world/units/ServerUnitFixtures.h"
#include "world/units/server/combat/CombatRecords.h"
#include "world/units/server/combat/UnitCombatRules.h"

namespace unit_fixtures {

class CCombatTestBrain : public CUnitBrainLink, public CCombatBrain {
public:
    void Reset() override {}
    void Clear() override {}
    void Update() override {}
    CUnit* GetLeader() override { return nullptr; }
    int32_t GetState() override { return 0; }
    // Forgets the target when that object leaves the world, so the plain pointer is not left
    // pointing at a removed unit.
    void OnObjectRemoved(CMapObject* object) override
    {
        if (object == target)
            target = nullptr;
    }

    void SetTarget(CUnit* unit) override { target = unit; }
    void StopAction() override { ++stopped; }
    // Keeps the type and drops the second value, so tests can compare which motivations were added
    // and in what order.
    void AddMotivation(int32_t type, int32_t) override { motivations.push_back(type); }
    void RemoveMotivations(int32_t type) override { std::erase(motivations, type); }
    void ClearMemory() override {}
    void ForgetEnemies() override {}
    void ReevaluateArmament() override {}
    // Sight is granted for any unit, so no fight in these tests fails because the brain did not
    // notice its opponent.
    bool Sees(CUnit*) override { return true; }
    std::vector<CUnit*>& GetForcedWatch() override { return watched; }
    float GetClaimRadius() override { return 20.0f; }
    void HearClaim(uint32_t, int32_t, const char* text) override { claims.push_back(text); }
    void SeeCorpse(CUnit*) override {}
    // The brain's own block: the number of motivations it holds.
    void Save(CDataStream& stream) override { stream.WriteInt32(static_cast<int32_t>(motivations.size())); }
    // The count is parked in pending and motivations stays untouched, so a load that fails later
    // in the stream can still leave the brain as it was. CommitSaved applies it.
    bool ReadSaved(CDataStream& stream) override
    {
        pending = stream.ReadInt32();
        return stream.IsOk();
    }
    // Only the number was saved, not the types, so the list is rebuilt with the tamed motivation:
    // a saved count of 2 gives two of them.
    void CommitSaved() override { motivations.assign(static_cast<size_t>(pending), CCombatBrain::kTamedMotivation); }

    CUnit* target = nullptr;
    int stopped = 0;
    std::vector<int32_t> motivations;
    std::vector<CUnit*> watched;
    std::vector<std::string> claims;
    int32_t pending = 0;
};

class CCombatTestWorld : public CServerUnitTestWorld {
public:
    using CServerUnitTestWorld::CServerUnitTestWorld;

    // Each unit's brain is of the test type, which is what lets BrainOf cast to it.
    std::unique_ptr<CUnitBrainLink> CreateBrain(CUnitServer*) override { return std::make_unique<CCombatTestBrain>(); }
    CUnitActionRules* GetActionRules() override { return &GetUnitCombatRules(); }
    void LaunchArrow(CUnit* attacker, CMapObject* target, const CVector&, const CDamageRecord& record) override
    {
        arrows.push_back({attacker, target, record});
    }
    void CastSpell(CUnit*, CUnitSpell*, CMapObject*, const CVector&) override { ++casts; }
    void GiveExperience(CUnitOwner* player, float amount) override { experience.push_back({player, amount}); }
    bool IsNetworkGame() override { return network; }
    // Keys are stored instead of pointers, so the pairs can be compared with plain numbers.
    void MarkAttacked(CUnit* attacker, CUnit* victim, int32_t) override
    {
        attacks.push_back({attacker->GetKey(), victim->GetKey()});
    }
    // The removal is noted and nothing is destroyed here, so a test can still look at the unit
    // afterwards.
    void RemoveObject(CMapObject* object) override { removed.push_back(object); }
    // Every other placed unit is perceived whatever its distance. The results are appended; the
    // list is not emptied first.
    void GetPerceivedUnits(CUnit* unit, std::vector<CUnit*>& out) override
    {
        for (CUnit* other : placed)
            if (other != unit)
                out.push_back(other);
    }

    // Gives null when the unit has no brain or one of another type, so check it where a brain is
    // not certain.
    static CCombatTestBrain* BrainOf(CUnit* unit)
    {
        return dynamic_cast<CCombatTestBrain*>(ServerUnitHalf(unit)->GetBrain());
    }

    // The clock moves on before any unit acts, so all units of one tick read the same time. They
    // act in the order of the list; two runs that are to be compared must pass them in the same
    // order.
    void CombatTick(const std::vector<CUnit*>& units)
    {
        ++tick;
        map.SetWorldTick(tick);
        for (CUnit* unit : units)
            ServerUnitHalf(unit)->Segment();
    }

    struct SArrow {
        CUnit* attacker;
        CMapObject* target;
        CDamageRecord record;
    };
    std::vector<SArrow> arrows;
    int casts = 0;
    bool network = false;
    std::vector<std::pair<CUnitOwner*, float>> experience;
    std::vector<std::pair<int32_t, int32_t>> attacks;
    std::vector<CMapObject*> removed;
};

// Collects the text that reaches the ai stream while it lives.
class CAiCapture {
public:
    CAiCapture()
    {
        // The text is shared by all captures and stays after one ends, so it is emptied at the
        // start of the next.
        text().clear();
        m_OldMask = g_consoleFilterMask;
        g_consoleFilterMask = CONSOLE_AI;
        SetConsoleTextSink([](const std::string& line) { text() += line; });
    }
    ~CAiCapture()
    {
        // The sink goes first: once the old mask is back, other categories could pass and would
        // otherwise still be collected.
        SetConsoleTextSink(nullptr);
        g_consoleFilterMask = m_OldMask;
    }
    // A static string lets the sink be a lambda without captures, which holds no pointer to this
    // object. Two captures alive at once would share the text.
    static std::string& text()
    {
        static std::string collected;
        return collected;
    }

private:
    int m_OldMask = 0;
};

} // namespace unit_fixtures
