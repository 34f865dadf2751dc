// The quest-completion creature: a small flying figure with a glowing trail that the client shows
// when the player completes a quest. It flies in from a visible point, circles above the hero for a
// while and flies away. Only the client world makes it, keeps one and restarts it; it is never
// replicated or saved.
#pragma once
#include "world/effects/Effect.h"

class CMapObject;
class CParticle;

class CEffectMoshka : public CEffect {
public:
    static constexpr int32_t kTrailType = 8252;
    static constexpr const char* kModel = "unmobi";
    static constexpr const char* kTexture = "bird00";
    // The view-point search gives up after this many lines without sight and takes its first,
    // farthest point; the leaving probes give up after as many and leave towards the last one.
    static constexpr int kMostSightTries = 16;
    enum EState : int32_t { kApproach = 0, kCircle = 1, kLeave = 2 };

    const char* GetClassName() const override { return "CEffectMoshka"; }
    ClassId GetClassId() const override { return ClassId::CEffectMoshka; }
    void Reset() override;
    int Segment() override;
    int ReadChannels(int, CUpdateChannel&) override { return 1; }
    void WriteChannels(CUpdateChannel&) override {}

    // Restarts the creature for the client object of the key (the caller resets it first).
    void Start(int32_t key);
    // One step at the time (client ticks and the fraction of the next).
    void Update(float time);
    // A point above and around the given one that can be seen from it.
    CVector FindViewPoint(const CVector& from);

    CMapObject* figure = nullptr;
    CParticle* trail = nullptr;
    int32_t objectKey = -1;
    float lastTime = 0.0f;
    float timer = 0.0f;
    float angleOffset = 0.0f;
    float heightOffset = 0.0f;
    int32_t state = kApproach;
    // Leaving probes that found no sight in a row.
    int failedProbes = 0;
};
