// A coloured dynamic point light that the server places and may move; the client makes it a light
// of the terrain's dynamic lighting. A negative radius makes a darkening light of the same reach.
#pragma once
#include "world/effects/Effect.h"

class CLight;

class CEffectPointLight : public CEffect {
public:
    // The flags that spells and missiles give their lights.
    static constexpr int32_t kSpellLightFlags = 0x840;
    static constexpr int32_t kFlagsVersion = 103;

    const char* GetClassName() const override { return "CEffectPointLight"; }
    ClassId GetClassId() const override { return ClassId::CEffectPointLight; }
    void Reset() override;
    int Segment() override;
    int ReadChannels(int mode, CUpdateChannel& channel) override;
    void ApplyState(int mode) override;
    // Light flags: the light moves (re-inserted now and then), and it darkens.
    static constexpr uint32_t kMovingLightFlag = 0x100;
    static constexpr uint32_t kNegativeLightFlag = 0x400;
    void WriteChannels(CUpdateChannel& channel) override;
    void Load(CDataStream& stream) override;
    void Save(CDataStream& stream) override;
    // The reach within which the light matters to a viewer.
    virtual float GetLightReach() { return radius + kDefaultVisibleRadius; }
    void SetLight(const CVector& lightColour, float reach) override
    {
        colour = lightColour;
        radius = reach;
    }

    CVector colour;
    float radius = 0.0f;
    int32_t lightFlags = 0;
    // The client's light of the terrain's dynamic lighting, counted; null on the server.
    CLight* light = nullptr;

private:
    // Places the light and gives it the reach |radius|.
    void PlaceLight();
};
