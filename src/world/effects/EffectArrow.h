// A spell missile: on the clients a particle trail, a moving light and a looped flight sound that
// follow it. The three parts are embedded effects that the missile drives itself; they are never
// registered or replicated on their own.
#pragma once
#include <string>

#include "world/effects/EffectArrowBase.h"
#include "world/effects/EffectParticle.h"
#include "world/effects/EffectPointLight.h"
#include "world/effects/EffectSound.h"

class CEffectArrow : public CEffectArrowBase {
public:
    // The parts present themselves in the missile's world.
    CEffectArrow()
    {
        trail.SetHost(this);
        glow.SetHost(this);
        sound.SetHost(this);
    }
    CEffectArrow(const CEffectArrow&) = delete;
    CEffectArrow& operator=(const CEffectArrow&) = delete;
    const char* GetClassName() const override { return "CEffectArrow"; }
    ClassId GetClassId() const override { return ClassId::CEffectArrow; }
    void Reset() override;
    void ApplyState(int mode) override;
    void ClientTick() override;
    int ReadChannels(int mode, CUpdateChannel& channel) override;
    void WriteChannels(CUpdateChannel& channel) override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;

    // Arrived or lost: the magic effect reads it as the missile's hit.
    bool HasHit() const { return stopped != 0; }

    CEffectParticle trail;
    CEffectPointLight glow;
    CEffectSound sound;
    std::string soundName;
    CVector lightColour;
    float lightRadius = 0.0f;
    int32_t particleType = 0;
    float particleScale = 1.0f;
};
