// A whirlwind that the weather launches across the zone: it travels in a straight line at a random
// slow speed, hurts the players' units it passes and ends at its destination.
#pragma once
#include "world/effects/Effect.h"
#include "world/rules/DamageRecord.h"

class CParticle;

class CEffectTornado : public CEffect {
public:
    // Units within this distance of the whirlwind are hurt.
    static constexpr float kReach = 5.0f;

    const char* GetClassName() const override { return "CEffectTornado"; }
    ClassId GetClassId() const override { return ClassId::CEffectTornado; }
    void Reset() override;
    int Segment() override;
    int ReadChannels(int mode, CUpdateChannel& channel) override;
    void ApplyState(int mode) override;
    // The client's column and its looped sound.
    static constexpr int32_t kParticleType = 8202;
    static constexpr const char* kSoundName = "nature\\tornado\\circle.wav";
    // In its last ticks the column stops and fades out.
    static constexpr int32_t kFadeTicks = 110;
    void WriteChannels(CUpdateChannel& channel) override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    // Called by the weather before the whirlwind joins the world.
    void Launch(const CVector& from, const CVector& to);

    int32_t remainingTicks = 0;
    int32_t startTick = 0;
    // Client only.
    CParticle* particle = nullptr;
    int32_t soundId = -1;

private:
    void HurtUnitsNear();
};

// The blow of a whirlwind: general damage 1.0 at multiplier 5.0, over the whole hit location 1.
CDamageRecord MakeTornadoDamage();
