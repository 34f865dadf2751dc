// A spell: a small registered instance that carries everything needed to cast it (the effect it
// lays on its targets, range, area, targets, mana cost, required skill and the runes it was built
// with). Spells are never edited in place: a spell container computes them from a prototype and a
// list of runes, and the result is copied into a fresh spell.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/BaseObject.h"
#include "world/objects/statics/StaticObjectServices.h"
#include "world/units/UnitServices.h"

class CDataStream;
class CSpellManager;
class CUnit;
struct CRuneRecord;
struct CSpellPrototype;

// The effect a spell lays on every target.
struct CSpellEffect {
    uint8_t type = 0;     // the prototype's position
    uint8_t power = 0;
    uint32_t duration = 0; // ticks
    float amount = 0;
    float radius = 0;
    uint8_t trailing = 0; // not saved

    // Type, power, duration, amount and the trailing byte to 0.
    void Clear();
};

class CSpell : public CBaseObject, public CUnitSpell, public CObjectSpell {
public:
    static constexpr int kRuneBytes = 8;
    static constexpr int kStreamSize = 62;
    static constexpr uint8_t kEffectPower = 16;

    // Flags: bits 0-5 the target filter, then what the runes and the delivery add.
    static constexpr uint32_t kFilterFriendly = 0x01;  // "ff"
    static constexpr uint32_t kFilterHostile = 0x02;   // "fe"
    static constexpr uint32_t kFilterNoHumans = 0x04;  // "fh"
    static constexpr uint32_t kFilterNoGoblins = 0x08; // "fg"
    static constexpr uint32_t kFilterNoOrcs = 0x10;    // "fo"
    static constexpr uint32_t kFilterNoLiches = 0x20;  // "fl"
    static constexpr uint32_t kFilterMask = 0x3F;
    static constexpr uint32_t kSelfTriggered = 0x10000;
    static constexpr uint32_t kNoImpact = 0x20000;
    static constexpr uint32_t kArealess = 0x10000000;
    static constexpr uint32_t kMissile = 0x20000000;

    CSpell() { Reset(); }

    int Init() override;
    void Done() override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CSpell"; }
    ClassId GetClassId() const override { return ClassId::CSpell; }

    float GetManaCost() const override { return manaCost; }
    // What traps read of the spells they hold.
    uint32_t GetFlagWord() const override { return flags; }
    CBaseObject& GetSpellObject() override { return *this; }

    // Done, then the effect, the nine values, the runes up to the first zero and the kind word.
    void CopyFrom(const CSpell& source);
    // A new spell of the manager, copied from this one; null when the manager makes none.
    CSpell* Clone(CSpellManager& manager) const;

    int GetRuneCount() const;
    // The damage kind the spell deals, by its prototype's position.
    int GetDamageKind() const;
    // The battle screen needs a unit under the cursor before it casts these.
    bool IsUnitTargeted() const;
    // One of its runes is "ic" or "it".
    bool HasTriggerRune() const;
    // Whether the filter bits let the spell take the target; the hostility bits only with a caster.
    bool AcceptsTarget(CUnit* caster, CBaseObject* target) const;
    int GetPrototypeIndex() const { return static_cast<int>(static_cast<uint32_t>(GetUserValue()) >> 16); }
    // Everything but the key, count and manager to the state of a freshly built spell.
    void Reset();

    CSpellEffect effect;
    float speed = 0;
    float range = 0;
    int32_t targetCount = 0;
    uint32_t flags = 0;
    float manaCost = 0;
    int32_t runeTally = 0;
    float price = 0;
    uint32_t castingTime = 0;
    int32_t requiredSkill = 1;
    uint8_t runes[kRuneBytes] = {};
};

// The spell's prototype from its kind word, or null when the position is past the table.
const CSpellPrototype* GetSpellPrototype(const CSpell& spell);

// The workbench of one spell: a prototype and the runes added to it, and the spell they make.
class CSpellContainer : public CBaseObject {
public:
    int Init() override;
    void Done() override;
    const char* GetName() override { return m_Name.c_str(); }
    const char* GetClassName() const override { return "CSpellContainer"; }
    ClassId GetClassId() const override { return ClassId::CSpellContainer; }

    void SetPrototype(const CSpellPrototype* prototype) { m_Prototype = prototype; }
    const CSpellPrototype* GetPrototype() const { return m_Prototype; }
    void AddRune(const CRuneRecord* rune) { m_Runes.push_back(rune); }
    // 0 without a prototype or rune; else the prototype's allowance byte of the rune's letter, 1 for
    // letters without one.
    int GetRuneAllowance(const CRuneRecord* rune) const;
    // Rebuilds the result from the prototype and the rune list.
    void Recompute();
    CSpell& GetResult() { return m_Result; }
    void SetName(const std::string& name) { m_Name = name; }

private:
    void Clear();

    const CSpellPrototype* m_Prototype = nullptr;
    std::vector<const CRuneRecord*> m_Runes;
    std::vector<uint8_t> m_RuneBytes;
    CSpell m_Result;
    std::string m_Name;
};
