// The front end as the shell drives it: each frame is cleared and presented, headless into memory.
#include <cstring>

#include "runtime/Settings.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/Visualizator.h"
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

} // namespace
