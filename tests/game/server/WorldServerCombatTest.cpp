// Fighting in a server world: an arrow shot by one unit flies as an effect of the world and the
// target takes the blow through its own hit rules.
#include <gtest/gtest.h>
#include "game/server/WorldServerFixture.h"
#include "world/rules/DamageRecord.h"

TEST_F(WorldServerTest, ArrowFliesAsAnEffectAndTheTargetTakesTheHit)
{
    CUnit* archer = MakeUnit({30.0f, 30.0f, 0.0f});
    CUnit* target = MakeUnit({34.0f, 30.0f, 0.0f});
    ASSERT_NE(archer, nullptr);
    ASSERT_NE(target, nullptr);
    const float before = target->GetDefence().hitPoints;
    ASSERT_GT(before, 0.0f);

    const CDamageRecord blow; // the overwhelming blow
    const size_t effectsBefore = server.effects.size();
    server.LaunchArrow(archer, target, CVector{30.0f, 30.0f, 1.5f}, blow);
    ASSERT_EQ(server.effects.size(), effectsBefore + 1) << "the arrow is an effect of the world";

    for (int i = 0; i < 100 && server.effects.size() > effectsBefore; ++i)
        server.Tick();
    EXPECT_EQ(server.effects.size(), effectsBefore) << "the arrow ends when it arrives";
    EXPECT_LT(target->GetDefence().hitPoints, before);
    EXPECT_TRUE(target->dead) << "the unit's own hit rules let it die";
}

TEST_F(WorldServerTest, CastingGlowIsAnEffectUntilRemoved)
{
    CUnit* caster = MakeUnit({30.0f, 30.0f, 0.0f});
    const int32_t key = server.AddCastEffect(caster, 1, 1.0f);
    ASSERT_NE(key, -1);
    EXPECT_NE(server.FindEffectObject(key), nullptr);
    server.RemoveEffect(key);
    EXPECT_EQ(server.FindEffectObject(key), nullptr);
    EXPECT_EQ(server.AddCastEffect(nullptr, 1, 1.0f), -1);
}
