/*
 * Keeps a stack of screens and passes frames, input and game events to the one on top. Mouse
 * events go to the capturing handler if there is one; key presses go to an open console first,
 * then to the chat line of a network game, then to the top screen. CloseTopScreen only records a
 * request that Update carries out, so a screen can ask for its own end from inside a handler,
 * while SetScreen and CloseAllScreens act at once. Pushing a grey or frozen overlay sets a state
 * that Draw2D answers by capturing the picture. Create reads the tutorial progress and Destroy
 * writes it back.
 */
#include "ui/framework/Interface3D.h"

#include "platform/KeyboardLayouts.h"

#include "core/base/Statistics.h"
#include "ui/framework/StatisticsOverlay.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "client/WorldClient.h"
#include "core/base/ReportError.h"
#include "core/base/CodePage.h"
#include "core/base/StringHelpers.h"
#include "core/objects/NameObjectId.h"
#include "core/resources/Dib.h"
#include "core/streams/DataStream.h"
#include "core/streams/FileStream.h"
#include "core/streams/MemoryStream.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "platform/D3DDevice.h"
#include "platform/DDraw.h"
#include "platform/FileSystem.h"
#include "platform/Time.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/RenderLock.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "sound/SoundManager.h"
#include "ui/framework/InterfaceScreen.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MessageWindow.h"
#include "ui/framework/MouseCursor.h"
#include "ui/framework/ScreenFade.h"
#include "platform/NoCase.h"

CInterface3D g_interface;
// Counts from 0 in every run, so the file names of an earlier run come round again.
int CInterface3D::s_ScreenshotCounter = 0;

namespace {
// Indexed by screen id. Slot 0 is never filled, and an id that nobody registered stays null.
CInterface3D::ScreenBuilder g_screenBuilders[16] = {};
CInterface3D::TutorialBuilder g_tutorialBuilder = nullptr;

// Scan codes as they stand in the low nine bits of the key flags. The right-hand Ctrl and Alt
// differ from the left ones by the extended-key bit 0x100.
constexpr int kScanCtrl = 0x1D, kScanRightCtrl = 0x11D, kScanShift = 0x2A, kScanRightShift = 0x36, kScanAlt = 0x38,
              kScanRightAlt = 0x138, kScanConsole = 0x29, kScanScrollLock = 0x46;
// Set in the flags when the key was already down before the message, which marks an automatic
// repeat.
constexpr int kKeyRepeated = 0x4000;
} // namespace


float GetInterfaceTime()
{
    CD3DVisualizator* visualizator = GetVisualizator();
    // Scales the frame time by a thousandth, so 40 becomes 0.04. Without a visualizer the answer
    // is 0 and timers fed from it stand still.
    return visualizator != nullptr ? static_cast<float>(visualizator->GetFrameTime()) * 0.001f : 0.0f;
}

CInterface3D::CInterface3D() = default;

// Destroy gives everything back. What is still held here was left by a fatal exit: the elements'
// materials and figures belong to the client world's managers, which static destruction may already
// have ended, so the screens, the message window and the pictures are left to the end of the process.
CInterface3D::~CInterface3D() = default;

// Unlike Destroy, this deletes the screens without calling their Cancel and Destroy, pumps no
// messages and does not write the tutorial file. It also forgets the loaded tutorial pages and the
// script state.
void CInterface3D::Reset()
{
    for (CInterfaceScreen* screen : m_Stack)
        delete screen;
    m_Stack.clear();
    // Has to come before HearClientWorld(false), because the count is only passed on while this
    // root is the listener.
    TellClientScreenCount();
    delete m_Background;
    delete m_SavedBackground;
    m_Background = m_SavedBackground = nullptr;
    m_Fade.reset();
    m_Statistics.reset();
    delete m_MessageWindow;
    m_MessageWindow = nullptr;
    delete m_FPSSurface;
    m_FPSSurface = nullptr;
    m_Notice.reset();
    m_SavePicture.reset();
    for (auto& font : m_Fonts)
        font.reset();
    m_Device = nullptr;
    m_Created = false;
    HearClientWorld(false);
    m_Host = nullptr;
    m_Capture = nullptr;
    m_Console = nullptr;
    m_Width = 800, m_Height = 600;
    m_CloseAllPending = m_ClosePending = false;
    m_CloseTarget = nullptr;
    m_CloseResult = 0;
    m_BackgroundState = BG_NONE;
    m_SavedPause = false;
    m_MouseX = m_MouseY = 0;
    m_Ctrl = m_Shift = m_Alt = m_LeftDoubleClick = m_RightButton = false;
    m_AutoSave = m_ConnectionWatch = false;
    m_TutorialPages.clear();
    m_TutorialQueue.clear();
    m_ScriptTutorial.clear();
    m_ScriptTutorialPosition = 0;
    m_QuestTag.clear();
    screenReady = false;
    ResetBattleState();
}

// Both values must be above zero: the conversions to layout units divide by them.
void CInterface3D::SetScreenSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
}

bool CInterface3D::Create(CDXDirect3DDevice* device, IInterfaceHost* host)
{
    m_Device = device;
    m_Host = host;
    // Without a complete render target the size set earlier stays in force.
    if (device != nullptr && device->m_RenderTarget != nullptr && device->m_RenderTarget->m_Surface != nullptr) {
        m_Width = device->m_RenderTarget->m_Surface->Width();
        m_Height = device->m_RenderTarget->m_Surface->Height();
    }
    // The fonts grow with the screen width and do not depend on the system's dots per inch: a 75-point
    // font gives the scale (1.0 at 96 dpi), and the sizes are 10.4, 11.2 and 14.4 points at 800 pixels.
    std::unique_ptr<CTextFont> probe = CTextFont::CreatePointFont(750, "Times New Roman", GetTextCodePage());
    if (probe == nullptr) {
        ReportError("CInterface3D::Create.\n Cannot create font.\n");
        return false;
    }
    // A height of 100 pixels for 75 points gives exactly 1.0. The height is taken as an absolute
    // value because it may be negative.
    const double scale = std::abs(probe->GetLogHeight()) * 0.01;
    probe.reset();
    const int sizes[3] = {104, 112, 144};
    for (int i = 0; i < 3; ++i) {
        // The result is in tenths of a point. At a width of 1024 and scale 1.0 the smallest font
        // becomes 1024 * 104 * 0.00125 = 133, or 13.3 points.
        const int tenths = static_cast<int>(static_cast<double>(m_Width * sizes[i]) / scale * 0.00125);
        m_Fonts[i] = CTextFont::CreatePointFont(tenths, "Times New Roman", GetTextCodePage());
        if (m_Fonts[i] == nullptr) {
            ReportError("CInterface3D::Create.\n Cannot create font.\n");
            return false;
        }
    }
    ChooseKeyboardLayout();
    // The statistics panel is the root's from here on; the console shows and places it.
    m_Statistics = std::make_unique<CStatisticsOverlay>(this);
    // Deleting the old window first lets Create run again on a live root without leaking it.
    delete m_MessageWindow;
    m_MessageWindow = new CMessageWindow(this);
    m_Fade = std::make_unique<CScreenFade>();
    m_MouseX = m_MouseY = 0;
    m_Capture = nullptr;
    m_BackgroundState = BG_NONE;
    m_CloseAllPending = false;
    ResetBattleState();
    m_Ctrl = m_Shift = m_Alt = m_LeftDoubleClick = m_RightButton = false;
    m_AutoSave = false;
    ReadTutorialFile();
    m_ScriptTutorialPosition = 0;
    delete m_FPSSurface;
    m_FPSSurface = nullptr;
    m_FPSTime = platform::TimeGetTime();
    m_FPSFrames = 0;
    m_ConnectionWatch = false;
    m_Created = true;
    // Registered last, so the client world can only call a root whose fonts and windows exist. A
    // Create that failed above never becomes the listener.
    HearClientWorld(true);
    return true;
}

void CInterface3D::ChooseKeyboardLayout()
{
    // The first installed layout of the language the settings name; failing that the last US one;
    // failing that the one that was active. Each is switched on in turn to read its name.
    constexpr int kMaxLayouts = 16;
    constexpr unsigned kUnitedStatesLanguage = 0x409;
    const std::vector<platform::KeyboardLayout> layouts = platform::GetKeyboardLayoutList(kMaxLayouts);
    const platform::KeyboardLayout active = platform::GetKeyboardLayout();
    platform::KeyboardLayout chosen = active;
    bool found = false, unitedStates = false;
    for (platform::KeyboardLayout layout : layouts) {
        platform::ActivateKeyboardLayout(layout);
        // The layout name is a hexadecimal number whose low 16 bits are the language. "00010409"
        // and "00000409" both give 0x409, so variants of one language compare equal.
        const unsigned language =
            static_cast<unsigned>(std::strtoul(platform::GetKeyboardLayoutName().c_str(), nullptr, 16)) & 0xFFFF;
        if (!found && language == static_cast<unsigned>(g_settings.keyboardLayout)) {
            chosen = layout;
            // Once set, this blocks both branches, so the first match wins. The United States
            // branch sets no such stop, which is why a later US layout replaces an earlier one and
            // a later match of the wanted language replaces either.
            found = true;
        } else if (!found && language == kUnitedStatesLanguage) {
            chosen = layout;
            unitedStates = true;
        }
    }
    if (!found && !unitedStates)
        chosen = active;
    // Needed even when nothing matched, because the loop has left the last layout in the list
    // active.
    platform::ActivateKeyboardLayout(chosen);
}

void CInterface3D::Destroy()
{
    // The client world is cut off first, so it cannot send an event to a screen that is being
    // taken down.
    HearClientWorld(false);
    g_mouseCursor.SetCursor(CURSOR_WAIT);
    while (!m_Stack.empty()) {
        CInterfaceScreen* screen = m_Stack.back();
        // The screen leaves the stack before it is destroyed, so GetTopScreen does not return it
        // while its own clean-up runs.
        m_Stack.pop_back();
        TellClientScreenCount();
        DeleteScreen(screen);
    }
    ResetInputState();
    if (m_Host != nullptr)
        m_Host->PumpMessages();
    screenReady = false;
    // Must happen while m_TutorialPages still holds the progress of this session.
    WriteTutorialFile();
    delete m_FPSSurface;
    m_FPSSurface = nullptr;
    delete m_Background;
    delete m_SavedBackground;
    m_Background = m_SavedBackground = nullptr;
    m_SavePicture.reset();
    m_Statistics.reset();
    delete m_MessageWindow;
    m_MessageWindow = nullptr;
    for (auto& font : m_Fonts)
        font.reset();
    m_Fade.reset();
    m_Device = nullptr;
    m_Created = false;
    // The host may go before a second Destroy: a destroyed root calls it no more.
    m_Host = nullptr;
}

CStatisticsPanel* CInterface3D::GetStatisticsPanel() const
{
    return m_Statistics != nullptr ? &m_Statistics->panel : nullptr;
}

void CInterface3D::DeleteScreen(CInterfaceScreen* screen)
{
    // A close that this screen asked for goes with it: it must not fall on the screen below.
    if (screen == m_CloseTarget) {
        m_ClosePending = false;
        m_CloseTarget = nullptr;
    }
    // Cancel ends drags and held keys while the screen is still whole; Destroy then gives back
    // what it holds before the object itself goes.
    screen->Cancel();
    screen->Destroy();
    delete screen;
}

void CInterface3D::SetRenderStates()
{
    // Lets screens be stacked without a device, in which case no render state is touched.
    if (m_Device == nullptr || m_Device->m_Device == nullptr)
        return;
    IDirect3DDevice7* device = m_Device->m_Device;
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    // Ordinary transparency: the new pixel is weighted by its alpha and the old one by the
    // remainder.
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 128);
}

void CInterface3D::AfterStackChange()
{
    if (m_Host != nullptr)
        m_Host->PumpMessages();
    // The capturing handler may belong to a screen that is now covered or deleted. If it were
    // kept, mouse events would go on reaching it and not the new top screen.
    m_Capture = nullptr;
    g_mouseCursor.SetCursor(CURSOR_DEFAULT);
}

// Takes the screens down from the top. The ones below are not activated and hear no result on the
// way, as they are about to go too.
void CInterface3D::CloseAllNow()
{
    g_mouseCursor.SetCursor(CURSOR_WAIT);
    while (!m_Stack.empty()) {
        CInterfaceScreen* screen = m_Stack.back();
        m_Stack.pop_back();
        TellClientScreenCount();
        DeleteScreen(screen);
    }
    ResetInputState();
    if (m_Host != nullptr)
        m_Host->PumpMessages();
    screenReady = false;
}

void CInterface3D::SetScreen(CInterfaceScreen* screen)
{
    // A close that was asked for earlier is carried out now; left pending, it would take the new
    // screen down at the next Update.
    if (m_CloseAllPending) {
        m_CloseAllPending = false;
        CloseAllNow();
    }
    g_mouseCursor.SetCursor(CURSOR_WAIT);
    delete m_Background;
    delete m_SavedBackground;
    m_Background = m_SavedBackground = nullptr;
    m_BackgroundState = BG_NONE;
    m_SavedPause = false;
    // An overlay may have paused the server, and the screens that would have lifted the pause are
    // about to go.
    if (m_Host != nullptr)
        m_Host->SetServerPaused(false);
    CloseAllNow();
    // The old screens are gone by this point, so a null screen leaves the stack empty.
    if (screen == nullptr) {
        ReportError("Cannot activate NULL interface screen\n");
        return;
    }
    // On the stack before Create runs, so that a CloseTopScreen called from Create records this
    // screen as its target.
    m_Stack.push_back(screen);
    TellClientScreenCount();
    SetRenderStates();
    screenReady = true;
    screen->Create();
    AfterStackChange();
}

void CInterface3D::PushScreen(CInterfaceScreen* screen, bool grey, bool greyFromBottom)
{
    g_mouseCursor.SetCursor(CURSOR_WAIT);
    if (grey && !greyFromBottom) {
        // The frame has to be drawn before the new screen is pushed, since Draw2D captures
        // whatever is on top at that moment. The frozen picture therefore shows the screen that is
        // about to be covered.
        m_BackgroundState = BG_FROZEN_REQUESTED;
        if (m_Host != nullptr)
            m_Host->RenderFrame(false);
    }
    if (m_Stack.size() == 1) {
        // The bottom screen gets its first overlay: a single-player game pauses under it.
        m_SavedPause = m_Host != nullptr && m_Host->IsServerPaused();
        if (!g_gameFlow.IsNetworkGame() && m_Host != nullptr)
            m_Host->SetServerPaused(true);
        // The grey picture is taken only over the bare bottom screen. Further overlays of this
        // kind are drawn on the picture that is already there.
        if (grey && greyFromBottom) {
            m_BackgroundState = BG_GRAY_REQUESTED;
            if (m_Host != nullptr)
                m_Host->RenderFrame(false);
        }
    }
    // A modifier held during the change does not carry over. Its automatic repeats are ignored in
    // OnKeyDown, so it counts again only after a fresh press.
    m_Ctrl = m_Shift = m_Alt = m_LeftDoubleClick = m_RightButton = false;
    if (CInterfaceScreen* top = GetTopScreen()) {
        // The covered screen ends its drags before it is told that it is no longer active.
        top->Cancel();
        top->Activate(false);
    }
    if (screen == nullptr) {
        ReportError("Cannot activate NULL interface screen\n");
        return;
    }
    m_Stack.push_back(screen);
    TellClientScreenCount();
    SetRenderStates();
    screenReady = true;
    screen->Create();
    AfterStackChange();
}

// The screen lives on until the next Update, so its handler can call this and go on using its
// members. A second request before then overwrites the result and the target of the first.
void CInterface3D::CloseTopScreen(int result)
{
    m_ClosePending = true;
    m_CloseResult = result;
    m_CloseTarget = GetTopScreen();
}

void CInterface3D::RequestCloseAll()
{
    m_CloseAllPending = true;
}

void CInterface3D::CloseAllScreens()
{
    m_CloseAllPending = false;
    CloseAllNow();
}

// Acts at once. The bottom screen gets neither Activate nor OnChildClosed, and the server's pause
// state is left as it is; a caller that needs these has to see to them.
void CInterface3D::DropScreensAboveBottom()
{
    m_ClosePending = false;
    while (m_Stack.size() > 1) {
        CInterfaceScreen* screen = m_Stack.back();
        m_Stack.pop_back();
        TellClientScreenCount();
        DeleteScreen(screen);
    }
    // The grey or frozen picture belonged to the screens that went.
    delete m_Background;
    delete m_SavedBackground;
    m_Background = m_SavedBackground = nullptr;
    m_BackgroundState = BG_NONE;
    ResetInputState();
}

// For callers that cannot wait until Update or Draw3D carries out the request.
void CInterface3D::FlushCloseAll()
{
    if (!m_CloseAllPending)
        return;
    m_CloseAllPending = false;
    CloseAllNow();
}

void CInterface3D::RegisterScreen(int id, ScreenBuilder builder)
{
    // Ids outside 1 to 15 are ignored, which keeps the write inside the table.
    if (id > 0 && id < 16)
        g_screenBuilders[id] = builder;
}

void CInterface3D::RegisterTutorialScreen(TutorialBuilder builder) { g_tutorialBuilder = builder; }

bool CInterface3D::HasScreen(int id)
{
    // Accepts the same ids as SetScreenById, so a caller can find out beforehand whether switching
    // would leave a screen up.
    return id >= 1 && id <= 9 && id != 6 && g_screenBuilders[id] != nullptr;
}

CInterfaceScreen* CInterface3D::BuildScreen(int id, CInterface3D* owner)
{
    // Takes any registered id from 1 to 15, including 6 and those above 9 that SetScreenById
    // refuses. The screen is only built; the caller owns it until it is put on the stack.
    return id > 0 && id < 16 && g_screenBuilders[id] != nullptr ? g_screenBuilders[id](owner) : nullptr;
}

void CInterface3D::SetScreenById(int id)
{
    if (id == 0)
        return;
    CInterfaceScreen* screen = nullptr;
    // Ids 1-5 and 7-9 are the game's screens; 6 and the rest name none.
    if (id >= 1 && id <= 9 && id != 6 && g_screenBuilders[id] != nullptr)
        screen = g_screenBuilders[id](this);
    // An id that names no screen passes null on, which closes all screens and reports an error.
    // ShowServerScreen asks HasScreen first to avoid this.
    SetScreen(screen);
}

void CInterface3D::Update()
{
    // A loop because OnChildClosed may close the next screen as well: a chain of dialogs comes
    // down within one Update.
    while (m_ClosePending) {
        // Cleared before any screen is called, so that a request made during this pass survives to
        // the next one.
        m_ClosePending = false;
        // A screen pushed after the close was asked is not the one that asked for it.
        if (m_Stack.empty() || m_Stack.back() != m_CloseTarget) {
            m_CloseTarget = nullptr;
            break;
        }
        m_CloseTarget = nullptr;
        g_mouseCursor.SetCursor(CURSOR_WAIT);
        m_Ctrl = m_Shift = m_Alt = m_LeftDoubleClick = m_RightButton = false;
        if (!m_Stack.empty()) {
            CInterfaceScreen* top = m_Stack.back();
            m_Stack.pop_back();
            TellClientScreenCount();
            DeleteScreen(top);
        }
        if (m_Host != nullptr)
            m_Host->PumpMessages();
        // The frozen picture belonged to the screen just closed. The picture set aside in Draw2D
        // comes back and is made resident again.
        if (m_BackgroundState == BG_FROZEN) {
            delete m_Background;
            m_Background = m_SavedBackground;
            m_SavedBackground = nullptr;
            if (m_Background != nullptr) {
                m_Background->SetResident(true);
                m_BackgroundState = BG_GRAY;
            } else {
                m_BackgroundState = BG_NONE;
            }
        }
        // Only the bottom screen is left: the pictures go, and a single-player game returns to the
        // pause state it had before the first overlay.
        if (m_Stack.size() == 1) {
            delete m_Background;
            m_Background = nullptr;
            m_SavePicture.reset();
            m_BackgroundState = BG_NONE;
            if (!g_gameFlow.IsNetworkGame() && m_Host != nullptr)
                m_Host->SetServerPaused(m_SavedPause);
            m_SavedPause = false;
        }
        // Copied because OnChildClosed may call CloseTopScreen and overwrite m_CloseResult, while
        // the test below still needs this close's own value.
        const int result = m_CloseResult;
        if (CInterfaceScreen* top = GetTopScreen()) {
            top->Activate(true);
            top->OnChildClosed(result);
        }
        if (result == kResultDisconnected) {
            // Carried out further down in this same Update, after the loop has finished.
            m_CloseAllPending = true;
            if (m_Host != nullptr)
                m_Host->EndNetworkGame();
        }
        m_Capture = nullptr;
        g_mouseCursor.SetCursor(CURSOR_DEFAULT);
    }
    // The request stays set until a top screen answers true, so an autosave that is not possible
    // now is tried again at each Update.
    if (m_AutoSave && !m_Stack.empty() && m_Stack.back()->AutoSave())
        m_AutoSave = false;
    if (m_CloseAllPending) {
        m_CloseAllPending = false;
        CloseAllNow();
    }
    m_MouseX = g_mouseCursor.x;
    m_MouseY = g_mouseCursor.y;
    bool skipTick = false;
    if (m_ConnectionWatch && g_gameFlow.IsNetworkGame() && m_Host != nullptr && !m_Host->IsClientConnected()) {
        // Switched off before the box is pushed, so one lost connection brings up one box and not
        // a new one at every Update.
        m_ConnectionWatch = false;
        PushScreen(new CMessageBoxScreen(this, "disconnect", "disconnect_msg", 0x990000, MB_BOX_OK), true, true);
        // The top screen is now the message box, which gets its first Tick at the next Update.
        skipTick = true;
    }
    if (!skipTick && !m_Stack.empty())
        m_Stack.back()->Tick();
    if (m_MessageWindow != nullptr)
        m_MessageWindow->Tick();
}

void CInterface3D::MakeBackgroundPicture(bool gray)
{
    // The limit is 8 * 2^20 = 8388608 bytes. At or below it the picture is captured at 400 x 300,
    // a quarter of the pixels, and then stretched over the whole layout.
    const bool lowMemory = GetVisualizator() != nullptr && GetVisualizator()->freeVideoMemory <= (8u << 20);
    m_Background = lowMemory ? new CInterfaceSurface(this, RECT{0, 0, 400, 300}, SURFACE_WHOLESOURCE | SURFACE_SHOWN)
                             : new CInterfaceSurface(this, RECT{0, 0, 800, 600}, SURFACE_SHOWN);
    if (lowMemory)
        m_Background->SetRect(0, 0, 800, 600);
    m_Background->CaptureScreen();
    if (gray) {
        // Read before MakeGray, so the small picture keeps its colours. Update drops it when only
        // the bottom screen is left.
        m_SavePicture = m_Background->ReadPixels16(256, 192);
        m_Background->MakeGray();
    }
}

void CInterface3D::Draw3D()
{
    // Done before anything is drawn, so that no further frame shows screens that are due to go.
    if (m_CloseAllPending) {
        m_CloseAllPending = false;
        CloseAllNow();
    }
    // Depends on the order of the BG_ constants: a new state has to be placed with this comparison
    // in mind.
    if (m_BackgroundState >= BG_GRAY && m_Background != nullptr)
        m_Background->Draw();
    CD3DVisualizator* visualizator = GetVisualizator();
    if (CInterfaceScreen* top = GetTopScreen())
        top->Draw3D(visualizator);
    // Drawn last so that the fade covers the picture and the screen's figures.
    if (m_Fade != nullptr)
        m_Fade->Draw(visualizator);
}

void CInterface3D::Draw2D()
{
    // The sprite surfaces' memory, as the statistics panel lists it.
    GetStatistics().Set("surface stored", std::to_string(CInterfaceSurface::s_StoredBytes));
    GetStatistics().Set("surface alloc", std::to_string(CInterfaceSurface::s_AllocatedBytes));
    if (CInterfaceScreen* top = GetTopScreen()) {
        top->DrawSurfaces();
        top->DrawTooltips();
    }
    if (m_Notice != nullptr)
        m_Notice->Draw();
    // The capture stands after the screen, its tooltips and the notice, but before chat,
    // statistics, FPS and console, so those four do not get into the background picture.
    if (m_BackgroundState == BG_GRAY_REQUESTED) {
        if (m_Background == nullptr)
            MakeBackgroundPicture(true);
        m_BackgroundState = BG_GRAY;
    } else if (m_BackgroundState == BG_FROZEN_REQUESTED) {
        delete m_SavedBackground;
        m_SavedBackground = m_Background;
        // The set-aside picture is not drawn while the frozen one is up. Update makes it resident
        // again when it returns.
        if (m_SavedBackground != nullptr)
            m_SavedBackground->SetResident(false);
        m_Background = nullptr;
        MakeBackgroundPicture(false);
        m_BackgroundState = BG_FROZEN;
    }
    if (g_gameFlow.IsNetworkGame() && m_Stack.size() == 1 && m_MessageWindow != nullptr)
        m_MessageWindow->DrawSurfaces();
    // The statistics lines, then the FPS line over them.
    if (m_Statistics != nullptr)
        m_Statistics->Draw();
    ++m_FPSFrames;
    const uint32_t now = platform::TimeGetTime();
    // The rate is averaged over more than 400 ms to keep the number readable: 13 frames in 410 ms
    // show as 31.7. The unsigned difference stays right when the millisecond clock wraps round.
    if (now - m_FPSTime > 400) {
        if (m_FPSSurface != nullptr) {
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.1f", m_FPSFrames * 1000.0 / static_cast<double>(now - m_FPSTime));
            m_FPSSurface->Clear();
            m_FPSSurface->DrawText("FPS:", RECT{0, 0, 60, 18}, 1, 0xFFFFFF, DT_LEFT, true);
            m_FPSSurface->DrawText(rate, RECT{0, 0, 60, 18}, 1, 0xFFFFFF, DT_RIGHT, true);
        }
        // A new interval starts even while the line is hidden, so the first rate after
        // ShowFPS(true) does not cover a long stretch of old frames.
        m_FPSTime = now;
        m_FPSFrames = 0;
    }
    if (m_FPSSurface != nullptr)
        m_FPSSurface->Draw();
    // Drawn last so that an open console lies over everything else.
    if (m_Console != nullptr && m_Console->IsOpen())
        m_Console->Draw();
}

void CInterface3D::ScaleRectToScreen(RECT& rect) const
{
    // Multiplying before dividing keeps the precision: 799 / 800 alone would be 0. Results are cut
    // to whole pixels, so a round trip can lose a unit: at a width of 1024, 5 becomes 6 pixels and
    // then 4 units.
    rect.left = rect.left * m_Width / 800;
    rect.right = rect.right * m_Width / 800;
    rect.top = rect.top * m_Height / 600;
    rect.bottom = rect.bottom * m_Height / 600;
}

void CInterface3D::ScalePointToScreen(int& x, int& y) const
{
    x = x * m_Width / 800;
    y = y * m_Height / 600;
}

void CInterface3D::ScaleRectToLayout(RECT& rect) const
{
    rect.left = rect.left * 800 / m_Width;
    rect.right = rect.right * 800 / m_Width;
    rect.top = rect.top * 600 / m_Height;
    rect.bottom = rect.bottom * 600 / m_Height;
}

void CInterface3D::ScalePointToLayout(int& x, int& y) const
{
    x = x * 800 / m_Width;
    y = y * 600 / m_Height;
}

CTextFont* CInterface3D::GetFont(int index) const
{
    return index >= 0 && index < 3 ? m_Fonts[index].get() : nullptr;
}

SIZE CInterface3D::GetTextExtent(const char* text, int font) const
{
    CTextFont* f = GetFont(font);
    if (f == nullptr || text == nullptr)
        return {};
    SIZE size = f->GetTextExtent(text, std::strlen(text));
    // The font measures in screen pixels, while callers lay out in 800 x 600 units. A missing font
    // or text gives a zero size.
    size.cx = size.cx * 800 / m_Width;
    size.cy = size.cy * 600 / m_Height;
    return size;
}

int CInterface3D::PlaySound(const char* name, bool loop)
{
    CSoundManager* sounds = g_worldClient.GetSoundManager();
    // -1 means that no sound was started. StopSound ignores it, so a caller can hand the result
    // back without checking it.
    if (sounds == nullptr || name == nullptr)
        return -1;
    return sounds->PlaySound(name, 1000, 100, 0, loop ? 1 : 0, 0, 0, 0);
}

void CInterface3D::StopSound(int id)
{
    CSoundManager* sounds = g_worldClient.GetSoundManager();
    if (id != -1 && sounds != nullptr)
        sounds->StopSound(id);
}

void CInterface3D::ShowNotice(const char* text)
{
    m_Notice = std::make_unique<CInterfaceSurface>(this, RECT{0, 280, 800, 320}, SURFACE_COLORKEY | SURFACE_SHOWN);
    m_Notice->Clear();
    m_Notice->DrawText(text, RECT{0, 0, 800, 40}, 2, 0x00FF00, DT_CENTER, true);
    // The notice is drawn by the Draw2D of this one frame and is dropped straight afterwards.
    // Without a host nothing appears.
    if (m_Host != nullptr)
        m_Host->RenderFrame(true);
    m_Notice.reset();
}

void CInterface3D::ShowFPS(bool on)
{
    if (!on) {
        delete m_FPSSurface;
        m_FPSSurface = nullptr;
    } else if (m_FPSSurface == nullptr) {
        m_FPSSurface = new CInterfaceSurface(this, RECT{730, 10, 800, 28}, SURFACE_COLORKEY | SURFACE_SHOWN);
    }
}

void CInterface3D::ResetBattleState()
{
    for (int i = 0; i < 3; ++i) {
        battleFlags[i] = false;
        battleValues[i] = 0;
    }
}

// The order and types must match what LoadState reads for the newest version. A new field belongs
// at the end, with a version test on the reading side.
void CInterface3D::SaveState(CDataStream& stream)
{
    for (bool flag : battleFlags)
        stream.WriteBool(flag);
    for (int32_t value : battleValues)
        stream.WriteInt32(value);
    stream.WriteInt32(0); // the obsolete list, always empty
    stream.WriteString(m_ScriptTutorial.c_str());
    stream.WriteInt32(m_ScriptTutorialPosition);
    stream.WriteString(m_QuestTag.c_str());
}

void CInterface3D::LoadState(CDataStream& stream)
{
    const int32_t version = stream.GetVersion();
    for (bool& flag : battleFlags)
        flag = stream.ReadBool();
    battleValues[0] = stream.ReadInt32();
    battleValues[1] = stream.ReadInt32();
    // Fields that an older stream lacks are not read and keep the value they had before. A stream
    // of version 80, for example, supplies three flags and three values and nothing more.
    if (version >= 71)
        battleValues[2] = stream.ReadInt32();
    if (version >= 86) {
        const int32_t count = stream.ReadInt32();
        char buffer[1024];
        // Each entry is at least a terminator and four bytes: a count beyond the stream ends the read.
        for (int32_t i = 0; i < count && stream.IsOk(); ++i) {
            // The old list's entries are read only to move past them to the tutorial name that
            // follows.
            stream.ReadStringBuf(buffer, sizeof buffer);
            stream.ReadInt32();
        }
        stream.ReadStringBuf(buffer, sizeof buffer);
        m_ScriptTutorial = buffer;
    }
    if (version >= 93)
        m_ScriptTutorialPosition = stream.ReadInt32();
    if (version >= 95) {
        char buffer[1024];
        stream.ReadStringBuf(buffer, sizeof buffer);
        m_QuestTag = buffer;
    }
}

void CInterface3D::SaveBottomScreenState()
{
    if (CInterfaceScreen* bottom = GetBottomScreen())
        bottom->SaveScreenState();
}

// ---- Input ----

CInputHandler* CInterface3D::InputTarget() const
{
    // A handler that holds the capture gets mouse events even when the pointer has left it, so a
    // drag can end properly. Keys do not pass through here.
    if (m_Capture != nullptr)
        return m_Capture;
    return GetTopScreen();
}

void CInterface3D::OnMouseMove(uint32_t keys, int x, int y)
{
    if (CInputHandler* target = InputTarget())
        target->OnMouseMove(keys, x, y);
}

void CInterface3D::OnLButtonDown(uint32_t keys, int x, int y)
{
    m_LeftDoubleClick = false;
    if (CInputHandler* target = InputTarget())
        target->OnLButtonDown(keys, x, y);
}

void CInterface3D::OnLButtonUp(uint32_t keys, int x, int y)
{
    if (CInputHandler* target = InputTarget())
        target->OnLButtonUp(keys, x, y);
    // Cleared after the handler, so that code run on the release can still tell that it ends a
    // double click.
    m_LeftDoubleClick = false;
}

void CInterface3D::OnLButtonDblClk(uint32_t keys, int x, int y)
{
    m_LeftDoubleClick = true;
    if (CInputHandler* target = InputTarget())
        target->OnLButtonDblClk(keys, x, y);
}

void CInterface3D::OnRButtonDown(uint32_t keys, int x, int y)
{
    m_RightButton = true;
    if (CInputHandler* target = InputTarget())
        target->OnRButtonDown(keys, x, y);
}

void CInterface3D::OnRButtonUp(uint32_t keys, int x, int y)
{
    // Cleared before the handler, unlike the double-click flag: the handler already sees the
    // button as released.
    m_RightButton = false;
    if (CInputHandler* target = InputTarget())
        target->OnRButtonUp(keys, x, y);
}

void CInterface3D::OnRButtonDblClk(uint32_t keys, int x, int y)
{
    m_RightButton = true;
    if (CInputHandler* target = InputTarget())
        target->OnRButtonDblClk(keys, x, y);
}

int CInterface3D::OnMouseWheel(uint32_t keys, int delta, int x, int y)
{
    CInputHandler* target = InputTarget();
    // 0 is also the default answer of a handler that does not use the wheel.
    return target != nullptr ? target->OnMouseWheel(keys, delta, x, y) : 0;
}

void CInterface3D::OnKeyDown(uint32_t key, int repeat, int flags)
{
    // Keeps the scan code together with the extended-key bit, which tells the left and right Ctrl
    // or Alt apart.
    const int scan = flags & 0x1FF;
    bool* modifier = nullptr;
    if (scan == kScanCtrl || scan == kScanRightCtrl)
        modifier = &m_Ctrl;
    else if (scan == kScanShift || scan == kScanRightShift)
        modifier = &m_Shift;
    else if (scan == kScanAlt || scan == kScanRightAlt)
        modifier = &m_Alt;
    if (modifier != nullptr) {
        // Repeats of a held modifier end here. The first press goes on to the console, the chat
        // line or the screen like any other key.
        if (flags & kKeyRepeated)
            return;
        *modifier = true;
    } else if (scan == kScanConsole) {
        // The console key is used up here in every state, so it can close the console as well as
        // open it.
        if (m_Console != nullptr)
            m_Console->Toggle();
        return;
    } else if (scan == kScanScrollLock) {
        Screenshot();
        return;
    }
    if (m_Console != nullptr && m_Console->IsOpen()) {
        m_Console->OnKeyDown(key, repeat, flags);
        return;
    }
    // While a chat line is being typed, the keys must not also set off commands of the screen
    // beneath.
    if (g_gameFlow.IsNetworkGame() && m_MessageWindow != nullptr && m_MessageWindow->IsInputOpen()) {
        m_MessageWindow->OnKeyDown(key, repeat, flags);
        return;
    }
    // Remembered so that it can be compared after the handler: if the handler replaced the screen,
    // this pointer may be dead and must not be asked whether it handled the key.
    CInterfaceScreen* top = GetTopScreen();
    if (top == nullptr)
        return;
    top->OnKeyDown(key, repeat, flags);
    // The screen may have been closed at once by SetScreen inside its handler.
    if (GetTopScreen() == top && !top->IsHandled() && m_Host != nullptr &&
        m_Host->GetKeyAction(scan) == kActionTutorialScript)
        ShowScreenTutorial(true);
}

void CInterface3D::OnChar(uint32_t key, int repeat, int flags)
{
    // The key that toggles the console also produces a character, which would otherwise be typed
    // into the console it just opened.
    if ((flags & 0x1FF) == kScanConsole)
        return;
    if (m_Console != nullptr && m_Console->IsOpen()) {
        m_Console->OnChar(key, repeat, flags);
        return;
    }
    if (g_gameFlow.IsNetworkGame() && m_MessageWindow != nullptr && m_MessageWindow->IsInputOpen()) {
        m_MessageWindow->OnChar(key, repeat, flags);
        return;
    }
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnChar(key, repeat, flags);
}

void CInterface3D::OnKeyUp(uint32_t key, int repeat, int flags)
{
    // Virtual key codes for Shift, Ctrl and Alt, which do not separate left from right. This comes
    // before the console test, so a modifier released while the console is open does not stay
    // down.
    if (key == 16)
        m_Shift = false;
    else if (key == 17)
        m_Ctrl = false;
    else if (key == 18)
        m_Alt = false;
    if (m_Console != nullptr && m_Console->IsOpen()) {
        m_Console->OnKeyUp(key, repeat, flags);
        return;
    }
    // Releases reach the screen even while chat input is open, so a key held before the line
    // opened can still end there.
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnKeyUp(key, repeat, flags);
}

void CInterface3D::ResetInputState()
{
    m_Ctrl = m_Shift = m_Alt = m_LeftDoubleClick = m_RightButton = false;
    // When the stack is already empty, as in Destroy and CloseAllNow, only the flags are cleared.
    if (CInterfaceScreen* top = GetTopScreen())
        top->Cancel();
}

void CInterface3D::BeginChatInput()
{
    // A line already being typed is left alone and not opened again.
    if (m_MessageWindow != nullptr && !m_MessageWindow->IsInputOpen())
        m_MessageWindow->OpenInput(true);
}

void CInterface3D::ClearChatMessages()
{
    if (m_MessageWindow != nullptr && !m_MessageWindow->IsInputOpen())
        m_MessageWindow->Clear();
}

void CInterface3D::ConsoleOutput(const std::string& text)
{
    if (m_Console != nullptr)
        m_Console->Output(text);
}

void CInterface3D::SetConsolePosition(const RECT& layoutRect)
{
    if (m_Console != nullptr)
        m_Console->SetPosition(layoutRect);
}

void CInterface3D::SetConsoleHistorySize(int lines)
{
    if (m_Console != nullptr)
        m_Console->SetHistorySize(lines);
}

void CInterface3D::SetStatisticsPosition(const RECT& layoutRect)
{
    if (CStatisticsPanel* panel = GetStatisticsPanel()) {
        panel->SetRect(layoutRect);
        // Giving the panel a place also switches it on.
        panel->Show(true);
    }
}

void CInterface3D::Screenshot()
{
    if (m_Device == nullptr || m_Device->m_RenderTarget == nullptr || m_Device->m_RenderTarget->m_Surface == nullptr)
        return;
    char name[32];
    // The number is padded to four digits, as in shot0007.bmp. It moves on even when the picture
    // cannot be saved.
    std::snprintf(name, sizeof name, "shot%.4d.bmp", s_ScreenshotCounter++);
    const std::string path = m_ScreenshotFolder.empty() ? name : m_ScreenshotFolder + "/" + name;
    // The picture keeps the screen's own depth and masks; the file appears whole or not at all.
    const std::unique_ptr<CDib> dib = CDib::FromSurface(m_Device->m_RenderTarget->m_Surface, GetRenderLock());
    CMemoryStream bytes;
    // Nothing was produced, so no file is written.
    if (dib->Save(bytes) == 0)
        return;
    platform::WriteFileAtomic(path, bytes.GetBuffer(), static_cast<size_t>(bytes.GetSize()));
}

// ---- Notifications ----

void CInterface3D::HearClientWorld(bool on)
{
    // The count is sent right after registering, since TellClientScreenCount does nothing for a
    // root that is not the listener.
    if (on) {
        g_worldClient.interfaceListener = this;
        TellClientScreenCount();
    } else if (g_worldClient.interfaceListener == this) {
        g_worldClient.interfaceListener = nullptr;
        g_worldClient.interfaceScreens = 0;
    }
}

void CInterface3D::TellClientScreenCount()
{
    // The client segment moves the objects on by itself in a network game while a screen lies over
    // the bottom one: it reads the count of the root it talks to.
    if (g_worldClient.interfaceListener == this)
        g_worldClient.interfaceScreens = GetScreenCount();
}

void CInterface3D::ShowServerScreen(int32_t mode)
{
    // A screen the game does not have leaves the current one up rather than ending the program.
    if (HasScreen(mode))
        SetScreenById(mode);
}

// Like the other notifications, this reaches the top screen alone. Screens covered by an overlay
// do not hear it, and with an empty stack it is lost.
void CInterface3D::NotifyUnitsChanged(std::vector<CItem*>* items, int money, int flag)
{
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnUnitsChanged(items, money, flag);
}

void CInterface3D::NotifyUnitSelected(CUnit* unit)
{
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnUnitSelected(unit);
}

void CInterface3D::NotifyUnitDeselected(CUnit* unit)
{
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnUnitDeselected(unit);
}

void CInterface3D::NotifyGameOver()
{
    // The argument tells the two sources apart: 0 from this notification, 1 from the script word
    // "endofgame".
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnGameOver(0);
}

void CInterface3D::NotifySay(int speaker, int kind)
{
    // No text comes with this call, so OnSay has to accept null. Script messages use the same hook
    // with a text and kind 42 or 43.
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnSay(speaker, kind, nullptr);
}

void CInterface3D::OnQuestEvent(const char* text, float value)
{
    if (text == nullptr)
        return;
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnQuestMessage(text, value);
    // Only the exact value 1 updates the tag, which is the third part of the name: "a.b.c" stores
    // "c". Names with fewer parts leave the old tag.
    if (value == 1.0f) {
        CStringArray parts;
        SplitStringNoEmpty(text, parts, '.');
        if (parts.size() > 2)
            m_QuestTag = parts[2];
    }
}

void CInterface3D::OnScriptMessage(const char* text)
{
    if (text == nullptr)
        return;
    CStringArray parts;
    // Splitting at blanks means that an argument cannot contain one. Words beyond those a command
    // uses are ignored.
    SplitStringNoEmpty(text, parts, ' ');
    if (parts.empty())
        return;
    // Only the command word ignores case; the arguments are passed on as written.
    const std::string word = platform::LowerCase(parts[0]);
    CInterfaceScreen* top = GetTopScreen();
    if (word == "say" || word == "say_block") {
        if (parts.size() >= 2 && top != nullptr) {
            // The third word is optional, and speaker 0 stands for a message without one: "say x"
            // passes 0, while "say x y" looks up y.
            const int speaker = parts.size() >= 3 ? NameToObjectId(parts[2].c_str()) : 0;
            top->OnSay(speaker, word == "say" ? 42 : 43, parts[1].c_str());
        }
    } else if (word == "tutorial") {
        if (parts.size() >= 2)
            m_TutorialQueue.push_back(parts[1]);
    } else if (word == "briefing") {
        if (parts.size() >= 2 && top != nullptr)
            top->OnBriefing(parts[1].c_str());
    } else if (word == "autosave") {
        // Update passes this on to the top screen and clears it once the save is accepted.
        m_AutoSave = true;
    } else if (word == "endofgame") {
        if (top != nullptr)
            top->OnGameOver(1);
    }
}

void CInterface3D::CallTopScreenHook(bool changed)
{
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnPlayersChanged(changed);
}

void CInterface3D::NotifyTradeEvent(void* a, void* b, void* c)
{
    if (CInterfaceScreen* top = GetTopScreen())
        top->OnTradeEvent(a, b, c);
}

void CInterface3D::AddChatMessage(const char* text, int)
{
    if (m_MessageWindow != nullptr)
        m_MessageWindow->AddMessage(text);
}

std::string FormatNetEventText(int type, const char* argument)
{
    // The position is the event number, so 2 is "lmp_player_kicked". New entries go at the end,
    // and the bound of 13 below has to grow with them.
    static const char* const keys[] = {"lmp_player_connected",   "lmp_player_disconnected", "lmp_player_kicked",
                                       "lmp_player_banned",      "lmp_player_lost_connection", "lmp_quest_taken",
                                       "lmp_quest_canceled",     "lmp_quest_completed",     "lmp_zone_enabled",
                                       "lmp_zone_disabled",      "lmp_trade_requested",     "lmp_trade_canceled",
                                       "reserved_02"};
    const std::string key = type >= 0 && type < 13 ? keys[type] : "";
    // The key itself is the text when there is no text manager.
    std::string text = key;
    if (CTextManager* texts = g_worldClient.GetTextManager())
        texts->GetText(key, text);
    if (argument == nullptr)
        return text;
    // The looked-up text is a format with one text argument: only "%s" takes it, "%%" is a percent
    // sign and other conversions are shown as they are, so a text can never read what is not there.
    std::string out;
    // Only the first "%s" takes the argument: "100%% %s %s" with "x" becomes "100% x %s". A
    // percent sign at the very end is copied as it is.
    bool used = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (text[i + 1] == 's' && !used) {
                out += argument;
                used = true;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// ---- Tutorial pages ----

int CInterface3D::GetTutorialState(const std::string& page) const
{
    auto found = m_TutorialPages.find(page);
    // -1 means that the page has no entry yet; ShowScreenTutorial treats that as never visited.
    return found == m_TutorialPages.end() ? -1 : found->second;
}

void CInterface3D::ShowScreenTutorial(bool force)
{
    CInterfaceScreen* top = GetTopScreen();
    if (top == nullptr)
        return;
    const char* name = top->GetTutorialName();
    if (name == nullptr)
        return;
    int state = -1;
    auto found = m_TutorialPages.find(name);
    if (found != m_TutorialPages.end())
        state = found->second;
    else
        m_TutorialPages[name] = 0;
    // Without force a page opens by itself only on the first visit; force opens it regardless of
    // the setting and the state.
    if (!force && !(g_settings.showTutorial != 0 && state == -1))
        return;
    if (g_tutorialBuilder != nullptr)
        PushScreen(g_tutorialBuilder(this, false, name, state), true, false);
}

void CInterface3D::ShowScriptTutorial(bool force)
{
    if (!force) {
        if (m_TutorialQueue.empty())
            return;
        // The entry leaves the queue and becomes the current tutorial even if the setting keeps it
        // from being shown. A later call with force can then open it at the stored position.
        m_ScriptTutorial = m_TutorialQueue.front();
        m_TutorialQueue.erase(m_TutorialQueue.begin());
        m_ScriptTutorialPosition = 0;
    }
    if (m_ScriptTutorial.empty())
        return;
    if ((g_settings.showTutorial != 0 || force) && g_tutorialBuilder != nullptr)
        PushScreen(g_tutorialBuilder(this, true, m_ScriptTutorial, m_ScriptTutorialPosition), true, false);
}

std::string CInterface3D::TutorialFilePath() const
{
    std::string folder = m_WorkFolder.empty() ? g_appPaths.workPath : m_WorkFolder;
    // Accepts either separator and adds one only if it is missing: "work" gives
    // "work/config/tutorial.ini".
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder + "config/tutorial.ini";
}

void CInterface3D::ReadTutorialFile()
{
    m_TutorialPages.clear();
    std::ifstream file(TutorialFilePath());
    std::string line;
    // A missing file fails at the first read and leaves no pages, so every screen counts as
    // unvisited.
    while (std::getline(file, line)) {
        CStringArray parts;
        SplitStringNoEmpty(line, parts, ' ');
        // Each line is a page name, a blank and a number. Shorter lines are skipped, and if a page
        // appears twice the last line wins.
        if (parts.size() < 2)
            continue;
        m_TutorialPages[parts[0]] = static_cast<int>(std::strtol(parts[1].c_str(), nullptr, 10));
    }
}

void CInterface3D::WriteTutorialFile()
{
    std::string text;
    for (const auto& [page, state] : m_TutorialPages)
        text += page + " " + std::to_string(state) + "\n";
    // Written beside and renamed into place, so a failed write leaves the old file.
    const std::string path = TutorialFilePath();
    const std::string temporary = path + ".tmp";
    {
        // The inner block closes the stream before the rename, so everything buffered has been
        // written out by then.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return;
        file << text;
        if (!file)
            return;
    }
    std::rename(temporary.c_str(), path.c_str());
}
