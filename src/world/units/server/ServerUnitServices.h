// What the server half of a unit needs of the server world, the player connection, the AI's
// perception and the unit's brain. The world server, the player server end and the AI implement
// these; the unit calls nothing else of theirs.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Vector.h"
#include "world/motion/PathGoal.h"

class CAIMap;
class CMapObject;
class CUnitItem;
class CUnitSpell;
struct CDamageRecord;
class CUnit;
class CUnitOwner;
class CUnitServer;

// Route kinds of a preview.
enum class RouteKind : int32_t { Move = 0, Use = 1, Attack = 2, None = 3 };

// The server end of a player's connection, as its units use it.
class CUnitPlayerLink {
public:
    virtual ~CUnitPlayerLink() = default;
    // The planned route of an order: cells, goal point, kind, flag 1 = does not reach, time estimate
    // (1000000.0 when none).
    virtual void SendRoutePreview(CUnit* unit, const CRouteList& cells, const CVector& goal, RouteKind kind,
                                  uint8_t flag, float time) = 0;
    // The party's first hero died.
    virtual void OnHeroLost() = 0;
    virtual bool IsLeader(CUnit* unit) = 0;
    // Idle chatter goes only while the mode word is 0.
    virtual int32_t GetConnectionMode() = 0;
    // Not 0: the player's units take no damage and run for free.
    virtual int32_t GetProtectionLevel() = 0;
};

// The brain of a server unit: it picks the strongest of its motivations every tick and gives orders
// through the unit's order operations.
class CUnitBrain;

class CUnitBrainLink {
public:
    // The brain's state word while a script command controls it: route previews are not sent.
    static constexpr int32_t kScriptControlled = 6;

    virtual ~CUnitBrainLink() = default;
    virtual void Reset() = 0;
    // Drops all motivations and memory.
    virtual void Clear() = 0;
    virtual void Update() = 0;
    // A unit that leads this one; a led unit gives no acknowledgements.
    virtual CUnit* GetLeader() = 0;
    virtual int32_t GetState() = 0;
    virtual void OnObjectRemoved(CMapObject* object) = 0;
    // The link as the AI's own brain, answered by the brain itself: the AI asks it of every unit it
    // meets, and a checked cast compares type names. Null for any other kind of brain.
    virtual CUnitBrain* AsUnitBrain() { return nullptr; }
};

// The action rules of server units: the attacks, spell and item uses and interactions (orders 3-6)
// and the use of a quick item on oneself (order 10) that the order step starts and steps, and the
// action state (motion state 5) that the motion step drives.
class CUnitActionRules {
public:
    virtual ~CUnitActionRules() = default;
    // The current order (3-6) has just been taken: approach or act.
    virtual void BeginAction(CUnitServer& half) = 0;
    // The current order (10) has just been taken: the interaction of kind 0 on the unit itself.
    virtual void BeginSelfUse(CUnitServer& half) = 0;
    // Once per order step while the current order is 3-6.
    virtual void StepAction(CUnitServer& half) = 0;
    // Whether the current action order can start from where the unit stands.
    virtual bool CanActHere(CUnitServer& half) = 0;
    // Motion state 5.
    virtual bool IsActionStillValid(CUnitServer& half) = 0;
    virtual void StepActionState(CUnitServer& half) = 0;
    // Ends the action at once (hard) or lets its animation play out (soft).
    virtual void AbortAction(CUnitServer& half, bool hard) = 0;
};

// The server world as its units see it.
class CServerUnitWorld {
public:
    virtual ~CServerUnitWorld() = default;
    virtual CAIMap* GetAIMap() = 0;
    // Move orders plan their route at once while the server is paused.
    virtual bool IsPaused() = 0;
    virtual float GetSenseWeight() = 0;
    virtual float GetSenseScale() = 0;
    // The global game type: running costs mana unless it is 3.
    virtual int32_t GetGameType() = 0;
    // Every player whose connection knows the unit is told that it died.
    virtual void BroadcastUnitDeath(CUnit* unit) = 0;
    // Sends an acknowledgement kind of the unit to every player who sees it.
    virtual void SendUnitAck(CUnit* unit, int kind) = 0;
    // The connection of a player of this world, or null.
    virtual CUnitPlayerLink* GetPlayerLink(CUnitOwner* player) = 0;
    // The unit's brain; null gives the unit none.
    virtual std::unique_ptr<CUnitBrainLink> CreateBrain(CUnitServer* half) = 0;
    // The action rules; a world whose units do not fight or use things answers null (their action
    // orders end as soon as they start).
    virtual CUnitActionRules* GetActionRules() = 0;

    // Perception.
    virtual void EmitFootstep(CUnit* unit, float loudness, int priority) = 0;
    // The unit's 20-byte perception block, for units with a player.
    virtual void UpdatePerception(CUnit* unit, const uint8_t* block) = 0;
    // The units that the unit's perception holds now.
    virtual void GetPerceivedUnits(CUnit* unit, std::vector<CUnit*>& out) = 0;
    // The side relations count b friendly to a.
    virtual bool AreFriends(int32_t a, int32_t b) = 0;

    // ---- Fighting (combat/): what blows, spells, skills and reactions ask of the world. ----
    // An arrow (effect kind 91, a missile) flies from the point to the target and delivers its copy
    // of the blow there, with the attacker as attacker and source.
    virtual void LaunchArrow(CUnit* attacker, CMapObject* target, const CVector& from, const CDamageRecord& record) = 0;
    // Casts the spell from the unit at the target (or, without one, at the point).
    virtual void CastSpell(CUnit* caster, CUnitSpell* spell, CMapObject* target, const CVector& point) = 0;
    // The casting effect (effect kind 74) attached to the unit; its key, -1 when none was made.
    virtual int32_t AddCastEffect(CUnit* unit, int32_t effectId, float strength) = 0;
    virtual void RemoveEffect(int32_t key) = 0;
    // A unit that is attacked wakes up.
    virtual void ActivateUnit(CUnit* unit) = 0;
    // Experience of a kill for the player (null in a network game).
    virtual void GiveExperience(CUnitOwner* player, float amount) = 0;
    virtual bool IsNetworkGame() = 0;
    // The side relations note that the attacker attacked the victim, with a weight.
    virtual void MarkAttacked(CUnit* attacker, CUnit* victim, int32_t weight) = 0;
    // The corpse's goods go to the player; false when there were none to hand over.
    virtual bool HandOverGoods(CUnit* corpse, CUnitOwner* player) = 0;
    virtual void RemoveObject(CMapObject* object) = 0;
    // The trap that the quick item makes, laid at the unit.
    virtual void LayTrap(CUnit* unit, CUnitItem* item) = 0;
    // The item's charge changed; the owning player's copy follows.
    virtual void OnItemChanged(CUnit* unit, CUnitItem* item) = 0;
    // One use of an instant quick item (prototype kind 8) is booked: its count drops by one, and
    // the owning player's copy and client follow.
    virtual void UseItemCharge(CUnit* unit, CUnitItem* item) = 0;
    // The player of a stage-2 tamed unit is told that it now owns it.
    virtual void OnUnitTamed(CUnit* unit, CUnitOwner* player) = 0;
    // Perception: the corpse is registered, and a witness is made to look around.
    virtual void RegisterCorpse(CUnit* unit) = 0;
    virtual void ForceLook(CUnit* witness) = 0;
    // Whether the player's connection knows the object.
    virtual bool PlayerKnowsObject(CUnitOwner* player, CMapObject* object) = 0;
};
