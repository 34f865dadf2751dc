// An endless positioned sequence: an optional opening sound, then sounds of a list picked at
// random (or one of them looped). It lasts until its creator removes it.
#pragma once
#include <string>
#include <vector>

#include "world/effects/Effect.h"

class CEffectSoundSeq : public CEffect {
public:
    static constexpr int32_t kPriorityVersion = 109;

    const char* GetClassName() const override { return "CEffectSoundSeq"; }
    ClassId GetClassId() const override { return ClassId::CEffectSoundSeq; }
    void Reset() override;
    int Segment() override;
    float GetVisibleRadius() override { return outerRadius; }
    int ReadChannels(int mode, CUpdateChannel& channel) override;
    void ApplyState(int mode) override;
    void WriteChannels(CUpdateChannel& channel) override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    // The list as one name, or as the names the pattern forms with the numbers 1 to count.
    void SetSounds(const std::string& opening, const std::string& nameOrPattern, int count);

    std::string openingSound;
    std::vector<std::string> sounds;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    uint8_t highPriority = 0;
    int32_t sequenceId = -1;
};

// The chooser of a sequence's next sound for an opening sound (or none) and a list of count sounds:
// the sound manager passes how many sounds of the sequence have started. Bit 0x40000000 of an
// answer plays that sound looped.
using SoundChooser = int32_t (*)(int32_t index, int32_t started);
SoundChooser GetSoundChooser(bool opening, int count);
