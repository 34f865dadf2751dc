// Rain and snow around the camera. The server sends a precipitation mode (0 none, 1 rain, 2 snow)
// with a transition time; the weather fades it in or out along a cosine ramp, plays the looping rain
// sound, and draws every frame a field of streaks or flakes that follows from the client time alone:
// no particle is kept from one frame to the next, so the same time always shows the same field.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Vector.h"
#include "core/objects/BaseObject.h"
#include "render/RenderTypes.h"

class CD3DVisualizator;
class CTexture;
class CWorldClient;

class CWeather : public CBaseObject {
public:
    static constexpr int32_t kTextureType = 6;
    static constexpr const char* kTextureName = "RainSnow";
    static constexpr const char* kRainSound = "nature\\rain\\circle.wav";
    // The rain sound's id while none plays (the sound manager's ids start at 0).
    static constexpr int32_t kNoSound = -1;
    static constexpr int kColumnsAcross = 81;
    static constexpr int kFullIntensity = 64;
    static constexpr size_t kParticleBlocks = 0x8000;
    static constexpr size_t kVertexCount = 0x18000;
    static constexpr float kCellSize = 0.5f;
    static constexpr float kBaseHeight = 40.0f;
    static constexpr float kBandHalfHeight = 30.0f;
    static constexpr float kRainFallSpeed = 0.5f;
    static constexpr float kRainCycle = 200.0f;
    static constexpr float kSnowFallSpeed = 0.1f;
    static constexpr float kSnowCycle = 1000.0f;
    static constexpr float kStreakHalfWidth = 0.033f;
    static constexpr float kFlakeSize = 0.2f;
    // Drops nearer than this to the eye are left out.
    static constexpr float kNearestDrop = 4.0f;

    CWeather();
    ~CWeather() override;

    int Init() override;
    void Done() override;
    const char* GetClassName() const override { return "CWeather"; }
    ClassId GetClassId() const override { return ClassId::CWeather; }
    // The world's creation: the arrays at their full size.
    void Create();
    // The Destroy slot: back to no precipitation, no world.
    void Destroy();

    // The server's weather packet: mode and transition time in ticks.
    void SetPrecipitation(int32_t mode, float transitionTicks);
    void SetWind(const CVector& direction, float strength);
    // The cosine ramp at the time (world ticks).
    void UpdateIntensity(float time);
    // 0 without a world; 1 when nothing falls; else the draw's result.
    int Draw(CD3DVisualizator& visualizator);

    // The field around the camera at the client time: the particles, their variants and the drops'
    // column offsets. Answers the particle count.
    int Generate(const CVector& camera, float time);

    const std::vector<CPositionBlock>& GetParticles() const { return m_Particles; }
    const std::vector<uint8_t>& GetVariants() const { return m_Variants; }
    int GetParticleCount() const { return m_ParticleCount; }
    int32_t GetRainSound() const { return m_RainSound; }
    const CVector& GetWind() const { return m_Wind; }
    int32_t GetIntensity() const { return m_Intensity; }
    const std::vector<int32_t>& GetOffsets() const { return m_Offsets; }

    CWorldClient* world = nullptr;
    // What is drawn (changes at the end of a transition, or at once from none) and what the
    // transition leads to.
    int32_t currentMode = 0;
    int32_t targetMode = 0;

private:
    void Reset();
    CVector Particle(size_t i) const;
    void SetParticle(size_t i, const CVector& p);
    int DrawParticles(CD3DVisualizator& visualizator, bool rain);
    void ReleaseTexture();

    // Taken when a mode is set, loaded before the first draw.
    CTexture* m_Texture = nullptr; // counted
    int32_t m_RainSound = kNoSound;
    std::vector<CTransformedVertex> m_Transformed;
    std::vector<CPositionBlock> m_Particles;
    std::vector<uint8_t> m_ClipFlags;
    std::vector<uint8_t> m_Variants;
    std::vector<CTLVertex> m_Vertices;
    std::vector<uint16_t> m_Indices;
    std::vector<int32_t> m_Offsets;
    int m_ParticleCount = 0;
    CVector m_Wind;
    int32_t m_Intensity = kFullIntensity;
    float m_TransitionStart = 0.0f;
    float m_TransitionTime = 0.0f;
};
