// The software mouse cursor: its shape index, position and lock. The pointer position is read from
// the system once a frame (before each flip) and clamped to the screen; while the camera is dragged
// it stays where it was read last. The main thread draws the cursor into every frame before the
// flip; with the setting "FPSIndependentCursor" a thread of its own also moves it on the front
// surface every 41 ms, so that it follows the mouse while frames are slow.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/DDrawTypes.h"

namespace platform {
class MouseDevice;
}
class IDirectDrawSurface7;

// Cursor shapes the interface sets.
constexpr int CURSOR_DEFAULT = 0;
constexpr int CURSOR_WAIT = 3;
constexpr int kCursorShapeCount = 25;

// One row of the shape table: the picture's name after "cursor_" and the hot spot in a 32-pixel
// frame.
struct SCursorShapeInfo {
    const char* name;
    int hotX, hotY;
};
extern const SCursorShapeInfo g_cursorShapes[kCursorShapeCount];

// A cursor picture: its frames side by side, each as high as the picture; the frame changes every
// 125 ms. The mask is all ones where the picture is transparent (its colour bits 0), else 0.
struct CCursorShape {
    // Frames, hot spot (scaled by size / 32) and mask of an ARGB picture; false for a picture with
    // no frame (empty, or narrower than high) or with frames larger than the cursor's size, which
    // the cursor's surfaces could not hold.
    bool Build(const std::vector<uint32_t>& argb, int width, int height, int hotX, int hotY, int size);
    // The 8888 MMP picture's pixels; false when the bytes are not one.
    static bool ReadPicture(const uint8_t* data, size_t size, std::vector<uint32_t>& argb, int& width, int& height);

    std::vector<uint32_t> picture;
    std::vector<uint32_t> mask;
    int pictureWidth = 0;
    int frameWidth = 0, frameHeight = 0, frameCount = 0, currentFrame = 0;
    int hotX = 0, hotY = 0;
};

class CMouseCursor {
public:
    // The pause between two passes of the cursor's thread.
    static constexpr uint32_t kThreadPeriod = 41;

    CMouseCursor() = default;
    ~CMouseCursor() { Stop(); }
    CMouseCursor(const CMouseCursor&) = delete;
    CMouseCursor& operator=(const CMouseCursor&) = delete;

    // Starts the cursor on its first shape; in mode 2 its thread starts too.
    // The mouse is the device whose movement the cursor sums up (null: none).
    void Init(bool threaded, platform::MouseDevice* mouse, int reserved, bool primaryTarget);
    void Restart(bool threaded, platform::MouseDevice* mouse, int reserved, bool primaryTarget);
    void Stop();
    void Show(bool on);
    void SetDragging(bool on);
    // The previous index; -1 (nothing changed) for -1 or while the cursor is not running.
    int SetCursor(int index);
    int GetCursor() const { return m_index; }
    void Lock();
    void Unlock();
    // Reads and clamps the position; true when it changed.
    bool Update();
    // Called between Lock and the flip: the frame's update, and the shape drawn into the back
    // buffer. A frame flipped without the cursor leaves nothing for the thread to put back.
    void DrawOnBackBuffer();
    // Keeps again what lies under the cursor's place on the front (or back) surface, after a movie
    // or the loading picture was painted there while the cursor was hidden.
    void SaveUnder(bool fromFront);
    // True while the drawing thread runs (mode 2, between Init and Stop).
    bool IsThreadRunning() const { return m_thread.joinable(); }
    // The passes the thread made that moved or redrew the cursor on the front surface.
    uint32_t GetThreadDraws() const { return m_threadDraws.load(); }
    // Where the cursor shows on the front surface (empty when it is not drawn there).
    RECT GetDrawnRect();
    void PrepareFlip() { DrawOnBackBuffer(); }
    // The screen the position is clamped to (inclusive of width and height).
    void SetScreenSize(int width, int height);
    // The shapes of the table from the texture archives ("cursor_<name>.mmp"); a missing or bad
    // picture leaves that shape empty, and an empty shape draws nothing.
    void LoadShapes();
    // The shape of a table index (tools and tests give their own pictures); a shape whose frames
    // are larger than the cursor's size is refused.
    void SetShape(int index, CCursorShape shape)
    {
        if (index < 0 || index >= kCursorShapeCount || shape.frameWidth > size || shape.frameHeight > size)
            return;
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_shapes.resize(kCursorShapeCount);
        m_shapes[static_cast<size_t>(index)] = std::move(shape);
    }
    const std::vector<CCursorShape>& GetShapes() const { return m_shapes; }
    // Frames advance every 125 ms of the clock, which keeps the remainder; true when one advanced.
    bool AdvanceAnimation(uint32_t now);
    // Where the current shape's frame goes for the stored position, cut to the screen, and the part
    // of the frame that shows; false when nothing of it is on the screen.
    bool PlaceShape(RECT& next, RECT& source) const;
    // Draws the current frame over 32-bit or 16-bit (5-6-5) pixels: where the mask is clear the
    // picture's pixel replaces the screen's.
    void Compose(void* pixels, int pitch, int bitsPerPixel, const RECT& next, const RECT& source) const;

    int size = 32;
    uint32_t animationClock = 0;

    bool running = false;
    bool visible = true;
    bool dragging = false;
    int mode = 0; // 0 not created, 1 main thread only, 2 own thread
    // Screen pixels. The thread stores them under the lock; the interface reads them without it.
    std::atomic<int> x{0}, y{0};
    int readX = 0, readY = 0;
    // The mouse's movement summed by every update, in mouse counts: what moves the camera while it
    // is dragged, also where the pointer can go no further. Readers take it and set it to 0.
    std::atomic<int> rawX{0}, rawY{0};

private:
    // The thread: a pass every 41 ms until Stop asks it to end.
    void Run();
    void ThreadPass();
    // The surfaces the thread keeps: what lies under the cursor and a work area twice its size, in
    // the front surface's format; false when there is no front surface.
    bool PrepareSurfaces(IDirectDrawSurface7* front);
    void ReleaseSurfaces();

    platform::MouseDevice* m_mouse = nullptr;
    std::recursive_mutex m_lock;
    std::thread m_thread;
    std::atomic<bool> m_stopThread{false};
    std::atomic<uint32_t> m_threadDraws{0};
    // Front surface coordinates: the drawn rectangle holds the cursor, the save-under surface what
    // it covers.
    RECT m_drawn{};
    IDirectDrawSurface7* m_saveUnder = nullptr;
    IDirectDrawSurface7* m_work = nullptr;
    std::vector<CCursorShape> m_shapes;
    int m_index = -1;
    int m_width = 0, m_height = 0;
};

extern CMouseCursor g_mouseCursor;
