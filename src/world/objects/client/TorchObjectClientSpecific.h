// The client's torch half (class id 65): the torch's values, plus the burning particle system, the
// point light on the terrain and the looped fire sound that they make visible and audible.
#pragma once
#include <cstdint>

#include "world/objects/statics/TorchObjectSpecific.h"

class CLight;
class CParticle;
class IClientObjectWorld;

class CTorchObjectClientSpecific : public CTorchObjectSpecific {
public:
    static constexpr uint32_t kLightOff = 0x80;
    // The sound manager numbers its sounds from 0 and answers -1 when none plays, so -1 marks a
    // torch without a fire sound.
    static constexpr int32_t kNoSound = -1;

    static CBaseObject* Make() { return new CTorchObjectClientSpecific; }
    ~CTorchObjectClientSpecific() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CTorchObjectClientSpecific"; }
    ClassId GetClassId() const override { return ClassId::CTorchObjectClientSpecific; }

    void Ignite() override;
    void Extinguish() override;
    void Prewarm() override;
    void SetFlame(int32_t kind, const CVector& offset, float size) override;
    void SetLight(const CVector& offset, float range, const CTorchColour& colour) override;
    void SetSound(const std::string& name) override;

    CLight* GetLight() const { return m_Light; }
    CParticle* GetFlame() const { return m_Flame; }
    int32_t GetSoundId() const { return m_Sound; }

private:
    IClientObjectWorld* ClientWorld() const;
    // Stops the fire sound and plays it again, looped, audible up to the given range.
    void RestartSound(float farRange);
    void DropFlame();
    void DropLight();

    CLight* m_Light = nullptr;   // counted
    CParticle* m_Flame = nullptr; // counted
    int32_t m_Sound = kNoSound;
};
