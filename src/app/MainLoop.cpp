/*
 * Takes window messages one at a time and runs an idle pass whenever the queue is empty. The idle
 * pass turns clock time into milliseconds owed in g_loop, spends them in whole ticks of the server
 * and client worlds, and uses what is left of the client's share as the interpolation fraction of
 * the frame. The routingFlag it leaves behind decides whether the next messages go to the
 * interface or straight to the window procedure. Activation messages mark a change that the next
 * idle pass applies to the visualizator.
 */
#include "app/MainLoop.h"

#include <cmath>

#include "runtime/ConsoleStream.h"
#include "app/DirectInputMouse.h"
#include "runtime/Settings.h"
#include "runtime/TickLength.h"
#include "app/Application.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "render/FrameCapture.h"
#include "runtime/CommandLine.h"
#include "core/resources/IniFile.h"
#include "core/base/ReportError.h"
#include "api/AppAPI.h"
#include "ui/game/BattleScreen.h"
#include "ui/game/MainMenuScreen.h"
#include "ui/game/WorldViewScreen.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "net/Network.h"
#include "app/NetworkCommandLine.h"
#include "platform/Time.h"
#include "platform/WinDefs.h"
#include "platform/Window.h"
#include "render/Visualizator.h"
#include "sound/Movie.h"
#include "sound/SoundManager.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/MouseCursor.h"

CLoopState g_loop;

namespace {

// An inactive window neither ticks nor draws; the loop then waits this long for a message rather
// than spinning at full speed while the game is in the background.
constexpr uint32_t kInactiveWait = 50;

constexpr uint32_t kWheelMessage = 0xCC54;
constexpr uint64_t kAltBit = 1ull << 29;

int X(int64_t lParam) { return LOWORD(static_cast<uint64_t>(lParam)); }
int Y(int64_t lParam) { return HIWORD(static_cast<uint64_t>(lParam)); }
// The signed cast matters: bit 31 of lParam, set when a key is released, makes the flags negative.
// The Alt bit 29 ends up as bit 13.
int KeyFlags(int64_t lParam) { return static_cast<int16_t>(HIWORD(static_cast<uint64_t>(lParam))); }
int KeyRepeat(int64_t lParam) { return LOWORD(static_cast<uint64_t>(lParam)); }

// Runs the ticks that the accumulators hold; false when a tick failed.
bool RunTicks()
{
    bool ticked = true;
    // Server and client take turns, at most one tick each per round, so neither runs far ahead
    // within a pass. With 120 ms owed to both and a tick of 55, two rounds run and 10 ms stay in
    // each accumulator. A round without a tick ends the loop.
    while (ticked) {
        ticked = false;
        if (g_loop.serverAccumulator >= g_tickLength) {
            if (g_worldServer.Tick() == 0)
                return false;
            g_loop.serverAccumulator -= g_tickLength;
            TickNetwork();
            ticked = true;
        }
        // Once the local player is in the world, the client may tick only on a server update. Time
        // it cannot spend stays in its accumulator, raises the fraction in BalanceClientSpeed and
        // so slows the client down.
        if (g_loop.clientAccumulator >= g_tickLength &&
            (g_worldClient.HasServerUpdate() || !g_worldClient.IsLocalPlayerInWorld())) {
            if (g_worldClient.Segment() == 0)
                return false;
            g_loop.clientAccumulator -= g_tickLength;
            g_camera.Update(static_cast<float>(g_tickLength) * 0.0181818f);
            TickNetwork();
            ticked = true;
        }
    }
    return true;
}

// Moves the camera by frame time in units of 55 ms, in steps no longer than a tick: 120 ms at a
// tick of 55 gives steps of 1, 1 and 10/55. Recorded paths follow client time instead, the
// client's tick plus the fraction, and stand still while the client is paused.
void AdvanceCamera(uint32_t elapsed, float fraction)
{
    while (elapsed > g_tickLength) {
        g_camera.Update(static_cast<float>(g_tickLength) / 55.0f);
        elapsed -= g_tickLength;
    }
    g_camera.Update(static_cast<float>(elapsed) / 55.0f);
    if (g_worldClient.paused)
        return;
    float clientTime = static_cast<float>(g_worldClient.tick) + fraction;
    if (g_camera.IsRecording())
        g_camera.RecordPathPoint(clientTime);
    if (g_camera.IsPlaying())
        g_camera.PlayPath(clientTime);
}

// Returns the interpolation fraction of this frame.
float BalanceClientSpeed()
{
    // The unspent part of a tick: 22 ms at a tick of 55 is 0.4. It can pass 1 while the client
    // waits for a server update.
    float fraction = static_cast<float>(g_loop.clientAccumulator) / static_cast<float>(g_tickLength);
    if (!g_worldClient.paused)
        g_worldClient.interpolationFraction = fraction;
    // Queued updates less the time already owed. Three updates and a fraction of 0.5 give 2.5, for
    // which ComputeClientSpeed returns about 1.06, so the client slowly works off the queue.
    float balance = static_cast<float>(g_worldClient.GetQueuedUpdateCount()) - fraction;
    g_loop.clientSpeed = ComputeClientSpeed(balance);
    if (g_loop.clientSpeedLog != 0)
        NetOut() << "Client speed = " << g_loop.clientSpeed << " balance = " << balance << std::endl;
    return fraction;
}

// Called from the idle pass, after the queue has been emptied, so several activation messages in a
// row cause one switch, to the state the last of them left.
void HandleActivationChange()
{
    CD3DVisualizator* visualizator = GetVisualizator();
    if (g_application.windowActive && visualizator->IsCreated()) {
        visualizator->RestoreSurfaces();
        visualizator->SetActive(true);
        platform::ShowSystemCursor(false);
    } else if (!g_application.windowActive) {
        visualizator->SetActive(false);
    }
    g_application.activationChanged = false;
}

void OnActivate(uint64_t wParam)
{
    // A non-zero high word means the window is minimised. It then counts as inactive whatever the
    // low word says, and the mouse, sound and cursor are left as they are.
    if (HIWORD(wParam) != 0) {
        g_application.activationChanged = true;
        g_application.windowActive = false;
        return;
    }
    uint32_t state = LOWORD(wParam);
    if (state == WA_INACTIVE) {
        g_application.windowActive = false;
        g_application.activationChanged = true;
        g_mouseCursor.Show(false);
        if (g_application.mouse)
            g_application.mouse->SetAcquired(false);
        if (CSoundManager* sound = g_worldClient.GetSoundManager())
            sound->PauseAll();
        platform::ShowMainWindow(SW_MINIMIZE);
    } else if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
        g_application.windowActive = true;
        g_application.activationChanged = true;
        platform::ShowMainWindow(SW_RESTORE);
        if (g_application.mouse)
            g_application.mouse->SetAcquired(true);
        // A full-screen display lost its surfaces while we were away; the cursor draws on them.
        CD3DVisualizator* visualizator = GetVisualizator();
        if (visualizator->IsCreated() && visualizator->IsFullScreen()) {
            visualizator->RestoreSurfaces();
            if (visualizator->IsCreated())
                g_mouseCursor.Restart(g_settings.fpsIndependentCursor != 0,
                                      g_application.mouse != nullptr ? g_application.mouse->GetDevice() : nullptr, 0,
                                      !g_application.secondDisplayTarget);
        }
        g_mouseCursor.Show(true);
        if (CSoundManager* sound = g_worldClient.GetSoundManager())
            sound->ResumeAll();
        g_interface.ResetInputState();
    }
}

} // namespace

uint32_t MeasureElapsed(CLoopState& loop, uint32_t now)
{
    if (!loop.started) {
        loop.started = true;
        loop.lastFrameTime = now;
    }
    // Unsigned subtraction survives the wrap of the millisecond clock: from 0xFFFFFFF0 to 0x10 is
    // 32. A clock that stepped back gives a huge value instead, which the idle pass turns into 0.
    uint32_t elapsed = now - loop.lastFrameTime;
    loop.lastFrameTime = now;
    return elapsed;
}

uint32_t LimitElapsed(uint32_t elapsed, uint32_t tickLength, bool capture, int captureFps)
{
    if (elapsed > 0x80000000u)
        elapsed = 0;
    // Keeps a long stall from being paid back in a burst of ticks: at a tick of 55, a pause of
    // 2000 ms counts as 275.
    if (elapsed > 5 * tickLength)
        elapsed = 5 * tickLength;
    // Comes last because it replaces the measured time altogether. At 30 frames a second each
    // frame counts as 34 ms, 33.3 rounded up, however long it took to draw.
    if (capture && captureFps > 0)
        elapsed = static_cast<uint32_t>(std::ceil(1000.0 / captureFps));
    return elapsed;
}

void AccumulateElapsed(CLoopState& loop, uint32_t elapsed, bool localPlayerInWorld)
{
    loop.serverAccumulator += elapsed;
    if (!localPlayerInWorld)
        loop.clientSpeed = 1.0f;
    // The sum is cut to whole milliseconds: 20 ms at a speed of 1.06 on top of 10 gives 31.2, kept
    // as 31. A result above 0x4000000 drops the client's debt to 0.
    float owed = static_cast<float>(elapsed) * loop.clientSpeed + static_cast<float>(loop.clientAccumulator);
    uint32_t accumulator = static_cast<uint32_t>(owed);
    loop.clientAccumulator = accumulator > 0x4000000u ? 0 : accumulator;
}

// A negative balance slows the client exponentially, so -5 gives about 0.61; from 0 to 1 it runs
// in real time; above that it gains with the square root, so 4 gives 1.1. The curves meet at 1 on
// both edges, which avoids a jump in speed.
float ComputeClientSpeed(float balance)
{
    float speed;
    if (balance < 0.0f)
        speed = std::exp(0.1f * balance);
    else if (balance <= 1.0f)
        speed = 1.0f;
    else
        speed = 0.1f * std::sqrt(balance) + 1.0f - 0.1f;
    if (speed < 0.1f)
        speed = 0.1f;
    if (speed > 10.0f)
        speed = 10.0f;
    return speed;
}

void RunIdlePass()
{
    if (g_application.activationChanged)
        HandleActivationChange();
    // Measured before the inactive return below, so each waiting pass moves the frame time on and
    // the time spent in the background is not owed afterwards.
    uint32_t elapsed = MeasureElapsed(g_loop, platform::TimeGetTime());
    if (!GetVisualizator()->IsActive()) {
        g_loop.routingFlag = false;
        platform::GetWindowBackend().WaitEvents(kInactiveWait);
        return;
    }
    if (g_worldClient.IsConnectionLost()) {
        if (g_gameFlow.IsNetworkGame())
            g_gameFlow.ResetClientEndpoint();
        else
            g_gameFlow.ExitToMainMenu();
    }
    if (elapsed > 0x80000000u)
        elapsed = 0;
    TickNetwork();
    elapsed = LimitElapsed(elapsed, g_tickLength, g_loop.frameCapture, g_settings.movieCapturingFPS);
    AccumulateElapsed(g_loop, elapsed, g_worldClient.IsLocalPlayerInWorld());
    // A network game of the command line moves on before the commands run.
    UpdateNetworkFromCommandLine();
    // A failed tick skips the game-flow command, the speed balance and the camera, but the
    // interface is still updated and a frame drawn.
    if (RunTicks()) {
        g_gameFlow.ProcessCommand();
        float fraction = BalanceClientSpeed();
        AdvanceCamera(elapsed, fraction);
    }
    g_interface.Update();
    RenderFrame(g_application.presentFrames, true);
    g_loop.routingFlag = true;
}

int RunMainLoop()
{
    platform::Message msg;
    for (;;) {
        if (platform::PeekMessage(msg, false)) {
            bool more = platform::GetMessage(msg);
            g_loop.lastMessageParam = msg.wParam;
            if (!more)
                return static_cast<int>(msg.wParam);
            platform::TranslateMessage(msg);
            if (g_loop.routingFlag)
                RouteInput(msg.message, msg.wParam, msg.lParam);
            else
                MainWindowProc(msg.message, msg.wParam, msg.lParam);
            // Messages go first: no idle pass runs until the queue is empty.
            continue;
        }
        RunIdlePass();
    }
}

int64_t RouteInput(uint32_t message, uint64_t wParam, int64_t lParam)
{
    // Called on both sides of the switch, so a reset left pending by a handler is dealt with
    // before the next message. Messages passed on to MainWindowProc return without the second
    // call.
    g_interface.ProcessPendingReset();
    uint32_t keys = static_cast<uint32_t>(wParam);
    switch (message) {
    case WM_MOUSEMOVE: g_interface.OnMouseMove(keys, X(lParam), Y(lParam)); break;
    case WM_LBUTTONDOWN: g_interface.OnLButtonDown(keys, X(lParam), Y(lParam)); break;
    case WM_LBUTTONUP: g_interface.OnLButtonUp(keys, X(lParam), Y(lParam)); break;
    case WM_LBUTTONDBLCLK: g_interface.OnLButtonDblClk(keys, X(lParam), Y(lParam)); break;
    case WM_RBUTTONDOWN: g_interface.OnRButtonDown(keys, X(lParam), Y(lParam)); break;
    case WM_RBUTTONUP: g_interface.OnRButtonUp(keys, X(lParam), Y(lParam)); break;
    case WM_RBUTTONDBLCLK: g_interface.OnRButtonDblClk(keys, X(lParam), Y(lParam)); break;
    case WM_MOUSEWHEEL:
        g_interface.OnMouseWheel(LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)), X(lParam), Y(lParam));
        break;
    // Here the whole of wParam is the wheel movement and no key state is passed, while
    // WM_MOUSEWHEEL packs the keys in the low word and a signed movement in the high one.
    case kWheelMessage: g_interface.OnMouseWheel(0, static_cast<int>(wParam), X(lParam), Y(lParam)); break;
    case WM_SYSKEYDOWN:
        // Alt+F4 ends here even when quitting is not allowed, so the interface does not see it as
        // a key press.
        if (wParam == VK_F4 && (static_cast<uint64_t>(lParam) & kAltBit) != 0) {
            if (g_application.quitAllowed)
                platform::PostQuitMessage(0);
            break;
        }
        [[fallthrough]];
    case WM_KEYDOWN: g_interface.OnKeyDown(keys, KeyRepeat(lParam), KeyFlags(lParam)); break;
    case WM_SYSKEYUP:
        UnfilteredOut() << wParam << ":" << lParam << std::endl;
        if (wParam == VK_TAB && (static_cast<uint64_t>(lParam) & kAltBit) != 0) {
            // The low word is 0, which is WA_INACTIVE. A window already minimised takes the short
            // way through OnActivate; otherwise it is fully deactivated and minimised.
            MainWindowProc(WM_ACTIVATE, static_cast<uint64_t>(platform::IsMainWindowIconic() ? 1 : 0) << 16, 0);
            break;
        }
        [[fallthrough]];
    case WM_KEYUP: g_interface.OnKeyUp(keys, KeyRepeat(lParam), KeyFlags(lParam)); break;
    case WM_CHAR: g_interface.OnChar(keys, KeyRepeat(lParam), KeyFlags(lParam)); break;
    default: return MainWindowProc(message, wParam, lParam);
    }
    g_interface.ProcessPendingReset();
    return 1;
}

int64_t MainWindowProc(uint32_t message, uint64_t wParam, int64_t lParam)
{
    switch (message) {
    case WM_DESTROY:
        if (g_application.quitAllowed)
            platform::PostQuitMessage(0);
        return 1;
    case WM_ACTIVATE: OnActivate(wParam); return 1;
    case WM_PAINT: return 1;
    case WM_SETCURSOR: platform::ShowSystemCursor(false); return 1;
    case WM_SYSCOMMAND: {
        // The system uses the low four bits of the command itself, so they are masked off before
        // comparing. Returning 0 for the first two commands keeps the screen saver and monitor
        // power saving from starting.
        uint32_t command = static_cast<uint32_t>(wParam) & 0xFFF0;
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER)
            return 0;
        if (command == SC_NEXTWINDOW || command == SC_PREVWINDOW || command == SC_TASKLIST)
            UnfilteredOut() << "switch task" << std::endl;
        return platform::DefWindowProc(message, wParam, lParam);
    }
    default: return platform::DefWindowProc(message, wParam, lParam);
    }
}

namespace {

// Frames drawn of the zone before a picture of it is taken: the first ones still fill the
// terrain's sector cache and bring the objects of the zone in.
constexpr int kFramesBeforePicture = 20;

// The zone is shown while no screen of the interface is: the camera is the player's to move, put
// over the middle of the map when it points outside it.
bool ShowsWorldWithoutScreen()
{
    CTerrain* terrain = g_worldClient.GetTerrain();
    if (terrain == nullptr || !terrain->IsLoaded())
        return false;
    // Done once, on the first such frame with loaded terrain; after that the camera stays where it
    // is moved. A point exactly on the map's edge counts as outside.
    if (!g_loop.worldShown) {
        g_loop.worldShown = true;
        g_camera.SetLocked(false);
        const CVector& at = g_camera.lookAt;
        if (at.x <= 0.0f || at.y <= 0.0f || at.x >= terrain->GetWidth() || at.y >= terrain->GetHeightExtent())
            g_camera.SetLookAt({terrain->GetWidth() * 0.5f, terrain->GetHeightExtent() * 0.5f, 0.0f});
        g_camera.RebuildView();
    }
    return true;
}

// Ticks a game runs after the camera is placed before its frames count for the picture.
constexpr int32_t kTicksBeforeGamePicture = 60;

bool GameViewSettled()
{
    if (!g_worldClient.cameraPlaced)
        return false;
    // The first call that finds the camera placed notes the tick, with -1 meaning not noted yet.
    // Noted at tick 100, the view counts as settled from tick 160.
    if (g_loop.cameraPlacedTick < 0)
        g_loop.cameraPlacedTick = g_worldClient.GetWorldTick();
    return g_worldClient.GetWorldTick() - g_loop.cameraPlacedTick >= kTicksBeforeGamePicture;
}

void TakeFramePicture()
{
    // Frames are counted only when a picture was asked for, and the test for equality lets just
    // the 20th through. The program then quits, whether or not the picture could be written.
    if (g_commandLine.framePicture.empty() || ++g_loop.worldFrames != kFramesBeforePicture)
        return;
    CFramePicture picture;
    if (!ReadPresentedFrame(*GetVisualizator(), picture) || !WriteFramePicture(g_commandLine.framePicture, picture))
        UnfilteredOut() << "The frame could not be written to " << g_commandLine.framePicture << std::endl;
    platform::PostQuitMessage(0);
}

} // namespace

void RenderFrame(bool present, bool draw2D)
{
    if (!g_application.windowActive)
        return;
    // Until a screen is up the frame shows the zone, when one is loaded, or is only cleared; it is
    // still shown, so the window never keeps stale pixels. A zone shown without a screen needs no
    // ready interface.
    const bool noScreen = g_interface.GetTopScreen() == nullptr;
    const bool world = noScreen && ShowsWorldWithoutScreen();
    const bool ready = g_interface.screenReady || world;
    if (!ready)
        return;
    CD3DVisualizator* visualizator = GetVisualizator();
    if (!visualizator->BeginScene())
        return;
    if (world)
        g_worldClient.DrawWorld();
    if (!noScreen)
        g_interface.Draw3D();
    visualizator->EndScene();
    if (draw2D && !noScreen)
        g_interface.Draw2D();
    if (present && g_application.windowActive && ready) {
        g_mouseCursor.Lock();
        g_mouseCursor.PrepareFlip();
        if (visualizator->Flip() != 0)
            ReportError("Can't flip render surface");
        g_mouseCursor.Unlock();
    }
    // The bare world view, the main menu and a game's battle screen draw the zone themselves; a
    // game's frames count from a few seconds after the server put the camera in the zone, once the
    // objects around the view have come in.
    CInterfaceScreen* top = g_interface.GetTopScreen();
    // Comes after the flip because the picture is read from the presented frame. GameViewSettled
    // is asked only under a battle screen, so its wait starts there.
    if (world || dynamic_cast<CWorldViewScreen*>(top) != nullptr || dynamic_cast<CMainMenuScreen*>(top) != nullptr ||
        (dynamic_cast<CBattleScreen*>(top) != nullptr && GameViewSettled()))
        TakeFramePicture();
    // With neither a screen nor a zone to show, the pause keeps the loop from spinning on cleared
    // frames.
    if (noScreen && !world)
        platform::Sleep(50);
}

void PumpMessages()
{
    platform::Message msg;
    while (platform::PeekMessage(msg, true)) {
        // A quit taken here would be lost to the main loop: leave it in the queue for it.
        if (msg.message == WM_QUIT) {
            platform::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        // Goes past RouteInput, so mouse and key messages taken here do not reach the interface.
        MainWindowProc(msg.message, msg.wParam, msg.lParam);
    }
}

// Plays the comma-separated names of the section's movies entry in order. clearBefore clears the
// screen once, even for an empty list; clearAfter clears it after each movie.
void PlayMovieList(const std::string& section, bool clearBefore, bool clearAfter, bool a, bool b)
{
    CIniFile ini;
    ini.SetFileName(CAppAPI::GetWorkPath() + "config\\movie.ini");
    CStringArray movies;
    ini.GetList(section, "movies", ',', movies);
    if (clearBefore)
        ClearMovieScreen();
    for (const std::string& name : movies) {
        PlayMovie(CAppAPI::GetCDPath() + "Movies\\" + name, 0, 1, 0, 0, a, b);
        if (clearAfter)
            ClearMovieScreen();
    }
}
