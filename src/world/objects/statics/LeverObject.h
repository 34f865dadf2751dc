// A lever (or gate, or anything with switchable positions): states 0..count-1 shown through the
// second morph parameter, a lock that a key or a skill opens, and use points from the levers
// database. A state change re-stamps the lever into the AI map and moves units it would trap; the
// clients animate the movement from channel 5, which follows the map object's channels.
#pragma once
#include "world/objects/MapObject.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/rules/LockRecord.h"

struct CLeverRecord;

class CLeverObject : public CMapObject {
public:
    static constexpr int kChannelLever = 5;
    static constexpr int kChannelCount = 6;
    // Ticks of a movement when the model has no lever record.
    static constexpr float kDefaultDuration = 10.0f;
    static constexpr float kSoundNear = 8.0f;
    static constexpr float kSoundFar = 40.0f;

    int Init() override;
    // Client: the animation step of the current movement; 1 while it goes on.
    int Segment() override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    const char* GetClassName() const override { return "CLeverObject"; }
    ClassId GetClassId() const override { return ClassId::CLeverObject; }

    bool IsMarked() override { return true; }
    int IsLocked() override;
    // The record's flag on the server; a client, which is never sent it, offers every lever for use
    // and the server refuses a player's use that the record does not allow.
    int GetUseFlag() override;
    int GetKeyId() override;
    // A science that opens the lock unlocks the lever and moves it to the next state.
    bool ApplyScience(const CLockRecord* science, CMapObject* actor) override;
    int CanApplyScience(const CLockRecord* science) override;
    bool BlocksPath() override { return blockingFlag != 0; }
    void GetUsePoints(std::vector<CVector>& points, float distance) override;
    float GetRadius() override { return radius; }
    int ReadChannels(int baseline) override;
    void WriteChannels() override;

    void SetupFromRecord(const CLeverBlock& block);
    // The state word's setter stays reachable beside the lever's own SetState.
    using CBaseObject::SetState;
    // A state below 0 asks for the next one; a duration below 0 for the record's default.
    void SetState(int32_t newState, float duration);
    // Set: locked (the unlocked bit clears).
    void SetLocked(bool locked);
    void SetLock(const CLockRecord& newLock);
    // The position fraction of the current state: state / (count - 1), 0 below two states.
    float GetFraction() const;

    int32_t state = 0;
    int32_t count = 1;
    int32_t cyclic = 0;
    CLockRecord lock;
    float animationStart = 0.0f;
    float animationTarget = 0.0f;
    float animationEnd = 0.0f;
    float animationSpeed = 0.0f;
    uint8_t useFlag = 0;
    uint8_t blockingFlag = 0;

private:
    const CLeverRecord* FindRecord() const;
    void SetSecondMorph(float value);
    // Re-stamps the lever into the AI map at its new position and frees the units it would trap.
    void Restamp(float duration);
};
