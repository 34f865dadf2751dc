#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"

namespace {

// Counts the log lines that begin with prefix. Searching backwards from position 0 can only match
// at the start of the line, so a word further inside does not count.
int Count(const std::vector<std::string>& log, const std::string& prefix)
{
    int count = 0;
    for (const std::string& line : log)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

} // namespace

// Loads an empty world script first, because a successful compile is what enables the machine. The
// effects below are then put straight into its lists.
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
        // The creation itself is logged, so the log is emptied to let the tests count only what
        // the machine does afterwards.
        effects.log.clear();
        return effect;
    }
};

TEST_F(ScriptEffectsTest, PointLightsMoveForTheirTicksAndAreReleasedAtTheEnd)
{
    SScriptPointLight& moving = script.pointLights[3];
    moving.effect.effect = NewEffect(ClassId::CEffectPointLight);
    // Kept aside, because the effect is gone by the time its remove line is checked.
    int32_t key = moving.effect.effect.GetKey();
    moving.moving = 1;
    moving.deleteAtEnd = 1;
    moving.ticks = 3;
    moving.velocity[0] = 1.0f;
    SScriptPointLight& still = script.pointLights[7];
    still.effect.effect = NewEffect(ClassId::CEffectPointLight);
    still.moving = 1;
    // With no ticks left and deleteAtEnd not set, this light just stops: the first run clears
    // moving, no move is logged, and the effect stays.
    still.ticks = 0;

    // Three ticks give three moves, and the light still exists after the third. Its release takes
    // a fourth run, which finds the count used up and does not move it again.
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
    // A count of ticks, whereas the -1 further down is left alone by the countdown and means no
    // end.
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
    // This source has no effect at first; each play creates one at a random place around the
    // position. The plain source beside it already has its effect and must neither play again nor
    // be removed.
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
        // A run that plays nothing logs nothing, so a longer log marks a tick with a play.
        if (effects.log.size() != before)
            plays.push_back(tick);
    }
    // With the longest gap of 20 the plays fall on ticks 1, 21, 41 up to 181, which is ten within
    // 200 ticks. Random gaps can only add to that.
    ASSERT_GE(plays.size(), 10u);
    EXPECT_EQ(plays[0], 1);
    for (size_t i = 1; i < plays.size(); ++i) {
        EXPECT_GE(plays[i] - plays[i - 1], 10);
        EXPECT_LE(plays[i] - plays[i - 1], 20);
    }
    EXPECT_EQ(Count(effects.log, "create 72"), static_cast<int>(plays.size()));
    // Each play removes the effect of the one before. The first has no predecessor, so there is
    // one removal fewer than there are plays, and the latest effect is still held.
    EXPECT_EQ(Count(effects.log, "remove"), static_cast<int>(plays.size()) - 1);
    EXPECT_NE(effects.log.back().find("wind.wav 7 9"), std::string::npos);
    for (const auto& position : effects.positions) {
        // The radius applies to x and y separately, so a place may lie in the corner of a square
        // around the centre. The height is not varied.
        EXPECT_LE(std::fabs(position[0] - 100.0f), 10.0f);
        EXPECT_LE(std::fabs(position[1] - 200.0f), 10.0f);
        EXPECT_EQ(position[2], 5.0f);
    }
}

TEST_F(ScriptEffectsTest, EffectCommandsTrackTheirEffectsByTheScriptsIds)
{
    // An id of -1 asks the machine for an automatic one. The texts cover an unknown particle type,
    // a repeated lightning id, and names in mixed case.
    Compile("WorldScript( CreateParticleSource( -1, 0, 0, 0, 1, \"fire\" ) CreateParticleSource( -1, 0, 0, 0, 2, "
            "\"Smoke\" ) CreateParticleSource( 5, 1, 2, 3, 1, \"FireBlast\" ) CreateParticleSource( 6, 0, 0, 0, 1, "
            "\"NoSuchType\" ) CreateLightning( 1, 0, 0, 0, 4, 4, 4, -7 ) CreateLightning( 1, 1, 1, 1, 4, 4, 4, -7 ) "
            "CreatePointLight( 1, 10, 20, 3, 80, 255, 51, 0 ) MovePointLight( 1, 20, 20, 3, 10, 1 ) "
            "CreateFXSource( -1, 5, 5, 1, 10, 60, \"owl.wav\" ) )");
    Tick();
    // Four commands but three sources: the unknown type leaves no entry behind.
    ASSERT_EQ(script.particleSources.size(), 3u);
    auto source = script.particleSources.begin();
    // Automatic ids count down from -2, as -1 is the request itself. Two were handed out, -2 and
    // -3, so nextAutoId ends at -4.
    EXPECT_EQ(source->id, -2);
    EXPECT_EQ(source->lifetime, -1);
    EXPECT_EQ((++source)->id, -3);
    EXPECT_EQ((++source)->id, 5);
    // FireBlast lives 200 ticks and has counted one down in the tick that made it.
    EXPECT_EQ(source->lifetime, 199);
    EXPECT_EQ(Count(effects.log, "particles "), 3);
    EXPECT_NE(std::find(effects.log.begin(), effects.log.end(), "particles " + std::to_string(source->effect.effect.GetKey()) + " 2002 1"),
              effects.log.end());
    // Both lightnings carry id 1 and both are kept; a repeated id does not replace the earlier one
    // here, unlike with particle sources.
    EXPECT_EQ(script.lightnings.size(), 2u);
    EXPECT_EQ(script.nextAutoId, -4);
    ASSERT_EQ(script.fxSources.size(), 1u);
    // Sounds have a counter of their own, which is why -2 appears again.
    EXPECT_EQ(script.fxSources.front().id, -2);
    EXPECT_EQ(script.nextAutoFXId, -3);
    // The light: white-ish colour scaled to 0..1, moving 1 unit a tick for ten ticks.
    const SScriptPointLight& light = script.pointLights[0];
    EXPECT_EQ(light.id, 1);
    // The way from x 10 to x 20 in 10 ticks gives a velocity of 1. The tick that ran the command
    // has already made one step, leaving 9.
    EXPECT_EQ(light.ticks, 9);
    EXPECT_FLOAT_EQ(light.velocity[0], 1.0f);
    EXPECT_EQ(Count(effects.log, "light "), 1);
    EXPECT_NE(std::find(effects.log.begin(), effects.log.end(),
                        "light " + std::to_string(light.effect.effect.GetKey()) + " 10 20 3 80 1 0.2 0"),
              effects.log.end());

    effects.log.clear();
    Compile("WorldScript( DeleteLightning( 1 ) CreateParticleSource( 5, 0, 0, 0, 1, \"Smoke\" ) "
            "SetParticleSourceSize( 5, 3 ) AttachParticleSource( 5, 1000 ) DeleteParticleSource( -2 ) "
            "DeleteFXSource( -2 ) DeletePointLight( 1 ) )");
    Tick();
    // One DeleteLightning( 1 ) takes away all entries with that id.
    EXPECT_TRUE(script.lightnings.empty());
    EXPECT_EQ(Count(effects.log, "remove "), 6); // two lightnings, the replaced source, -2, the sound, the light
    ASSERT_EQ(script.particleSources.size(), 2u);
    // The new Smoke took the place of the FireBlast with the same id. It went to the end of the
    // list and brought its own lifetime of -1 instead of the 199 ticks left.
    EXPECT_EQ(script.particleSources.back().id, 5);
    EXPECT_EQ(script.particleSources.back().lifetime, -1);
    EXPECT_EQ(Count(effects.log, "size "), 1);
    EXPECT_EQ(Count(effects.log, "carrier "), 1);
    EXPECT_FALSE(script.pointLights[0].effect.effect);
    EXPECT_TRUE(script.fxSources.empty());
}

TEST_F(ScriptTest, TheQuestBuilderCompilesItsTriggerScripts)
{
    // Each objective becomes a script that waits for its condition, kills itself, starts the next
    // script, marks its own variable 2 and the next objective's variable 1. The last script has no
    // condition: it completes the quest and sets the quest's own variable to 2. The world script
    // starts just the first one.
    const std::string text = BuildQuestScript("Q", {{ScriptWord::QObjArea, "", 3.0f}, {ScriptWord::QObjKillUnit, "Guard1", 0.0f}});
    EXPECT_EQ(text, "DeclareScript Su0()\nDeclareScript Su1()\nDeclareScript Su2()\n"
                    "Script Su0(if(\nany( i, Heroes, IsInArea( 3.000000, GetX(i), GetY(i) ) )\n)then(\nKillScript()\n"
                    "Su1()\nGSSetVar(0,\"q.Q.Q.1\",2)\nGSSetVar(0,\"q.Q.Q.2\",1)\n)\n)\n"
                    "Script Su1(if(\nNot( IsAlive( Guard1 ) )\n)then(\nKillScript()\nSu2()\nGSSetVar(0,\"q.Q.Q.2\",2)\n)\n)\n"
                    "Script Su2(if()then(KillScript()\nQuestComplete(0,\"Q\")\nGSSetVar(0,\"q.Q.Q\", 2)\n)\n)\n"
                    "WorldScript( Su0() )\n");
    // Without objectives only the finishing script is left, so the quest completes as soon as it
    // runs.
    EXPECT_EQ(BuildQuestScript("Q", {}), "DeclareScript Su0()\nScript Su0(if()then(KillScript()\nQuestComplete(0,\"Q\")\n"
                                         "GSSetVar(0,\"q.Q.Q\", 2)\n)\n)\nWorldScript( Su0() )\n");

    // Built by the commands, into the machine that runs them (Heroes and i are the zone's globals).
    Compile("GlobalVars( Heroes : group, i : object, Boss1 : object ) WorldScript( QStart( \"Q\" ) QObjArea( 3 ) "
            "QObjKillUnit( \"Boss1\" ) QFinish() )");
    Tick();
    EXPECT_EQ(script.GetErrorCode(), 0) << script.GetErrorText();
    // Two objectives and the finishing script make three.
    EXPECT_EQ(script.declared.size(), 3u);
    // The text with the commands counts as the first and the generated one as the second. As a
    // later text it can still see Heroes, i and Boss1, which the first declared.
    EXPECT_EQ(script.textCounter, 2);
    // A name that would change the generated text is refused.
    Compile("WorldScript( QStart( \"Q\" ) QObjKillUnit( \"a ) KillScript(\" ) QFinish() )");
    EXPECT_NE(Tick().find("cannot be written into a script"), std::string::npos);
    // The count rises from 2 to 3 for the text just compiled; a generated text that had been
    // loaded would have made it 4.
    EXPECT_EQ(script.textCounter, 3);
}
