// The front end as the shell drives it: each frame is cleared and presented, headless into memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/Settings.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/TLPipeline.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/materials/Light.h"
#include "render/TextureSet.h"
#include "platform/Time.h"
#include "DisplayTestSupport.h"

namespace {

TEST_F(DisplayTest, FramesAreClearedAndPresented)
{
    for (int fullScreen : {1, 0}) {
        CSettings settings;
        settings.fullScreen = fullScreen;
        settings.videoWidth = 64;
        settings.videoHeight = 48;
        CD3DVisualizator visualizator;
        ASSERT_TRUE(visualizator.Create(settings));
        EXPECT_EQ(visualizator.IsFullScreen(), fullScreen != 0);
        visualizator.clearColor = 0xFF336699;
        const uint64_t presents = GetPresentCount();
        ASSERT_TRUE(visualizator.BeginScene());
        visualizator.EndScene();
        EXPECT_EQ(visualizator.Flip(), 0);
        EXPECT_EQ(GetPresentCount(), presents + 1);

        IDirectDrawSurface7* primary = visualizator.GetDevice()->m_Primary->m_Surface;
        const PixelLayout layout(primary->Format());
        uint32_t pixel = 0;
        std::memcpy(&pixel, primary->Bits() + primary->Pitch() * 47 + 63 * layout.bytes, layout.bytes);
        EXPECT_EQ(layout.ToArgb(pixel), layout.ToArgb(layout.FromArgb(0xFF336699))) << fullScreen;

        visualizator.SetActive(false);
        EXPECT_FALSE(visualizator.BeginScene()); // an inactive window draws nothing
        visualizator.Release();
        EXPECT_FALSE(visualizator.IsCreated());
    }
}

TEST_F(DisplayTest, SceneLightIsHeldCountedAndHandedToThePipeline)
{
    CSettings settings;
    settings.fullScreen = 0;
    settings.videoWidth = 32;
    settings.videoHeight = 24;
    CLightManager lights;
    ASSERT_EQ(lights.Create(nullptr), 1);
    CLight* sun = lights.CreateInstant('.');
    CLight* second = lights.CreateInstant('.');
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(second, nullptr);
    sun->AddRef();
    second->AddRef();
    {
        CD3DVisualizator visualizator;
        ASSERT_TRUE(visualizator.Create(settings));
        CTransformPipeline* pipeline = visualizator.GetDevice()->m_Pipeline;
        ASSERT_NE(pipeline, nullptr);
        visualizator.SetLight(sun);
        EXPECT_EQ(sun->GetRefCount(), 2);
        EXPECT_EQ(pipeline->GetLight(), sun);
        visualizator.SetLight(second);
        EXPECT_EQ(sun->GetRefCount(), 1);
        EXPECT_EQ(second->GetRefCount(), 2);
        EXPECT_EQ(pipeline->GetLight(), second);
        // The pipeline outlives the release here: the device is gone, so hold it.
        pipeline->AddRef();
        visualizator.Release();
        EXPECT_EQ(second->GetRefCount(), 1);
        EXPECT_EQ(visualizator.GetLight(), nullptr);
        EXPECT_EQ(pipeline->GetLight(), nullptr);
        pipeline->Release();
    }
    sun->Release();
    second->Release();
    lights.Done();
}

CSettings SmallWindowSettings()
{
    CSettings settings;
    settings.fullScreen = 0;
    settings.videoWidth = 64;
    settings.videoHeight = 48;
    return settings;
}

uint32_t RenderStateOf(CD3DVisualizator& v, uint32_t state)
{
    uint32_t value = 0xDEADBEEF;
    v.GetDevice()->m_Device->GetRenderState(state, &value);
    return value;
}

uint32_t StageStateOf(CD3DVisualizator& v, uint32_t stage, uint32_t state)
{
    uint32_t value = 0xDEADBEEF;
    v.GetDevice()->m_Device->GetTextureStageState(stage, state, &value);
    return value;
}

// The pixel of the render target (the frame being drawn) as ARGB.
uint32_t TargetPixel(CD3DVisualizator& v, int x, int y)
{
    IDirectDrawSurface7* target = v.GetDevice()->m_RenderTarget->m_Surface;
    const PixelLayout layout(target->Format());
    uint32_t pixel = 0;
    std::memcpy(&pixel, target->Bits() + target->Pitch() * y + x * layout.bytes, layout.bytes);
    return layout.ToArgb(pixel) | 0xFF000000u;
}

TEST_F(DisplayTest, CreateSetsTheStatesOfTheSettings)
{
    struct Case {
        int filtering, mipmapping;
        uint32_t minFilter, magFilter, mipFilter;
    };
    const Case cases[] = {
        {0, 1, D3DTFN_POINT, D3DTFG_POINT, D3DTFP_POINT},
        {1, 1, D3DTFN_LINEAR, D3DTFG_LINEAR, D3DTFP_POINT},
        {2, 0, D3DTFN_LINEAR, D3DTFG_LINEAR, D3DTFP_NONE}, // 2 filters as 1
    };
    for (const Case& c : cases) {
        CSettings settings = SmallWindowSettings();
        settings.filtering = c.filtering;
        settings.mipmapping = c.mipmapping;
        settings.antialiasing = 1;
        settings.specular = 1;
        CD3DVisualizator v;
        ASSERT_TRUE(v.Create(settings));
        EXPECT_EQ(StageStateOf(v, 0, D3DTSS_MINFILTER), c.minFilter) << c.filtering;
        EXPECT_EQ(StageStateOf(v, 1, D3DTSS_MAGFILTER), c.magFilter) << c.filtering;
        EXPECT_EQ(StageStateOf(v, 0, D3DTSS_MIPFILTER), c.mipFilter) << c.filtering;
        EXPECT_EQ(RenderStateOf(v, D3DRENDERSTATE_ALPHAREF), 200u);
        EXPECT_EQ(RenderStateOf(v, D3DRENDERSTATE_ALPHAFUNC), uint32_t{D3DCMP_GREATER});
        EXPECT_EQ(RenderStateOf(v, D3DRENDERSTATE_ANTIALIAS), 2u);
        EXPECT_EQ(RenderStateOf(v, D3DRENDERSTATE_SPECULARENABLE), 1u);
        EXPECT_EQ(RenderStateOf(v, D3DRENDERSTATE_FOGENABLE), 1u);
        EXPECT_EQ(RenderStateOf(v, D3DRENDERSTATE_FOGVERTEXMODE), D3DFOG_LINEAR);
        EXPECT_EQ(RenderStateOf(v, D3DRENDERSTATE_SHADEMODE), D3DSHADE_GOURAUD);
        EXPECT_EQ(RenderStateOf(v, D3DRENDERSTATE_LIGHTING), 0u);
        // The sun and the ambient colour of a new scene.
        EXPECT_EQ(v.GetDevice()->m_AmbientColor, 0xFF323232u);
        ASSERT_NE(v.GetLight(), nullptr);
        EXPECT_EQ(v.GetLight()->kind, LIGHT_KIND_DIRECTIONAL);
        EXPECT_EQ(v.GetLight()->limit, 1000000.0f);
        EXPECT_EQ(v.GetPipeline()->GetLight(), v.GetLight());
        EXPECT_NE(v.GetRenderEffects(), nullptr);
    }

    // A display without mipmapped surfaces switches the setting itself off.
    DisplayDriverInfo plain = MakeSoftwareDriverInfo();
    plain.caps.ddsCaps.dwCaps &= ~DDSCAPS_MIPMAP;
    SetDisplayDrivers({plain});
    CSettings settings = SmallWindowSettings();
    settings.mipmapping = 1;
    CD3DVisualizator v;
    ASSERT_TRUE(v.Create(settings));
    EXPECT_EQ(settings.mipmapping, 0);
    EXPECT_EQ(StageStateOf(v, 0, D3DTSS_MIPFILTER), D3DTFP_NONE);
}

TEST_F(DisplayTest, FramesAreTimedAndCounted)
{
    uint32_t now = 5000;
    platform::SetTimeSource([&] { return now; });
    CSettings settings = SmallWindowSettings();
    CD3DVisualizator v;
    ASSERT_TRUE(v.Create(settings));
    const auto frame = [&](uint32_t length) {
        now += length;
        ASSERT_TRUE(v.BeginScene());
        v.EndScene();
    };
    for (int i = 0; i < 9; ++i)
        frame(100);
    EXPECT_EQ(v.averageFrame, 0u); // the second is not complete yet
    frame(100);
    EXPECT_EQ(v.averageFrame, 100u);
    EXPECT_EQ(v.shortestFrame, 100u);
    EXPECT_EQ(v.longestFrame, 100u);
    EXPECT_EQ(v.GetStatistics().at("FPS"), "10");

    frame(1500);
    EXPECT_EQ(v.averageFrame, 1500u);
    EXPECT_EQ(v.longestFrame, 100u); // a second or more is not a frame of the game
    frame(0);
    EXPECT_EQ(v.shortestFrame, 100u);
    EXPECT_EQ(v.GetStatistics().at("FPS"), "inf");
    EXPECT_EQ(v.frameCount, 12u);
    EXPECT_EQ(v.totalTime, 2500u);

    // An inactive window neither times nor clears.
    v.SetActive(false);
    now += 40;
    EXPECT_FALSE(v.BeginScene());
    EXPECT_EQ(v.frameCount, 12u);
    platform::SetTimeSource({});
}

TEST_F(DisplayTest, GammaRampsFollowTheirWorkedNumbers)
{
    CSettings settings = SmallWindowSettings();
    CD3DVisualizator v;
    ASSERT_TRUE(v.Create(settings));
    IDirectDrawSurface7* primary = v.GetDevice()->m_Primary->m_Surface;
    DDGAMMARAMP ramp;

    ASSERT_TRUE(v.SetGamma(0, 0, 0));
    primary->GetGammaRamp(0, &ramp);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(ramp.red[i], i * 256) << i;
    EXPECT_EQ(ramp.blue[255], 65280);

    ASSERT_TRUE(v.SetGamma(0, 1, 0)); // scale 3, offset -1
    primary->GetGammaRamp(0, &ramp);
    for (int i = 0; i <= 85; ++i)
        ASSERT_EQ(ramp.green[i], 0) << i;
    for (int i = 170; i < 256; ++i)
        ASSERT_EQ(ramp.green[i], 65280) << i;

    ASSERT_TRUE(v.SetGamma(1, 0, 0)); // half added
    primary->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.red[0], 32640);
    for (int i = 128; i < 256; ++i)
        ASSERT_EQ(ramp.red[i], 65280) << i;
    float b, c, g;
    v.GetGamma(b, c, g);
    EXPECT_EQ(b, 1.0f);

    // A display without a gamma ramp answers false and keeps the last values.
    DisplayDriverInfo plain = MakeSoftwareDriverInfo();
    plain.caps.dwCaps2 &= ~DDCAPS2_PRIMARYGAMMA;
    SetDisplayDrivers({plain});
    CD3DVisualizator other;
    ASSERT_TRUE(other.Create(settings));
    EXPECT_FALSE(other.SetGamma(0.5f, 0.5f, 0.5f));
    other.GetGamma(b, c, g);
    EXPECT_EQ(b, 0.0f);
}

TEST_F(DisplayTest, ScreenShapesAreDrawnAndCounted)
{
    CSettings settings = SmallWindowSettings();
    CD3DVisualizator v;
    ASSERT_TRUE(v.Create(settings));
    v.clearColor = 0xFFFFFFFF;
    ASSERT_TRUE(v.BeginScene());
    EXPECT_EQ(v.DrawRect(10, 10, 5, 20, 255, false), 0);
    EXPECT_EQ(v.DrawRect(10, 10, 20, 5, 255, false), 0);
    EXPECT_EQ(v.DrawRect(0, 0, 10, 10, 255, false), 1);
    CDXDirect3DDevice* device = v.GetDevice();
    EXPECT_EQ(device->m_Vertices, 4u);
    EXPECT_EQ(device->m_Triangles, 2u);
    EXPECT_EQ(device->m_DrawCalls, 1u);
    EXPECT_EQ(TargetPixel(v, 0, 0), 0xFF000000u);
    EXPECT_EQ(TargetPixel(v, 9, 9), 0xFF000000u);
    EXPECT_EQ(TargetPixel(v, 10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(TargetPixel(v, 11, 3), 0xFFFFFFFFu);

    const CScreenPoint one[1] = {{1, 1}};
    EXPECT_EQ(v.DrawPolyline(one, 1, 0xFF0000), 0);
    const CScreenPoint line[3] = {{20, 30}, {40, 30}, {40, 40}};
    EXPECT_EQ(v.DrawPolyline(line, 3, 0x00FF00), 1);
    EXPECT_EQ(device->m_Vertices, 7u);
    EXPECT_EQ(device->m_DrawCalls, 2u);
    EXPECT_EQ(TargetPixel(v, 30, 30), 0xFF00FF00u);
    EXPECT_EQ(StageStateOf(v, 0, D3DTSS_COLOROP), uint32_t{D3DTOP_MODULATE});
    v.EndScene();
    EXPECT_EQ(v.GetStatistics().at("num verts"), "7");
    EXPECT_EQ(v.GetStatistics().at("num trias"), "2");
}

TEST_F(DisplayTest, TexturedQuadsCoverTheScaledTexture)
{
    CSettings settings = SmallWindowSettings();
    CD3DVisualizator v;
    ASSERT_TRUE(v.Create(settings));
    DDSURFACEDESC2 desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = 64;
    desc.dwHeight = 32;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.ddpfPixelFormat = MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
    auto* surface = new CDXDirectDrawSurface();
    surface->AddRef();
    surface->CreateDDSurfaceFromDesc(v.GetDevice(), desc);
    IDirectDrawSurface7* texels = surface->m_Surface;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t red = 0xFFFF0000;
            std::memcpy(texels->Bits() + texels->Pitch() * y + x * 4, &red, 4);
        }
    texels->Touch();
    // An unregistered texture is not deleted by its last release: the test owns it.
    auto owned = std::make_unique<CTexture>();
    CTexture* texture = owned.get();
    texture->AddRef();
    texture->SetSurface(surface);

    v.clearColor = 0xFF000000;
    ASSERT_TRUE(v.BeginScene());
    EXPECT_EQ(v.DrawTexturedQuad(nullptr, 0, 0, 1), 0);
    EXPECT_EQ(v.DrawTexturedQuad(texture, 4, 4, 0.5f), 1);
    EXPECT_EQ(v.GetDevice()->m_Triangles, 2u);
    EXPECT_EQ(v.GetDevice()->m_TextureChanges, 1u);
    EXPECT_EQ(TargetPixel(v, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(TargetPixel(v, 35, 19), 0xFFFF0000u); // 32 x 16 pixels
    EXPECT_EQ(TargetPixel(v, 36, 19), 0xFF000000u);
    EXPECT_EQ(TargetPixel(v, 35, 20), 0xFF000000u);
    v.EndScene();
    v.SetTexture(0, nullptr);
    texture->Release();
    surface->Release();
}

} // namespace

namespace {

TEST_F(DisplayTest, LightStripsJoinTheirPointsWithTransparentEnds)
{
    CSettings settings = SmallWindowSettings();
    CD3DVisualizator v;
    ASSERT_TRUE(v.Create(settings));
    CDXDirect3DDevice* device = v.GetDevice();
    device->m_Device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    // Forward is +z: three points across the middle of the view.
    const CTransformedVertex points[3] = {{-3, 0, 10, 1}, {0, 0, 10, 1}, {3, 0, 10, 1}};
    v.clearColor = 0xFF000000;
    ASSERT_TRUE(v.BeginScene());
    EXPECT_EQ(v.DrawStrip({points, 3}, 1.0f, 2, 1, 0, 1), 1);
    EXPECT_EQ(v.DrawStrip({points, 1}, 1.0f, 0, 1, 0, 1), 1);
    EXPECT_EQ(device->m_DrawCalls, 0u);
    for (int clipMode : {0, 1}) {
        device->ResetStatistics();
        EXPECT_EQ(v.DrawStrip({points, 3}, 1.0f, clipMode, 0, 0, 1), 1);
        EXPECT_EQ(device->m_Vertices, 6u) << clipMode;
        EXPECT_EQ(device->m_Triangles, 4u) << clipMode;
    }
    // Added in white: bright at the middle point, fading to nothing at the ends.
    const uint32_t middle = TargetPixel(v, 32, 24) & 0xFF;
    EXPECT_GT(middle, 0xF0u);
    EXPECT_LT(TargetPixel(v, 32, 10), 0xFF000001u); // beyond the strip's width
    EXPECT_EQ(RenderStateOf(v, D3DRENDERSTATE_SRCBLEND), uint32_t{D3DBLEND_ONE}); // restored
    // All points behind the eye: nothing drawn.
    const CTransformedVertex behind[2] = {{0, 0, -10, 1}, {1, 0, -10, 1}};
    device->ResetStatistics();
    EXPECT_EQ(v.DrawStrip({behind, 2}, 1.0f, 1, 1, 0, 1), 1);
    EXPECT_EQ(device->m_DrawCalls, 0u);
    v.EndScene();
}

} // namespace

namespace {

// Camera-facing sprites straight ahead (forward is +z) on a target without depth test, so that only
// the order of drawing decides which sprite shows where they overlap.
class SpriteDrawTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        settings_ = SmallWindowSettings();
        ASSERT_TRUE(v_.Create(settings_));
        device_ = v_.GetDevice();
        device_->m_Device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        v_.clearColor = 0xFF000000;
        ASSERT_TRUE(v_.BeginScene());
    }
    void TearDown() override
    {
        v_.EndScene();
        v_.Release();
        DisplayTest::TearDown();
    }
    int Draw(const std::vector<CSprite>& sprites, const std::vector<uint32_t>& colours, bool additive = false)
    {
        styles_.clear();
        for (uint32_t colour : colours)
            styles_.push_back({colour, &kWholeFrame});
        device_->ResetStatistics();
        return v_.DrawSprites(additive, {sprites.data(), static_cast<int>(sprites.size())},
                              {styles_.data(), static_cast<int>(styles_.size())});
    }

    static constexpr CSpriteFrame kWholeFrame{0, 0, 1, 1};
    CSettings settings_;
    CD3DVisualizator v_;
    CDXDirect3DDevice* device_ = nullptr;
    std::vector<CSpriteStyle> styles_;
};

TEST_F(SpriteDrawTest, SpritesAreDrawnFarthestFirstAndWithoutThoseBehindTheEye)
{
    // The nearest sprite is given in the middle of the list; it must end on top, whether the round
    // is sorted by merging (3 sprites) or by radix (200 sprites, above 128).
    for (int count : {3, 200}) {
        std::vector<CSprite> sprites;
        std::vector<uint32_t> colours;
        for (int i = 0; i < count; ++i) {
            const bool nearest = i == count / 2;
            sprites.push_back({0, 0, nearest ? 5.0f : 6.0f + 0.25f * static_cast<float>((i * 7) % count), 1.0f});
            colours.push_back(nearest ? 0xFFFF0000 : (i % 2 ? 0xFF00FF00 : 0xFF0000FF));
        }
        v_.Clear();
        EXPECT_EQ(Draw(sprites, colours), 1);
        EXPECT_EQ(device_->m_DrawCalls, 1u) << count;
        EXPECT_EQ(device_->m_Triangles, 2u * count) << count;
        EXPECT_EQ(TargetPixel(v_, 32, 24), 0xFFFF0000u) << count;
    }
    // The screen square of a sprite of radius 1 at depth 10, seen over a 64 x 48 view.
    v_.Clear();
    Draw({{0, 0, 10, 1}}, {0xFFFFFFFF});
    int left = 64, right = -1;
    for (int x = 0; x < 64; ++x)
        if (TargetPixel(v_, x, 24) != 0xFF000000u) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    EXPECT_NEAR(right - left + 1, 13, 1); // 2 x 32 x cos(fov / 2) / (10 sin(fov / 2)) pixels
    EXPECT_NEAR(left + right, 63, 1);

    // Behind the eye: left out, and nothing is drawn when none remains.
    EXPECT_EQ(Draw({{0, 0, -10, 1}, {0, 0, 10, 1}}, {0xFFFFFFFF, 0xFFFFFFFF}), 1);
    EXPECT_EQ(device_->m_Triangles, 2u);
    EXPECT_EQ(Draw({{0, 0, -10, 1}}, {0xFFFFFFFF}), 1);
    EXPECT_EQ(device_->m_DrawCalls, 0u);
}

TEST_F(SpriteDrawTest, LargeListsGoInRoundsAndEdgeSpritesAreCutToTheScreen)
{
    std::vector<CSprite> sprites(600, CSprite{0, 0, 10, 0.5f});
    EXPECT_EQ(Draw(sprites, std::vector<uint32_t>(600, 0xFFFFFFFF)), 1);
    EXPECT_EQ(device_->m_DrawCalls, 2u); // 511 and 89
    EXPECT_EQ(device_->m_Triangles, 1200u);
    EXPECT_EQ(device_->m_Vertices, 2400u);
    // A style list shorter than the sprites draws only the sprites that have a style.
    EXPECT_EQ(Draw(sprites, {0xFFFFFFFF}), 1);
    EXPECT_EQ(device_->m_Triangles, 2u);

    // Centred on the left edge: cut there, still drawn; the cut adds vertices of its own.
    v_.Clear();
    const float edge = -10.0f * std::tan(0.8975979f / 2.0f); // x of the view's left edge at depth 10
    EXPECT_EQ(Draw({{edge, 0, 10, 1}}, {0xFFFFFFFF}), 1);
    EXPECT_EQ(device_->m_DrawCalls, 1u);
    EXPECT_GT(device_->m_Vertices, 4u);
    EXPECT_EQ(TargetPixel(v_, 0, 24), 0xFFFFFFFFu);
    EXPECT_EQ(TargetPixel(v_, 10, 24), 0xFF000000u);
    // Entirely off the screen: the round is skipped.
    EXPECT_EQ(Draw({{-100, 0, 10, 1}}, {0xFFFFFFFF}), 1);
    EXPECT_EQ(device_->m_DrawCalls, 0u);

    // Additive sprites draw with (source alpha, one) and give the blend back.
    device_->m_Device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    v_.Clear();
    // Without a texture the stage passes the sprites' own alpha: half of red and half of green add
    // up to olive.
    EXPECT_EQ(Draw({{0, 0, 10, 1}, {0, 0, 11, 1}}, {0x80FF0000, 0x8000FF00}, true), 1);
    EXPECT_EQ(TargetPixel(v_, 32, 24), 0xFF808000u);
    EXPECT_EQ(RenderStateOf(v_, D3DRENDERSTATE_SRCBLEND), uint32_t{D3DBLEND_ONE});
    EXPECT_EQ(RenderStateOf(v_, D3DRENDERSTATE_DESTBLEND), uint32_t{D3DBLEND_ZERO});
}

} // namespace
