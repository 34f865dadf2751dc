// The experience curve, skill costs, perk prices with their rounding, prerequisites, learning,
// the skill values combat and magic read, the script's skill gift and the lock test.
#include <cmath>

#include "RuleFakes.h"
#include "core/streams/MemoryStream.h"
#include "world/rules/LockRecord.h"

TEST_F(RulesTest, ExperienceCurveAndSkillCosts)
{
    EXPECT_FLOAT_EQ(GetExperienceForLevel(0.0f), 50.0f);
    EXPECT_FLOAT_EQ(GetExperienceForLevel(5.0f), 80.5f);
    EXPECT_NEAR(GetExperienceForLevel(10.0f), 129.605f, 1e-3f);
    struct Case {
        int from, to, cost;
    } cases[] = {{0, 5, 30}, {0, 10, 79}, {5, 10, 49}, {10, 5, -49}, {7, 7, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetSkillCost(c.from, c.to), c.cost) << c.from << ".." << c.to;
}

TEST_F(RulesTest, PerkPricesAreRoundedToOneOrTwoDigits)
{
    struct Case {
        float c;
        int price;
    } cases[] = {{4567.0f, 5000}, {1234.0f, 1200}, {17.3f, 18}, {3.2f, 4}, {40.0f, 40}, {0.0f, 0}, {-80.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundPerkPrice(c.c), c.price) << c.c;
}

TEST_F(RulesTest, PerkPricesDoubleWithEveryLevelHeld)
{
    AddPerkGroup("might", 1, 2, 3);
    std::vector<CPerkRecord>& perks = g_perksDatabase.Perks();
    perks[0].costLevel = 10; // E(10) - E(0) = 79
    perks[1].costLevel = 15; // E(15) - E(10) = 209 - 129 = 79
    EXPECT_EQ(GetPerkCost(params, perks[0]), 80);
    EXPECT_EQ(GetPerkCost(params, perks[1]), 80);
    params.perkLevels[5] = 1;
    EXPECT_EQ(GetPerkCost(params, perks[0]), 160); // 158
    params.perkLevels[6] = 2;
    EXPECT_EQ(GetPerkCost(params, perks[0]), 600); // 632
    params.perkTail[0] = 1;                         // the bytes after the levels count too
    EXPECT_EQ(GetPerkCost(params, perks[0]), 1300); // 1264
    // A first level with cost level 0 is free whatever the unit holds.
    perks[0].costLevel = 0;
    EXPECT_EQ(GetPerkCost(params, perks[0]), 0);
}

TEST_F(RulesTest, PerkPrerequisites)
{
    AddPerkGroup("blade", 1, 2, 3, 7);
    AddPerkGroup("axe", 1, 2, 3, 7);
    AddPerkGroup("sight", 1, 2, 3, 8);
    std::vector<CPerkRecord>& perks = g_perksDatabase.Perks();
    const CPerkRecord& blade1 = perks[0];
    const CPerkRecord& blade2 = perks[1];
    const CPerkRecord& axe1 = perks[3];

    EXPECT_TRUE(params.CanTakePerk(blade1));
    perks[0].enabled = 0;
    EXPECT_FALSE(params.CanTakePerk(blade1));
    perks[0].enabled = 1;
    perks[0].requiredDexterity = 25.5f;
    EXPECT_FALSE(params.CanTakePerk(blade1));
    perks[0].requiredDexterity = 25.0f;
    EXPECT_TRUE(params.CanTakePerk(blade1));

    // A required skill.
    perks[0].requiredSkill = "melee";
    perks[0].requiredSkillIndex = SKILL_MELEE;
    perks[0].requiredSkillLevel = 10;
    EXPECT_FALSE(params.CanTakePerk(blade1));
    params.skills[SKILL_MELEE] = 10;
    EXPECT_TRUE(params.CanTakePerk(blade1));
    perks[0].requiredSkillIndex = CPerkRecord::kNoSkill;
    EXPECT_FALSE(params.CanTakePerk(blade1));
    perks[0].requiredSkillIndex = 40; // past the skill bytes: never met
    EXPECT_FALSE(params.CanTakePerk(blade1));
    perks[0].requiredSkill = "none";
    EXPECT_TRUE(params.CanTakePerk(blade1));

    // A required perk must be held at exactly its level.
    perks[6].requiredPerk = "BLADE2";
    const CPerkRecord& sight1 = perks[6];
    EXPECT_FALSE(params.CanTakePerk(sight1));
    params.perkLevels[0] = 2;
    EXPECT_TRUE(params.CanTakePerk(sight1));
    params.perkLevels[0] = 3;
    EXPECT_FALSE(params.CanTakePerk(sight1));
    // An unknown required perk reads group 0, which must be empty.
    perks[6].requiredPerk = "nosuch";
    EXPECT_FALSE(params.CanTakePerk(sight1));
    params.perkLevels[0] = 0;
    EXPECT_TRUE(params.CanTakePerk(sight1));

    // Exclusive classes: held in another group they exclude, in the same group they do not.
    params.perkLevels[0] = 1;
    EXPECT_FALSE(params.CanTakePerk(axe1));
    EXPECT_TRUE(params.CanTakePerk(blade2));
    // A level already held cannot be taken again.
    EXPECT_FALSE(params.CanTakePerk(blade1));
}

TEST_F(RulesTest, PerksPastTheUnitsGroupsAreNeverTaken)
{
    // A table longer than the 26 groups: its extra perks have no level byte to test or to set.
    FillPerkGroups(1000);
    std::vector<CPerkRecord>& perks = g_perksDatabase.Perks();
    EXPECT_TRUE(params.CanTakePerk(perks[3 * 25]));
    EXPECT_FALSE(params.CanTakePerk(perks[3 * kPerkGroupCount]));
    EXPECT_FALSE(params.CanTakePerk(perks[3 * 999 + 1]));
    // Nor can a perk that requires one of them.
    perks[0].requiredPerk = perks[3 * 999].name;
    EXPECT_FALSE(params.CanTakePerk(perks[0]));
}

TEST_F(RulesTest, LearningAPerkRaisesItsGroupOnly)
{
    AddPerkGroup("blade", 1, 2, 3);
    const std::vector<CPerkRecord>& perks = g_perksDatabase.Perks();
    params.LearnPerk(perks[1]);
    EXPECT_EQ(params.perkLevels[0], 2);
    params.LearnPerk(perks[0]); // lower than held: nothing
    EXPECT_EQ(params.perkLevels[0], 2);
    params.LearnPerk(perks[2]);
    EXPECT_EQ(params.perkLevels[0], 3);
    CPerkRecord stranger = perks[0];
    params.perkLevels[0] = 0;
    params.LearnPerk(stranger); // not an element of the table
    EXPECT_EQ(params.perkLevels[0], 0);
    // A short last group: levels past the end count as no record.
    g_perksDatabase.Perks().pop_back();
    params.perkLevels[0] = 3;
    EXPECT_EQ(params.GetPerkRecord(0), nullptr);
    EXPECT_EQ(params.GetPerkBonus(0), 0.0f);
    params.perkLevels[0] = 2;
    EXPECT_EQ(params.GetPerkBonus(0), 2.0f);
}

TEST_F(RulesTest, AttackSpellAndUseSkills)
{
    FillPerkGroups(6);
    AddPerkGroup("bow", 4, 0, 0);          // group 6
    FillPerkGroups(3);                     // 7..9
    AddPerkGroup("sense", 6, 0, 0);        // group 10
    g_perksDatabase.Perks()[3 * 1].bonus = 2; // group 1 (class 1) level 1
    g_perksDatabase.Skills().resize(2);
    g_perksDatabase.Skills()[0].statWords = {"strength"};
    g_perksDatabase.Skills()[1].statWords = {"dexterity"};
    params.skills[SKILL_MELEE] = 20;
    params.skills[SKILL_ARCHERY] = 30;
    params.skills[SKILL_SENSE] = 12;
    params.skills[SKILL_ASTRAL] = 40;
    params.perkLevels[1] = 1;
    params.perkLevels[6] = 1;
    params.perkLevels[10] = 1;
    params.strength = 28.0f;
    params.dexterity = 22.0f;
    params.intelligence = 27.0f;
    CFakeItem sword;
    sword.melee = 5;
    sword.ranged = 9;
    unit.weapon = &sword;

    struct Case {
        int weaponClass;
        bool named;
        float expected;
    } cases[] = {
        {1, false, 22.0f},          // skill + perk
        {1, true, 22.0f + 5 + 3},   // + weapon melee byte + (strength - 25)
        {6, true, 34.0f + 9 - 3},   // archery + perk 6 + ranged byte + (dexterity - 25)
        {8, false, 20.0f},
        {8, true, 20.0f + 3 + 5},   // no perk term
        {7, true, 0.0f},
    };
    for (const Case& c : cases) {
        unit.named = c.named;
        EXPECT_FLOAT_EQ(params.GetAttackSkill(c.weaponClass, &unit), c.expected) << c.weaponClass << c.named;
    }
    // Without a governing stat the stat term is left out.
    g_perksDatabase.Skills()[0].statWords = {"x"};
    EXPECT_FLOAT_EQ(params.GetAttackSkill(1, &unit), 27.0f);

    // Spell schools: 4 counts as 3 (sense, perk group 10), 7 as 5 (astral); + intelligence - 25.
    EXPECT_FLOAT_EQ(params.GetSkillValue(4), 12.0f + 6.0f + 2.0f);
    EXPECT_FLOAT_EQ(params.GetSkillValue(7), 40.0f + 2.0f);
    EXPECT_FLOAT_EQ(params.GetSkillValue(12), 0.0f);

    // Use skills: the best bonus of the quick items that still have uses.
    params.useSkills[USE_SKILL_STEALING] = 10;
    CFakeItem lockpick, spent;
    lockpick.useBonus[1] = 4;
    spent.useBonus[1] = 9;
    spent.count = 0;
    unit.quick[0] = &spent;
    unit.quick[3] = &lockpick;
    unit.named = true;
    EXPECT_FLOAT_EQ(params.GetUseSkillWithItems(USE_SKILL_STEALING, &unit), 4.0f + 10.0f - 3.0f);
    EXPECT_FLOAT_EQ(params.GetUseSkillValue(USE_SKILL_TAMING), 2.0f);
    unit.named = false;
    EXPECT_FLOAT_EQ(params.GetUseSkillWithItems(USE_SKILL_STEALING, &unit), 10.0f);
}

TEST_F(RulesTest, SkillGiftBooksItsExperienceAsEarnedAndSpent)
{
    params.experience = 50.0f;
    unit.serverHalf = false;
    EXPECT_FALSE(params.GiveSkillByWord("melee", 5, &unit));
    unit.serverHalf = true;
    EXPECT_FALSE(params.GiveSkillByWord("juggling", 5, &unit));

    EXPECT_TRUE(params.GiveSkillByWord("Archery", 5, &unit));
    EXPECT_EQ(params.skills[SKILL_ARCHERY], 5);
    EXPECT_FLOAT_EQ(params.experience, 80.0f);
    EXPECT_FLOAT_EQ(params.experienceSpent, 30.0f);

    // An amount is cut to a byte first: 300 acts as 44.
    EXPECT_TRUE(params.GiveSkillByWord("science", 300, &unit));
    EXPECT_EQ(params.useSkills[USE_SKILL_SCIENCE], 44);

    // A debt is filled first.
    params.pendingExperience = -100.0f;
    EXPECT_TRUE(params.GiveSkill(SKILL_MELEE, 5, &unit));
    EXPECT_FLOAT_EQ(params.pendingExperience, -70.0f);

    // A gift that would carry the byte past 255 fills it and books only the levels gained.
    params.pendingExperience = 0.0f;
    params.experience = 0.0f;
    params.skills[SKILL_STEALTH] = 250;
    EXPECT_TRUE(params.GiveSkill(SKILL_STEALTH, 10, &unit));
    EXPECT_EQ(params.skills[SKILL_STEALTH], 255);
    EXPECT_EQ(params.experience, std::trunc(GetExperienceForLevel(255.0f) - GetExperienceForLevel(250.0f)));
    EXPECT_GT(params.experience, 1.0e11f);
    // Such costs do not fit an int: the cost function holds them at its end.
    EXPECT_EQ(GetSkillCost(250, 255), 2147483647);
    EXPECT_FALSE(params.GiveSkill(8, 1, &unit));
}

TEST_F(RulesTest, LockRecordOpensByKeyOrLevel)
{
    struct Case {
        CLockRecord opener, lock;
        bool opens;
    } cases[] = {
        {{8, 17, 0}, {8, 17, 0}, true},
        {{7, 17, 1000}, {8, 17, 0}, false},
        {{8, 16, 0}, {8, 17, 0}, false},
        {{1, 0, 5}, {3, 0, 5}, true},
        {{1, 0, 4}, {3, 0, 5}, false},
        {{9, 3, 2}, {9, 4, 2}, true},          // the key fails, the level holds
        {{1, 0, -1}, {1, 0, 100}, true},       // levels compare unsigned
        {{2, 0, 100}, {1, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.opener.Opens(c.lock), c.opens) << c.opener.kindMask << " " << c.lock.kindMask;

    CMemoryStream stream;
    CLockRecord lock{8, 17, 3};
    lock.Write(stream);
    ASSERT_EQ(stream.GetSize(), 12);
    stream.Seek(0);
    CLockRecord back;
    back.Read(stream);
    EXPECT_EQ(back.keyId, 17);
    EXPECT_EQ(back.level, 3);
}
