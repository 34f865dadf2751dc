#include "ui/framework/MouseCursor.h"

#include <algorithm>

#include "platform/Window.h"
#include "render/Visualizator.h"

CMouseCursor g_mouseCursor;

void CMouseCursor::Init(bool threaded, CDirectInputMouse*, int, bool)
{
    mode = threaded ? 2 : 1;
    x = y = readX = readY = 0;
    visible = true;
    dragging = false;
    running = true;
    if (CD3DVisualizator* visualizator = GetVisualizator())
        SetScreenSize(visualizator->width, visualizator->height);
    // Start: shape 0.
    m_index = CURSOR_DEFAULT;
}

void CMouseCursor::Restart(bool threaded, CDirectInputMouse* mouse, int reserved, bool primaryTarget)
{
    Stop();
    Init(threaded, mouse, reserved, primaryTarget);
}

void CMouseCursor::Stop()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    x = y = 0;
    m_index = -1;
    mode = 0;
    running = false;
}

void CMouseCursor::Show(bool on)
{
    if (!running)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    visible = on;
}

void CMouseCursor::SetDragging(bool on)
{
    if (!running)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    dragging = on;
}

int CMouseCursor::SetCursor(int index)
{
    if (index == -1 || !running)
        return -1;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const int previous = m_index;
    m_index = index;
    return previous;
}

void CMouseCursor::Lock()
{
    if (running && mode == 2)
        m_lock.lock();
}

void CMouseCursor::Unlock()
{
    if (running && mode == 2)
        m_lock.unlock();
}

void CMouseCursor::SetScreenSize(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
}

bool CMouseCursor::Update()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    int nx = readX, ny = readY;
    if (!dragging) {
        platform::GetCursorPos(nx, ny);
        readX = nx;
        readY = ny;
    }
    nx = std::clamp(nx, 0, m_width);
    ny = std::clamp(ny, 0, m_height);
    const bool changed = nx != x || ny != y;
    x = nx;
    y = ny;
    return changed;
}

void CMouseCursor::DrawOnBackBuffer()
{
    CD3DVisualizator* visualizator = GetVisualizator();
    if (!running || visualizator == nullptr || !visualizator->IsActive())
        return;
    Update();
}
