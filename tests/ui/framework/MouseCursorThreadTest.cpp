// With "FPSIndependentCursor" the cursor has a thread of its own that moves it on the front surface
// between frames.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/Window.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "ui/framework/MouseCursor.h"

namespace {

uint32_t PixelAt(IDirectDrawSurface7* surface, int x, int y)
{
    DDSURFACEDESC2 desc;
    if (surface->Lock(nullptr, &desc, 0) != DD_OK)
        return 0;
    const int bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount) / 8;
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * bytes,
                static_cast<size_t>(bytes));
    surface->Unlock(nullptr);
    return value;
}

// The place it leaves gets back what it covered, the new place shows the shape (but for its
// see-through pixels), and Stop ends the thread, also while the cursor keeps changing.
TEST(MouseCursorThreadTest, TheThreadMovesTheCursorOnTheFrontSurfaceAndStopsCleanly)
{
    CSettings settings;
    settings.fullScreen = 0;
    settings.videoWidth = 160;
    settings.videoHeight = 120;
    CD3DVisualizator* visualizator = GetVisualizator();
    ASSERT_TRUE(visualizator->Create(settings));
    CDXDirect3DDevice* device = visualizator->GetDevice();
    IDirectDrawSurface7* front = device->m_Primary->m_Surface;
    const int ox = device->m_ClientRect.left;
    const int oy = device->m_ClientRect.top;
    DDSURFACEDESC2 desc;
    ASSERT_EQ(front->Lock(nullptr, &desc, 0), DD_OK);
    std::memset(desc.lpSurface, 0x40, static_cast<size_t>(desc.lPitch) * desc.dwHeight);
    front->Unlock(nullptr);
    const uint32_t ground = PixelAt(front, ox + 5, oy + 5);

    CMouseCursor cursor;
    platform::SetCursorPos(20, 20);
    cursor.Init(true, nullptr, 0, true);
    ASSERT_TRUE(cursor.IsThreadRunning());
    // An 8 x 8 white arrow whose first column is see-through.
    CCursorShape shape;
    std::vector<uint32_t> argb(64, 0xFFFFFFFFu);
    for (int y = 0; y < 8; ++y)
        argb[static_cast<size_t>(y * 8)] = 0xFF000000u;
    ASSERT_TRUE(shape.Build(argb, 8, 8, 0, 0, 32));
    cursor.SetShape(CURSOR_DEFAULT, shape);
    const auto drawnAt = [&](int x, int y) {
        for (int i = 0; i < 2000; ++i) {
            const RECT r = cursor.GetDrawnRect();
            if (r.left == ox + x && r.top == oy + y && r.right == r.left + 8)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    ASSERT_TRUE(drawnAt(20, 20));
    platform::SetCursorPos(100, 60);
    ASSERT_TRUE(drawnAt(100, 60));
    // Moves that overlap the old place are put together off the screen.
    platform::SetCursorPos(104, 62);
    ASSERT_TRUE(drawnAt(104, 62));
    const uint32_t draws = cursor.GetThreadDraws();
    cursor.Stop();
    EXPECT_FALSE(cursor.IsThreadRunning());
    EXPECT_GE(draws, 3u);

    EXPECT_NE(PixelAt(front, ox + 105, oy + 62), ground) << "the shape shows";
    EXPECT_EQ(PixelAt(front, ox + 104, oy + 62), ground) << "its see-through column does not";
    EXPECT_EQ(PixelAt(front, ox + 101, oy + 60), ground) << "the part of the old place left is restored";
    EXPECT_EQ(PixelAt(front, ox + 21, oy + 20), ground) << "the first place is restored";

    // A cursor that keeps moving stops at once all the same; a cursor in mode 1 has no thread.
    cursor.Init(true, nullptr, 0, true);
    for (int i = 0; i < 20; ++i)
        platform::SetCursorPos(10 + i, 10 + i);
    cursor.Stop();
    EXPECT_FALSE(cursor.IsThreadRunning());
    cursor.Init(false, nullptr, 0, true);
    EXPECT_FALSE(cursor.IsThreadRunning());
    cursor.Stop();
    platform::SetCursorPos(0, 0);
    visualizator->Release();
}

} // namespace
