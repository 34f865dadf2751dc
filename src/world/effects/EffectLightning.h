// A replicated lightning bolt between two points; on the clients its ends follow the target object
// and the source unit's hand while they move. It lasts until its creator removes it.
#pragma once
#include "world/effects/Effect.h"

class CLightning;

class CEffectLightning : public CEffect {
public:
    static constexpr int32_t kStyleVersion = 100;

    const char* GetClassName() const override { return "CEffectLightning"; }
    ClassId GetClassId() const override { return ClassId::CEffectLightning; }
    void Reset() override;
    int ReadChannels(int mode, CUpdateChannel& channel) override;
    // Only the first state builds the bolt; later it follows its objects every tick.
    void ApplyState(int mode) override;
    int Segment() override;
    void WriteChannels(CUpdateChannel& channel) override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    // The effect stands at the midpoint of the two ends.
    void SetEndPoints(const CVector& from, const CVector& to, float value);
    void SetObjects(int32_t source, int32_t target);
    void SetDemonStyle(bool flag);

    CVector start;
    CVector end;
    float strength = 1.0f;
    int32_t targetKey = -1;
    int32_t sourceKey = -1;
    uint8_t demonStyle = 0;
    // The client's bolt, counted; null on the server.
    CLightning* bolt = nullptr;

private:
    // Client: the end on the target (1.0 above its position), the start at the source unit's hand.
    void FollowObjects();
};
