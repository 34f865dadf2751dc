// The developer console's window in the running game: the console model on an interface surface,
// drawn with the interface's text, handed to the interface root as its console window.
#pragma once
#include <memory>
#include <string>

#include "runtime/ConsoleWindow.h"
#include "ui/framework/Interface3D.h"

class CGameConsoleWindow : public IConsoleWindow, public CTextPanelHost {
public:
    explicit CGameConsoleWindow(CInterface3D* root);
    ~CGameConsoleWindow() override;

    // IConsoleWindow
    bool IsOpen() const override { return m_console->IsShown(); }
    void Toggle() override { m_console->Show(!m_console->IsShown()); }
    void OnKeyDown(uint32_t key, int, int) override { m_console->OnKeyDown(key); }
    void OnChar(uint32_t key, int, int) override { m_console->OnChar(key); }
    void OnKeyUp(uint32_t key, int, int) override { m_console->OnKeyUp(key); }
    void Draw() override;
    void Output(const std::string& text) override { m_console->AddText(text); }
    void SetPosition(const RECT& layoutRect) override { m_console->SetRect(layoutRect); }
    void SetHistorySize(int lines) override { m_console->SetHistoryDepth(lines); }

    // CTextPanelHost
    int GetScreenWidth() const override { return m_root->GetWidth(); }
    int GetScreenHeight() const override { return m_root->GetHeight(); }
    CTextCanvas* CreateTextSurface(const RECT& layoutRect, int kind, const char* fontName, int pointSize) override;

    CConsoleWindow& GetConsole() { return *m_console; }

private:
    CInterface3D* m_root;
    CTextCanvas* m_canvas = nullptr; // the console's surface while it is shown
    std::unique_ptr<CConsoleWindow> m_console;
};
