// The tuning numbers of the AI, the character rules, the scenario and the multiplayer game, read
// once at start-up from "config\ai.reg" into the single global object. Every value has a built-in
// default, so a missing file or key changes nothing. Other code reads the fields directly.
#pragma once
#include <string>

constexpr int kDifficultyLevels = 3;

class CGameRules {
public:
    CGameRules() { SetDefaults(); }
    void SetDefaults();
    // 0 when the file could not be opened (every field keeps its value), else 1.
    int Load(const std::string& path);

    // Logic
    float guardStayTime;
    float sentryStayTime;
    float followMinDist;
    float followMaxDist;
    float guardRadius;
    float callForHelpRadius;
    float callForHelpRadiusDefault;
    float followLimit;
    float playerCallForHelp;
    float rangedRunDist;
    float rangedAttackDist;
    float swarmRadius;

    // RPG
    float humanCrossAnimationSpeed;
    float backstabAdd;
    float backstabMult;
    float rotateSpeedMult;
    float damageLevel1;
    float damageLevel1Value;
    float damageLevel2;
    float damageLevel2Value;
    float damageLevelRunLimit;
    float int1ExpBonus;
    float hpVal[5];
    float mpVal[5];
    float skillVal[2];
    float perkPowerBase;
    float considerModifier;
    float considerLogBase;

    // LMP, Scenario and the item rule
    float lostMoney;
    float lostXP;
    int questsToRespawn;
    float itemDurabilityCritical;

    // DifficultyLevels, indexed by the difficulty 0, 1, 2
    float absorption[kDifficultyLevels];
    float attack[kDifficultyLevels];
    float defence[kDifficultyLevels];
};

extern CGameRules g_gameRules;
