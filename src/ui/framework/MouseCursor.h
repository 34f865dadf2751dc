// The software mouse cursor: its shape index, position and lock. The pointer position is read from
// the system once a frame (before each flip) and clamped to the screen; while the camera is dragged
// it stays where it was read last. Its shapes, drawing and thread join it with the cursor pictures.
#pragma once
#include <mutex>

class CDirectInputMouse;

// Cursor shapes the interface sets.
constexpr int CURSOR_DEFAULT = 0;
constexpr int CURSOR_WAIT = 3;
constexpr int kCursorShapeCount = 25;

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

    bool running = false;
    bool visible = true;
    bool dragging = false;
    int mode = 0; // 0 not created, 1 main thread only, 2 own thread
    int x = 0, y = 0; // screen pixels
    int readX = 0, readY = 0;

private:
    std::recursive_mutex m_lock;
    int m_index = -1;
    int m_width = 0, m_height = 0;
};

extern CMouseCursor g_mouseCursor;
