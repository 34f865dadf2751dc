// The software mouse cursor: its lock, position and shape. Its thread and drawing join it later.
#pragma once
#include <mutex>

class CDirectInputMouse;

// Cursor shapes the interface sets.
constexpr int CURSOR_DEFAULT = 0;
constexpr int CURSOR_WAIT = 3;

class CMouseCursor {
public:
    void Init(bool threaded, CDirectInputMouse* mouse, int reserved, bool primaryTarget);
    void Restart(bool threaded, CDirectInputMouse* mouse, int reserved, bool primaryTarget);
    void Stop() { running = false; }
    void Show(bool on) { visible = on; }
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    void PrepareFlip() {}
    void SetCursor(int shape)
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        this->shape = shape;
    }

    bool running = false;
    bool visible = true;
    int x = 0, y = 0; // screen pixels
    int shape = CURSOR_DEFAULT;

private:
    std::recursive_mutex m_lock;
};

extern CMouseCursor g_mouseCursor;
