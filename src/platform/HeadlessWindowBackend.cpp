#include "platform/HeadlessWindowBackend.h"

#include "platform/WinDefs.h"

namespace platform {

bool HeadlessWindowBackend::Create(const std::string&, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    created_ = true;
    visible_ = false;
    minimized_ = false;
    activated_ = false;
    return true;
}

void HeadlessWindowBackend::Destroy()
{
    created_ = false;
    visible_ = false;
}

void HeadlessWindowBackend::Show(int showCommand)
{
    if (!created_)
        return;
    switch (showCommand) {
    case SW_HIDE:
        visible_ = false;
        break;
    case SW_MINIMIZE:
        visible_ = true;
        minimized_ = true;
        break;
    default:
        visible_ = true;
        minimized_ = false;
        break;
    }
    // Nobody can click a window that is not displayed: the first showing activates it, as the
    // system activates a newly shown top-level window, so that the game loop starts running.
    if (visible_ && !minimized_ && !activated_) {
        activated_ = true;
        PostMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    }
}

void HeadlessWindowBackend::WaitEvents(uint32_t milliseconds)
{
    WaitForMessage(milliseconds);
}

} // namespace platform
