// The software mouse cursor: its shape index, position and lock. The pointer position is read from
// the system once a frame (before each flip) and clamped to the screen; while the camera is dragged
// it stays where it was read last. Its shapes, drawing and thread join it with the cursor pictures.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DDrawTypes.h"

class CDirectInputMouse;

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
    // no frame (empty, or narrower than high).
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
    void Init(bool threaded, CDirectInputMouse* mouse, int reserved, bool primaryTarget);
    void Restart(bool threaded, CDirectInputMouse* mouse, int reserved, bool primaryTarget);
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
    // Called between Lock and the flip: the frame's update (the shape is drawn once pictures exist).
    void DrawOnBackBuffer();
    void PrepareFlip() { DrawOnBackBuffer(); }
    // The screen the position is clamped to (inclusive of width and height).
    void SetScreenSize(int width, int height);
    // The shapes of the table from the texture archives ("cursor_<name>.mmp"); a missing or bad
    // picture leaves that shape empty, and an empty shape draws nothing.
    void LoadShapes();
    // The shape of a table index (tools and tests give their own pictures).
    void SetShape(int index, CCursorShape shape)
    {
        if (index < 0 || index >= kCursorShapeCount)
            return;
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
    int x = 0, y = 0; // screen pixels
    int readX = 0, readY = 0;

private:
    std::recursive_mutex m_lock;
    std::vector<CCursorShape> m_shapes;
    int m_index = -1;
    int m_width = 0, m_height = 0;
};

extern CMouseCursor g_mouseCursor;
