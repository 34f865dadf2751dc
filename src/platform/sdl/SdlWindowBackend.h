// The main window as an SDL window; SDL's events become the Windows messages the game reads. Its
// SDL calls and its state are guarded by SdlVideoLock, since the cursor's thread also pumps events
// and shows frames.
#pragma once
#include <SDL.h>
#include <memory>

#include "platform/DDraw.h"
#include "platform/Window.h"
#include "platform/sdl/SdlMouse.h"

namespace platform {

class SdlWindowBackend : public WindowBackend {
public:
    SdlWindowBackend(std::shared_ptr<SdlMouse> mouse, bool hasDisplay);
    ~SdlWindowBackend() override;

    bool Create(const std::string& caption, int width, int height) override;
    void Destroy() override;
    void Show(int showCommand) override;
    bool IsMinimized() const override;
    void ShowSystemCursor(bool show) override;
    void PollEvents() override;
    void WaitEvents(uint32_t milliseconds) override;
    bool HasDisplay() const override { return hasDisplay_; }
    void WarpPointer(int x, int y) override;
    void SetCaption(const std::string& caption) override;
    // Shows the changed area of a frame of the primary surface in the window (its top-left part
    // when the surface is larger); any thread.
    void Present(const PresentedFrame& frame);

private:
    void Translate(const SDL_Event& event);
    void OnWindowEvent(const SDL_WindowEvent& event);
    void OnMouseButton(const SDL_MouseButtonEvent& event);
    void OnMouseWheel(const SDL_MouseWheelEvent& event);
    void OnKey(const SDL_KeyboardEvent& event);
    void OnText(const char* utf8);
    // The window is active while it has the focus and is not minimised; WM_ACTIVATE is posted
    // whenever that changes, whatever order the system's events come in.
    void UpdateActivity();
    uint32_t KeyStateFlags() const;

    std::shared_ptr<SdlMouse> mouse_;
    bool hasDisplay_;
    SDL_Window* window_ = nullptr;
    bool focused_ = false;
    bool minimized_ = false;
    bool active_ = false; // as last told to the game
    uint32_t buttons_ = 0; // MK_ flags of the mouse buttons held
};

} // namespace platform
