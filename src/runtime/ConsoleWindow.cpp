/*
 * Keeps a list of output lines and one editable input line, and draws both on a surface that
 * exists only while the console is shown. OnKeyDown takes key codes for moving, scrolling and
 * history, OnChar takes characters for editing; Enter files the line in the history, echoes it
 * through AddText and hands it to the executor. Text and caret are kept up without a surface too,
 * so Show can draw them afresh. The draw methods also clamp the scroll offset, caret and anchor,
 * so the key handlers may push the offset out of range.
 */
#include "runtime/ConsoleWindow.h"

#include <algorithm>

#include "core/base/StringHelpers.h"


namespace {

ConsoleLineExecutor g_consoleLineExecutor = nullptr;

// The smallest console the drawing still fits in.
constexpr int kMinimumWidth = 76;
constexpr int kMinimumHeight = 69;

// These are key codes for OnKeyDown and OnKeyUp, the next group character codes for OnChar. The
// two must not be mixed: 46 is the Delete key here but a full stop as a character.
constexpr uint32_t kShiftKey = 16, kControlKey = 17, kPageUpKey = 33, kPageDownKey = 34, kEndKey = 35,
                   kHomeKey = 36, kLeftKey = 37, kUpKey = 38, kRightKey = 39, kDownKey = 40, kDeleteKey = 46;
constexpr uint32_t kBackspace = 8, kTab = 9, kEnter = 13, kEscape = 27;

} // namespace

void SetConsoleLineExecutor(ConsoleLineExecutor executor) { g_consoleLineExecutor = executor; }

CConsoleWindow::CConsoleWindow(CTextPanelHost* host) : m_host(host)
{
    SetRect({0, 0, 800, 150});
    m_depth = 256;
    DrawOutput();
}

CConsoleWindow::~CConsoleWindow() = default;

// Raises the size to the minimum first and then limits it to the screen, so on a tiny screen the
// screen wins. The top left corner stays, and the layout rectangle is computed back from the
// corrected one so that both agree.
void CConsoleWindow::SetRect(const RECT& layoutRect)
{
    RECT rect = m_host->ScaleRectToScreen(layoutRect);
    m_width = std::min(std::max(rect.right - rect.left, kMinimumWidth), m_host->GetScreenWidth());
    m_height = std::min(std::max(rect.bottom - rect.top, kMinimumHeight), m_host->GetScreenHeight());
    m_visibleLines = (m_height - 24) / kLineHeight - 1;
    rect.right = rect.left + m_width;
    rect.bottom = rect.top + m_height;
    m_screenRect = rect;
    m_layoutRect = m_host->ScaleRectToLayout(rect);
    if (m_shown) {
        // Show(true) makes a surface only if there is none, so the old one has to go first to get
        // one of the new size.
        Show(false);
        Show(true);
    }
}

void CConsoleWindow::SetHistoryDepth(int depth)
{
    m_depth = depth;
    DropOldestLines();
    DrawOutput();
}

// Hiding frees the surface but keeps the lines and the input; the draw methods then return early
// until the next Show(true).
void CConsoleWindow::Show(bool on)
{
    m_shown = on;
    if (on) {
        if (m_surface == nullptr)
            m_surface.reset(m_host->CreateTextSurface(m_layoutRect, kSurfaceKind, "Courier New", 90));
        DrawOutput();
        DrawInputLine();
    } else {
        m_surface.reset();
    }
}

void CConsoleWindow::DropOldestLines()
{
    // A negative depth counts as 0. With a depth of 256 and 260 lines, the first 4 go.
    const size_t keep = static_cast<size_t>(std::max(m_depth, 0));
    if (m_output.size() > keep)
        m_output.erase(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(m_output.size() - keep));
}

void CConsoleWindow::AddText(const std::string& text)
{
    // Split at line feeds, keeping empty parts, each part trimmed of white space at both ends.
    CStringArray parts;
    SplitString(text, parts, '\n');
    // The first part continues the last line and only the others start new ones. A line feed at
    // the end therefore leaves an empty last line, which the next text fills.
    if (m_output.empty())
        m_output.push_back(parts[0]);
    else
        m_output.back() += parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        m_output.push_back(parts[i]);
    // Keep the same lines in view while the reader looks further back.
    if (m_offset != 0)
        m_offset += static_cast<int>(parts.size());
    DropOldestLines();
    DrawOutput();
}

// Entry 0 is the newest. A cursor before it or past the oldest entry stands for an empty input
// line.
void CConsoleWindow::LoadHistoryLine()
{
    if (m_historyCursor < 0 || m_historyCursor >= static_cast<int>(m_history.size()))
        m_input.clear();
    else
        m_input = m_history[static_cast<size_t>(m_historyCursor)];
    m_caret = m_anchor = static_cast<int>(m_input.size());
    DrawInputLine();
}

// Caret and anchor may be in either order; both end at the lower position. Drawing is left to the
// caller.
void CConsoleWindow::DeleteSelection()
{
    const int from = std::min(m_caret, m_anchor), to = std::max(m_caret, m_anchor);
    m_input.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    m_caret = m_anchor = from;
}

void CConsoleWindow::SetInputChanged()
{
    m_caret = std::clamp(m_caret, 0, static_cast<int>(m_input.size()));
    m_anchor = std::clamp(m_anchor, 0, static_cast<int>(m_input.size()));
    DrawInputLine();
}

void CConsoleWindow::OnKeyDown(uint32_t key)
{
    const int length = static_cast<int>(m_input.size());
    switch (key) {
    case kShiftKey:
        m_shift = true;
        break;
    case kControlKey:
        m_ctrl = true;
        break;
    case kPageUpKey:
        // Not limited here: DrawOutput brings the offset back into range.
        m_offset += m_ctrl ? m_visibleLines : 1;
        DrawOutput();
        break;
    case kPageDownKey:
        m_offset -= m_ctrl ? m_visibleLines : 1;
        DrawOutput();
        break;
    case kEndKey:
        if (m_ctrl) {
            m_offset = 0;
            DrawOutput();
        } else {
            m_caret = length;
            if (!m_shift)
                m_anchor = m_caret;
            SetInputChanged();
        }
        break;
    case kHomeKey:
        if (m_ctrl) {
            m_offset = std::max(0, static_cast<int>(m_output.size()) - m_visibleLines);
            DrawOutput();
        } else {
            m_caret = 0;
            if (!m_shift)
                m_anchor = m_caret;
            SetInputChanged();
        }
        break;
    case kLeftKey:
    case kRightKey:
        m_caret = std::clamp(m_caret + (key == kLeftKey ? -1 : 1), 0, length);
        // Without Shift the anchor follows the caret and the selection ends; with Shift it stays
        // behind and the stretch between them is selected.
        if (!m_shift)
            m_anchor = m_caret;
        SetInputChanged();
        break;
    case kUpKey:
        // The cursor may go one past the oldest entry: with two entries, three presses from -1
        // show the newest, the older and then an empty line.
        if (m_historyCursor < static_cast<int>(m_history.size()))
            ++m_historyCursor;
        LoadHistoryLine();
        break;
    case kDownKey:
        if (m_historyCursor >= 0)
            --m_historyCursor;
        LoadHistoryLine();
        break;
    case kDeleteKey:
        if (HasSelection())
            DeleteSelection();
        else if (m_caret >= 0 && m_caret < length)
            m_input.erase(static_cast<size_t>(m_caret), 1);
        SetInputChanged();
        break;
    default:
        break;
    }
}

// Returns the executor's answer for Enter when one is set, and 0 in all other cases.
int CConsoleWindow::OnChar(uint32_t c)
{
    switch (c) {
    case kBackspace:
        if (HasSelection()) {
            DeleteSelection();
        } else if (m_caret > 0 && m_caret <= static_cast<int>(m_input.size())) {
            m_input.erase(static_cast<size_t>(m_caret - 1), 1);
            m_anchor = --m_caret;
        }
        SetInputChanged();
        return 0;
    case kTab:
        return 0;
    case kEnter: {
        // The copy is needed because m_input is cleared before the line is echoed and executed.
        const std::string line = m_input;
        m_history.insert(m_history.begin(), line);
        if (static_cast<int>(m_history.size()) > kHistoryLimit)
            m_history.pop_back();
        m_historyCursor = -1;
        m_input.clear();
        m_caret = m_anchor = 0;
        Redraw();
        AddText("> " + line + "\n");
        // The executor runs last, when the input is empty again and the echo is written, so text
        // it adds follows the echo.
        return g_consoleLineExecutor != nullptr ? g_consoleLineExecutor(line) : 0;
    }
    case kEscape:
        m_input.clear();
        m_caret = m_anchor = 0;
        SetInputChanged();
        return 0;
    default:
        if (m_ctrl)
            return 0;
        if (HasSelection())
            DeleteSelection();
        // The iterator below must lie within the text, so the caret is clamped before it is used.
        m_caret = std::clamp(m_caret, 0, static_cast<int>(m_input.size()));
        m_input.insert(m_input.begin() + m_caret, static_cast<char>(c));
        m_anchor = ++m_caret;
        SetInputChanged();
        return 0;
    }
}

void CConsoleWindow::OnKeyUp(uint32_t key)
{
    if (key == kShiftKey)
        m_shift = false;
    else if (key == kControlKey)
        m_ctrl = false;
}

void CConsoleWindow::Redraw()
{
    if (m_surface == nullptr)
        return;
    DrawOutput();
    DrawInputLine();
}

void CConsoleWindow::DrawOutput()
{
    const int lines = static_cast<int>(m_output.size());
    // Done even without a surface, so the offset stays valid while hidden. With 100 lines and 8
    // visible it ranges from 0 to 92; with fewer lines than fit, the outer max makes it 0.
    m_offset = std::max(0, std::min(m_offset, lines - m_visibleLines));
    if (m_surface == nullptr || !m_surface->HasFont())
        return;
    CTextCanvas& canvas = *m_surface;
    canvas.FillRect({0, 0, m_width, m_height - kInputHeight}, kBackgroundColour);
    RECT rect{kMargin, m_height - 46, m_width - 18, m_height - 26};
    int index = lines - m_offset - 1;
    for (int shown = 0; shown < m_visibleLines && index >= 0; ++shown, --index) {
        canvas.DrawText(m_output[static_cast<size_t>(index)], rect, kOutputColour, false);
        rect.top -= kLineHeight;
        rect.bottom -= kLineHeight;
    }
    if (m_offset > 0)
        canvas.DrawText("+", {m_width - 18, m_height - 46, m_width - 8, m_height - 31}, kOutputColour, true);
    if (lines - m_offset > m_visibleLines)
        canvas.DrawText("+", {m_width - 18, 8, m_width - 8, 23}, kOutputColour, true);
    canvas.Present();
}

void CConsoleWindow::DrawInputLine()
{
    const int length = static_cast<int>(m_input.size());
    m_caret = std::clamp(m_caret, 0, length);
    m_anchor = std::clamp(m_anchor, 0, length);
    if (m_surface == nullptr || !m_surface->HasFont())
        return;
    CTextCanvas& canvas = *m_surface;
    // Clears only its own strip, as DrawOutput clears only the part above, so either can be
    // redrawn alone.
    canvas.FillRect({0, m_height - kInputHeight, m_width, m_height}, kBackgroundColour);
    // The prompt is measured along with the text, so that the caret lands behind the right
    // character.
    const int caretX = canvas.MeasureText("> " + m_input.substr(0, static_cast<size_t>(m_caret)));
    if (HasSelection()) {
        const int anchorX = canvas.MeasureText("> " + m_input.substr(0, static_cast<size_t>(m_anchor)));
        const int left = kMargin + std::min(caretX, anchorX);
        const int right = std::min(kMargin + std::max(caretX, anchorX), m_width - 16);
        // The selection is filled before the text is drawn, or it would cover the letters.
        canvas.FillRect({left, m_height - 23, right, m_height - 23 + kLineHeight}, kSelectionColour);
    }
    canvas.DrawText("> " + m_input, {kMargin, m_height - 23, m_width - kMargin, m_height - 3}, kInputColour, false);
    if (caretX < m_width - 16)
        canvas.DrawLine(caretX + kMargin, m_height - 23, caretX + kMargin, m_height - 8, 2, kInputColour);
    canvas.Present();
}
