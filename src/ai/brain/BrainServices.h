// What the brain needs of the server unit beyond its move, turn, posture and cancel orders, and of
// the server world beyond what units already see. The unit's part is one object over the server
// unit's fighting orders and tests, which tests may replace with a recorder; the world's part is
// implemented by the server world.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"

// The interaction kinds of the brain: use an object, a living unit, another owner's unit.
constexpr int32_t kUseObject = 0;
constexpr int32_t kLivingUnit = 1;
constexpr int32_t kOtherOwnersUnit = 2;

class CMapObject;
class CUnit;
class CUnitOwner;
class CUnitServer;
struct CUnitOrder;
struct SCombatFacts;
struct SSpellFacts;

class CBrainUnitActions {
public:
    virtual ~CBrainUnitActions() = default;
    virtual void OrderAttack(CUnitServer& half, CMapObject* target, int32_t location, bool flag, int32_t ack) = 0;
    virtual void OrderUse(CUnitServer& half, int32_t slot, CMapObject* target, bool flag) = 0;
    virtual void OrderUseAt(CUnitServer& half, int32_t slot, const CVector& point, bool flag) = 0;
    // The unit's interaction order of a kind (0 use, 1 and 2 living units, 101013 loot); its result.
    virtual int32_t OrderInteract(CUnitServer& half, CMapObject* object, int32_t kind, int32_t value, bool flag) = 0;
    // Plans the route of a move now, without giving the order.
    virtual void PlanMoveTo(CUnitServer& half, const CVector& point, bool several, bool flag, float limit) = 0;
    virtual bool IsInstantQuickItem(CUnitServer& half, int32_t slot) = 0;
    virtual bool CanAttackTarget(CUnitServer& half, const CUnitOrder& order) = 0;
    virtual bool CanAttackTargetFrom(CUnitServer& half, const CUnitOrder& order, const CVector& place) = 0;
    virtual bool HasRangedAttack(CUnitServer& half) = 0;
    virtual bool HasCombatStance(CUnitServer& half) = 0;
    virtual void SetCombatStance(CUnitServer& half, bool on) = 0;
    virtual bool GetSpellFacts(CUnitServer& half, int32_t slot, SSpellFacts& out) = 0;
    virtual void GetCombatFacts(CUnitServer& half, SCombatFacts& out) = 0;
};

// The world server's part: alarms, the active set, saved references and the cover test.
class CBrainWorld {
public:
    virtual ~CBrainWorld() = default;
    virtual void InvokeAlarm(int32_t slot, const CVector& point, bool forced) = 0;
    virtual void ActivateObject(CMapObject* object) = 0;
    // The point of an alarm slot 0..4.
    virtual CVector GetAlarmPoint(int32_t slot) = 0;
    // The object registered under a saved key, or null.
    virtual CMapObject* FindObjectByKey(int32_t key) = 0;
    // The map's cover test: the point is hidden from open view.
    virtual bool IsInCover(const CVector& point) = 0;
    // The danger level of a player (2 = danger: units keep their leaders and walk at once).
    virtual int32_t GetDangerLevel(CUnitOwner* player) = 0;
    // Every unit the player owns.
    virtual void GetPlayerUnits(CUnitOwner* player, std::vector<CUnit*>& out) = 0;
};

// The server unit's own fighting orders and tests.
CBrainUnitActions& GetServerUnitActions();
// The brain world of a unit's world, or null.
CBrainWorld* GetBrainWorld(CUnit* unit);
