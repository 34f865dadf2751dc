#include "platform/sdl/SdlBackend.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/DDraw.h"
#include "platform/MessageBox.h"
#include "platform/WinDefs.h"
#include "platform/sdl/SdlAudioOutput.h"
#include "platform/sdl/SdlMouse.h"
#include "platform/sdl/SdlWindowBackend.h"

namespace platform {

namespace {

bool DriverHasDisplay()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

Uint32 BoxFlags(uint32_t type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

int ShowSdlMessageBox(const std::string& text, const std::string& caption, uint32_t type)
{
    constexpr Uint32 kEnter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    constexpr Uint32 kEscape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    const SDL_MessageBoxButtonData ok[] = {{kEnter | kEscape, IDOK, "OK"}};
    const SDL_MessageBoxButtonData okCancel[] = {{kEnter, IDOK, "OK"}, {kEscape, IDCANCEL, "Cancel"}};
    const SDL_MessageBoxButtonData yesNo[] = {{kEnter, IDYES, "Yes"}, {kEscape, IDNO, "No"}};

    SDL_MessageBoxData box = {};
    box.flags = BoxFlags(type);
    box.title = caption.c_str();
    box.message = text.c_str();
    int closedAnswer = IDOK; // closing the box counts as its Escape button
    switch (type & 0xF) {
    case MB_OKCANCEL:
        box.buttons = okCancel;
        box.numbuttons = 2;
        closedAnswer = IDCANCEL;
        break;
    case MB_YESNO:
        box.buttons = yesNo;
        box.numbuttons = 2;
        closedAnswer = IDNO;
        break;
    default:
        box.buttons = ok;
        box.numbuttons = 1;
        break;
    }
    int answer = -1;
    int shown = 0;
    {
        // The box changes SDL's mouse state: the cursor's thread waits with its events until it closes.
        std::lock_guard<std::recursive_mutex> video(SdlVideoLock());
        shown = SDL_ShowMessageBox(&box, &answer);
    }
    if (shown != 0) {
        return ConsoleMessageBox(text, caption, type); // no box could be shown
    }
    return answer < 0 ? closedAnswer : answer;
}

} // namespace

bool InstallSdlBackend(std::string& error)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    // A named display is where the game shows: when it cannot be reached, the video library must
    // not fall back to drawing nowhere (its off-screen driver), which leaves a game that runs unseen.
    // A driver chosen in SDL_VIDEODRIVER still comes first.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    // SIGINT and SIGTERM are the game's own (InstallCloseSignals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's picture is the system's own frame buffer, not a texture of a renderer bound to
    // the main thread: the cursor's thread shows its moves there too.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr)
            display = std::getenv("WAYLAND_DISPLAY");
        error = std::string("the display \"") + (display != nullptr ? display : "") + "\" cannot be reached (" +
                SDL_GetError() + ")";
        return false;
    }
    std::atexit(SDL_Quit); // gives back the display mode and the mouse on every way out

    const bool hasDisplay = DriverHasDisplay();
    auto mouse = std::make_shared<SdlMouse>(hasDisplay);
    auto backend = std::make_unique<SdlWindowBackend>(mouse, hasDisplay);
    // The backend lives as long as the process's window layer; frames of the primary surface show in it.
    SdlWindowBackend* window = backend.get();
    SetPresenter([window](const PresentedFrame& frame) { window->Present(frame); });
    SetWindowBackend(std::move(backend));
    SetMouseSource(mouse->MakeSource(mouse));
    if (hasDisplay)
        SetMessageBoxBackend(ShowSdlMessageBox);
    InstallSdlAudioOutput();
    return true;
}

} // namespace platform
