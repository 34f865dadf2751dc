// Stand-ins for the unit and its items as the character rules see them, and a fixture that gives
// every test default rule constants, an empty perks database and a human-shaped parameter record.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/GameRules.h"
#include "runtime/Settings.h"
#include "world/rules/DefenceRecord.h"
#include "world/rules/PerksDatabase.h"
#include "world/rules/RuleItem.h"
#include "world/rules/RuleUnit.h"
#include "world/rules/UnitParams.h"

// Puts plain public fields behind the item and unit interfaces of the character rules, so a test
// sets a state by assigning members and reads what the rules did from vectors and counters. The
// unit holds bare pointers to its items, which the test must keep alive. The fixture resets the
// global rule constants, the difficulty and the perks database around each test. Perk groups are
// appended to that global database, so a group's index follows from the order of the calls.
class CFakeItem : public CRuleItem {
public:
    float durability = 100.0f;
    float maxDurability = 100.0f;
    int32_t hardness = 0;
    int32_t count = 1;
    float weight = 1.0f;
    int32_t slot = 0;
    float vector1[kDamageKindCount] = {};
    float vector2[kDamageKindCount] = {};
    int32_t flag1 = 0;
    int32_t flag2 = 0;
    uint8_t melee = 0;
    uint8_t ranged = 0;
    uint8_t useBonus[3] = {};

    float GetDurability() const override { return durability; }
    void SetDurability(float value) override { durability = value; }
    float GetMaxDurability() const override { return maxDurability; }
    int32_t GetHardness() const override { return hardness; }
    int32_t GetCount() const override { return count; }
    float GetWeight() const override { return weight; }
    int32_t GetSlot() const override { return slot; }
    // Any number other than 1 selects the second array, so 0 and 2 read the same values.
    const float* GetProtection(int vector) const override { return vector == 1 ? vector1 : vector2; }
    int32_t GetFlagWord(int word) const override { return word == 1 ? flag1 : flag2; }
    uint8_t GetMeleeBonus() const override { return melee; }
    uint8_t GetRangedBonus() const override { return ranged; }
    // The index is not checked; it must be 0 to 2.
    uint8_t GetUseSkillBonus(int n) const override { return useBonus[n]; }
};

class CRuleFakeUnit : public CRuleUnit {
public:
    bool named = true;
    bool owned = false;
    bool serverHalf = true;
    bool serverUnit = true;
    std::map<int, float> effects;
    CDefenceRecord defence;
    // Stays null until a test points it at a record of its own.
    const CUnitBaseRecord* baseRecord = nullptr;
    CRuleItem* weapon = nullptr;
    CRuleItem* quick[kQuickSlotCount] = {};
    CRuleItem* equipment[kEquipmentPositionCount] = {};
    float carried = 0.0f;
    float morph[3] = {0.5f, 0.5f, 0.5f};
    std::vector<int> acks;
    std::vector<int> channels;
    int releases = 0;
    int clears = 0;
    std::vector<std::pair<StoredItemList, std::vector<std::string>>> given;

    bool IsNamed() const override { return named; }
    float GetEffectValue(int type) const override
    {
        // A type that was never set reads as 0, and the lookup adds no entry to the map.
        auto it = effects.find(type);
        return it == effects.end() ? 0.0f : it->second;
    }
    bool HasOwner() const override { return owned; }
    bool HasServerHalf() const override { return serverHalf; }
    bool IsServerUnit() const override { return serverUnit; }
    void PlayAck(int kind) override { acks.push_back(kind); }
    CDefenceRecord& GetDefence() override { return defence; }
    const CUnitBaseRecord* GetBaseRecord() const override { return baseRecord; }
    CRuleItem* GetWeapon() override { return weapon; }
    CRuleItem* GetQuickItem(int slot) override { return quick[slot]; }
    CRuleItem* GetEquipment(int position) override { return equipment[position]; }
    float GetCarriedWeight() override { return carried; }
    // Only counted: the item pointers stay as they are, so a test that wants a broken item gone
    // clears the pointer itself.
    void ReleaseBrokenItems() override { ++releases; }
    void ClearItems() override { ++clears; }
    // The names are copied, so the record outlives the caller's vector.
    void GiveItems(StoredItemList list, const std::vector<std::string>& names) override { given.emplace_back(list, names); }
    float GetMorphParameter(int index) const override { return morph[index]; }
    void SetMorphParameter(int index, float value) override { morph[index] = value; }
    void MarkChannel(int channel) override { channels.push_back(channel); }
};

// A unit of six intact parts: Body 40% of the size, the others 12%; legs of kind 3, arms of kind 2.
inline void MakeHumanBody(CUnitParams& p, float maximum)
{
    const int kinds[kBodyPartCount] = {0, 1, BODY_PART_ARM, BODY_PART_ARM, BODY_PART_LEG, BODY_PART_LEG};
    const float sizes[kBodyPartCount] = {0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f};
    // The shares add up to 1: five parts of 0.12 and one of 0.4.
    const float shares[kBodyPartCount] = {0.12f, 0.4f, 0.12f, 0.12f, 0.12f, 0.12f};
    for (int i = 0; i < kBodyPartCount; ++i) {
        CBodyPart& part = p.bodyParts[i];
        part.kind = kinds[i];
        part.state = HL_INTACT;
        part.baseMax = sizes[i];
        part.share = shares[i];
        // With a maximum of 100 the part at index 1 gets 100 hit points and the others 50 each.
        part.maxHitPoints = maximum * sizes[i];
        part.hitPoints = part.maxHitPoints;
    }
}

class RulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_gameRules.SetDefaults();
        g_settings.difficulty = 0;
        g_perksDatabase = CPerksDatabase();
        MakeHumanBody(params, 100.0f);
        // Current and base values start equal, so a later difference between them comes from the
        // test or the rules it calls.
        params.strength = params.strengthBase = 25.0f;
        params.dexterity = params.dexterityBase = 25.0f;
        params.intelligence = params.intelligenceBase = 25.0f;
        unit.defence.maxHitPoints = unit.defence.hitPoints = 100.0f;
    }
    void TearDown() override
    {
        // The same globals are reset again, so that tests outside this fixture do not inherit
        // changed rules or perks.
        g_gameRules.SetDefaults();
        g_settings.difficulty = 0;
        g_perksDatabase = CPerksDatabase();
    }

    // Appends a group of three perks named name1..name3 with the given bonuses.
    void AddPerkGroup(const std::string& name, uint32_t b1, uint32_t b2, uint32_t b3, int32_t exclusiveClass = 0)
    {
        const uint32_t bonuses[3] = {b1, b2, b3};
        for (int level = 0; level < 3; ++level) {
            CPerkRecord perk;
            // Levels count from 0 but names from 1: "group0_" gives group0_1, group0_2 and
            // group0_3.
            perk.name = name + std::to_string(level + 1);
            perk.bonus = bonuses[level];
            perk.enabled = 1;
            // The three perks cost level 5, 10 and 15.
            perk.costLevel = 5 * (level + 1);
            perk.exclusiveClass = exclusiveClass;
            perk.requiredSkillIndex = CPerkRecord::kNoSkill;
            g_perksDatabase.Perks().push_back(perk);
        }
    }
    // Fills groups 0..count-1 with neutral perks, so that a named group can be placed at its index.
    void FillPerkGroups(int count)
    {
        // Each filler group gets its own exclusive class, from 1000 up. On an empty database
        // FillPerkGroups(4) adds 12 records, so the next group added starts at record 12 and has
        // index 4.
        for (int g = 0; g < count; ++g)
            AddPerkGroup("group" + std::to_string(g) + "_", 0, 0, 0, 1000 + g);
    }

    CUnitParams params;
    CRuleFakeUnit unit;
};
