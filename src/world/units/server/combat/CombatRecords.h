// The records of a server unit's fighting: the plan of an action (a blow, a cast or a skill use),
// the battle information the battle panel shows, the entries of the item spell list, and what the
// fight asks of the unit's brain beyond its tick.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"
#include "core/objects/InstanceRef.h"
#include "world/objects/StagedLoad.h"
#include "world/units/BattleInfo.h"
#include "world/units/UnitServices.h"
#include "world/units/server/UnitSequence.h"

class CDataStream;
class CMapObject;
class CSpell;
class CUnit;

// The spell's school (the effect colour of its casting), 8 without a prototype.
int32_t GetSpellSchool(const CSpell& spell);
// 0: previewed like an attack; 1: cast quietly, without noise or extra visibility.
int32_t GetSpellCastingType(const CSpell& spell);

// The planned attack, spell or skill use of a unit.
struct CActionPlan {
    static constexpr float kNoReach = 1e38f;
    static constexpr int32_t kNoSchool = 8;

    CUnitSequence sequence;
    int32_t startTick = 0;
    int32_t hitTick = 0;
    int32_t targetKey = -1;
    float reachSquared = kNoReach;
    uint8_t casts = 0;
    int32_t location = 1;
    uint8_t calledShot = 0;
    int32_t school = kNoSchool;
    CVector targetVector;

    // The empty plan: no steps, start and hit tick 0, no target, body location, no school.
    void Clear() { *this = CActionPlan{}; }
    bool IsEmpty() const { return sequence.Empty() && targetKey == -1 && startTick == 0 && hitTick == 0; }
};

// One carried item whose spell acts by itself.
struct CItemSpellEntry {
    CInstanceRef<CUnitItem> item;
    int32_t countdown = 0;
    uint8_t keep = 0;
};

// What fighting asks of a unit's brain. The brain implements it beside its tick; a brain without it
// simply learns nothing of the fight.
class CCombatBrain : public CStagedLoad {
public:
    // The motivation a tamed unit follows its new master by.
    static constexpr int32_t kTamedMotivation = 8;
    static constexpr int32_t kTamedPower = 100000000;

    virtual void SetTarget(CUnit* target) = 0;
    // Drops the action the brain is carrying out.
    virtual void StopAction() = 0;
    virtual void AddMotivation(int32_t type, int32_t power) = 0;
    virtual void RemoveMotivations(int32_t type) = 0;
    // Empties both memory lists.
    virtual void ClearMemory() = 0;
    // Forgets the players it knew as enemies.
    virtual void ForgetEnemies() = 0;
    // The armament may have changed.
    virtual void ReevaluateArmament() = 0;
    // Whether its perception holds the unit now.
    virtual bool Sees(CUnit* unit) = 0;
    // The units its perception is forced to keep watching.
    virtual std::vector<CUnit*>& GetForcedWatch() = 0;
    virtual float GetClaimRadius() = 0;
    // A claim that the players of the mask are enemies, heard at a priority.
    virtual void HearClaim(uint32_t mask, int32_t priority, const char* text) = 0;
    // The corpse of another unit of its player, seen at once.
    virtual void SeeCorpse(CUnit* corpse) = 0;
    virtual void Save(CDataStream& stream) = 0;
};
