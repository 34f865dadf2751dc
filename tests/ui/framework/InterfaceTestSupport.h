// A root over a small software display, a host that records what the root asks of the shell, and a
// screen that records what reaches it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "platform/DDraw.h"
#include "platform/MessageBox.h"
#include "render/DXDirect3DDevice.h"
#include "render/DXDirectDrawSurface.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceScreen.h"

// Answers the root's questions from public fields that a test may change between calls, and
// appends requests such as chat or quit to calls, so their order can be checked too. Pumping
// messages and setting the pause leave no line.
class CRecordingHost : public IInterfaceHost {
public:
    // The line is logged before the drawing, so anything the drawing logs follows it. With a null
    // root the request is still noted but nothing is drawn.
    void RenderFrame(bool flip) override { calls.push_back(flip ? "render flip" : "render"); if (root) { root->Draw3D(); root->Draw2D(); } }
    void PumpMessages() override {}
    bool IsServerPaused() override { return paused; }
    void SetServerPaused(bool on) override { paused = on; }
    bool IsClientConnected() override { return connected; }
    void EndNetworkGame() override { calls.push_back("end network game"); }
    // One scan code, tutorialScan, gives the tutorial action; any other gives -1, for no action.
    int GetKeyAction(int scanCode) override { return scanCode == tutorialScan ? kActionTutorialScript : -1; }
    void SendChat(const std::string& text) override { calls.push_back("chat " + text); }
    void QuitGame() override { calls.push_back("quit"); }
    std::string FindActionKeyName(int action) override { return action == 7 ? "F7" : ""; }

    // Not owned. CInterfaceFixture sets it before it creates the root, so a frame asked for during
    // creation can already draw.
    CInterface3D* root = nullptr;
    bool paused = false;
    bool connected = true;
    int tutorialScan = 0x14;
    std::vector<std::string> calls;
};

// Records every call as a line, and can be told to handle what it gets.
class CRecordingScreen : public CInterfaceScreen {
public:
    // The log is borrowed and must outlive the screen, because even the destructor writes to it.
    CRecordingScreen(CInterface3D* owner, std::vector<std::string>* log, std::string name)
        : CInterfaceScreen(owner), m_Log(log), m_Name(std::move(name))
    {
    }
    ~CRecordingScreen() override { Add("deleted"); }
    void Create() override { Add("Create"); }
    void Destroy() override { Add("Destroy"); }
    // Logged before the base class acts, so lines caused by the base handling come after "Cancel".
    void Cancel() override
    {
        Add("Cancel");
        CInterfaceScreen::Cancel();
    }
    void Activate(bool active) override
    {
        Add(active ? "Activate 1" : "Activate 0");
        CInterfaceScreen::Activate(active);
    }
    void OnChildClosed(int result) override
    {
        Add("OnChildClosed " + std::to_string(result));
        // The flag is cleared before the call because CloseTopScreen may lead back into this
        // handler; left set, it could close screen after screen. A result of 4 logs "OnChildClosed
        // 4" and then closes the top screen with 5.
        if (closeAgain) {
            closeAgain = false;
            m_Owner->CloseTopScreen(result + 1);
        }
    }
    void Tick() override { Add("Tick"); }
    void OnKeyDown(uint32_t key, int, int flags) override
    {
        Add("KeyDown " + std::to_string(key) + " " + std::to_string(flags));
        // Assigned on each key, so a false handleKeys also wipes a true left by an earlier key.
        m_Handled = handleKeys;
    }
    void OnChar(uint32_t key, int, int) override { Add("Char " + std::to_string(key)); }
    void OnKeyUp(uint32_t key, int, int) override { Add("KeyUp " + std::to_string(key)); }
    void OnLButtonDown(uint32_t keys, int x, int y) override
    {
        Add("LButtonDown " + std::to_string(keys) + " " + std::to_string(x) + " " + std::to_string(y));
    }
    void OnMouseMove(uint32_t, int x, int y) override { Add("MouseMove " + std::to_string(x) + " " + std::to_string(y)); }
    int OnMouseWheel(uint32_t, int delta, int, int) override
    {
        Add("Wheel " + std::to_string(delta));
        return 7;
    }
    bool AutoSave() override
    {
        Add("AutoSave");
        return canSave;
    }
    void OnSay(int speaker, int kind, const char* key) override
    {
        // A null key is written as "null", since a string must not be built from a null pointer.
        // OnBriefing and OnQuestMessage have no such check and need real text.
        Add("OnSay " + std::to_string(speaker) + " " + std::to_string(kind) + " " + (key ? key : "null"));
    }
    void OnBriefing(const char* name) override { Add(std::string("OnBriefing ") + name); }
    void OnGameOver(int reason) override { Add("OnGameOver " + std::to_string(reason)); }
    void OnQuestMessage(const char* text, float value) override
    {
        // std::to_string gives a float six decimals, so 0.5 is logged as "0.500000".
        Add(std::string("OnQuestMessage ") + text + " " + std::to_string(value));
    }
    // An empty name is reported as null. Otherwise the pointer leads into tutorialName and holds
    // only until that string is changed or destroyed.
    const char* GetTutorialName() override { return tutorialName.empty() ? nullptr : tutorialName.c_str(); }

    bool handleKeys = false;
    bool canSave = false;
    bool closeAgain = false;
    std::string tutorialName;

private:
    void Add(const std::string& line) { m_Log->push_back(m_Name + " " + line); }
    std::vector<std::string>* m_Log;
    std::string m_Name;
};

// A root over a software display of the given size, with its work folder in a temporary folder.
class CInterfaceFixture {
public:
    explicit CInterfaceFixture(int width = 200, int height = 150)
    {
        CSettings settings;
        settings.fullScreen = 0;
        settings.videoWidth = width;
        settings.videoHeight = height;
        // Set before anything is created, so a message box raised during setup is answered with OK
        // instead of waiting for a user.
        platform::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return IDOK; });
        visualizator.Create(settings);
        root.SetWorkFolder(work.Path());
        host.root = &root;
        root.Create(visualizator.GetDevice(), &host);
    }
    // The root goes first, while the device it was created with still exists. The hook is removed
    // last, so boxes raised during the teardown are still answered.
    ~CInterfaceFixture()
    {
        root.Destroy();
        visualizator.Release();
        platform::SetMessageBoxHook(nullptr);
    }
    IDirectDrawSurface7* Screen() const { return visualizator.GetDevice()->m_RenderTarget->m_Surface; }

    // Members are destroyed from the last to the first: the root goes before the host and display
    // it points to, then the work folder, and quiet last. Keep this order when adding members.
    CQuietFatalReports quiet;
    TempDir work;
    CD3DVisualizator visualizator;
    CRecordingHost host;
    CInterface3D root;
};
