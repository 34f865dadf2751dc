/*
 * Checks how CGameRules fills its fields from a compiled registry file. Rules text is compiled in
 * memory by CompileRegSource, written as config/ai.reg into a temporary directory and read back
 * through Load, so compiler and loader are exercised together. ExpectDefaults is the shared
 * yardstick for a new object, for a load without a file and for the file of the sample
 * installation.
 */
#include "runtime/GameRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/resources/FileRegistry.h"
#include "support/TempDir.h"
#include "writers/RegCompiler.h"

namespace {

// Returns what dir.Write gives back, which the tests hand to Load as the path. EXPECT_TRUE records
// a failed compile but does not stop, so the file is still written with whatever bytes exist. A
// second call with the same dir reuses the file name, which lets one object load two contents in
// turn.
std::string WriteRules(const TempDir& dir, const std::string& source)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(CompileRegSource(source, "ai", bytes, error)) << error;
    return dir.Write("config/ai.reg", std::string(bytes.begin(), bytes.end()));
}

// Floats are compared exactly, so a default must be the same float literal here and in the class.
// The tables are only sampled.
void ExpectDefaults(const CGameRules& r)
{
    EXPECT_EQ(r.guardStayTime, 10.0f);
    EXPECT_EQ(r.playerCallForHelp, 16.0f);
    EXPECT_EQ(r.swarmRadius, 10.0f);
    EXPECT_EQ(r.rotateSpeedMult, 100.0f);
    EXPECT_EQ(r.damageLevel2Value, 0.33f);
    EXPECT_EQ(r.hpVal[0], 25.0f);
    EXPECT_EQ(r.hpVal[4], 1.61f);
    EXPECT_EQ(r.mpVal[3], 1.1f);
    EXPECT_EQ(r.skillVal[1], 5.0f);
    EXPECT_EQ(r.considerModifier, 200.0f);
    EXPECT_EQ(r.itemDurabilityCritical, 0.3f);
    EXPECT_EQ(r.lostMoney, 0.1f);
    EXPECT_EQ(r.lostXP, 0.1f);
    EXPECT_EQ(r.questsToRespawn, 3);
    for (int i = 0; i < kDifficultyLevels; ++i) {
        EXPECT_EQ(r.absorption[i], 1.0f);
        EXPECT_EQ(r.attack[i], 1.0f);
        EXPECT_EQ(r.defence[i], 1.0f);
    }
}

TEST(GameRules, WithoutTheFileEveryFieldHasItsDefault)
{
    TempDir dir;
    CGameRules rules;
    ExpectDefaults(rules);
    // Load answers 0 without a file and has to leave the fields as they were, hence the second
    // comparison.
    EXPECT_EQ(rules.Load(dir.File("config/ai.reg")), 0);
    ExpectDefaults(rules);
}

TEST(GameRules, KeysReplaceFieldsAndMissingKeysKeepThem)
{
    TempDir dir;
    std::string path = WriteRules(dir, R"(
[Logic]
float GuardStayTime = 12.5
int SwarmRadius = 4
[RPG]
float HP Val 3 = 60
float Consider Log Base = 2.5
float Item Durability Critical = 0.25
[Scenario]
float QuestsToRespawn = 5.9
[LMP]
float Lost XP = 0.5
[DifficultyLevels]
float[] Attack = 0.5, 1.5
float[] Defence = 1, 2, 3, 4
float Absorption = 0.75
)");
    CGameRules rules;
    ASSERT_EQ(rules.Load(path), 1);
    EXPECT_EQ(rules.guardStayTime, 12.5f);
    EXPECT_EQ(rules.swarmRadius, 4.0f); // an int answers a float request
    EXPECT_EQ(rules.sentryStayTime, 10.0f);
    // Keys count from 1 and the array from 0: HP Val 3 lands in hpVal[2], and hpVal[1] keeps its
    // 30.
    EXPECT_EQ(rules.hpVal[2], 60.0f);
    EXPECT_EQ(rules.hpVal[1], 30.0f);
    EXPECT_EQ(rules.considerLogBase, 2.5f);
    EXPECT_EQ(rules.itemDurabilityCritical, 0.25f);
    EXPECT_EQ(rules.questsToRespawn, 5); // a float is truncated
    EXPECT_EQ(rules.lostXP, 0.5f);
    EXPECT_EQ(rules.lostMoney, 0.1f);
    EXPECT_EQ(rules.attack[0], 0.5f);
    EXPECT_EQ(rules.attack[1], 1.5f);
    EXPECT_EQ(rules.attack[2], 1.0f);
    EXPECT_EQ(rules.defence[2], 3.0f); // longer arrays are cut to three
    // A single float acts as an array of one, so it sets level 0 and the other levels stay at 1.
    EXPECT_EQ(rules.absorption[0], 0.75f);
    EXPECT_EQ(rules.absorption[1], 1.0f);
}

TEST(GameRules, ASecondLoadWithAShorterArrayResetsTheLaterLevels)
{
    TempDir dir;
    CGameRules rules;
    ASSERT_EQ(rules.Load(WriteRules(dir, "[DifficultyLevels]\nfloat[] Attack = 2, 3, 4\n")), 1);
    EXPECT_EQ(rules.attack[2], 4.0f);
    // The 3 and 4 of the first load must not survive: levels 1 and 2 go back to 1. Defence is a
    // string here, so level 0 stays at 1.
    ASSERT_EQ(rules.Load(WriteRules(dir, "[DifficultyLevels]\nfloat[] Attack = 5\nstring Defence = \"x\"\n")), 1);
    EXPECT_EQ(rules.attack[0], 5.0f);
    EXPECT_EQ(rules.attack[1], 1.0f);
    EXPECT_EQ(rules.attack[2], 1.0f);
    EXPECT_EQ(rules.defence[0], 1.0f);
}

TEST(GameRules, TheSampleInstallationHoldsTheDefaults)
{
    // The data builder compiles the game's rules into the sample installation.
    // Every field zeroed first: only a file that holds every key gives back all the defaults.
    CGameRules rules;
    std::memset(static_cast<void*>(&rules), 0, sizeof rules);
    ASSERT_EQ(rules.Load(std::string(BRANTOVELLE_GAME_DIR) + "/config/ai.reg"), 1);
    ExpectDefaults(rules);
    CGameRules defaults;
    // The byte comparison also reaches the fields that ExpectDefaults leaves out. It includes any
    // padding bytes, so keep that in mind when adding a member of another size.
    EXPECT_EQ(std::memcmp(&rules, &defaults, sizeof rules), 0);
    CFileRegistry registry;
    ASSERT_EQ(registry.Open(std::string(BRANTOVELLE_GAME_DIR) + "/config/ai.reg"), 1);
    CStringArray sections;
    registry.GetSectionNames(sections);
    // Sorting makes the check independent of the order in which the registry lists its sections.
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (CStringArray{"DifficultyLevels", "LMP", "Logic", "RPG", "Scenario"}));
    std::vector<float> attack;
    EXPECT_EQ(registry.GetFloatArray("DifficultyLevels", "Attack", attack), 1);
    EXPECT_EQ(attack.size(), 3u);
}

} // namespace
