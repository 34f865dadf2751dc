#include "platform/Window.h"

#include <atomic>
#include <string>

#include <csignal>

#include "platform/HeadlessWindowBackend.h"
#include "platform/MessageQueue.h"
#include "platform/WinDefs.h"

namespace platform {

namespace {

// GetMessage wakes at least this often, so that a close flag raised by a signal (which cannot
// wake a waiting thread) is seen soon.
constexpr uint32_t kLongestWait = 50;

struct MainWindow {
    std::unique_ptr<WindowBackend> backend = std::make_unique<HeadlessWindowBackend>();
    bool exists = false;
    std::string caption;
};

MainWindow& Main()
{
    static MainWindow window;
    return window;
}

void OnCloseSignal(int)
{
    MessageQueue::RaiseCloseFlag();
}

// Destroying the window tells its procedure with WM_DESTROY, which the game answers by quitting.
void DestroyWindowAndTell()
{
    MainWindow& window = Main();
    if (window.exists) {
        window.backend->Destroy();
        window.exists = false;
    }
    PostMessage(WM_DESTROY, 0, 0);
}

} // namespace

int64_t MakeLParam(uint32_t low, uint32_t high)
{
    const uint32_t packed = (low & 0xFFFFu) | ((high & 0xFFFFu) << 16);
    return static_cast<int32_t>(packed);
}

void SetWindowBackend(std::unique_ptr<WindowBackend> backend)
{
    MainWindow& window = Main();
    if (window.exists) {
        window.backend->Destroy();
        window.exists = false;
    }
    window.backend = backend ? std::move(backend) : std::make_unique<HeadlessWindowBackend>();
}

WindowBackend& GetWindowBackend()
{
    return *Main().backend;
}

namespace {
std::atomic<int32_t> g_cursorX{0}, g_cursorY{0};
}

void GetCursorPos(int& x, int& y)
{
    x = g_cursorX.load();
    y = g_cursorY.load();
}

void SetCursorPos(int x, int y)
{
    g_cursorX = x;
    g_cursorY = y;
    // The system's pointer goes there too, so that the next move starts from the point set.
    Main().backend->WarpPointer(x, y);
}

namespace {
// Where a mouse message leaves the pointer: only the position that GetCursorPos answers.
void NotePointer(int x, int y)
{
    g_cursorX = x;
    g_cursorY = y;
}
} // namespace

void PostMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    // The button and move messages (not the wheel) carry the client position in the low and high words.
    if (message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK)
        NotePointer(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF));
    MessageQueue::Instance().Post(Message{message, wParam, lParam});
}

void PostQuitMessage(int exitCode)
{
    MessageQueue::Instance().PostQuit(exitCode);
}

bool PeekMessage(Message& out, bool remove)
{
    GetWindowBackend().PollEvents();
    return MessageQueue::Instance().Peek(out, remove);
}

bool GetMessage(Message& out)
{
    while (!PeekMessage(out, true))
        GetWindowBackend().WaitEvents(kLongestWait);
    return out.message != WM_QUIT;
}

void TranslateMessage(const Message&)
{
}

int64_t DefWindowProc(uint32_t message, uint64_t wParam, int64_t)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindowAndTell();
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            PostMessage(WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

void ResetMessageQueue()
{
    MessageQueue::Instance().Reset();
}

bool WaitForMessage(uint32_t milliseconds)
{
    return MessageQueue::Instance().Wait(milliseconds);
}

bool CreateMainWindow(const std::string& caption, int width, int height)
{
    MainWindow& window = Main();
    if (window.exists)
        window.backend->Destroy();
    window.exists = window.backend->Create(caption, width, height);
    window.caption = window.exists ? caption : std::string();
    return window.exists;
}

void DestroyMainWindow()
{
    if (MainWindowExists())
        DestroyWindowAndTell();
}

bool MainWindowExists()
{
    return Main().exists;
}

void ShowMainWindow(int showCommand)
{
    if (MainWindowExists())
        GetWindowBackend().Show(showCommand);
}

bool SetMainWindowCaption(const std::string& caption)
{
    MainWindow& window = Main();
    if (!window.exists)
        return false;
    window.caption = caption;
    window.backend->SetCaption(caption);
    return true;
}

std::string GetMainWindowCaption()
{
    return MainWindowExists() ? Main().caption : std::string();
}

bool IsMainWindowIconic()
{
    return MainWindowExists() && GetWindowBackend().IsMinimized();
}

void ShowSystemCursor(bool show)
{
    GetWindowBackend().ShowSystemCursor(show);
}

void InstallCloseSignals()
{
    MessageQueue::Instance(); // built before any signal can arrive
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void RequestClose()
{
    MessageQueue::Instance().RequestClose();
}

} // namespace platform
