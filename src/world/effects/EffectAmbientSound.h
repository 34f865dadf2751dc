// A set of ambient samples that the client's sound manager plays now and then, unpositioned, while
// the listener is near. Ambient sets do not move.
#pragma once
#include <string>
#include <vector>

#include "world/effects/Effect.h"

class CEffectAmbientSound : public CEffect {
public:
    // The channel carries the list's count in one byte.
    static constexpr size_t kMaxReplicatedSounds = 255;

    const char* GetClassName() const override { return "CEffectAmbientSound"; }
    ClassId GetClassId() const override { return ClassId::CEffectAmbientSound; }
    void Reset() override;
    float GetVisibleRadius() override { return outerRadius; }
    int ReadChannels(int mode, CUpdateChannel& channel) override;
    void ApplyState(int mode) override;
    void WriteChannels(CUpdateChannel& channel) override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    std::vector<std::string> sounds;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    int32_t shortestInterval = 0;
    int32_t longestInterval = 0;
    int32_t slotId = -1;
};
