// The window without a display: it keeps the window's state and waits on the message queue.
#pragma once
#include "platform/Window.h"

namespace platform {

class HeadlessWindowBackend : public WindowBackend {
public:
    bool Create(const std::string& caption, int width, int height) override;
    void Destroy() override;
    void Show(int showCommand) override;
    bool IsMinimized() const override { return minimized_; }
    void ShowSystemCursor(bool show) override { cursorShown_ = show; }
    void PollEvents() override {}
    void WaitEvents(uint32_t milliseconds) override;
    bool HasDisplay() const override { return false; }

    bool IsCursorShown() const { return cursorShown_; }
    bool IsVisible() const { return visible_; }

private:
    bool created_ = false;
    bool visible_ = false;
    bool minimized_ = false;
    bool activated_ = false;
    bool cursorShown_ = true;
};

} // namespace platform
