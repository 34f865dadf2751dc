// The software mouse cursor. For now it only keeps its lock and state; its thread and drawing join
// it with the interface framework.
#pragma once
#include <mutex>

class CDirectInputMouse;

class CMouseCursor {
public:
    void Init(bool threaded, CDirectInputMouse* mouse, int reserved, bool primaryTarget);
    void Restart(bool threaded, CDirectInputMouse* mouse, int reserved, bool primaryTarget);
    void Stop() { running = false; }
    void Show(bool on) { visible = on; }
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    void PrepareFlip() {}

    bool running = false;
    bool visible = true;

private:
    std::recursive_mutex m_lock;
};

extern CMouseCursor g_mouseCursor;
