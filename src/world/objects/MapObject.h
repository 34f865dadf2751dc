// The part of every world object that both worlds share: on top of the 3D object it carries the
// map-object half (the server's authority or the client's presentation), the hit-point summary
// that clients see, the effects lying on the object, a quest name, the base shape (the morph
// parameters before effects) and the object's replication state. Every change of replicated state
// marks the update channel that carries it; the server writes the marked channels as deltas and
// the clients read them back.
//
// Channels: 0 the hit-point summary, 1 the morph parameters, 2 the invisible flag, position and
// orientation, 3 the effects. Concrete kinds add theirs after these.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/InstanceRef.h"
#include "net/UpdateState.h"
#include "world/rules/DefenceRecord.h"
#include "world/rules/HitPointSummary.h"
#include "world/objects/MapObjectEffect.h"
#include "world/objects/Object3D.h"

class CDataStream;
struct CLockRecord;
class CMapObjectSpecific;

class CMapObject : public CObject3D {
public:
    // State-word bits of the shared part.
    static constexpr uint32_t kDestroyed = 0x1;
    static constexpr uint32_t kChanged = 0x2;
    static constexpr uint32_t kInvisible = 0x8;
    static constexpr uint32_t kNotDrawn = 0x40;
    static constexpr uint32_t kFaded = 0x10000;
    static constexpr uint32_t kMarked = 0x20000;
    static constexpr uint32_t kBit18 = 0x40000;
    static constexpr uint32_t kArmed = 0x80000;

    // The channels of every map object.
    static constexpr int kChannelSummary = 0;
    static constexpr int kChannelShape = 1;
    static constexpr int kChannelPlacement = 2;
    static constexpr int kChannelEffects = 3;
    static constexpr int kChannelCount = 4;

    // The first save format that carries the base shape.
    static constexpr int32_t kBaseShapeVersion = 79;

    // Effect types with a meaning here.
    static constexpr uint8_t kEffectGrow = 29;
    static constexpr uint8_t kEffectShrink = 30;
    static constexpr uint8_t kEffectEnlarge = 37;
    static constexpr uint8_t kEffectReduce = 38;
    static constexpr uint8_t kEffectStun = 25;
    static constexpr uint8_t kEffectHold = 28;

    CMapObject();
    ~CMapObject() override;

    int Init() override;
    void Done() override;
    // Attached objects stay: the shared part drops nothing here.
    void DropReferences() override {}
    int Segment() override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    // A half of type number 71 becomes the map-object half; others go to the 3D object.
    void AttachHalf(CBaseObject* half) override;
    bool HasBit16() override { return (GetState() & kFaded) != 0; }
    // Whether the client world runs this object's per-tick update: every object with a map-object
    // half does, since its effects count down and its light and sounds follow it.
    virtual bool WantsTicks() const { return m_MapHalf != nullptr; }
    // The client's frame update to the client time (tick + fraction): the object moves and animates
    // between the server's ticks. Plain objects stand where the server put them.
    virtual void Advance(float tick) { (void)tick; }

    // Sets the morph parameters from the base shape and the shape effects; marks channel 1.
    virtual void UpdateEffects();
    virtual void UpdateEffectFlags() {}
    virtual bool IsMarked() { return (GetState() & kMarked) != 0; }
    // Morph parameters = base shape (no channel marked).
    virtual void ApplyMorph();
    // The object takes a blow from an attacker (null for none) on behalf of a source; 1 when the
    // blow did damage. Objects without a server half take none.
    virtual int ApplyHit(const CDamageRecord& record, CMapObject* attacker, CMapObject* source);
    // Fills the summary from the server half's defence record; 1 when there is a server half.
    virtual int SyncSummary();
    virtual int RecalculateParameters(bool full)
    {
        (void)full;
        return 1;
    }
    // Copies the record into the server half and marks channel 0; otherwise answers the half's class id.
    virtual int SetDefenceRecord(const CDefenceRecord& record);
    // Fills the hit-point summary from the defence record of the unit prototype with that name
    // (defaults without one), for objects that take a prototype's toughness.
    virtual void SetSummaryFromPrototype(const char* name);
    virtual int IsLocked() { return 0; }
    virtual int GetUseFlag() { return 0; }
    virtual int GetKeyId() { return -123; }
    virtual bool ApplyScience(const CLockRecord* science, CMapObject* actor);
    virtual int CanApplyScience(const CLockRecord* science);
    virtual bool BlocksPath() { return true; }
    virtual void GetUsePoints(std::vector<CVector>& points, float distance);
    virtual void AddEffect(const CMapObjectEffect& effect);
    virtual void SetFrozen(bool frozen) { (void)frozen; }
    virtual void ShowQuestState(int state);
    virtual CVector GetEyePoint();
    // Client side: reads the marked channels; 0 when some channel was not whole (what was read
    // is applied all the same).
    virtual int ReadChannels(int baseline);
    // Writes the channels that the update state asks for.
    virtual void WriteChannels();
    virtual void SetFlightHeight(float h);
    virtual CVector GetPredictedPosition(int32_t tick);
    virtual CVector GetBodyPoint() { return m_LocalPosition; }
    virtual int IsMoving() { return 0; }
    virtual bool IsDead();
    virtual void ForgetObject(CMapObject* object) { (void)object; }
    // The server world's weather pass tells every object after it ran; the objects of the world
    // keep nothing of the weather themselves.
    virtual void OnWeatherChanged() {}
    virtual void OnHitPointsReceived() {}
    virtual float GetMoveSpeed() { return 0.0f; }
    virtual float GetRadius() { return 0.75f; }
    // The side the object fights for: only a unit takes one.
    virtual int32_t GetFightingSide() const { return 0; }

    // Marks channel n (n < 0 marks none), sets the changed bit and stamps the world's update counter.
    void SetChanged(int n);
    void WriteFullUpdate();
    void WriteDeltaUpdate();
    // Baseline 0: the object's first update, read against its creation state; else against the last.
    int ReadUpdate(int baseline, CMemoryStream& stream);

    void ClearEffects();
    int HasEffect(uint8_t type) const;
    float GetEffectValue(uint8_t type) const;
    void SetQuestName(const char* name) { questName = name; }
    void SetQuestState(float value);
    int NotifyHalf();
    void ClearDefenceFirstValues();
    bool HasBit18() const { return (GetState() & kBit18) != 0; }

    CMapObjectSpecific* GetMapHalf() const { return m_MapHalf; }
    CUpdateState& GetUpdateState() { return m_Update; }
    const std::vector<CMapObjectEffect>& GetEffects() const { return m_Effects; }
    int32_t GetChangedTick() const { return m_ChangedTick; }

    int32_t activityCountdown = 5;
    float factor = 1.0f;
    CHitPointSummary summary;
    std::string questName;
    float baseShape[3] = {};
    int32_t values[2] = {-1, -1};
    // Where the AI map's object grid last placed the object (-1, -1 after its removal) and whether
    // the object is in that grid; only the object grid writes them.
    int32_t aiGridCell[2] = {-1, -1};
    bool inAIGrid = false;

protected:
    // The object's own part of a save, read but not yet taken (see StagedLoad.h).
    struct SSavedMapObject {
        float factor = 0.0f;
        CVector position;
        CQuaternion orientation;
        std::string model;
        float morph[3] = {};
        std::vector<CMapObjectEffect> effects;
        uint32_t state = 0;
        std::string quest;
        float shape[3] = {};
    };
    // Reads the map object's part of a save, its half's part first (kept pending in the half);
    // nothing is taken. False when the stream did not hold it all.
    bool ReadSaved(CDataStream& stream, SSavedMapObject& saved);
    // Takes what ReadSaved read, the half's part included; DropSaved forgets the half's part.
    void CommitSaved(SSavedMapObject& saved);
    void DropSaved();

    std::vector<CMapObjectEffect>& Effects() { return m_Effects; }
    // Removes effect i and lets the object follow (shape, parameters, holding effects).
    void RemoveEffectAt(size_t index);
    friend class CMapObjectServer;
    friend class CMapObjectClientSpecific;

private:
    void ReadSummaryChannel(int baseline, bool& whole);
    void ReadShapeChannel(bool& whole);
    void ReadPlacementChannel(bool& whole);
    void ReadEffectsChannel(int baseline, bool& whole);
    bool HasHoldingEffect() const;

    CMapObjectSpecific* m_MapHalf = nullptr;
    std::vector<CMapObjectEffect> m_Effects;
    int32_t m_ChangedTick = -1;
    CUpdateState m_Update;
};

// The stream form of a counted reference among map objects: the target's key, -1 for none.
void SaveInstanceRef(const CInstanceRef<CMapObject>& reference, CDataStream& stream);
// Looks the key up among the world's map objects; a key that is not found empties the reference.
void LoadInstanceRef(CInstanceRef<CMapObject>& reference, CDataStream& stream, CObjectWorld* world);
