// With "FPSIndependentCursor" the cursor has a thread of its own that moves it on the front surface
// between frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/DDraw.h"
#include "platform/HeadlessWindowBackend.h"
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

void Fill(IDirectDrawSurface7* surface, uint8_t byte)
{
    DDSURFACEDESC2 desc;
    ASSERT_EQ(surface->Lock(nullptr, &desc, 0), DD_OK);
    std::memset(desc.lpSurface, byte, static_cast<size_t>(desc.lPitch) * desc.dwHeight);
    surface->Unlock(nullptr);
}

// A window without a display that notes every reading of its events made on another thread than the
// one that reads them in the test (the game's main thread).
class CPollingThreadBackend : public platform::HeadlessWindowBackend {
public:
    void PollEvents() override
    {
        if (std::this_thread::get_id() != m_main)
            ++foreignPolls;
    }
    std::atomic<int> foreignPolls{0};

private:
    std::thread::id m_main = std::this_thread::get_id();
};

// A windowed 160 x 120 display whose front surface is filled with one grey, and a threaded cursor
// with an 8 x 8 white arrow whose first column is see-through.
class MouseCursorThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSettings settings;
        settings.fullScreen = 0;
        settings.videoWidth = 160;
        settings.videoHeight = 120;
        auto window = std::make_unique<CPollingThreadBackend>();
        windowBackend = window.get();
        platform::SetWindowBackend(std::move(window));
        visualizator = GetVisualizator();
        ASSERT_TRUE(visualizator->Create(settings));
        device = visualizator->GetDevice();
        front = device->m_Primary->m_Surface;
        ox = device->m_ClientRect.left;
        oy = device->m_ClientRect.top;
        Fill(front, 0x40);
        ground = PixelAt(front, ox + 5, oy + 5);
        platform::SetCursorPos(20, 20);
        cursor.Init(true, nullptr, 0, true);
        ASSERT_TRUE(cursor.IsThreadRunning());
        std::vector<uint32_t> argb(64, 0xFFFFFFFFu);
        for (int y = 0; y < 8; ++y)
            argb[static_cast<size_t>(y * 8)] = 0xFF000000u;
        CCursorShape shape;
        ASSERT_TRUE(shape.Build(argb, 8, 8, 0, 0, 32));
        cursor.SetShape(CURSOR_DEFAULT, shape);
    }
    void TearDown() override
    {
        cursor.Stop();
        platform::SetCursorPos(0, 0);
        visualizator->Release();
        platform::SetWindowBackend(nullptr);
    }

    // Waits (generously, the machine may be busy) until the thread has drawn the cursor at x, y.
    bool DrawnAt(int x, int y)
    {
        for (int i = 0; i < 2000; ++i) {
            const RECT r = cursor.GetDrawnRect();
            if (r.left == ox + x && r.top == oy + y && r.right == r.left + 8)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The main loop's frame: the back buffer painted, the cursor drawn into it, the flip.
    void FlipFrame(uint8_t paint)
    {
        Fill(device->m_RenderTarget->m_Surface, paint);
        cursor.Lock();
        cursor.DrawOnBackBuffer();
        visualizator->Flip();
        cursor.Unlock();
    }

    CD3DVisualizator* visualizator = nullptr;
    CDXDirect3DDevice* device = nullptr;
    IDirectDrawSurface7* front = nullptr;
    int ox = 0, oy = 0;
    uint32_t ground = 0;
    CMouseCursor cursor;
    CPollingThreadBackend* windowBackend = nullptr;
};

// The place it leaves gets back what it covered, the new place shows the shape (but for its
// see-through pixels), and Stop ends the thread, also while the cursor keeps changing.
TEST_F(MouseCursorThreadTest, TheThreadMovesTheCursorOnTheFrontSurfaceAndStopsCleanly)
{
    ASSERT_TRUE(DrawnAt(20, 20));
    platform::SetCursorPos(100, 60);
    ASSERT_TRUE(DrawnAt(100, 60));
    // Moves that overlap the old place are put together off the screen.
    platform::SetCursorPos(104, 62);
    ASSERT_TRUE(DrawnAt(104, 62));
    const uint32_t draws = cursor.GetThreadDraws();
    cursor.Stop();
    EXPECT_FALSE(cursor.IsThreadRunning());
    EXPECT_GE(draws, 3u);

    EXPECT_NE(PixelAt(front, ox + 105, oy + 62), ground) << "the shape shows";
    EXPECT_EQ(PixelAt(front, ox + 104, oy + 62), ground) << "its see-through column does not";
    EXPECT_EQ(PixelAt(front, ox + 101, oy + 60), ground) << "the part of the old place left is restored";
    EXPECT_EQ(PixelAt(front, ox + 21, oy + 20), ground) << "the first place is restored";
    // The window's events are read only by the thread that made the window.
    EXPECT_EQ(windowBackend->foreignPolls, 0);

    // A cursor that keeps moving stops at once all the same; a cursor in mode 1 has no thread.
    cursor.Init(true, nullptr, 0, true);
    for (int i = 0; i < 20; ++i)
        platform::SetCursorPos(10 + i, 10 + i);
    cursor.Stop();
    EXPECT_FALSE(cursor.IsThreadRunning());
    cursor.Init(false, nullptr, 0, true);
    EXPECT_FALSE(cursor.IsThreadRunning());
}

// While the main thread is busy (here: blocked, reading no messages) a move of the thread reaches
// the screen, and each showing carries only the cursor's old and new places, not the whole screen.
TEST_F(MouseCursorThreadTest, AMoveOfTheThreadIsShownWhileTheMainThreadIsBusy)
{
    ASSERT_TRUE(DrawnAt(20, 20));
    std::mutex mutex;
    bool shownAtNewPlace = false;
    int largestSide = 0;
    const int px = ox + 101, py = oy + 60; // an opaque pixel of the cursor at 100, 60
    SetPresenter([&](const PresentedFrame& frame) {
        std::lock_guard<std::mutex> lock(mutex);
        largestSide = std::max({largestSide, static_cast<int>(frame.area.right - frame.area.left),
                                static_cast<int>(frame.area.bottom - frame.area.top)});
        if (px < frame.area.left || px >= frame.area.right || py < frame.area.top || py >= frame.area.bottom)
            return;
        uint32_t pixel = 0;
        std::memcpy(&pixel, frame.pixels + py * frame.pitch + px * static_cast<int>(frame.format.dwRGBBitCount / 8),
                    frame.format.dwRGBBitCount / 8);
        shownAtNewPlace = shownAtNewPlace || pixel != ground;
    });
    // The thread may show a frame at any time: the presenter goes before what it uses.
    struct PresenterReset {
        ~PresenterReset() { SetPresenter(nullptr); }
    } presenterReset;
    platform::SetCursorPos(100, 60);
    bool shown = false;
    for (int i = 0; i < 2000 && !shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard<std::mutex> lock(mutex);
        shown = shownAtNewPlace;
    }
    EXPECT_TRUE(shown);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_GT(largestSide, 0);
    EXPECT_LE(largestSide, 16);
}

// What the thread puts back where the cursor was is the picture of now: nothing after a frame was
// flipped without the cursor, and what a movie painted once the screen under it was kept again.
TEST_F(MouseCursorThreadTest, TheThreadNeverPutsBackAPatchOfAnOlderPicture)
{
    ASSERT_TRUE(DrawnAt(20, 20));
    cursor.Show(false); // a movie or the loading picture is coming
    FlipFrame(0x70);
    EXPECT_EQ(cursor.GetDrawnRect().right, 0) << "the flip left no cursor on the screen";
    const uint32_t frame = PixelAt(front, ox + 21, oy + 20);
    ASSERT_NE(frame, ground);
    cursor.Show(true);
    platform::SetCursorPos(100, 60);
    ASSERT_TRUE(DrawnAt(100, 60));
    EXPECT_EQ(PixelAt(front, ox + 21, oy + 20), frame) << "no old patch pasted over the new frame";

    // A movie paints the front surface while the cursor is hidden, then has the cursor keep it.
    cursor.Show(false);
    Fill(front, 0x20);
    const uint32_t movie = PixelAt(front, ox + 5, oy + 5);
    cursor.SaveUnder(true);
    cursor.Show(true);
    platform::SetCursorPos(20, 20);
    ASSERT_TRUE(DrawnAt(20, 20));
    EXPECT_EQ(PixelAt(front, ox + 101, oy + 60), movie) << "the movie's picture comes back";
}

} // namespace
