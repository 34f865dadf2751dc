// The developer console's window: the output lines at the top and an input line with the prompt
// "> " at the bottom, over a rectangle of the screen. The interface root owns it, toggles it with the
// console key, gives it the keys and characters while it is open and passes it the text of the
// output streams; Enter runs the input line through the console's line executor.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/TextPanelHost.h"

// Runs one console line (the application shell's command tables); answers what the console hands on.
using ConsoleLineExecutor = int (*)(const std::string& line);
void SetConsoleLineExecutor(ConsoleLineExecutor executor);

class CConsoleWindow {
public:
    static constexpr uint32_t kBackgroundColour = 0x282828;
    static constexpr uint32_t kOutputColour = 0xB4B4B4;
    static constexpr uint32_t kInputColour = 0xFFFFFF;
    static constexpr uint32_t kSelectionColour = 0x505050;
    static constexpr int kLineHeight = 15;
    static constexpr int kInputHeight = 31;
    static constexpr int kMargin = 8;
    static constexpr int kHistoryLimit = 30;
    static constexpr int kSurfaceKind = 4;

    explicit CConsoleWindow(CTextPanelHost* host);
    ~CConsoleWindow();
    CConsoleWindow(const CConsoleWindow&) = delete;
    CConsoleWindow& operator=(const CConsoleWindow&) = delete;

    void SetRect(const RECT& layoutRect);
    void SetHistoryDepth(int depth);
    void Show(bool on);
    void AddText(const std::string& text);
    void OnKeyDown(uint32_t key);
    int OnChar(uint32_t c);
    void OnKeyUp(uint32_t key);
    void Redraw();
    void DrawOutput();
    void DrawInputLine();

    bool IsShown() const { return m_shown; }
    const std::vector<std::string>& GetOutputLines() const { return m_output; }
    const std::vector<std::string>& GetHistory() const { return m_history; }
    const std::string& GetInputLine() const { return m_input; }
    int GetCaret() const { return m_caret; }
    int GetAnchor() const { return m_anchor; }
    int GetScrollOffset() const { return m_offset; }
    int GetVisibleLines() const { return m_visibleLines; }
    int GetDepth() const { return m_depth; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const RECT& GetScreenRect() const { return m_screenRect; }
    const RECT& GetLayoutRect() const { return m_layoutRect; }

private:
    void LoadHistoryLine();
    void SetInputChanged();
    bool HasSelection() const { return m_caret != m_anchor; }
    void DeleteSelection();
    void DropOldestLines();

    CTextPanelHost* m_host;
    std::unique_ptr<CTextCanvas> m_surface;
    std::vector<std::string> m_history; // newest first
    int m_historyCursor = -1;
    std::string m_input;
    int m_caret = 0, m_anchor = 0;
    int m_width = 0, m_height = 0;
    RECT m_screenRect{}, m_layoutRect{};
    std::vector<std::string> m_output; // oldest first
    int m_depth = 256;
    int m_visibleLines = 0;
    int m_offset = 0;
    bool m_ctrl = false, m_shift = false;
    bool m_shown = false;
};
