// The AI of one server unit. Once per server tick it refreshes the unit's perception, picks the
// strongest of its motivations, lets that one act, and watches the action it started until the
// unit's orders show that it has ended. The brain never moves the unit itself: every action becomes
// an order of the unit. It is also the unit's interface for scripts, the player protocol and the
// world's alarms. The work is spread over files by theme: UnitBrain.cpp (lifetime, choice, orders),
// UnitBrainActions.cpp (watching actions, following, calls for help, free points, look planning),
// UnitBrainRecords.cpp (AI records) and UnitBrainSave.cpp (save and load).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ai/brain/BrainServices.h"
#include "ai/brain/Motivation.h"
#include "ai/perception/AIBrainView.h"
#include "ai/perception/AIPerception.h"
#include "ai/perception/CombatOptions.h"
#include "ai/records/UnitAIRecord.h"
#include "ai/brain/PlayerMotivationLink.h"
#include "ai/brain/WorldBrainLink.h"
#include "core/math/Vector.h"
#include "core/objects/InstanceRef.h"
#include "world/objects/MapObject.h"
#include "world/units/server/ServerUnitServices.h"
#include "world/units/server/UnitOrder.h"
#include "world/units/server/combat/CombatRecords.h"
#include "core/streams/MemoryStream.h"

class CAIMap;
class CDataStream;
class CUnitPath;
class CUnit;
class CUnitServer;
class CPlayerMotivation;

struct SLookStep {
    static constexpr int32_t kSavedSize = 13;
    static constexpr int32_t kOldSavedSize = 12;
    // Radians, atan2(dy, dx).
    float heading = 0.0f;
    float turnParameter = 0.0f;
    // Ticks to keep looking once turned.
    float stay = 0.0f;
    uint8_t posture = 0;
};

struct CPointQuery {
    CVector point;
    std::vector<SLookStep> looks;
};

class CUnitBrain : public CUnitBrainLink,
                   public CAIBrainView,
                   public CCombatBrain,
                   public CPlayerBrainLink,
                   public CWorldBrainLink {
public:
    // Look timer values while no look runs and while turning to the next look.
    static constexpr int32_t kNoLook = -10000;
    static constexpr int32_t kTurning = -9999;
    // A waypoint whose x is this is unset.
    static constexpr float kUnset = -1313.0f;
    static constexpr float kNoLeash = 100000.0f;
    static constexpr float kDefaultCallRadius = 10.0f;
    static constexpr int32_t kCallDelay = 26;
    // Save-format versions of later fields.
    static constexpr int32_t kLookPostureVersion = 67;
    static constexpr int32_t kRecordIndexVersion = 113;
    // Saved lists are never longer than this.
    static constexpr int32_t kMaxSavedItems = 65536;

    CUnitBrain();
    explicit CUnitBrain(CUnitServer* half);
    ~CUnitBrain() override;
    CUnitBrain(const CUnitBrain&) = delete;
    CUnitBrain& operator=(const CUnitBrain&) = delete;

    // CUnitBrainLink: the unit resets, dies, ticks and forgets objects through these.
    void Reset() override;
    void Clear() override { ResetAfterDeath(); }
    void Update() override;
    CUnit* GetLeader() override;
    int32_t GetState() override { return static_cast<int32_t>(m_Action); }
    void OnObjectRemoved(CMapObject* object) override;
    CUnitBrain* AsUnitBrain() override { return this; }

    // CAIBrainView: what perception and the target choice read and order.
    CUnit* GetUnit() const override;
    BrainAction GetActionState() const override { return m_Action; }
    CMapObject* GetActionObject() const override { return m_ActionObject.Get(); }
    int32_t GetActionSlot() const override { return m_LookTimer; }
    void SetAction(BrainAction state, CMapObject* object, int32_t slot) override;
    void OrderAttack(CMapObject* target) override;
    CMapObject* GetAggressionTarget() override;
    bool HasActiveAggression() override;
    bool IsEnemyInSight() const override { return m_EnemyInSight != 0; }
    bool IsNearRoute(const CVector& point, float radius) const override;
    CAIPerception& GetPerception() override { return m_Perception; }
    CCombatOptions& GetCombatOptions() override { return m_Options; }
    bool CanAttackTargetFrom(const CUnitOrder& order, const CVector& place) override;
    void OrderUse(int32_t slot, CMapObject* target, uint8_t flag) override;
    bool IsInstantQuickItem(int32_t slot) override;
    bool GetSpellFacts(int32_t slot, SSpellFacts& out) override;
    void GetCombatFacts(SCombatFacts& out) override;

    // CCombatBrain: what the unit's fighting tells the brain and asks of it.
    void SetTarget(CUnit* target) override;
    void AddMotivation(int32_t type, int32_t power) override;
    void RemoveMotivations(int32_t type) override { RemoveMotivationType(static_cast<MotivationType>(type)); }
    void ClearMemory() override { m_Perception.Reset(); }
    void ForgetEnemies() override { m_Perception.RemoveEvents(); }
    void ReevaluateArmament() override { m_Options.Rebuild(*this); }
    bool Sees(CUnit* unit) override;
    std::vector<CUnit*>& GetForcedWatch() override;
    float GetClaimRadius() override { return m_CallRadius; }
    void HearClaim(uint32_t mask, int32_t priority, const char* text) override;
    void SeeCorpse(CUnit* corpse) override;
    void Save(CDataStream& stream) override { SaveBrain(stream); }
    // The unit's staged load: the brain is read whole first and taken only when the unit is.
    bool ReadSaved(CDataStream& stream) override;
    void CommitSaved() override;
    void DropSaved() override;

    void SetUnit(CUnitServer* half);
    void ResetAfterDeath();
    void SaveBrain(CDataStream& stream) const;
    // Reads a saved brain of the stream's version. False when the stream ends early or a count is
    // larger than what is left; the brain then holds what was read before the fault.
    bool Load(CDataStream& stream);
    // Look steps as saves hold them: a count, then 13 bytes each (12 before the posture byte).
    static void WriteLookSteps(CDataStream& stream, const std::vector<SLookStep>& looks);
    static bool ReadLookSteps(CDataStream& stream, std::vector<SLookStep>& looks);
    // The object a saved key names, or null.
    CMapObject* FindObject(int32_t key) const;

    // Motivations.
    void AddMotivation(CMotivation* motivation);
    void RemoveMotivationType(MotivationType type);
    void RemoveAllMotivations();
    void SetGuardMode(const CVector& point, float radius);
    void SetSentryMode(const CVector& point);
    CMotivation* FindMotivation(MotivationType type) const;
    CMotivation* FindPatrolMotivation() const { return FindMotivation(MotivationType::Patrol); }
    // The Player motivation (type 6 only), or null.
    CPlayerMotivation* GetPlayerMotivation() const;
    // CPlayerBrainLink: the player's orders reach the Player motivation through this; null without
    // one, so tamed units take no orders.
    CPlayerMotivationLink* FindPlayerMotivation() override;
    CUnit* GetPlayerLeader() const;
    CMotivation* GetCurrentMotivation() const { return m_Current.Get(); }
    const std::vector<CSharedRef<CMotivation>>& GetMotivations() const { return m_Motivations; }

    // Orders.
    void StopAction() override;
    void OrderMoveTo(const CVector& point, bool a, bool b);
    void OrderRotateTo(const CVector& direction, float parameter);
    void OrderUseAt(int32_t slot, const CVector& point, int32_t parameter);
    int32_t OrderInteract(CMapObject* object, int32_t kind, int32_t value, bool flag);
    void OrderFollow(CMapObject* object);
    void SetTarget(CMapObject* object);
    void CallForHelp(const CVector& point);

    // AI records (UnitBrainRecords.cpp).
    void SetRecords(const CUnitAIRecord* records, int32_t count);
    void ApplyRecord(const CUnitAIRecord& record, int32_t index);
    // CWorldBrainLink: an alarm selects a record; it wakes the unit when the record listens for it.
    void SelectRecord(int32_t n) override;
    void ReapplyRecord();
    const std::vector<CUnitAIRecord>& GetRecords() const { return m_Records; }

    // Services for the motivations.
    void PlanLookAround(CPointQuery& stop, const CVector& bias, float stayTime, bool postureWanted);
    bool FindFreePointNear(const CVector& centre, float radius, CVector& out);
    // Starts walking to a stop point and looking around there.
    void BeginLookAround(const CPointQuery& stop);
    // Waypoints shift: the previous becomes the current, the current the point.
    void ShiftWaypoints(const CVector& point);
    void SetLeashes(float nearLeash, float farLeash);
    void RaiseAckLevel(int32_t level);
    // The unit's current or next order is of one of the types.
    bool HasOrder(std::initializer_list<OrderType> types) const;
    bool IsUnitAlive(CMapObject* object) const;

    CUnitServer* GetHalf() const { return m_Half; }
    CBrainUnitActions& GetActions() const { return *m_Actions; }
    void SetActions(CBrainUnitActions* actions) { m_Actions = actions != nullptr ? actions : &GetServerUnitActions(); }
    int32_t Now() const;

    void ReleaseActionObject() { m_ActionObject.Reset(); }
    void SetActionState(BrainAction state) { m_Action = state; }
    void SetActionObject(CMapObject* object) { m_ActionObject = object; }
    void SetActionSlot(int32_t slot) { m_LookTimer = slot; }
    CMapObject* GetAttentionTarget() const { return m_Attention.Get(); }
    const CPointQuery& GetStopPoint() const { return m_Stop; }
    int32_t GetLookTimer() const { return m_LookTimer; }
    bool IsAlerted() const { return m_Alerted != 0; }
    int32_t GetAlertMode() const { return m_AlertMode; }
    void SetAlertMode(int32_t mode) { m_AlertMode = mode; }
    int32_t GetAlarmSlot() const { return m_AlarmSlot; }
    void SetAlarm(int32_t slot, int32_t countdown)
    {
        m_AlarmSlot = static_cast<uint8_t>(slot);
        m_AlarmCountdown = countdown;
    }
    int32_t GetAlarmCountdown() const { return m_AlarmCountdown; }
    float GetCallRadius() const { return m_CallRadius; }
    void SetCallRadius(float radius) { m_CallRadius = radius; }
    float GetPaceFactor() const { return m_Pace; }
    void SetPaceFactor(float pace) { m_Pace = pace; }
    float GetNearLeash() const { return m_NearLeash; }
    float GetFarLeash() const { return m_FarLeash; }
    const CVector& GetPreviousWaypoint() const { return m_PreviousWaypoint; }
    const CVector& GetCurrentWaypoint() const { return m_CurrentWaypoint; }
    int32_t GetRecordIndex() const { return m_RecordIndex; }
    bool WakesOnAlarm() const { return m_WakesOnAlarm != 0; }
    bool WakesOnAlarm() override { return m_WakesOnAlarm != 0; }
    bool HasEnemyInSight() override { return m_EnemyInSight != 0; }

private:
    void ResetMotivations();
    void ChooseMotivation();
    void WatchAction();
    void UpdateLookAround();
    void UpdateAttack();
    void UpdateFollow();
    void RemoveAt(size_t index);
    bool IsFriendly(CUnit* other) const;

    CUnitServer* m_Half = nullptr;
    BrainAction m_Action = BrainAction::Idle;
    CPointQuery m_Stop;
    int32_t m_LookTimer = kNoLook;
    CInstanceRef<CMapObject> m_ActionObject;
    CInstanceRef<CMapObject> m_Attention;
    uint8_t m_Alerted = 0;
    uint8_t m_AlarmSlot = 0;
    uint8_t m_RecordIndex = 0;
    uint8_t m_WakesOnAlarm = 0;
    float m_CallRadius = kDefaultCallRadius;
    int32_t m_AlertMode = 0;
    int32_t m_AlarmCountdown = 1;
    float m_NearLeash = kNoLeash;
    float m_FarLeash = kNoLeash;
    float m_Pace = 1.0f;
    CVector m_PreviousWaypoint;
    CVector m_CurrentWaypoint;
    int32_t m_ProbeCoolDown = 0;
    int32_t m_FollowCounter = 0;
    std::vector<CSharedRef<CMotivation>> m_Motivations;
    // Whether the list holds a Player motivation: every move that starts asks each unit of the
    // zone for its leader, and nearly none has one to look for.
    bool m_HasPlayerMotivation = false;
    CSharedRef<CMotivation> m_Current;
    std::vector<CUnitAIRecord> m_Records;
    CCombatOptions m_Options;
    CAIPerception m_Perception;
    uint8_t m_EnemyInSight = 0;
    CBrainUnitActions* m_Actions;
    // The player's orders handed to the Player motivation with this brain.
    class CPlayerOrders : public CPlayerMotivationLink {
    public:
        explicit CPlayerOrders(CUnitBrain& brain) : m_Brain(brain) {}
        void OrderMove(const CVector& point, bool several, bool orderFlag, const CVector& offset) override;
        void OrderMove2(const CVector& point, bool several, bool orderFlag, const CVector& offset) override;
        void OrderAttack(CMapObject* target, int32_t hitLocation, bool flag) override;
        void OrderInteract(CMapObject* target, int32_t kind, int32_t value, bool flag) override;
        void OrderCastAtObject(int32_t action, CMapObject* target, bool flag) override;
        void OrderCastAtPoint(int32_t action, const CVector& point, bool flag) override;
        void SetLeader(CMapObject* leader) override;
        CMapObject* GetLeader() override;

    private:
        CUnitBrain& m_Brain;
    };
    CPlayerOrders m_PlayerOrders{*this};
    // The units the perception was told to keep watching; seen again on the next tick.
    std::vector<CUnit*> m_Watch;
    // A brain read by ReadSaved and waiting for CommitSaved: its bytes and their version.
    std::vector<uint8_t> m_Pending;
    int32_t m_PendingVersion = 0;
    bool m_HasPending = false;
};

// Three floats of a point in a save.
void WriteSavedPoint(CDataStream& stream, const CVector& point);
CVector ReadSavedPoint(CDataStream& stream);
// The goal a path search settled on, in world units (the path keeps it in half units), z 0.
CVector SettledGoal(const CUnitPath& path);
// The AI map of a unit's server world when it is loaded, else null.
CAIMap* LoadedMapOf(CUnitServer* half);

// The brain a server world gives each of its units.
std::unique_ptr<CUnitBrainLink> MakeUnitBrain(CUnitServer* half);
// The brain of a unit, or null when it has none of this kind.
CUnitBrain* GetUnitBrain(CUnit* unit);
