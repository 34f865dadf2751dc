// The hill country at its busiest, as the AI benchmark runs it: 500 AI units of the zone's sides
// (guards, patrols, wolf sentries and a hundred of them fighting in pairs) and four players with
// four heroes each, ticked by the server world. What the world holds after some ticks (every
// unit's place, facing, life, motivation, action, orders, sight and suspicion) is pinned as a
// digest, so that work on the speed of a tick can't change what the units decide.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "aiscenario/AIScenario.h"
#include "ai/brain/Motivation.h"
#include "ai/brain/UnitBrain.h"
#include "core/math/IsaacRandom.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"

namespace {

class CDigest {
public:
    void Add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            m_Value ^= bytes[i];
            m_Value *= 0x100000001B3ull;
        }
    }
    void Add(int32_t v) { Add(&v, sizeof v); }
    void Add(float v) { Add(&v, sizeof v); }
    uint64_t Value() const { return m_Value; }

private:
    uint64_t m_Value = 0xCBF29CE484222325ull;
};

uint64_t DigestOf(const CAIScenario& scenario)
{
    CDigest digest;
    for (CUnit* unit : scenario.GetUnits()) {
        digest.Add(unit->GetKey());
        digest.Add(unit->m_LocalPosition.x);
        digest.Add(unit->m_LocalPosition.y);
        digest.Add(unit->m_LocalPosition.z);
        digest.Add(unit->m_LocalOrientation.w);
        digest.Add(unit->m_LocalOrientation.z);
        digest.Add(static_cast<int32_t>(unit->IsDead()));
        auto* half = dynamic_cast<CUnitServer*>(unit->GetHalf());
        if (half == nullptr)
            continue;
        digest.Add(static_cast<int32_t>(half->GetCurrentOrder().type));
        digest.Add(static_cast<int32_t>(half->GetNextOrder().type));
        digest.Add(half->GetCurrentOrder().point[0]);
        digest.Add(half->GetCurrentOrder().point[1]);
        const CUnitBrain* brain = GetUnitBrain(unit);
        if (brain == nullptr)
            continue;
        const CMotivation* current = brain->GetCurrentMotivation();
        digest.Add(current != nullptr ? static_cast<int32_t>(current->GetType()) : -1);
        digest.Add(static_cast<int32_t>(brain->GetActionState()));
        CAIPerception& perception = const_cast<CUnitBrain*>(brain)->GetPerception();
        for (const auto& seen : perception.GetSeen())
            digest.Add(seen.GetKey());
        digest.Add(perception.GetSuspicionLevel());
        digest.Add(perception.GetSuspicionPoint().x);
        digest.Add(perception.GetSuspicionPoint().y);
    }
    return digest.Value();
}

TEST(BusyZoneTest, TheBusyHillsTickAsTheyDid)
{
    // The scenario seeds the game's generator only where nothing else has: seed it as it would.
    CIsaacRandom::Words words{};
    words[0] = 1;
    GetIsaacRandom().InitSeeded(words);
    SScenarioSetup setup;
    setup.fighters = 100;
    setup.guards = 150;
    setup.patrols = 150;
    setup.sentries = 100;
    setup.players = 4;
    setup.heroesPerPlayer = 4;
    setup.playerOrderPeriod = 150;
    CAIScenario scenario(setup);
    ASSERT_TRUE(scenario.IsReady()) << scenario.GetError();
    ASSERT_GT(scenario.GetUnits().size(), 500u);
    // Through the first fights, a round of the players' orders and the wake-ups of the whole zone.
    // Taken from the world as it ticked before its tick was made faster (the sanitizer and the
    // release builds agree on them), pinned again when the sample's archers came down to the
    // ground and its spells that units carry were aimed at units (the digests held over the faster
    // tick with the sample as it was), and again when a unit whose one-shot animation ends came to
    // take its next order in the next tick's order step rather than at once.
    const uint64_t expected[] = {0x86a5f2016423b606ull, 0x85c65206302b3028ull, 0x5c81ace8f33ca3d7ull,
                                 0xc14ff988bec23bcdull};
    for (int t = 1; t <= 160; ++t) {
        scenario.Tick();
        if (t % 40 == 0) {
            EXPECT_EQ(DigestOf(scenario), expected[t / 40 - 1]) << "after tick " << t;
        }
    }
}

} // namespace
