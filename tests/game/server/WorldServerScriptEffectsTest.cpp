// The zone script's effects in the real server world: what the script machine makes becomes an
// effect of the world's effects map, moves there, and leaves it when the script lets it go.
#include "game/server/WorldServerFixture.h"
#include "world/effects/EffectPointLight.h"
#include "world/effects/EffectSound.h"

namespace {

// The zone's script machine with a script loaded, so that it runs.
CScript& LoadedScript(CWorldServer& server)
{
    EXPECT_TRUE(server.zoneScriptMachine.Load("WorldScript( )", 1));
    return server.zoneScriptMachine.GetScript();
}

size_t CountEffects(CWorldServer& server, ClassId classId)
{
    size_t count = 0;
    for (auto& [key, effect] : server.effects)
        count += effect->GetClassId() == classId ? 1 : 0;
    return count;
}

TEST_F(WorldServerTest, AScriptsSoundSourcePlaysAsAWorldEffectAndIsReplacedWhenItReArms)
{
    CScript& script = LoadedScript(server);
    SScriptFXSource& source = script.fxSources.emplace_back();
    source.id = 4;
    source.sound = "ambient\\owl.wav";
    source.position[0] = 20.0f;
    source.position[1] = 30.0f;
    source.position[2] = 2.0f;
    source.value1 = 10;
    source.value2 = 60;
    source.randomized = 1;
    source.minimum = source.maximum = 3;
    const size_t before = CountEffects(server, ClassId::CEffectSound);
    script.Run();
    ASSERT_EQ(CountEffects(server, ClassId::CEffectSound), before + 1);
    auto* sound = dynamic_cast<CEffectSound*>(source.effect.effect.Get());
    ASSERT_NE(sound, nullptr);
    const int32_t first = sound->GetKey();
    EXPECT_EQ(server.effects.count(first), 1u);
    EXPECT_EQ(sound->name, "ambient\\owl.wav");
    EXPECT_EQ(sound->m_LocalPosition.x, 20.0f);
    EXPECT_EQ(sound->m_LocalPosition.y, 30.0f);
    EXPECT_EQ(sound->innerRadius, 10.0f);
    EXPECT_EQ(sound->outerRadius, 60.0f);
    EXPECT_EQ(sound->looped, 0);
    for (int i = 0; i < 3; ++i)
        script.Run();
    // Re-armed: the first sound left the world, a new one took its place.
    EXPECT_EQ(server.effects.count(first), 0u);
    ASSERT_TRUE(source.effect.effect);
    EXPECT_NE(source.effect.effect.GetKey(), first);
    EXPECT_EQ(CountEffects(server, ClassId::CEffectSound), before + 1);
}

TEST_F(WorldServerTest, AScriptsMovingLightMovesInTheWorldAndLeavesItAtTheEnd)
{
    CScript& script = LoadedScript(server);
    ASSERT_NE(script.GetEffects(), nullptr);
    CBaseObject* made = script.GetEffects()->CreateEffect(ClassId::CEffectPointLight);
    auto* light = dynamic_cast<CEffectPointLight*>(made);
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(server.effects.count(light->GetKey()), 1u);
    light->m_LocalPosition = {5.0f, 5.0f, 1.0f};
    ASSERT_FALSE(script.pointLights.empty());
    SScriptPointLight& slot = script.pointLights[0];
    slot.effect.effect = made;
    slot.moving = 1;
    slot.deleteAtEnd = 1;
    slot.ticks = 2;
    slot.velocity[0] = 1.5f;
    const int32_t key = light->GetKey();
    script.Run();
    script.Run();
    EXPECT_EQ(light->m_LocalPosition.x, 8.0f);
    EXPECT_EQ(light->changeTick, server.updateCounter);
    script.Run();
    EXPECT_EQ(server.effects.count(key), 0u);
    EXPECT_FALSE(slot.effect.effect);
}

} // namespace
