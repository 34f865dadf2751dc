/*
 * Runs the main window on SDL and turns SDL's events into Windows messages. PollEvents drains the
 * event queue through Translate, whose handlers post the messages, and then lets SdlMouse gather
 * the movement; WaitEvents repeats that in short steps until a message or the time limit ends it.
 * Focus and minimising meet in UpdateActivity, which posts an activation message when their
 * combined state changes. Present copies the changed part of a frame to the window's surface. The
 * SDL lock is recursive, so methods can call each other while holding it.
 */
#include "platform/sdl/SdlWindowBackend.h"

#include <algorithm>

#include "platform/WinDefs.h"
#include "platform/sdl/SdlKeyMap.h"

namespace platform {

namespace {

// Bits of a key message's lParam.
constexpr uint32_t kExtendedKey = 1u << 24;
constexpr uint32_t kAltHeld = 1u << 29;
constexpr uint32_t kWasDown = 1u << 30;
constexpr uint32_t kReleased = 1u << 31;

constexpr int32_t kWheelDeltaPerNotch = 120;

// Bit 31 is set on a key release, so 0xC0010001 becomes a negative 64-bit value with its upper
// half filled with ones.
int64_t Bits32(uint32_t value)
{
    return static_cast<int32_t>(value); // sign-extended, as Window.h describes
}

// The low word tells active from inactive and the high word tells minimised: an inactive,
// minimised window gives 0x10000.
uint64_t ActivateParam(bool active, bool minimized)
{
    return (active ? WA_ACTIVE : WA_INACTIVE) | (minimized ? 1u << 16 : 0u);
}

// Decodes UTF-8 text into code points; broken sequences are dropped.
template <typename Visit> void ForEachCodePoint(const char* text, Visit visit)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        // Holds the lead byte's payload once its length bits are masked off. For the bytes C3 A9,
        // 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
        uint32_t codePoint = *p;
        // The number of continuation bytes the lead byte promises; -1 marks a continuation byte
        // that stands where a lead byte belongs.
        int follow = 0;
        if (*p >= 0xF0)
            codePoint &= 0x07, follow = 3;
        else if (*p >= 0xE0)
            codePoint &= 0x0F, follow = 2;
        else if (*p >= 0xC0)
            codePoint &= 0x1F, follow = 1;
        else if (*p >= 0x80)
            follow = -1;
        ++p;
        bool ok = follow >= 0;
        for (int i = 0; ok && i < follow; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                ok = false;
            else
                codePoint = (codePoint << 6) | (*p & 0x3F);
        }
        if (ok)
            visit(codePoint);
    }
}

} // namespace

SdlWindowBackend::SdlWindowBackend(std::shared_ptr<SdlMouse> mouse, bool hasDisplay)
    : mouse_(std::move(mouse)), hasDisplay_(hasDisplay)
{
}

SdlWindowBackend::~SdlWindowBackend()
{
    Destroy();
}

bool SdlWindowBackend::Create(const std::string& caption, int width, int height)
{
    std::lock_guard<std::recursive_mutex> video(SdlVideoLock());
    // A second Create replaces the window; Destroy takes the same lock again, which the recursive
    // mutex allows.
    Destroy();
    // Created hidden: nothing appears until Show is called.
    window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_HIDDEN);
    if (!window_)
        return false;
    // The new window starts as inactive, so the first focus event makes UpdateActivity see a
    // change and post WM_ACTIVATE.
    focused_ = false;
    minimized_ = false;
    active_ = false;
    buttons_ = 0;
    SDL_StartTextInput();
    return true;
}

void SdlWindowBackend::Present(const PresentedFrame& frame)
{
    std::lock_guard<std::recursive_mutex> video(SdlVideoLock());
    if (!window_ || frame.pixels == nullptr)
        return;
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (!target)
        return;
    Uint32 format;
    // Only the bit count and the red mask are compared, and a frame in another format is not
    // shown.
    const DDPIXELFORMAT& f = frame.format;
    if (f.dwRGBBitCount == 16 && f.dwRBitMask == 0xF800)
        format = SDL_PIXELFORMAT_RGB565;
    else if (f.dwRGBBitCount == 32 && f.dwRBitMask == 0xFF0000)
        format = SDL_PIXELFORMAT_RGB888;
    else
        return;
    const int width = std::min(frame.width, target->w), height = std::min(frame.height, target->h);
    // Only the part that changed is copied and sent to the screen.
    SDL_Rect area{frame.area.left, frame.area.top, std::min(static_cast<int>(frame.area.right), width) - frame.area.left,
                  std::min(static_cast<int>(frame.area.bottom), height) - frame.area.top};
    // Catches an area that lies wholly beyond the window: with a width of 640, an area from 700 to
    // 800 gives 640 - 700 = -60.
    if (area.w <= 0 || area.h <= 0)
        return;
    // The surface wraps the frame's pixels without copying them, so they must stay valid until the
    // blit is done; freeing the surface leaves them alone. The frame's own pitch is passed because
    // width may have been cut to the window's.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(frame.pixels), width, height,
                                                             static_cast<int>(f.dwRGBBitCount), frame.pitch, format);
    if (!source)
        return;
    // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so it gets
    // a copy and area stays intact for the update below.
    SDL_Rect to = area;
    SDL_BlitSurface(source, &area, target, &to);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurfaceRects(window_, &area, 1);
}

void SdlWindowBackend::Destroy()
{
    std::lock_guard<std::recursive_mutex> video(SdlVideoLock());
    if (window_)
        SDL_DestroyWindow(window_);
    window_ = nullptr;
}

void SdlWindowBackend::Show(int showCommand)
{
    std::lock_guard<std::recursive_mutex> video(SdlVideoLock());
    if (!window_)
        return;
    switch (showCommand) {
    case SW_HIDE:
        SDL_HideWindow(window_);
        return;
    case SW_MINIMIZE:
        SDL_MinimizeWindow(window_);
        if (!hasDisplay_) {
            minimized_ = true; // the dummy driver sends no events
            UpdateActivity();
        }
        return;
    case SW_RESTORE:
        SDL_RestoreWindow(window_);
        SDL_ShowWindow(window_);
        break;
    default:
        SDL_ShowWindow(window_);
        break;
    }
    if (!hasDisplay_) {
        // Nobody can focus a window that is not displayed: showing it activates it, so that the
        // game loop runs.
        focused_ = true;
        minimized_ = false;
        UpdateActivity();
    }
}

bool SdlWindowBackend::IsMinimized() const
{
    std::lock_guard<std::recursive_mutex> video(SdlVideoLock());
    return minimized_;
}

void SdlWindowBackend::ShowSystemCursor(bool show)
{
    std::lock_guard<std::recursive_mutex> video(SdlVideoLock());
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWindowBackend::WarpPointer(int x, int y)
{
    std::lock_guard<std::recursive_mutex> video(SdlVideoLock());
    if (hasDisplay_ && window_ != nullptr)
        SDL_WarpMouseInWindow(window_, x, y);
}

void SdlWindowBackend::SetCaption(const std::string& caption)
{
    std::lock_guard<std::recursive_mutex> video(SdlVideoLock());
    if (window_ != nullptr)
        SDL_SetWindowTitle(window_, caption.c_str());
}

void SdlWindowBackend::PollEvents()
{
    std::lock_guard<std::recursive_mutex> video(SdlVideoLock());
    SDL_Event event;
    while (SDL_PollEvent(&event))
        Translate(event);
    mouse_->Gather();
}

void SdlWindowBackend::WaitEvents(uint32_t milliseconds)
{
    // SDL is not waited on while holding its lock, which would hold up the cursor's thread: the
    // events are polled in short steps, and a message that another thread posts ends the wait.
    constexpr uint32_t kStep = 4;
    // The unsigned difference from this start stays right even when SDL's 32-bit tick count wraps
    // around.
    const uint32_t start = SDL_GetTicks();
    for (;;) {
        // Polling comes before the time check, so a wait of 0 still handles the events once. A
        // wait of 10 sleeps in steps of about 4, 4 and 2.
        PollEvents();
        const uint32_t waited = SDL_GetTicks() - start;
        if (waited >= milliseconds || WaitForMessage(std::min(kStep, milliseconds - waited)))
            return;
    }
}

void SdlWindowBackend::UpdateActivity()
{
    // If focus is lost before the minimise event, the first posts WM_ACTIVATE with a high word of
    // 0 and the second posts nothing; in the other order the single message carries the minimised
    // flag.
    const bool active = focused_ && !minimized_;
    if (active == active_)
        return;
    active_ = active;
    PostMessage(WM_ACTIVATE, ActivateParam(active, minimized_), 0);
}

uint32_t SdlWindowBackend::KeyStateFlags() const
{
    const SDL_Keymod mod = SDL_GetModState();
    return buttons_ | ((mod & KMOD_SHIFT) ? MK_SHIFT : 0) | ((mod & KMOD_CTRL) ? MK_CONTROL : 0);
}

void SdlWindowBackend::Translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        PostMessage(WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        OnWindowEvent(event.window);
        break;
    case SDL_MOUSEMOTION:
        // The button flags come from buttons_, kept by OnMouseButton, while Shift and Ctrl are
        // asked of SDL at the time of translation.
        PostMessage(WM_MOUSEMOVE, KeyStateFlags(),
            MakeLParam(static_cast<uint32_t>(event.motion.x), static_cast<uint32_t>(event.motion.y)));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        OnMouseButton(event.button);
        break;
    case SDL_MOUSEWHEEL:
        OnMouseWheel(event.wheel);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        OnKey(event.key);
        break;
    case SDL_TEXTINPUT:
        OnText(event.text.text);
        break;
    default:
        break;
    }
}

void SdlWindowBackend::OnWindowEvent(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        focused_ = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        focused_ = false;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        minimized_ = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
        minimized_ = false;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        PostMessage(WM_PAINT, 0, 0);
        break;
    default:
        break;
    }
    UpdateActivity();
}

void SdlWindowBackend::OnMouseButton(const SDL_MouseButtonEvent& event)
{
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    // A second click in the system's time and distance arrives as a double click (down, up,
    // double click, up), like a window class that asks for double clicks.
    const bool doubleClick = down && event.clicks >= 2 && event.clicks % 2 == 0;
    uint32_t flag = 0, message = 0;
    switch (event.button) {
    case SDL_BUTTON_LEFT:
        flag = MK_LBUTTON;
        message = !down ? WM_LBUTTONUP : doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        break;
    case SDL_BUTTON_RIGHT:
        flag = MK_RBUTTON;
        message = !down ? WM_RBUTTONUP : doubleClick ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
        break;
    case SDL_BUTTON_MIDDLE:
        flag = MK_MBUTTON;
        message = !down ? WM_MBUTTONUP : doubleClick ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
        break;
    default:
        return;
    }
    // Updated before posting, so a press reports its own button as held and a release no longer
    // does.
    buttons_ = down ? (buttons_ | flag) : (buttons_ & ~flag);
    PostMessage(message, KeyStateFlags(), MakeLParam(static_cast<uint32_t>(event.x), static_cast<uint32_t>(event.y)));
}

void SdlWindowBackend::OnMouseWheel(const SDL_MouseWheelEvent& event)
{
    int32_t notches = event.y;
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    if (notches == 0)
        return;
    // One notch towards the user gives -120, which as 16 bits is 0xFF88 and fills the high word of
    // wParam. The cast to uint16_t keeps the sign bits from spreading into the bits above.
    const int32_t delta = notches * kWheelDeltaPerNotch;
    // The wheel goes two ways: into the relative state, which drops it unless relative mode is on,
    // and out as a message.
    mouse_->AddWheel(delta);
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    const uint64_t wParam = (static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16) | KeyStateFlags();
    PostMessage(WM_MOUSEWHEEL, wParam, MakeLParam(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
}

void SdlWindowBackend::OnKey(const SDL_KeyboardEvent& event)
{
    const WindowsKey key = TranslateSdlKey(event.keysym);
    if (key.virtualKey == 0)
        return;
    const bool down = event.type == SDL_KEYDOWN;
    // The Alt key itself counts as Alt held, so its release is still handled as an Alt key if the
    // modifier is already gone from mod.
    const bool alt = (event.keysym.mod & KMOD_ALT) || key.virtualKey == VK_MENU;
    // With Ctrl held as well (AltGr is Ctrl+Alt) the key is an ordinary one, as on Windows.
    const bool system = alt && !(event.keysym.mod & KMOD_CTRL);
    // The low word is a repeat count of 1 and the scan code sits above it: pressing Up, 0x148,
    // gives 0x00480001 and, with the extended bit, 0x01480001.
    uint32_t lParam = 1 | ((key.scanCode & 0xFF) << 16);
    if (key.scanCode & 0x100)
        lParam |= kExtendedKey;
    if (alt)
        lParam |= kAltHeld;
    // A release has both top bits set, an auto-repeated press only kWasDown, and a first press
    // neither.
    if (!down)
        lParam |= kWasDown | kReleased;
    else if (event.repeat)
        lParam |= kWasDown;
    const uint32_t message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    PostMessage(message, key.virtualKey, Bits32(lParam));

    // These keys type a control character, which text input does not report.
    const bool control = key.virtualKey == VK_BACK || key.virtualKey == VK_TAB || key.virtualKey == VK_RETURN ||
        key.virtualKey == VK_ESCAPE;
    // The virtual-key codes of these four keys equal their control characters (8, 9, 13 and 27),
    // so the code is posted as the character. Alt combinations type nothing here.
    if (down && !alt && control)
        PostMessage(WM_CHAR, key.virtualKey, Bits32(lParam));
}

void SdlWindowBackend::OnText(const char* utf8)
{
    // The game's texts are single bytes: what fits Latin-1 is typed, anything else is not.
    ForEachCodePoint(utf8, [](uint32_t codePoint) {
        // For example, U+00E9 is posted as 0xE9 and U+20AC is dropped. Codes below 0x20 are left
        // out because OnKey posts the control characters, which would otherwise arrive twice.
        if (codePoint >= 0x20 && codePoint <= 0xFF && codePoint != 0x7F)
            PostMessage(WM_CHAR, codePoint, 1);
    });
}

} // namespace platform
