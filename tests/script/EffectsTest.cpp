#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"

namespace {

int Count(const std::vector<std::string>& log, const std::string& prefix)
{
    int count = 0;
    for (const std::string& line : log)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

} // namespace

class ScriptEffectsTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        Compile("WorldScript( )");
    }
    CBaseObject* NewEffect(ClassId classId)
    {
        CBaseObject* effect = effects.CreateEffect(classId);
        effects.log.clear();
        return effect;
    }
};

TEST_F(ScriptEffectsTest, PointLightsMoveForTheirTicksAndAreReleasedAtTheEnd)
{
    SScriptPointLight& moving = script.pointLights[3];
    moving.effect.effect = NewEffect(ClassId::CEffectPointLight);
    int32_t key = moving.effect.effect.GetKey();
    moving.moving = 1;
    moving.deleteAtEnd = 1;
    moving.ticks = 3;
    moving.velocity[0] = 1.0f;
    SScriptPointLight& still = script.pointLights[7];
    still.effect.effect = NewEffect(ClassId::CEffectPointLight);
    still.moving = 1;
    still.ticks = 0;

    for (int tick = 1; tick <= 3; ++tick) {
        script.Run();
        EXPECT_EQ(Count(effects.log, "move " + std::to_string(key)), tick);
        EXPECT_TRUE(moving.effect.effect);
    }
    EXPECT_EQ(still.moving, 0);
    EXPECT_TRUE(still.effect.effect);
    script.Run();
    EXPECT_FALSE(moving.effect.effect);
    EXPECT_EQ(effects.log.back(), "remove " + std::to_string(key));
    EXPECT_EQ(Count(effects.log, "move"), 3);

    // A reset releases every light that is left and keeps all 256 slots.
    script.Reset();
    EXPECT_EQ(effects.log.back().rfind("remove", 0), 0u);
    EXPECT_EQ(script.pointLights.size(), 256u);
    EXPECT_FALSE(still.effect.effect);
}

TEST_F(ScriptEffectsTest, ParticleSourcesLiveForTheirLifetime)
{
    SScriptParticleSource timed;
    timed.effect.effect = NewEffect(ClassId::CEffectParticle);
    timed.lifetime = 3;
    script.particleSources.push_back(std::move(timed));
    SScriptParticleSource forever;
    forever.effect.effect = NewEffect(ClassId::CEffectParticle);
    forever.lifetime = -1;
    script.particleSources.push_back(std::move(forever));

    // 3, 2, 1, 0, then removed in the run after the count reached 0.
    for (int expected : {2, 1, 0}) {
        script.Run();
        ASSERT_EQ(script.particleSources.size(), 2u);
        EXPECT_EQ(script.particleSources.front().lifetime, expected);
    }
    script.Run();
    ASSERT_EQ(script.particleSources.size(), 1u);
    EXPECT_EQ(script.particleSources.front().lifetime, -1);
    EXPECT_EQ(Count(effects.log, "remove"), 1);
}

TEST_F(ScriptEffectsTest, RandomizedSoundSourcesPlayAgainWithinTheirInterval)
{
    SScriptFXSource randomized;
    randomized.randomized = 1;
    randomized.sound = "wind.wav";
    randomized.position[0] = 100.0f;
    randomized.position[1] = 200.0f;
    randomized.position[2] = 5.0f;
    randomized.radius = 10.0f;
    randomized.minimum = 10;
    randomized.maximum = 20;
    randomized.value1 = 7;
    randomized.value2 = 9;
    script.fxSources.push_back(randomized);
    SScriptFXSource plain;
    plain.effect.effect = NewEffect(ClassId::CEffectSound);
    script.fxSources.push_back(std::move(plain));

    std::vector<int> plays;
    for (int tick = 1; tick <= 200; ++tick) {
        size_t before = effects.log.size();
        script.Run();
        if (effects.log.size() != before)
            plays.push_back(tick);
    }
    ASSERT_GE(plays.size(), 10u);
    EXPECT_EQ(plays[0], 1);
    for (size_t i = 1; i < plays.size(); ++i) {
        EXPECT_GE(plays[i] - plays[i - 1], 10);
        EXPECT_LE(plays[i] - plays[i - 1], 20);
    }
    EXPECT_EQ(Count(effects.log, "create 72"), static_cast<int>(plays.size()));
    EXPECT_EQ(Count(effects.log, "remove"), static_cast<int>(plays.size()) - 1);
    EXPECT_NE(effects.log.back().find("wind.wav 7 9"), std::string::npos);
    for (const auto& position : effects.positions) {
        EXPECT_LE(std::fabs(position[0] - 100.0f), 10.0f);
        EXPECT_LE(std::fabs(position[1] - 200.0f), 10.0f);
        EXPECT_EQ(position[2], 5.0f);
    }
}
