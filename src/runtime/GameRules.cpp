/*
 * Gives the game's rule fields their built-in values and then lets a registry-style file override
 * them. One table, walked with different callbacks, serves both passes, so a float rule added
 * there gets its default and its loading together. Load uses each field's current value as the
 * fallback and therefore depends on SetDefaults having run, which the constructor ensures. The
 * quest count and the difficulty arrays stand outside the table, and both passes handle them
 * separately.
 */
#include "runtime/GameRules.h"

#include <algorithm>
#include <vector>

#include "core/resources/FileRegistry.h"

// The constructor runs during static initialisation, so the defaults are in place once main
// starts. Static initialisers in other source files cannot count on that order.
CGameRules g_gameRules;

namespace {

// Every float rule once, in the order of the file's description: its section, key, field and
// default. Both the defaults and the load walk this list.
template <class Visit>
void ForEachFloatRule(CGameRules& r, Visit visit)
{
    visit("Logic", "GuardStayTime", r.guardStayTime, 10.0f);
    visit("Logic", "SentryStayTime", r.sentryStayTime, 10.0f);
    visit("Logic", "FollowMinDist", r.followMinDist, 2.0f);
    visit("Logic", "FollowMaxDist", r.followMaxDist, 4.0f);
    visit("Logic", "GuardRadius", r.guardRadius, 10.0f);
    visit("Logic", "CallForHelpRadius", r.callForHelpRadius, 7.0f);
    visit("Logic", "CallForHelpRadiusDefault", r.callForHelpRadiusDefault, 7.0f);
    visit("Logic", "FollowLimit", r.followLimit, 15.0f);
    visit("Logic", "PlayerCallForHelp", r.playerCallForHelp, 16.0f);
    visit("Logic", "RangedRunDist", r.rangedRunDist, 4.0f);
    visit("Logic", "RangedAttackDist", r.rangedAttackDist, 7.0f);
    visit("Logic", "SwarmRadius", r.swarmRadius, 10.0f);

    visit("RPG", "HumanCrossAnimationSpeed", r.humanCrossAnimationSpeed, 1.0f);
    visit("RPG", "BackstabAdd", r.backstabAdd, 3.0f);
    visit("RPG", "BackstabMult", r.backstabMult, 0.0f);
    visit("RPG", "RotateSpeedMult", r.rotateSpeedMult, 100.0f);
    visit("RPG", "DamageLevel1", r.damageLevel1, 0.5f);
    visit("RPG", "DamageLevel1Value", r.damageLevel1Value, 0.5f);
    visit("RPG", "DamageLevel2", r.damageLevel2, 0.0f);
    visit("RPG", "DamageLevel2Value", r.damageLevel2Value, 0.33f);
    visit("RPG", "DamageLevelRunLimit", r.damageLevelRunLimit, 0.5f);
    visit("RPG", "Int1ExpBonus", r.int1ExpBonus, 0.2f);
    static const char* const kHpKeys[] = {"HP Val 1", "HP Val 2", "HP Val 3", "HP Val 4", "HP Val 5"};
    static const char* const kMpKeys[] = {"MP Val 1", "MP Val 2", "MP Val 3", "MP Val 4", "MP Val 5"};
    static const float kPointDefaults[] = {25.0f, 30.0f, 50.0f, 1.1f, 1.61f};
    // Keys count from 1 and the array from 0: i = 3 reads "HP Val 4" into hpVal[3], whose default
    // is 1.1. The MP loop below uses the same defaults.
    for (int i = 0; i < 5; ++i)
        visit("RPG", kHpKeys[i], r.hpVal[i], kPointDefaults[i]);
    for (int i = 0; i < 5; ++i)
        visit("RPG", kMpKeys[i], r.mpVal[i], kPointDefaults[i]);
    visit("RPG", "Skill Val 1", r.skillVal[0], 50.0f);
    visit("RPG", "Skill Val 2", r.skillVal[1], 5.0f);
    visit("RPG", "Perk Power Base", r.perkPowerBase, 2.0f);
    visit("RPG", "Consider Modifier", r.considerModifier, 200.0f);
    visit("RPG", "Consider Log Base", r.considerLogBase, 1.61f);
    visit("RPG", "Item Durability Critical", r.itemDurabilityCritical, 0.3f);

    visit("LMP", "Lost Money", r.lostMoney, 0.1f);
    visit("LMP", "Lost XP", r.lostXP, 0.1f);
}

const char kDifficultySection[] = "DifficultyLevels";
const char kScenarioSection[] = "Scenario";
const char kQuestsToRespawn[] = "QuestsToRespawn";
constexpr int kDefaultQuestsToRespawn = 3;

void ResetDifficulty(CGameRules& r)
{
    // The list holds bare pointers, so the array lengths are lost and the count has to be given to
    // the fill.
    for (float* levels : {r.absorption, r.attack, r.defence})
        std::fill(levels, levels + kDifficultyLevels, 1.0f);
}

} // namespace

void CGameRules::SetDefaults()
{
    ForEachFloatRule(*this, [](const char*, const char*, float& field, float def) { field = def; });
    questsToRespawn = kDefaultQuestsToRespawn;
    ResetDifficulty(*this);
}

int CGameRules::Load(const std::string& path)
{
    CFileRegistry registry;
    // Leaves before any field is touched, the difficulty arrays included, so a failed load keeps
    // the previous rules whole.
    if (!registry.Open(path))
        return 0;
    ForEachFloatRule(*this, [&registry](const char* section, const char* key, float& field, float) {
        // The fallback is the present value, not the table's default, which this callback ignores.
        // After a second load, a key absent from the new file keeps what the first load gave it.
        field = registry.GetFloat(section, key, field);
    });
    questsToRespawn = registry.GetInt(kScenarioSection, kQuestsToRespawn, questsToRespawn);

    // The arrays start over at 1.0 on every load: a shorter array leaves the later levels at 1.0.
    ResetDifficulty(*this);
    const std::pair<const char*, float*> arrays[] = {{"Absorption", absorption}, {"Attack", attack}, {"Defence", defence}};
    std::vector<float> values;
    for (const auto& [key, levels] : arrays) {
        registry.GetFloatArray(kDifficultySection, key, values);
        // The smaller count protects the fixed arrays: five values in the file copy only three,
        // and two values fill levels 0 and 1 and leave level 2 at 1.0.
        std::copy_n(values.begin(), std::min<size_t>(values.size(), kDifficultyLevels), levels);
    }
    return 1;
}
