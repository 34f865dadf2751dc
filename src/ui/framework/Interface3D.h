// The interface root: the stack of screens (only the top one is drawn and gets input), the three
// interface fonts, the scaling between the 800 x 600 layout space and the screen, the grey or frozen
// picture behind modal screens, the fade, the FPS display, one-line notices, the message window,
// the tutorial pages of "config\tutorial.ini" and the interface's part of a saved game. The main
// loop drives it once a frame: Update, then Draw3D inside the scene and Draw2D after it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/WorldClientListener.h"
#include "platform/DDrawTypes.h"
#include "platform/Text.h"

class CDXDirect3DDevice;
class CDataStream;
class CInputHandler;
class CInterfaceScreen;
class CInterfaceSurface;
class CMessageWindow;
class CScreenFade;
class CStatisticsOverlay;
class CStatisticsPanel;
class CUnit;

// What the shell does for the interface: the interface sits below the application, which answers
// these for the running game (tools and tests answer them for their own loop).
class IInterfaceHost {
public:
    virtual ~IInterfaceHost() = default;
    // One whole frame with the 2D pass, flipped or not: the background capture and notices need it.
    virtual void RenderFrame(bool flip) = 0;
    // Handles the window messages that are waiting.
    virtual void PumpMessages() = 0;
    virtual bool IsServerPaused() = 0;
    virtual void SetServerPaused(bool paused) = 0;
    // Whether the client link of a network game is still connected.
    virtual bool IsClientConnected() = 0;
    // Ends the network game and goes back to the main menu.
    virtual void EndNetworkGame() = 0;
    // The action bound to a scan code in the key bindings, or -1.
    virtual int GetKeyAction(int scanCode) = 0;
    // Queues a chat line to the server (network games).
    virtual void SendChat(const std::string& text) = 0;
    // The program is asked to quit (after the exit movie, which the screen that quits plays).
    virtual void QuitGame() = 0;
    // The name of the key bound to an action, or empty.
    virtual std::string FindActionKeyName(int action) = 0;
};

// The developer console's window, which takes the keyboard while it is open.
class IConsoleWindow {
public:
    virtual ~IConsoleWindow() = default;
    virtual bool IsOpen() const = 0;
    virtual void Toggle() = 0;
    virtual void OnKeyDown(uint32_t key, int repeat, int flags) = 0;
    virtual void OnChar(uint32_t key, int repeat, int flags) = 0;
    virtual void OnKeyUp(uint32_t key, int repeat, int flags) = 0;
    virtual void Draw() = 0;
    virtual void Output(const std::string& text) = 0;
    // The window's place in the layout, and how many output lines it keeps.
    virtual void SetPosition(const RECT& layoutRect) = 0;
    virtual void SetHistorySize(int lines) = 0;
};

// Result codes of the root's own boxes.
constexpr int kResultDisconnected = 0x990001;
// The key binding that opens the top screen's tutorial page.
constexpr int kActionTutorialScript = 59;

enum BackgroundState { BG_NONE = 0, BG_GRAY_REQUESTED = 1, BG_GRAY = 2, BG_FROZEN_REQUESTED = 3, BG_FROZEN = 4 };

// The root hears the client world while it exists (from Create to Destroy): what the server and
// the zone scripts tell the interface reaches its top screen through the notifications below.
class CInterface3D : public IWorldClientListener {
public:
    CInterface3D();
    ~CInterface3D() override;
    CInterface3D(const CInterface3D&) = delete;
    CInterface3D& operator=(const CInterface3D&) = delete;
    // A fresh root (tests and the harness start over with it).
    void Reset();

    // Without a device the root works without pictures (no surfaces are made).
    bool Create(CDXDirect3DDevice* device = nullptr, IInterfaceHost* host = nullptr);
    void Destroy();
    // Between a successful Create and Destroy (or Reset).
    bool IsCreated() const { return m_Created; }
    // The root of a given size without a device, for the input and stack rules.
    void SetScreenSize(int width, int height);

    void Update();
    void Draw3D();
    void Draw2D();

    // Screen stack.
    void SetScreen(CInterfaceScreen* screen);
    void PushScreen(CInterfaceScreen* screen, bool grey, bool greyFromBottom);
    // Closes the screen that is the top one now at the next update; a screen change in between (a
    // new stack, or a screen pushed over it) drops the request instead of closing the new top.
    void CloseTopScreen(int result);
    void CloseAllScreens();
    // Every screen is closed at the next update, draw or input event.
    void RequestCloseAll();
    // Every screen above the bottom one goes at once, without telling the screens below.
    void DropScreensAboveBottom();
    void FlushCloseAll();
    // Kept for the shell's loop, which flushes after every input event.
    void ProcessPendingReset() { FlushCloseAll(); }
    CInterfaceScreen* GetTopScreen() const { return m_Stack.empty() ? nullptr : m_Stack.back(); }
    CInterfaceScreen* GetBottomScreen() const { return m_Stack.empty() ? nullptr : m_Stack.front(); }
    int GetScreenCount() const { return static_cast<int>(m_Stack.size()); }
    // The screen factory; screens register their builders by number as they join the game.
    using ScreenBuilder = CInterfaceScreen* (*)(CInterface3D* owner);
    static void RegisterScreen(int id, ScreenBuilder builder);
    // Whether a builder is registered for the id (the game's screens join one by one).
    static bool HasScreen(int id);
    // A new screen from the builder registered under the id (screens pushed by number, like the
    // multiplayer connection screen), or null when none is registered.
    static CInterfaceScreen* BuildScreen(int id, CInterface3D* owner);
    void SetScreenById(int id);

    // Layout scaling (integer: multiply first, then divide).
    void ScaleRectToScreen(RECT& rect) const;
    void ScalePointToScreen(int& x, int& y) const;
    void ScaleRectToLayout(RECT& rect) const;
    void ScalePointToLayout(int& x, int& y) const;
    int ScaleXToScreen(int x) const { return x * m_Width / 800; }
    int ScaleYToScreen(int y) const { return y * m_Height / 600; }
    SIZE GetTextExtent(const char* text, int font) const;
    CTextFont* GetFont(int index) const;
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    CDXDirect3DDevice* GetDevice() const { return m_Device; }
    IInterfaceHost* GetHost() const { return m_Host; }

    int PlaySound(const char* name, bool loop);
    void StopSound(int id);
    void ShowNotice(const char* text);
    void ShowFPS(bool on);
    void ResetBattleState();
    void LoadState(CDataStream& stream);
    void SaveState(CDataStream& stream);
    void SaveBottomScreenState();

    // Input entry points (client pixels).
    void OnMouseMove(uint32_t keys, int x, int y);
    void OnLButtonDown(uint32_t keys, int x, int y);
    void OnLButtonUp(uint32_t keys, int x, int y);
    void OnLButtonDblClk(uint32_t keys, int x, int y);
    void OnRButtonDown(uint32_t keys, int x, int y);
    void OnRButtonUp(uint32_t keys, int x, int y);
    void OnRButtonDblClk(uint32_t keys, int x, int y);
    int OnMouseWheel(uint32_t keys, int delta, int x, int y);
    void OnKeyDown(uint32_t key, int repeat, int flags);
    void OnChar(uint32_t key, int repeat, int flags);
    void OnKeyUp(uint32_t key, int repeat, int flags);
    void ResetInputState();
    void SetCaptureHandler(CInputHandler* handler) { m_Capture = handler; }
    CInputHandler* GetCaptureHandler() const { return m_Capture; }
    void BeginChatInput();
    void ClearChatMessages();
    void SetConsoleWindow(IConsoleWindow* console) { m_Console = console; }
    IConsoleWindow* GetConsoleWindow() const { return m_Console; }
    void ConsoleOutput(const std::string& text);
    void AddConsoleText(const std::string& text) { ConsoleOutput(text); }
    // The developer console's commands place its window and size its history through the root,
    // and place the statistics panel.
    void SetConsolePosition(const RECT& layoutRect);
    // The keyboard layout of the settings' language is switched on when the root is created.
    void ChooseKeyboardLayout();
    void SetConsoleHistorySize(int lines);
    void SetStatisticsPosition(const RECT& layoutRect);
    // Where the screenshots go; empty is the current folder.
    void SetScreenshotFolder(const std::string& folder) { m_ScreenshotFolder = folder; }
    static void ResetScreenshotCounter() { s_ScreenshotCounter = 0; }

    // Notifications to the top screen (world, scripts, network).
    void ShowServerScreen(int32_t mode) override;
    void NotifyUnitsChanged(std::vector<CItem*>* items, int money, int flag) override;
    void NotifyUnitSelected(CUnit* unit) override;
    void NotifyUnitDeselected(CUnit* unit) override;
    void NotifyGameOver() override;
    void NotifySay(int speaker, int kind) override;
    void OnQuestEvent(const char* text, float value) override;
    void OnScriptMessage(const char* text) override;
    void CallTopScreenHook(bool changed);
    void NotifyTradeEvent(void* a, void* b, void* c);
    void AddChatMessage(const char* text, int kind);
    // Tutorial pages: a screen's own page, and the pages that scripts queue.
    using TutorialBuilder = CInterfaceScreen* (*)(CInterface3D* owner, bool script, const std::string& page, int state);
    static void RegisterTutorialScreen(TutorialBuilder builder);
    void ShowScreenTutorial(bool force);
    void ShowScriptTutorial(bool force);
    void SetScriptTutorialPosition(int position) { m_ScriptTutorialPosition = position; }
    int GetTutorialState(const std::string& page) const;
    void SetTutorialState(const std::string& page, int state) { m_TutorialPages[page] = state; }
    const std::map<std::string, int>& GetTutorialPages() const { return m_TutorialPages; }
    // The folder of "config\tutorial.ini" (the work folder).
    void SetWorkFolder(const std::string& folder) { m_WorkFolder = folder; }

    bool IsCtrl() const { return m_Ctrl; }
    bool IsShift() const { return m_Shift; }
    bool IsAlt() const { return m_Alt; }
    bool IsLeftDoubleClick() const { return m_LeftDoubleClick; }
    bool IsRightButton() const { return m_RightButton; }
    int GetMouseX() const { return m_MouseX; }
    int GetMouseY() const { return m_MouseY; }
    void SetMousePosition(int x, int y) { m_MouseX = x, m_MouseY = y; }
    int GetBackgroundState() const { return m_BackgroundState; }
    CInterfaceSurface* GetBackgroundPicture() const { return m_Background; }
    const uint16_t* GetSavePicture() const { return m_SavePicture.get(); }
    CScreenFade* GetFade() const { return m_Fade.get(); }
    CMessageWindow* GetMessageWindow() const { return m_MessageWindow; }
    CInterfaceSurface* GetFPSSurface() const { return m_FPSSurface; }
    // The statistics panel, made by Create and drawn after the screens; null before Create.
    CStatisticsPanel* GetStatisticsPanel() const;
    bool IsClosePending() const { return m_ClosePending; }
    // The server's pause as it was before the first screen went over the bottom one (or at the last
    // quick save); the battle screen saves it with the game.
    bool GetSavedPause() const { return m_SavedPause; }
    void SetSavedPause(bool paused) { m_SavedPause = paused; }
    void SetConnectionWatch(bool on) { m_ConnectionWatch = on; }
    void SetAutoSave(bool on) { m_AutoSave = on; }
    bool IsAutoSavePending() const { return m_AutoSave; }
    const std::string& GetQuestTag() const { return m_QuestTag; }
    const std::string& GetScriptTutorial() const { return m_ScriptTutorial; }
    int GetScriptTutorialPosition() const { return m_ScriptTutorialPosition; }
    const std::vector<std::string>& GetTutorialQueue() const { return m_TutorialQueue; }

    bool screenReady = false; // the interface-ready flag: nothing is drawn while it is clear
    // Set before every zone start and every order that waits for the server's answer.
    bool serverAnswerAwaited = false;
    bool battleFlags[3] = {};
    int32_t battleValues[3] = {};

private:
    // The client world's listener is this root from Create to Destroy.
    void HearClientWorld(bool on);
    // Tells the client world how many screens the stack holds (after every change of the stack).
    void TellClientScreenCount();
    void DeleteScreen(CInterfaceScreen* screen);
    void CloseAllNow();
    void SetRenderStates();
    void AfterStackChange();
    void Screenshot();
    std::string TutorialFilePath() const;
    void ReadTutorialFile();
    void WriteTutorialFile();
    void MakeBackgroundPicture(bool gray);
    CInputHandler* InputTarget() const;

    int m_Width = 800, m_Height = 600;
    CDXDirect3DDevice* m_Device = nullptr;
    bool m_Created = false;
    IInterfaceHost* m_Host = nullptr;
    CInputHandler* m_Capture = nullptr;
    IConsoleWindow* m_Console = nullptr;
    std::unique_ptr<CScreenFade> m_Fade;
    std::unique_ptr<CStatisticsOverlay> m_Statistics;
    CMessageWindow* m_MessageWindow = nullptr;
    CInterfaceSurface* m_FPSSurface = nullptr;
    uint32_t m_FPSTime = 0;
    int m_FPSFrames = 0;
    std::vector<CInterfaceScreen*> m_Stack;
    bool m_CloseAllPending = false;
    int m_CloseResult = 0;
    bool m_ClosePending = false;
    // The screen that asked for the pending close.
    CInterfaceScreen* m_CloseTarget = nullptr;
    int m_BackgroundState = BG_NONE;
    CInterfaceSurface* m_Background = nullptr;
    CInterfaceSurface* m_SavedBackground = nullptr;
    std::unique_ptr<uint16_t[]> m_SavePicture;
    bool m_SavedPause = false;
    std::unique_ptr<CInterfaceSurface> m_Notice;
    int m_MouseX = 0, m_MouseY = 0;
    std::unique_ptr<CTextFont> m_Fonts[3];
    bool m_Ctrl = false, m_Shift = false, m_Alt = false, m_LeftDoubleClick = false, m_RightButton = false;
    bool m_AutoSave = false;
    bool m_ConnectionWatch = false;
    std::map<std::string, int> m_TutorialPages;
    std::vector<std::string> m_TutorialQueue;
    std::string m_ScriptTutorial;
    int m_ScriptTutorialPosition = 0;
    std::string m_QuestTag;
    std::string m_ScreenshotFolder;
    std::string m_WorkFolder;
    static int s_ScreenshotCounter;
};

extern CInterface3D g_interface;
// The text of a network event, with its one text argument (a player or quest name) when given.
std::string FormatNetEventText(int type, const char* argument);
// The duration of the previous frame in seconds: the step of every interface animation.
float GetInterfaceTime();
