// One positioned sample, played once or looped until the effect ends. The server only carries the
// data; a one-shot sound survives its first tick and ends at its second, while its sample plays on
// at the clients.
#pragma once
#include <string>

#include "world/effects/Effect.h"

class CEffectSound : public CEffect {
public:
    static constexpr int kNameSize = 256;
    // Saves carry the looped flag from this format on, the priority byte from the next.
    static constexpr int32_t kLoopedVersion = 92;
    static constexpr int32_t kPriorityVersion = 109;

    const char* GetClassName() const override { return "CEffectSound"; }
    ClassId GetClassId() const override { return ClassId::CEffectSound; }
    void Reset() override;
    int Segment() override;
    float GetVisibleRadius() override { return outerRadius; }
    int ReadChannels(int mode, CUpdateChannel& channel) override;
    void ApplyState(int mode) override;
    void WriteChannels(CUpdateChannel& channel) override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    // Keeps at most the characters that the fixed name field holds.
    void SetName(const std::string& text);

    std::string name;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    int32_t looped = 1;
    uint8_t highPriority = 0;
    int32_t soundId = -1;
    uint8_t firstTick = 1;
};
