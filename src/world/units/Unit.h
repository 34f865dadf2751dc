// The part of every creature (heroes, people, monsters) that both worlds share. The server world
// owns the authoritative unit; a client world holds a replica rebuilt from update channels 4-13,
// which carry the parameter summary, item ids, movement modes, the animation state, the name, the
// path goal, sides and owner, perception and the battle-panel flag. The unit walks a trajectory that
// both worlds build alike from the path goal alone. What differs between the worlds lives in the unit
// half (kind 72). The character rules see the unit through CRuleUnit (UnitRules.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/InstanceRef.h"
#include "world/objects/MapObject.h"
#include "world/rules/RuleUnit.h"
#include "world/motion/UnitMotion.h"
#include "world/rules/UnitParamsSummary.h"
#include "world/units/UnitServices.h"

class CUnitSpecific;
struct CUnitBaseRecord;
struct CUnitPrototype;

class CUnit : public CMapObject, public CMotionTarget, public CRuleUnit {
public:
    // State-word bits owned by units.
    static constexpr uint32_t kHostilityChanged = 0x80000;
    static constexpr uint32_t kSpeaking = 0x800000;
    static constexpr uint32_t kFrozen = 0x1000000;
    static constexpr uint32_t kShortPaths = 0x4000000;
    static constexpr uint32_t kNoPrediction = 0x8000000;
    static constexpr uint32_t kEquipmentHidden = 0x40000000;

    // The unit's channels, after the map object's 0-3.
    static constexpr int kChannelParams = 4;
    static constexpr int kChannelItems = 5;
    static constexpr int kChannelModes = 6;
    static constexpr int kChannelMotionFlags = 7;
    static constexpr int kChannelAnimation = 8;
    static constexpr int kChannelName = 9;
    static constexpr int kChannelGoal = 10;
    static constexpr int kChannelSides = 11;
    static constexpr int kChannelPerception = 12;
    static constexpr int kChannelCommand = 13;
    static constexpr int kUnitChannelCount = 14;

    // Save formats: from 73 the battle-panel flag, from 77 the prototype name, from 106 the voice's.
    static constexpr int32_t kCommandFlagVersion = 73;
    static constexpr int32_t kPrototypeVersion = 77;
    static constexpr int32_t kVoicePrototypeVersion = 106;

    static constexpr int kWeaponSlots = 4;
    static constexpr int kQuickSlots = 4;
    static constexpr int kSpellSlots = 8;
    static constexpr int kEquipmentPositions = 7;
    static constexpr int kPerceptionSize = 20;
    static constexpr int kAnimSpeedFactorCount = 6;
    static constexpr uint8_t kNoAnimEntry = 255;
    static constexpr int32_t kHumanKind = 50;
    static constexpr int32_t kCreatureKind = 51;

    CUnit();
    ~CUnit() override;

    int Init() override;
    void Done() override;
    void DropReferences() override;
    int Segment() override;
    const char* GetName() override { return m_Name.c_str(); }
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CUnit"; }
    ClassId GetClassId() const override { return ClassId::CUnit; }

    bool AcceptsAnimation(const uint8_t* entry) override;
    // A half of kind 72 becomes the unit half; others go to the map object.
    void AttachHalf(CBaseObject* half) override;
    int PrepareFigures() override;
    void UpdateEffects() override;
    void UpdateEffectFlags() override;
    bool IsMarked() override { return true; }
    int ApplyHit(const CDamageRecord& record, CMapObject* attacker, CMapObject* source) override;
    int SyncSummary() override;
    int RecalculateParameters(bool full) override;
    void SetFrozen(bool frozen) override;
    CVector GetEyePoint() override;
    int ReadChannels(int baseline) override;
    void WriteChannels() override;
    void SetFlightHeight(float h) override;
    CVector GetPredictedPosition(int32_t tick) override;
    CVector GetBodyPoint() override;
    int IsMoving() override { return moving; }
    // Final: perception asks these of every unit near every other unit each tick, so the calls
    // through a CUnit are direct.
    bool IsDead() final { return dead != 0; }
    void ForgetObject(CMapObject* object) override;
    void OnHitPointsReceived() override;
    float GetMoveSpeed() override;
    float GetRadius() override { return collisionRadius; }
    int32_t GetFightingSide() const override { return side; }
    virtual void SetName(const char* text) { m_Name = text != nullptr ? text : ""; }
    // A unit at rest leaves its stamp in the AI map's standing-unit field; unit code changes the
    // flag only while the unit is out of the AI map's object grid.
    virtual int IsAtRest() const { return atRest; }

    // Client frame update: the half's advance, then the sight of named units in the fog of war.
    void Advance(float tick) override;
    void UpdateLoadClass();
    void UpdateSenseFactors();
    void SetParams(const CUnitParams& params);
    // Fills the hit-point summary and the parameter summary from the named prototype.
    void SetSummaryFromPrototype(const char* name) override;
    // Every field to its default; the half is let go and the item slots emptied without releasing.
    void Reset();

    // Identity and prototypes.
    void SetPrototype(const CUnitPrototype* prototype);
    void SetPrototypeByName(const char* name);
    void SetVoicePrototype(int32_t index) { voicePrototype = index; }
    const CUnitPrototype* GetVoicePrototype() const;
    const CUnitPrototype* GetPrototype() const;
    const CUnitBaseRecord* GetBaseRecord() const override;
    int GetLevel();
    // The key is a name-made id: the full character rules apply.
    bool IsNamed() const override;
    bool IsServerUnit() const final { return m_ServerHalf; }
    bool IsClientUnit() const;

    // Sides and owner.
    void AddHostileSides(uint32_t mask);
    void SetHostileSides(uint32_t mask);
    void SetHostileFilter(uint32_t mask);
    void SetSide(int32_t side);
    // Sides are 0..31; the bit number wraps like the processor's shift. Perception asks this for
    // every pair of units near each other, so it stays inline.
    bool IsHostileTo(const CUnit& other) const
    {
        const uint32_t bit = static_cast<uint32_t>(other.side) & 31u;
        return ((hostileSides & hostileFilter) >> bit & 1u) != 0;
    }
    bool HasOwner() const final { return m_Owner != nullptr; }
    CUnitOwner* GetOwnerPlayer() const { return m_Owner; }
    void SetOwner(CUnitOwner* player);

    // Items (UnitItems.cpp).
    int AddWeapon(CUnitItem* item);
    int AddQuickItem(CUnitItem* item);
    int AddSpell(CUnitItem* item);
    void RemoveWeapon(int n);
    void RemoveQuickItem(int n);
    // The item that was at the position (the caller gets the unit's count), or none; refuses (none)
    // an item worn out below 1 or one that names no position.
    CInstanceRef<CUnitItem> EquipItem(CUnitItem* item);
    CInstanceRef<CUnitItem> UnequipItem(int position);
    CUnitItem* GetEquippedItem(int position) const;
    void AddInventoryItem(CUnitItem* item);
    void RemoveInventoryItem(int n);
    // The first carried item, else a random filled quick slot; the caller gets the unit's count.
    CInstanceRef<CUnitItem> TakeItem();
    void ClearItems() override;
    void ReleaseBrokenItems() override;
    CUnitItem* GetWeapon(int n);
    CUnitItem* GetQuickItem(int n) override;
    CUnitItem* GetSpell(int n);
    float GetTotalWeight() const;
    void SendItemIds();
    int CanUseQuickItem(int n);
    // The spell definition of spell slot n (the spell its item carries), or null.
    CUnitSpell* GetSpellRecord(int n);
    // 0 castable; 1 too little mana; 3 no spell in slot n; 4 blocked by antimagic.
    int CanCastSpell(int n);
    // Empties both lists, then gathers every item (weapons, equipment, quick items, spells, carried
    // items in that order) into the first and the spells they carry into the second.
    void CollectItems(std::vector<CUnitItem*>& items, std::vector<CUnitSpell*>& spells) const;
    const std::vector<CInstanceRef<CUnitItem>>& GetInventory() const { return m_Items; }
    // Whether any equipment position from first to last holds an item.
    bool HasEquipment(int first, int last) const;
    // The id a slot sends in channel 5: the item's kind word, -1 when empty.
    static int32_t ItemId(const CInstanceRef<CUnitItem>& item);

    // Movement and geometry.
    void SetMovementModes(int32_t mode, int32_t wanted);
    void GetMovementFactors(float& first, float& second) const;
    float GetWantedMoveSpeed() const;
    float GetModeSpeed(int32_t mode) const;
    float GetStandingEyeHeight() const;
    float GetEyeHeight() const;
    float GetGroundHeight(float x, float y);
    float GetFullHeight() const { return 2.0f * boxHigh.z; }
    // The level distance of the body part ("bd", else "chest") from the model's origin; 0 when the
    // model has neither.
    float GetBodyRadius() const;
    void UpdateMetrics();
    // The goal's follow target forgets this unit, the motion restarts on the goal with the movement
    // factors, and channel 10 is marked.
    void RestartMotion();
    void RestartMotionWith(float first, float second);
    float GetPathLengthLimit(float d) const;
    bool IsFacedBy(const CMapObject& other);
    // Where spells and particles leave the unit's hand: a human's first
    // part named "rh3...", otherwise the centre of its bounding box; on the server, its position.
    CVector GetHandPosition();
    const uint8_t* FindAnimation(uint32_t key, bool fallback);
    const uint8_t* GetAnimationEntryAt(int index) { return GetAnimationEntry(index); }
    // The speed multiplier of an animation entry by its kind; 1.0 for kinds without one.
    float GetAnimationSpeedFactor(const uint8_t* entry) const;
    // The animation speed scale of the unit's current shape over that of its base shape.
    float GetAnimationSpeedRatio();
    void UpdateHealth(const CUnitParams& params);
    void SetAnimationState(uint8_t entry, uint8_t next, int32_t startTick, uint8_t flags);
    void SetAnimMode(int32_t mode);
    void SetMotionHeld(int32_t held);
    void SetCommandFlag(int32_t value);
    void SetEquipmentSlot0Shown(bool shown);
    // The position (world units) the motion gives at the tick, for any goal; the unit's own for none.
    CMotionState EvaluateMotion(int32_t tick);
    // The same between ticks; the direction is the trajectory's (cell units, like the position's).
    CMotionState EvaluateMotionAt(float time);

    // What the character rules ask of the unit (UnitRules.cpp).
    float GetEffectValue(int type) const override;
    bool HasServerHalf() const override;
    void PlayAck(int kind) override;
    // The server half's defence record; a unit without one answers a scratch record that nothing
    // else reads.
    CDefenceRecord& GetDefence() override;
    CRuleItem* GetWeapon() override;
    CRuleItem* GetEquipment(int position) override { return GetEquippedItem(position); }
    float GetCarriedWeight() override { return GetTotalWeight(); }
    void GiveItems(StoredItemList list, const std::vector<std::string>& names) override;
    // The base shape; setting it moves the shown morph parameter by the same step.
    float GetMorphParameter(int index) const override;
    void SetMorphParameter(int index, float value) override;
    void MarkChannel(int channel) override { SetChanged(channel); }

    CUnitSpecific* GetHalf() const { return m_Half; }
    // The half's goal; null without a half.
    CPathGoal* GetPathGoal() const;
    CUnitMotion& GetMotion() { return motion; }

    int32_t voicePrototype = -1;
    uint32_t hostileSides = 0;
    uint32_t hostileFilter = 0xFFFFFFFF;
    int32_t side = 0;
    uint8_t animEntry = kNoAnimEntry;
    uint8_t nextAnimEntry = kNoAnimEntry;
    uint8_t animFlags = 0;
    int32_t animStartTick = 0;
    int32_t animMode = 0;
    int32_t motionHeld = 0;
    int32_t movementMode = 2;
    int32_t wantedMovementMode = 2;
    int32_t currentWeapon = -1;
    // The weapon slot the player last chose for the unit on the client (packet 52).
    int32_t wantedWeapon = 0;
    int32_t previousWeapon = -1;
    int32_t dead = 0;
    int32_t moving = 0;
    CUnitMotion motion;
    float flightHeight = 0.0f;
    int32_t movementClass = 3;
    // The collision radius (the map object's `radius` is its bounding radius).
    float collisionRadius = 0.75f;
    float clearance = 0.5f;
    int32_t atRest = 0;
    // The parameter summary of channel 4 (the map object's `summary` holds the hit points).
    CUnitParamsSummary unitSummary;
    int32_t commandFlag = 1;
    int32_t orderState = 0;
    CInstanceRef<CUnitItem> weapons[kWeaponSlots];
    CInstanceRef<CUnitItem> quickItems[kQuickSlots];
    CInstanceRef<CUnitItem> spells[kSpellSlots];
    CInstanceRef<CUnitItem> equipment[kEquipmentPositions];
    float animSpeedFactors[kAnimSpeedFactorCount] = {1, 1, 1, 1, 1, 1};
    uint8_t perception[kPerceptionSize] = {};

private:
    // Channels 4-13 (UnitChannels.cpp).
    void WriteUnitChannels();
    void ReadParamsChannel(int baseline, float healthBefore, bool& whole);
    bool ReadItemsChannel(int32_t ids[kWeaponSlots + kEquipmentPositions], bool& whole);
    bool ReadModesChannel(bool& whole);
    void ReadMotionFlagsChannel(bool& whole);
    void ReadAnimationChannel(bool& whole);
    void ReadNameChannel(bool& whole);
    void ReadGoalChannel(bool& whole);
    void ReadSidesChannel(bool& whole);
    void ReadTailChannels(bool& whole);
    void ApplyOwnerKey(int32_t key);

    void ReleaseHalf();
    float GetHealthRatio() const;

    std::string m_Name;
    CUnitSpecific* m_Half = nullptr;
    // Whether the half is the server's: a half keeps its class for life, so the answer is taken
    // once when it is attached rather than asked of the half on every perception test.
    bool m_ServerHalf = false;
    CUnitOwner* m_Owner = nullptr;
    std::vector<CInstanceRef<CUnitItem>> m_Items;
    CDefenceRecord m_ScratchDefence;
};

// The unit an instance is, or null (units and scene-model units alike).
CUnit* AsUnit(CBaseObject* object);
