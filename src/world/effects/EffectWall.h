// A particle source stretched along a vector, for wall-shaped and linking spell visuals.
#pragma once
#include "world/effects/EffectParticle.h"

class CEffectWall : public CEffectParticle {
public:
    const char* GetClassName() const override { return "CEffectWall"; }
    ClassId GetClassId() const override { return ClassId::CEffectWall; }
    // The wall of fire, which scorches the ground it stands on.
    static constexpr int32_t kFireWallType = 8208;
    void Reset() override;
    int ReadChannels(int mode, CUpdateChannel& channel) override;
    void ApplyState(int mode) override;
    void WriteChannels(CUpdateChannel& channel) override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    void SetExtent(const CVector& v);

    CVector extent;
};
