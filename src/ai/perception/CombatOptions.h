// A unit's ways of fighting and how it picks one: one option for its weapon and one for each spell
// of its eight spell slots that the AI knows how to use, rated against every possible target by a
// score that weighs the damage after armour, the number of targets an effect reaches, the distance
// and the time needed to kill. Aggression picks among enemies, the standing orders and Fear let a
// unit support itself and its friends (healing), and a player's unit defends itself with the same
// choice. A choice becomes an attack order (weapon) or a use order (spell slot) of the unit.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"

class CAIBrainView;
class CDataStream;
class CMapObject;
class CUnit;

enum class CombatOptionType : int32_t {
    Weapon = 0,
    DamageSingle = 1,
    DamageArea = 2,
    DamageAreaLasting = 3,
    EnemyEffect = 4,
    FriendEffect = 5,
    FriendEffectNotSupport = 6,
    Healing = 7,
};

struct SCombatOption {
    static constexpr int32_t kSavedSize = 40;
    static constexpr int32_t kOldSavedSize = 24;

    CombatOptionType type = CombatOptionType::Weapon;
    // Spell slot 0..7, -1 the weapon.
    int32_t slot = -1;
    float range = 0.0f;
    int32_t extraTargets = 0;
    // The effect radius (area types) or amount (healing).
    float radiusOrAmount = 0.0f;
    // The effect duration (lasting areas) or the spell's prototype position (effect types).
    int32_t effectValue = 0;
    // A first word (0 weapon, 0x7fff spell), then the seven damage kinds.
    int16_t damage[8] = {};
};

struct SCombatChoice {
    // -1 a weapon attack.
    int32_t slot = -1;
    // Not counted.
    CMapObject* target = nullptr;

    bool operator==(const SCombatChoice& other) const { return slot == other.slot && target == other.target; }
};

class CCombatOptions {
public:
    // The stream versions that added the attack array and the support array with the threat.
    static constexpr int32_t kAttackArrayVersion = 75;
    static constexpr int32_t kSupportArrayVersion = 90;
    static constexpr float kNoScore = -1e30f;
    static constexpr float kThreshold = -1e20f;
    // Ticks a target is skipped after every way of reaching it failed.
    static constexpr int32_t kIgnoreTicks = 20;
    static constexpr float kRouteLeash = 30.0f;

    // The option type of a spell by its prototype position; -1 for spells the AI does not use.
    static int32_t ClassifySpell(int32_t prototypePosition);
    static float OptionValue(const SCombatOption& option);

    void Rebuild(CAIBrainView& brain);
    void Clear();
    void Choose(CAIBrainView& brain, SCombatChoice& choice, const std::vector<CUnit*>& enemies,
                const CVector& reference, bool supportOnly, bool actFromHere);
    void Apply(CAIBrainView& brain, const SCombatChoice& choice);
    void ChooseAndApply(CAIBrainView& brain, bool actFromHere);
    static SCombatChoice GetCurrentChoice(CAIBrainView& brain);
    bool CanUse(CAIBrainView& brain, const SCombatChoice& choice) const;
    bool TryAttack(CAIBrainView& brain, const SCombatChoice& choice, bool actFromHere) const;
    static float Score(const CVector& reference, CAIBrainView& caster, const std::vector<CUnit*>& candidates,
                       CMapObject* currentTarget, CUnit* target, float threshold, const SCombatOption& option);
    // The option of a slot (attack array first), or null.
    const SCombatOption* FindOption(int32_t slot) const;

    // The attack array, the support array, then the threat value (the brain's save holds them).
    void Save(CDataStream& stream) const;
    // Reads what the stream's version holds: nothing before 75, only the attack array in its old
    // 24-byte form before 90 (threat 0). False on a short stream or a count larger than the bytes
    // left; nothing changes then.
    bool Load(CDataStream& stream);

    const std::vector<SCombatOption>& GetAttack() const { return m_Attack; }
    const std::vector<SCombatOption>& GetSupport() const { return m_Support; }
    float GetThreat() const { return m_Threat; }
    void SetThreat(float threat) { m_Threat = threat; }

private:
    std::vector<SCombatOption> m_Attack;
    std::vector<SCombatOption> m_Support;
    float m_Threat = 0.0f;
};
