// The front end as the shell drives it: each frame is cleared and presented, headless into memory.
#include <cstring>

#include "runtime/Settings.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/materials/Light.h"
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

} // namespace
