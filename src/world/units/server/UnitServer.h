// The server world's unit half (half kind 72): the authority over a unit. It owns the unit's
// parameter record, its two order slots, the path it walks (whose goal channel 10 sends), its motion
// state machine with postures and animation sequences, and its alert state. The world server calls
// Segment once per tick; the brain, the player protocol and the scripts give orders through the
// order operations (UnitServerOrders.cpp). Motion and animation are in UnitServerMotion.cpp.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "ai/navigation/path/UnitPath.h"
#include "world/units/UnitSpecific.h"
#include "world/rules/UnitParams.h"
#include "world/units/server/ServerUnitServices.h"
#include "world/units/server/UnitAcks.h"
#include "world/units/server/UnitOrder.h"
#include "world/units/server/UnitSequence.h"
#include "world/units/server/combat/CombatMath.h"
#include "world/units/server/combat/CombatRecords.h"
#include "world/rules/DamageRecord.h"

class CUnitWorld;

enum class MotionState : int32_t {
    Walking = 0,
    Turning = 1,
    Standing = 2,
    OneShot = 3,
    Looped = 4,
    Action = 5,
    Idle = 6,
};

// A posture: the movement mode with its combat stance and running.
struct CPosture {
    int32_t mode = 2;
    uint8_t stance = 0;
    // The posture: running; the wanted posture: bit 1 run, bit 2 the order asks to run.
    uint8_t run = 0;
};

class CUnitServer : public CUnitSpecific {
public:
    // Acknowledgements that orders of several kinds play.
    static constexpr int kAttackUnreachableAck = 11;
    static constexpr int kTooHighAck = 12;
    static constexpr int kUnreachableAck = 14;
    // A route searched with no length limit, and an approach that can't be estimated.
    static constexpr float kSearchLimit = 1000000.0f;
    static constexpr float kNoEstimate = 1000000.0f;
    // How much an attack weighs among the marks a unit's victims keep of it.
    static constexpr int32_t kAttackWeight = 10;
    static constexpr int kRunBit = 1;
    static constexpr int kOrderRunBit = 2;
    // The acknowledgement sent when no acknowledgement is wanted.
    static constexpr int kNoAck = -1;

    static CBaseObject* Make() { return new CUnitServer; }

    CUnitServer() { Reset(); }
    ~CUnitServer() override;

    int Init() override;
    void Clear() override { Reset(); }
    int Segment() override;
    const char* GetClassName() const override { return "CUnitServer"; }
    ClassId GetClassId() const override { return ClassId::CUnitServer; }

    CPathGoal& GetPathGoal() override { return m_Path.goal; }
    // Fills the unit's parameter summary from the record and marks channel 4.
    void OnEquipmentChanged() override;
    int GetLevel() override { return CUnitParams::LevelOfExperience(m_Params.experience); }
    // Wields the slot's weapon (none for an empty slot or a used-up stack) and wants it too; true
    // when a weapon with a count above 0 is wielded.
    bool SelectWeapon(int slot) override;
    // Armour follows the gear at once: a piece put on adds its protection to the body parts it
    // covers, a piece taken off (or broken) has the layers built again from what is still worn,
    // and clearing the equipment empties them.
    void OnItemEquipped(int32_t kindWord) override;
    void OnItemUnequipped(int position) override;
    void OnEquipmentCleared() override;
    bool HasLowerEquipment() override;
    bool HasUpperEquipment() override;
    // Takes the record, recomputes the values that follow from it and starts the unit whole: full
    // hit points and full mana.
    void SetParams(const CUnitParams& params) override;
    // A unit under a feeble mind cannot cast; one whose natural weapon is magic itself still can.
    void UpdateSilence() override;
    void OnObjectRemoved(CMapObject* object) override;
    void Settle() override;
    void UpdateSenseFactors() override;

    // Every field to its starting value.
    void Reset();

    const CUnitParams& GetParams() const { return m_Params; }
    CUnitParams& GetParams() { return m_Params; }
    // Has the owning player's connection send the acknowledgement; only kinds 0..41 and 48 go, and
    // a unit without a player sends nothing.
    void PlayAck(int kind) override;

    // Orders (UnitServerOrders.cpp). Each writes only the next order.
    void OrderMoveTo(const CVector& point, bool run, bool groupMove, float limit);
    void OrderTurnTo(const CVector& point, int32_t value);
    // False when the name is not among the model's animations.
    bool OrderPlayAnimation(const char* name);
    // The same for an entry of the model's animation database (null: false).
    bool OrderPlayAnimationEntry(const uint8_t* entry);
    void OrderPosture4();
    // The brain's use of the quick item of the action code on the unit itself.
    void OrderUseSelf(int32_t code);
    void CancelOrder();
    void ResetOrders();
    void BeginScriptedControl();
    void SetMoveMode(int32_t mode);
    void RequestWeapon(int32_t slot);
    bool GetMoveTarget(CVector& out) const;
    // Runs the order step of the tick.
    void StepOrder();
    bool StartNextOrder();
    // Sends the preview of a planned move (while no script controls the brain).
    void SendRoutePreview(const CUnitPath& path, bool found);

    // Motion and animation (UnitServerMotion.cpp).
    void StepMotion();
    void StepAnimation();
    void SetMotionState(MotionState state);
    void PlaySequence(const CUnitSequence& sequence);
    void PlayOneShot(const CUnitSequence& sequence);
    void PlayLooped(const CUnitSequence& sequence);
    void StopFacing();
    void ReadPosture();
    bool ChangePosture();
    bool CanTakePosture(int32_t mode);
    void ManageRunning();
    bool PlanRoute(const CVector& point, float parameter);
    void WalkStep();
    const CUnitSequence& GetStandingSequence();
    const CUnitSequence& GetWalkSequence();
    CUnitSequence BuildTransitionSequence(const CPosture& from, const CPosture& to);
    // An animation entry's length in ticks (its frames at the unit's speed for it); 0 for none.
    int32_t EntryLength(const uint8_t* entry) const;
    // Frame fields of an animation entry: the frame count and the hit frame.
    static constexpr int kFrameCountAt = 32;
    static constexpr int kHitFrameAt = 64;
    // A frame field of the entry in ticks.
    int32_t EntryTicks(const uint8_t* entry, int frameField) const;

    CServerUnitWorld* GetServerWorld() const;
    // The world's action rules, or null.
    CUnitActionRules* GetActionRules() const;
    CUnitPlayerLink* GetPlayerLink() const;
    CUnitBrainLink* GetBrain() const { return m_Brain.get(); }
    // The brain, asked of the world the first time (the first tick, or a hero's creation, which
    // gives the brain its Player motivation at once).
    CUnitBrainLink* MakeBrain()
    {
        if (!m_BrainMade) {
            m_BrainMade = 1;
            if (CServerUnitWorld* world = GetServerWorld())
                m_Brain = world->CreateBrain(this);
        }
        return m_Brain.get();
    }
    CUnitAcks& GetAcks() { return m_Acks; }
    CUnitPath& GetPath() { return m_Path; }
    const CUnitOrder& GetCurrentOrder() const { return m_Current; }
    const CUnitOrder& GetNextOrder() const { return m_Next; }
    MotionState GetMotionState() const { return m_MotionState; }
    const CUnitSequence& GetSequence() const { return m_Sequence; }
    const CPosture& GetPosture() const { return m_Posture; }
    const CPosture& GetWantedPosture() const { return m_WantedPosture; }
    // The brain's reactions take and drop the combat stance.
    void SetCombatStance(bool on) { m_WantedPosture.stance = on ? 1 : 0; }
    bool IsRouteFailed() const { return m_RouteFailed != 0; }
    bool IsReplanPending() const { return m_Replan != 0; }
    bool IsOrderFinished() const { return m_OrderFinished != 0; }
    bool IsHoldAll() const { return m_HoldAll != 0; }
    bool IsWaiting() const { return m_Waiting != 0; }
    CMapObject* GetBlockingUnit() const { return m_BlockingUnit.Get(); }
    int32_t GetIdleCount() const { return m_IdleCount; }
    void SetIdleCount(int32_t count) { m_IdleCount = count; }
    int32_t GetFootstepMask() const { return m_FootstepMask; }
    // The sense factors that the unit's movement sets (perception reads them).
    float GetSightFactor() const { return m_SightFactor; }
    float GetVisibilityFactor() const { return m_VisibilityFactor; }
    float GetHearingFactor() const { return m_HearingFactor; }
    float GetNoiseFactor() const { return m_NoiseFactor; }
    int32_t GetRunBlockedCount() const { return m_RunBlocked; }
    float GetDeathSinkStep() const { return m_DeathSinkStep; }
    bool IsDeathReported() const { return m_DeathReported != 0; }
    // Called when a one-shot sequence ends (the conversation screens set it).
    void SetSequenceEndCallback(std::function<void(CUnit*)> callback) { m_SequenceEnd = std::move(callback); }
    // A hit reaction to play (animation flags), -1 none.
    void RequestReaction(int32_t flags) { m_ReactionRequest = flags; }
    int32_t GetReactionRequest() const { return m_ReactionRequest; }
    bool IsSwitchPending() const { return m_SwitchPending != 0; }
    bool IsHoldAction() const { return m_HoldAction != 0; }
    const CUnitSequence& GetNextSequence() const { return m_NextSequence; }

    // Sequences of actions and reactions (UnitServerSequences.cpp). The action rules plan when
    // they start and land; these compose the steps. L (length) is the ticks until the hit lands.
    CUnitSequence BuildActionSequence(OrderType type, int32_t word, int32_t& length);
    CUnitSequence BuildCastSequence(int32_t castTime, int32_t& length);
    CUnitSequence BuildReactionSequence(int32_t direction, bool death, bool whileWalking);
    uint32_t GetWeaponBit() const;
    uint32_t ReactionFlags(int32_t direction, bool death, bool whileWalking) const;
    int32_t EntryHitTime(const uint8_t* entry) const;
    // Plays the requested hit reaction, the playing sequence resuming after it (motion states 2, 4).
    void PlayReaction();
    // Slot 23: the parameter record's three speed classes from the load and the speed factors.
    void UpdateLoadClass() override;

    // ---- Fighting (combat/): action orders, actions, blows and hits, skills and spells, reactions
    // and the save of the half. ----
    // Save-format versions of the half's later fields.
    static constexpr int32_t kBusyUntilVersion = 68;
    static constexpr int32_t kTargetVectorVersion = 72;
    static constexpr int32_t kActionStartedVersion = 74;
    static constexpr int32_t kProtectionTailVersion = 76;
    static constexpr int32_t kFixedHitPointsVersion = 80;
    static constexpr int32_t kIdleCountVersion = 84;
    static constexpr int32_t kPendingDamageVersion = 105;
    // The most steps a saved sequence may hold.
    static constexpr int32_t kMaxSavedSteps = 4096;

    void Save(CDataStream& stream) override;
    // The block as a stream of that version holds it (the current one in full).
    void SaveFormat(CDataStream& stream, int32_t version);
    bool ReadSaved(CDataStream& stream) override;
    void CommitSaved() override;
    void DropSaved() override;

    // Slot 20 and the overwhelming blow with no attacker that a unit stuck in an obstacle takes.
    int TakeHit(const CDamageRecord& record, CMapObject* attacker, CMapObject* source) override;
    bool Heal(float amount) override;
    void GetBattleInfo(CBattleInfo& out) override;
    int RecalculateParameters(bool full) override;
    void ForgetEnemies() override;
    int OnItemsChanged() override;
    // Every fighting field to its starting value (part of Reset).
    void ResetCombat();
    // The defence value and body protections sent with the parameter summary.
    void RefreshProtectionTail();
    // The use of a quick item on oneself (order 10), just taken (combat/UnitServerActions.cpp).
    void BeginSelfUse();

    // Action orders (combat/UnitServerActionOrders.cpp).
    void OrderAttack(CMapObject* target, int32_t location, bool run, int ack);
    void OrderUseAt(int32_t code, const CVector& point, bool run);
    void OrderUse(int32_t code, CMapObject* target, bool run);
    void OrderScience(CMapObject* target, int32_t other, bool run);
    void OrderSteal(CMapObject* target, bool run);
    void OrderTame(CMapObject* target, bool run);
    void OrderLoot(CMapObject* target, bool run);
    bool CanPay(const CUnitOrder& order);

    // Actions (combat/UnitServerActions.cpp).
    float GetActionReach(const CUnitOrder& order);
    bool CanReachTarget(const CUnitOrder& order);
    bool CanAttackTarget(const CUnitOrder& order);
    bool CanAttackTargetFrom(const CUnitOrder& order, const CVector& position);
    bool PlanAction(const CUnitOrder& order, CActionPlan& plan);
    bool CanActFrom(const CUnitOrder& order, const CVector& point, int32_t tick);
    void BeginAction();
    void StepAction();
    void PursueTarget();
    void EnterActionState(bool trackFromStart, bool miss);
    void StepActionState();
    bool IsActionStillValid();
    void LandAction(int32_t location);
    void AbortAction(bool hard);
    float EstimateApproachTime(const CUnitOrder& order, const CUnitPath& path);
    // Whether the order's aim can be shot at or seen from a point: no line needed, close enough to
    // need none, or the aim visible from the unit's launch point there.
    bool HasLineOfFireFrom(const CUnitOrder& order, const CVector& from, const CVector& aim);
    // Ticks until the unit reaches the end of the route it walks now (0 when it stands).
    int32_t ArrivalEstimate();

    // Blows and hits (combat/UnitServerHits.cpp).
    int32_t ChooseSwing(CActionPlan& plan, CUnitSequence& sequence, CMapObject* target);
    void BuildDamageRecord(CDamageRecord& record, bool backstab, int32_t location, bool calledShot);
    void DeliverHit(CMapObject* target, const CDamageRecord& record);
    bool ResolveHit(CDamageRecord& record, CUnit* attacker);
    float GetAttackValue(CUnitServer& attacker, bool noSpeedTerm);
    // The wielded weapon, or null.
    CUnitItem* GetWieldedWeapon() const;
    // The wielded weapon's type, else the natural weapon type.
    int32_t GetAttackWeaponType() const;

    // Skills, spells and item actions (combat/UnitServerSkills.cpp).
    void CastOrderSpell();
    void UseSkill(CMapObject* target);
    bool Tame(CUnit* tamer, float skill);
    void Untame();
    void RunItemSpells();
    void RebuildItemSpells();
    void SpendItemCharge(CUnitItem* item, float cost);
    void CastWeaponSpell(CMapObject* target);
    void CastItemSpells(bool onHit);
    bool CanSeeSpellTarget(CUnitSpell* spell, const CVector& from, const CVector& to);
    bool IsHarmfulOrder(const CUnitOrder& order);
    float GetWeaponReach();
    bool WieldsRangedWeapon() const;
    bool IsRangedFighter();
    CUnitItem* GetUsableQuickItem(int32_t code);
    bool IsInstantQuickItem(int32_t code);
    // The quick-slot code names an item that the unit lays as a trap.
    bool IsTrapQuickItem(int32_t code);
    CUnitSpell* GetActionSpell(int32_t code);
    void GetDamageByKind(int16_t out[8]);
    void GetSpellDamageByKind(int32_t code, int16_t out[8]);
    void CopyParams(CUnitParams& out) const { out = m_Params; }
    void AddExperience(float amount);


    // Reactions, witnesses and enemy claims (combat/UnitServerReactions.cpp).
    void OnDamaged(CMapObject* attacker, int32_t word);
    void SetDead(bool dead);
    int32_t HitDirection(CMapObject* attacker, int32_t word);
    void WitnessMurder(const std::vector<CUnit*>& list, CUnit* victim, CUnit* murderer);
    void SpreadClaims();
    void ClaimEnemies(CUnit* claimant, uint32_t mask);
    void AddHostileSides(uint32_t mask);

    const CActionPlan& GetPlan() const { return m_Plan; }
    const CDamageRecord& GetPendingDamage() const { return m_PendingDamage; }
    uint32_t GetKnownEnemies() const { return m_KnownEnemies; }
    int32_t GetTameStage() const { return m_TameStage; }
    // The release test: a unit that has left the world (removed bit) belongs to no player any
    // more, whichever way it left.
    bool IsReleased() const;
    int32_t GetNextAttackTick() const { return m_NextAttackTick; }
    int32_t GetLastPursuitTick() const { return m_LastPursuitTick; }
    const std::vector<CItemSpellEntry>& GetItemSpells() const { return m_ItemSpells; }
    const CProtectionTail& GetProtectionTail() const { return m_ProtectionTail; }
    CCombatBrain* GetCombatBrain() const { return dynamic_cast<CCombatBrain*>(m_Brain.get()); }

private:
    void SegmentDead();
    void SegmentLiving();
    void EmitFootstep();
    void UpdateIdleChatter();
    bool ValidateOrder(CUnitOrder& order, int ack);
    void TakeNextOrder();
    // Orders 3-6 and 10: taken and handed to the action rules.
    bool StartActionOrder();
    // The current order ended: the next one (or a stop) starts at once.
    void FinishOrder();
    void PlayStandingSequence();
    void ChargeRunning();
    void StopRunning(bool ack);
    // The local search round an obstacle on the route; a unit that finds none stops (route failed).
    bool Reroute(const CVector& obstacle);
    // Ends the walk where the unit stands: state 6, the route-failed flag as given.
    void StopRoute(uint8_t failed);
    // Sets the moving flag, and with it the at-rest flag that puts the unit's stamp into the
    // standing-unit field of the AI map.
    void SetMoving(bool moving);
    // Whether the walk waits for the blocker this tick (else it goes round); walks: the blocker's
    // stamp says it walks.
    bool WaitsFor(CUnit* blocker, bool walks);
    // Units that attack or use one target with this one queue behind each other while far from it.
    bool QueuesBehind(CUnit* blocker) const;
    // Whether the chain of waiting units from the blocker comes back to this unit.
    bool WaitsInCircle(CUnit* blocker) const;
    void StopWaiting();
    void ApplyFirstStep();
    void AdvanceSequence(int32_t now);
    void ShiftAllTimes();
    int32_t PostureBits(const CPosture& posture) const;
    int32_t GetSequenceWeaponType() const;
    uint32_t InteractionBits(int32_t kind) const;
    uint32_t CastFlags() const;
    void MergeReactionIntoWalk();
    int32_t Now() const;
    void FindWorlds() const;

    uint8_t m_HoldAll = 0;
    uint8_t m_HoldAction = 0;
    CUnitSequence m_Sequence;
    CUnitPath m_Path;
    uint8_t m_SwitchPending = 0;
    uint8_t m_RouteFailed = 0;
    uint8_t m_Replan = 0;
    uint8_t m_WalkAnimationSet = 0;
    CUnitSequence m_NextSequence;
    int32_t m_ReactionRequest = -1;
    MotionState m_MotionState = MotionState::Idle;
    CPosture m_Posture;
    CPosture m_WantedPosture;
    int32_t m_RunBlocked = 0;
    int32_t m_BusyUntil = -1;
    int32_t m_NextAttackTick = 0;
    int32_t m_LastPursuitTick = 0;
    uint8_t m_OrderFinished = 0;
    uint8_t m_DeathReported = 0;
    uint8_t m_ActionStarted = 0;
    CUnitOrder m_Current;
    CUnitOrder m_Next;
    uint8_t m_Waiting = 0;
    CInstanceRef<CMapObject> m_BlockingUnit;
    CUnitParams m_Params;
    float m_DeathSinkStep = 0.0f;
    float m_NoiseFactor = 1.0f;
    float m_HearingFactor = 1.0f;
    float m_VisibilityFactor = 1.0f;
    float m_SightFactor = 1.0f;
    int32_t m_FootstepMask = 15;
    int32_t m_IdleCount = 0;
    struct CSequenceCache {
        static constexpr uint32_t kUnbuilt = 0x666dead;
        uint32_t flags = kUnbuilt;
        CUnitSequence sequence;
    };
    CSequenceCache m_StandingCache;
    CSequenceCache m_WalkCache;
    std::function<void(CUnit*)> m_SequenceEnd;
    uint32_t m_KnownEnemies = 0;
    int32_t m_WantedWeapon = 0;
    std::unique_ptr<CUnitBrainLink> m_Brain;
    uint8_t m_BrainMade = 0;
    CUnitAcks m_Acks;
    // The unit's worlds, found from its owner (FindWorlds).
    mutable const void* m_WorldsOf = nullptr;
    mutable bool m_WorldsFound = false;
    mutable CServerUnitWorld* m_ServerWorld = nullptr;
    mutable CUnitWorld* m_UnitWorld = nullptr;

    // Fighting (combat/).
    void RemoveCastEffect();
    void EndActionOrder();
    void IssueUse(OrderType type, int32_t code, CMapObject* target, const CVector& point, bool run);
    void IssueInteraction(CMapObject* target, int32_t kind, int32_t word, bool run, int ack);
    struct SSavedHalf;
    bool ReadHalf(CDataStream& stream, SSavedHalf& saved);
    CActionPlan m_Plan;
    CDamageRecord m_PendingDamage = MakeEmptyDamageRecord();
    int32_t m_CastEffect = -1;
    CProtectionTail m_ProtectionTail;
    int32_t m_TameStage = 0;
    int32_t m_SavedSide = -1;
    int32_t m_TamerSide = -1;
    std::vector<CItemSpellEntry> m_ItemSpells;
    // A pending load is owned where its record is complete (combat/UnitServerSave.cpp).
    struct SSavedHalfDeleter {
        void operator()(SSavedHalf* saved) const;
    };
    std::unique_ptr<SSavedHalf, SSavedHalfDeleter> m_SavedHalf;
};
