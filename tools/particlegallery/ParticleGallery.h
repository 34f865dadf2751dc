// Pictures of particle systems and lightning bolts for eyes and for tests: a small client world of
// its own (a seeded generator, still air, flat ground at height 0, the textures of the game folder's
// "res\textures.res") with a figure standing at the origin that carries the systems, drawn through
// the real renderer on the headless software device by a camera south of it looking north.
//
//   g_settings.resourcesPath = "build/dev/game/res/";
//   CParticleGallery gallery(320, 240, 1);
//   rendertest::SceneImage image;
//   gallery.SetCameraDistance(13.0f);
//   gallery.DrawParticleType(8202, 40, image);  // a tornado after 40 ticks
//   gallery.DrawBolt(1.0f, false, 12, image);   // a bolt at tick 12
#pragma once
#include <cstdint>
#include <memory>

#include "effects/lightning/Lightning.h"
#include "effects/particles/ParticleManager.h"
#include "effects/particles/ParticleWorld.h"
#include "render/Visualizator.h"
#include "render/textures/TextureManager.h"
#include "rendertest/RenderScenes.h"

class CGalleryFigure;

class CParticleGallery : public IParticleWorld {
public:
    // The first and last particle type ids.
    static constexpr int32_t kFirstType = 8192;
    static constexpr int32_t kLastType = 8274;

    CParticleGallery(int width, int height, uint32_t seed);
    ~CParticleGallery() override;
    CParticleGallery(const CParticleGallery&) = delete;
    CParticleGallery& operator=(const CParticleGallery&) = delete;

    // False when the device could not be made.
    bool Ready() const { return m_Ready; }
    // A system of the type carried by the figure (or, for types that only show free, standing at
    // its feet), ticked `ticks` times from a generator seeded afresh, and drawn. 1 when it drew;
    // 0 for a type outside the table or a failed draw.
    int DrawParticleType(int32_t type, int ticks, rendertest::SceneImage& out);
    // How far south of the figure the camera stands (7 at first); it looks a little down on it.
    void SetCameraDistance(float distance) { m_Distance = distance; }
    // A bolt from high on the left down to the figure's feet, built at tick 0 and drawn at the tick.
    int DrawBolt(float strength, bool demonStyle, int tick, rendertest::SceneImage& out);

    // IParticleWorld.
    void GetWind(float wind[4]) override;
    CVector GetSunColour() override { return {1.0f, 1.0f, 1.0f}; }
    float GetTickFraction() override { return 0.0f; }
    CIsaacRandom& GetRandom() override;
    void AddCameraShake(const CVector&, float, float, float) override {}
    CQuaternion GetCameraOrientation() override;
    CVector GetCameraPosition() override { return m_Eye; }
    ITextureSource& GetTextureSource() override { return m_Textures; }
    float SampleHeight(float, float) override { return 0.0f; }
    float GetBridgeHeight(const CVector&, float height) override { return height; }
    void GetDeckAt(float, float, CVector& normal, float& height) override;
    int32_t GetClientTick() override { return m_Tick; }

private:
    void Reseed();
    void Look();
    int Capture(const char* name, rendertest::SceneImage& out);
    void BeginFrame();

    int m_Width;
    int m_Height;
    uint32_t m_Seed;
    bool m_Ready = false;
    int32_t m_Tick = 0;
    float m_Distance = 7.0f;
    CVector m_Eye;
    CD3DVisualizator m_Visualizator;
    CTextureManager m_Textures;
    std::unique_ptr<CParticleManager> m_Particles;
    std::unique_ptr<CLightningManager> m_Lightning;
    std::unique_ptr<CGalleryFigure> m_Figure;
};
