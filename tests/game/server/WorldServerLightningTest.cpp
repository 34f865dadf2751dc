// The weather's lightning in the real server world: the strike's script text, and the strike played
// by the immediate script (a light, a sound and two bolts one after the other, or only thunder).
#include <algorithm>
#include <string>

#include "game/server/WorldServerFixture.h"
#include "world/effects/EffectLightning.h"

namespace {

int CountLightnings(CWorldServer& server)
{
    int count = 0;
    for (const auto& [key, effect] : server.effects)
        if (effect != nullptr && effect->GetClassId() == ClassId::CEffectLightning)
            ++count;
    return count;
}

TEST_F(WorldServerTest, AStrikesTextIsTheGamesOwnForBothKindsOfStrike)
{
    const CVector sky{10.0f, 20.0f, 40.0f}, ground{12.5f, 22.0f, 0.0f};
    EXPECT_EQ(CWorldServer::LightningStrikeText(sky, ground, 1, 4),
              "WorldScript(CreatePointLight(1,11.250000,21.000000,20.000000,80,255,255,255 ) "
              "CreateFX( 10.000000,20.000000,40.000000,60,150,\"nature\\lightning\\2.wav\" ) "
              "CreateLightning(1,10.000000,20.000000,40.000000,12.500000,22.000000,0.000000,-7)Sleep(1) "
              "DeleteLightning(1) Sleep(1)"
              "CreateLightning(2,10.000000,20.000000,40.000000,12.500000,22.000000,0.000000,-7)Sleep(1) "
              "DeleteLightning(2) DeletePointLight(1) )");
    // One strike in four (low bits 0) is only heard: thunder number (second word and 3) + 1.
    EXPECT_EQ(CWorldServer::LightningStrikeText(sky, ground, 8, 6),
              "WorldScript(CreateFX( 10.000000,20.000000,40.000000,60,150,\"nature\\thunder\\3.wav\" ) )");
}

TEST_F(WorldServerTest, TheImmediateScriptPlaysAStrikesBoltsOneAfterTheOther)
{
    const CVector sky{30.0f, 30.0f, 45.0f}, ground{31.0f, 30.0f, 5.0f};
    CScriptError error;
    ASSERT_TRUE(server.RunImmediateScript(CWorldServer::LightningStrikeText(sky, ground, 3, 0), true, error))
        << error.message;
    EXPECT_EQ(CountLightnings(server), 1);
    int most = 1;
    for (int i = 0; i < 8; ++i) {
        server.Tick();
        most = std::max(most, CountLightnings(server));
    }
    EXPECT_EQ(most, 1) << "never two bolts at once";
    EXPECT_EQ(CountLightnings(server), 0) << "both bolts are gone";
    // Thunder compiles and makes no bolt.
    ASSERT_TRUE(server.RunImmediateScript(CWorldServer::LightningStrikeText(sky, ground, 4, 1), true, error))
        << error.message;
    EXPECT_EQ(CountLightnings(server), 0);
    // The weather's own strike compiles its text into the immediate script (after a text that
    // did not compile, its error is gone).
    EXPECT_FALSE(server.RunImmediateScript("WorldScript( GiveMoney( 0 ) )", false, error));
    EXPECT_NE(server.immediateScript.GetErrorCode(), 0);
    server.StrikeLightning(sky, ground);
    EXPECT_EQ(server.immediateScript.GetErrorCode(), 0);
}

} // namespace
