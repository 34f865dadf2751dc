// What the character rules need of an item: wear, weight, the armour vectors and the bonus bytes
// of its prototype. The item classes implement it; tests use fakes.
#pragma once
#include <cstdint>

#include "world/rules/DamageKind.h"

class CRuleItem {
public:
    virtual ~CRuleItem() = default;

    virtual float GetDurability() const = 0;
    virtual void SetDurability(float durability) = 0;
    virtual float GetMaxDurability() const = 0;
    // Above 0 it divides the wear.
    virtual int32_t GetHardness() const = 0;
    // Stack size; for quick items the uses left.
    virtual int32_t GetCount() const = 0;
    virtual float GetWeight() const = 0;

    // Armour: its equipment position 0..6, protection vector 1 or 2 (seven floats) and flag word 1 or 2.
    virtual int32_t GetSlot() const = 0;
    virtual const float* GetProtection(int vector) const = 0;
    virtual int32_t GetFlagWord(int word) const = 0;

    // Prototype bonus bytes, 0 without a prototype: a weapon's melee and ranged bonus, a quick item's
    // bonus to use skill n (0..2).
    virtual uint8_t GetMeleeBonus() const = 0;
    virtual uint8_t GetRangedBonus() const = 0;
    virtual uint8_t GetUseSkillBonus(int n) const = 0;
};
