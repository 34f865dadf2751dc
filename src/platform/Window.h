// The main window and its message queue, standing in for the Windows window and message functions.
// The game reads messages with PeekMessage/GetMessage exactly as on Windows; a backend (SDL2 in the
// game binary, none in tests) turns its events into these messages. Tests post messages directly.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// lParam carries the 32-bit value of Windows sign-extended, so that "lParam >> 16" keeps the sign of
// the high word (key messages) while LOWORD and HIWORD read the two words as usual.
struct Message {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

// Packs x and y into an lParam the way mouse messages carry them (low word x, high word y).
int64_t MakeLParam(uint32_t low, uint32_t high);

// What a backend does for the window; the default (headless) backend keeps only the state.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual bool Create(const std::string& caption, int width, int height) = 0;
    virtual void Destroy() = 0;
    virtual void Show(int showCommand) = 0;
    virtual bool IsMinimized() const = 0;
    virtual void ShowSystemCursor(bool show) = 0;
    // Moves pending backend events into the queue (PostMessage); called by PeekMessage/GetMessage on
    // the thread that made the window, the only one the video library lets read its events.
    virtual void PollEvents() = 0;
    // Blocks up to the given time for an event, then polls.
    virtual void WaitEvents(uint32_t milliseconds) = 0;
    virtual bool HasDisplay() const = 0;
    // Puts the system's pointer at the client point (SetCursorPos); nothing where there is none.
    virtual void WarpPointer(int, int) {}
    // Shows the window's new caption (its title where the desktop shows one).
    virtual void SetCaption(const std::string&) {}
};

// Installs the backend (nullptr: the headless one, which activates the window when it is first
// shown, since nobody can click a window that is not displayed). The game binary installs the SDL2 backend.
void SetWindowBackend(std::unique_ptr<WindowBackend> backend);
WindowBackend& GetWindowBackend();

// The message queue of the main thread. Posting a mouse message also moves the pointer position that
// GetCursorPos answers.
void PostMessage(uint32_t message, uint64_t wParam, int64_t lParam);
// GetCursorPos: the pointer's last position in client pixels, as the mouse messages gave it; any
// thread may ask.
void GetCursorPos(int& x, int& y);
void SetCursorPos(int x, int y);
void PostQuitMessage(int exitCode);
// PeekMessage: true when a message is waiting; with remove, it is taken out of the queue.
bool PeekMessage(Message& out, bool remove);
// GetMessage: waits for a message; returns false for WM_QUIT (whose wParam holds the exit code).
bool GetMessage(Message& out);
// TranslateMessage: character messages come from the backend already; kept for the loop's shape.
void TranslateMessage(const Message& msg);
// The default handling of a message: WM_CLOSE destroys the window (posting WM_DESTROY); others 0.
int64_t DefWindowProc(uint32_t message, uint64_t wParam, int64_t lParam);
// Empties the queue and forgets a pending quit and close request (tests).
void ResetMessageQueue();
// Blocks up to the given time until a message is posted, the quit is posted or a close is requested
// (without taking anything); true when something is waiting. Backends without events of their own
// wait here.
bool WaitForMessage(uint32_t milliseconds);

// The main window.
bool CreateMainWindow(const std::string& caption, int width, int height);
void DestroyMainWindow();
bool MainWindowExists();
void ShowMainWindow(int showCommand);
bool IsMainWindowIconic();
// SetWindowText and GetWindowText of the main window: false, and nothing changes, without a window;
// the caption of no window is empty.
bool SetMainWindowCaption(const std::string& caption);
std::string GetMainWindowCaption();
void ShowSystemCursor(bool show);

// SIGINT and SIGTERM ask the game to close as the window's close button does: a WM_CLOSE is posted
// at the next look at the queue.
void InstallCloseSignals();
void RequestClose();

} // namespace platform
