/*
 * Drives the console window and the statistics panel without a real display. Both are given a fake
 * host, which supplies a screen size and hands out canvases that record drawing calls instead of
 * painting. The tests send text, characters and virtual key codes, then check the state of the
 * object or the recorded texts, fills and caret position. The line executor and the statistics are
 * shared by the whole process, so the tests that use them reset them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Statistics.h"
#include "runtime/ConsoleWindow.h"
#include "runtime/StatisticsPanel.h"

namespace {

// A surface that records what is drawn on it; text is 7 pixels per character.
struct SDrawnText {
    std::string text;
    RECT rect;
    uint32_t colour;
    bool right;
};

// Texts go to a vector owned by the host, while fills and the caret position stay in the canvas
// itself. The host must therefore outlive the canvas.
class RecordingCanvas : public CTextCanvas {
public:
    explicit RecordingCanvas(std::vector<SDrawnText>* texts, bool font) : m_texts(texts), m_font(font) {}
    bool HasFont() const override { return m_font; }
    void FillRect(const RECT& rect, uint32_t colour) override { fills.push_back({"", rect, colour, false}); }
    void DrawText(const std::string& text, const RECT& rect, uint32_t colour, bool right) override
    {
        m_texts->push_back({text, rect, colour, right});
    }
    int MeasureText(const std::string& text) override { return 7 * static_cast<int>(text.size()); }
    // Keeps only the starting x of the latest line, which is enough to locate the caret.
    void DrawLine(int x0, int, int, int, int, uint32_t) override { lastCaretX = x0; }
    std::vector<SDrawnText> fills;
    int lastCaretX = -1;

private:
    std::vector<SDrawnText>* m_texts;
    bool m_font;
};

// Its size and font flag can be changed between calls. A new size counts from the next time a
// rectangle is set, and the font flag is passed to each canvas when it is made.
class RecordingHost : public CTextPanelHost {
public:
    int GetScreenWidth() const override { return width; }
    int GetScreenHeight() const override { return height; }
    CTextCanvas* CreateTextSurface(const RECT& rect, int kind, const char*, int) override
    {
        ++surfacesMade;
        lastKind = kind;
        lastRect = rect;
        // Starts the record afresh, so texts holds only what was drawn since the latest surface
        // was made.
        texts.clear();
        // The host keeps this pointer just to look at the canvas and does not delete it. It refers
        // to the latest surface only, so read it again after anything that remakes the surface.
        canvas = new RecordingCanvas(&texts, font);
        return canvas;
    }
    int width = 800, height = 600;
    bool font = true;
    int surfacesMade = 0, lastKind = 0;
    RECT lastRect{};
    RecordingCanvas* canvas = nullptr;
    std::vector<SDrawnText> texts;
};

std::vector<std::string> g_executed;
int RecordLine(const std::string& line)
{
    g_executed.push_back(line);
    // An arbitrary value that lets a test see the executor's result come back through OnChar.
    return 7;
}

void Type(CConsoleWindow& console, const std::string& text)
{
    // The cast keeps characters above 127 from turning into huge values through sign extension
    // where char is signed.
    for (char c : text)
        console.OnChar(static_cast<unsigned char>(c));
}

TEST(ConsoleWindow, RectanglesAreClampedAndGiveTheVisibleLines)
{
    RecordingHost host;
    CConsoleWindow console(&host);
    EXPECT_EQ(800, console.GetWidth());
    EXPECT_EQ(150, console.GetHeight());
    EXPECT_EQ(7, console.GetVisibleLines()); // (150 - 24) / 15 - 1
    EXPECT_EQ(256, console.GetDepth());
    EXPECT_FALSE(console.IsShown());

    // 50 x 50 is below the smallest size, so the width is raised to 76 and the height to 69.
    console.SetRect({0, 0, 50, 50});
    EXPECT_EQ(76, console.GetWidth());
    EXPECT_EQ(69, console.GetHeight());
    EXPECT_EQ(76, console.GetScreenRect().right);

    host.width = 1600;
    host.height = 1200;
    // Rectangles are given for a screen of 800 x 600 and scaled to the real one. At 1600 x 1200
    // everything doubles: left 200 becomes 400 and bottom 450 becomes 900.
    console.SetRect({200, 150, 600, 450});
    EXPECT_EQ((RECT{400, 300, 1200, 900}.left), console.GetScreenRect().left);
    EXPECT_EQ(800, console.GetWidth());
    EXPECT_EQ(600, console.GetHeight());
    // The layout rectangle keeps the unscaled coordinates, so its right edge is still 600 while
    // the one on screen is 1200.
    EXPECT_EQ(600, console.GetLayoutRect().right);

    // This screen is smaller than the smallest console, which shows that the screen limit wins
    // over the minimum of 76 x 69.
    host.width = 60;
    host.height = 40;
    console.SetRect({0, 0, 800, 600});
    EXPECT_EQ(60, console.GetWidth()); // never wider than the screen
    EXPECT_EQ(40, console.GetHeight());
}

TEST(ConsoleWindow, ShowingMakesTheSurfaceAndMovingRemakesIt)
{
    RecordingHost host;
    CConsoleWindow console(&host);
    console.Show(true);
    EXPECT_EQ(1, host.surfacesMade);
    EXPECT_EQ(CConsoleWindow::kSurfaceKind, host.lastKind);
    console.SetRect({0, 450, 800, 600});
    EXPECT_EQ(2, host.surfacesMade);
    EXPECT_EQ(450, host.lastRect.top);
    console.Show(false);
    // While the console is hidden a new rectangle is only stored, so the surface count stays at 2.
    console.SetRect({0, 0, 800, 150});
    EXPECT_EQ(2, host.surfacesMade);
}

TEST(ConsoleWindow, TextIsSplitIntoLinesAndContinued)
{
    RecordingHost host;
    CConsoleWindow console(&host);
    // No newline ends this text, so the next call continues the same line. A closing newline, in
    // turn, leaves an empty line open, which is the last entry in the expected list.
    console.AddText("first");
    console.AddText(" part\nsecond\n");
    console.AddText("third\n");
    console.AddText("  indented\r\n");
    // Each piece is trimmed of white space at both ends before it joins the lines.
    EXPECT_EQ((std::vector<std::string>{"firstpart", "second", "third", "indented", ""}), console.GetOutputLines());

    // The open empty line counts towards the depth, so a depth of 2 leaves just one finished line.
    console.SetHistoryDepth(2);
    EXPECT_EQ((std::vector<std::string>{"indented", ""}), console.GetOutputLines());
    console.AddText("a\nb\nc\n");
    EXPECT_EQ(2u, console.GetOutputLines().size());
}

TEST(ConsoleWindow, DrawingShowsTheNewestLinesAndScrollMarks)
{
    RecordingHost host;
    CConsoleWindow console(&host);
    // Twelve finished lines and the open one make 13, more than the 7 that fit, so some must be
    // hidden.
    for (int i = 0; i < 12; ++i)
        console.AddText("line " + std::to_string(i) + "\n");
    console.Show(true);
    // The last line is the empty one the next message continues; above it lines 11 down to 6.
    std::vector<SDrawnText> drawn;
    // Picks the output by colour, which leaves out the input line drawn on the same canvas.
    for (const SDrawnText& t : host.texts)
        if (t.colour == CConsoleWindow::kOutputColour)
            drawn.push_back(t);
    std::vector<std::string> lines;
    for (const SDrawnText& t : drawn)
        lines.push_back(t.text);
    EXPECT_EQ((std::vector<std::string>{"", "line 11", "line 10", "line 9", "line 8", "line 7", "line 6", "+"}), lines);
    // Lines are drawn from the bottom up, 15 pixels apart: the newest at 104, the next at 89.
    EXPECT_EQ(150 - 46, drawn[0].rect.top);
    EXPECT_EQ(150 - 46 - 15, drawn[1].rect.top);
    EXPECT_EQ(8, drawn.back().rect.top); // older lines hidden above
    EXPECT_TRUE(drawn.back().right);

    host.texts.clear();
    console.OnKeyDown(33); // Page Up
    EXPECT_EQ(1, console.GetScrollOffset());
    console.AddText("more\n");
    EXPECT_EQ(3, console.GetScrollOffset()); // the same lines stay in view
    // Control is not released again in this test, so the End key below also counts as Control+End.
    console.OnKeyDown(17);
    console.OnKeyDown(36); // Control+Home: the oldest lines
    // By now there are 14 lines including the open one. With 7 visible, the largest offset is 7.
    EXPECT_EQ(14 - 7, console.GetScrollOffset());
    console.OnKeyDown(33);
    EXPECT_EQ(7, console.GetScrollOffset()); // never past the oldest
    console.OnKeyDown(35); // Control+End
    EXPECT_EQ(0, console.GetScrollOffset());
    console.OnKeyDown(34);
    EXPECT_EQ(0, console.GetScrollOffset());
}

TEST(ConsoleWindow, EnterRunsTheLineAndKeepsThirtyInHistory)
{
    RecordingHost host;
    CConsoleWindow console(&host);
    SetConsoleLineExecutor(RecordLine);
    g_executed.clear();
    Type(console, "help me");
    // Enter passes the line to the executor, returns its result, clears the input and echoes the
    // line behind the prompt.
    EXPECT_EQ(7, console.OnChar(13));
    EXPECT_EQ((std::vector<std::string>{"help me"}), g_executed);
    EXPECT_EQ("", console.GetInputLine());
    EXPECT_EQ("> help me", console.GetOutputLines()[0]);

    // With "help me" this makes 31 commands, one more than the history holds, so the oldest drops
    // out. The newest stands at the front.
    for (int i = 1; i <= 30; ++i) {
        Type(console, "cmd" + std::to_string(i));
        console.OnChar(13);
    }
    ASSERT_EQ(30u, console.GetHistory().size());
    EXPECT_EQ("cmd30", console.GetHistory().front());
    EXPECT_EQ("cmd1", console.GetHistory().back());

    // Up walks to older entries and puts the caret at the end of the recalled line.
    console.OnKeyDown(38);
    EXPECT_EQ("cmd30", console.GetInputLine());
    EXPECT_EQ(5, console.GetCaret());
    console.OnKeyDown(38);
    EXPECT_EQ("cmd29", console.GetInputLine());
    // The first Down returns to cmd30, and the second goes past the newest entry to an empty line.
    console.OnKeyDown(40);
    console.OnKeyDown(40);
    EXPECT_EQ("", console.GetInputLine());
    SetConsoleLineExecutor(nullptr);
}

TEST(ConsoleWindow, UpOnAnEmptyHistoryLeavesTheLineEmpty)
{
    RecordingHost host;
    CConsoleWindow console(&host);
    Type(console, "abc");
    // With no entry to recall, Up still replaces the typed text.
    console.OnKeyDown(38);
    EXPECT_EQ("", console.GetInputLine());
}

TEST(ConsoleWindow, EditingKeysAndSelections)
{
    RecordingHost host;
    CConsoleWindow console(&host);
    // The steps run on one console, and each starts from the text, caret, selection and held keys
    // left by the one before, so their order matters. Caret and anchor are equal when nothing is
    // selected.
    struct Step {
        std::vector<uint32_t> keysDown; // virtual keys; 0x10000 + c types the character c
        std::string line;
        int caret, anchor;
    } steps[] = {
        {{0x10000 + 'a', 0x10000 + 'b', 0x10000 + 'c', 0x10000 + 'd'}, "abcd", 4, 4},
        {{37, 37}, "abcd", 2, 2},
        {{0x10000 + 'X'}, "abXcd", 3, 3},
        {{0x10000 + 8}, "abcd", 2, 2},
        {{46}, "abd", 2, 2},
        {{16, 36}, "abd", 0, 2},             // Shift+Home selects to the start
        {{0x10000 + 'Z'}, "Zd", 1, 1},       // typing replaces the selection
        {{35}, "Zd", 2, 0 + 1},              // Shift is still down: End extends
        {{46}, "Z", 1, 1},                   // Delete removes the selection
        {{37, 37, 37}, "Z", 0, 1},           // the caret stops at the start
        {{0x10000 + 8}, "", 0, 0},           // Backspace removes the selection
        {{0x10000 + 9}, "", 0, 0},           // Tab types nothing
        {{17, 0x10000 + 'q'}, "", 0, 0},     // nothing is typed with Control held
        {{0x20000 + 17, 0x20000 + 16, 0x10000 + 'q', 0x10000 + 27}, "", 0, 0},
        {{0x10000 + 8, 46}, "", 0, 0},       // nothing to delete
    };
    for (const Step& step : steps) {
        for (uint32_t key : step.keysDown) {
            // Codes from 0x20000 upwards release a key. They must be tested first, because they
            // would also pass the check for typed characters.
            if (key >= 0x20000)
                console.OnKeyUp(key - 0x20000);
            else if (key >= 0x10000)
                console.OnChar(key - 0x10000);
            else
                console.OnKeyDown(key);
        }
        EXPECT_EQ(step.line, console.GetInputLine());
        EXPECT_EQ(step.caret, console.GetCaret()) << step.line;
        EXPECT_EQ(step.anchor, console.GetAnchor()) << step.line;
    }
}

TEST(ConsoleWindow, TheInputLineDrawsThePromptTheSelectionAndTheCaret)
{
    RecordingHost host;
    CConsoleWindow console(&host);
    console.Show(true);
    Type(console, "abc");
    // Shift+Left moves the caret from 3 to 2 and leaves the anchor at 3, which selects the "c".
    console.OnKeyDown(16);
    console.OnKeyDown(37);
    RecordingCanvas& canvas = *host.canvas;
    EXPECT_EQ("> abc", host.texts.back().text);
    EXPECT_EQ(CConsoleWindow::kInputColour, host.texts.back().colour);
    EXPECT_EQ(127, host.texts.back().rect.top); // height - 23
    // The text starts at x = 8, and four characters of 7 pixels precede the caret: the two of the
    // prompt, then "ab". The selection begins at the same x = 36 and is one character wide.
    EXPECT_EQ(8 + 7 * 4, canvas.lastCaretX);
    const SDrawnText& selection = canvas.fills.back();
    EXPECT_EQ(CConsoleWindow::kSelectionColour, selection.colour);
    EXPECT_EQ(8 + 28, selection.rect.left);
    EXPECT_EQ(8 + 35, selection.rect.right);

    // Without a font nothing is drawn.
    RecordingHost fontless;
    fontless.font = false;
    CConsoleWindow quiet(&fontless);
    quiet.Show(true);
    quiet.AddText("text\n");
    EXPECT_TRUE(fontless.texts.empty());
}

TEST(StatisticsPanel, RectanglesAreClampedAndLinesStopAtTheBottom)
{
    RecordingHost host;
    CStatisticsPanel panel;
    panel.Create(&host);
    EXPECT_EQ(280, panel.GetScreenRect().right - panel.GetScreenRect().left);

    host.width = 400;
    host.height = 300;
    // At 400 x 300 the layout is halved. The result is below the smallest panel, so it grows to
    // 100 x 15 while its left edge stays at 50.
    panel.SetRect({100, 100, 200, 110}); // 50 by 5 screen pixels
    EXPECT_EQ(100, panel.GetScreenRect().right - panel.GetScreenRect().left);
    EXPECT_EQ(15, panel.GetScreenRect().bottom - panel.GetScreenRect().top);
    EXPECT_EQ(50, panel.GetScreenRect().left);

    // The statistics are global, so entries left by other code would change the number of lines
    // drawn.
    GetStatistics().Clear();
    // Set out of order on purpose: the panel is expected to list them by name.
    for (const char* name : {"d", "a", "c", "b", "e"})
        GetStatistics().Set(name, std::string("v") + name);
    host.width = 800;
    host.height = 600;
    panel.SetRect({10, 10, 290, 50}); // 40 pixels: lines at 0, 15 and 30
    panel.Show(true);
    // Three lines fit, with four texts each, because name and value are both drawn as a shadow and
    // again in the text colour. "d" and "e" find no room.
    ASSERT_EQ(12u, host.texts.size());
    EXPECT_EQ("a", host.texts[0].text);
    EXPECT_EQ(CStatisticsPanel::kShadowColour, host.texts[0].colour);
    // The shadow of the name lies one pixel lower than the text itself, whose line begins at 0.
    EXPECT_EQ(1, host.texts[0].rect.top);
    EXPECT_EQ("va", host.texts[3].text);
    EXPECT_EQ(140, host.texts[3].rect.left);
    EXPECT_EQ(CStatisticsPanel::kTextColour, host.texts[3].colour);
    EXPECT_EQ("c", host.texts[10].text);
    EXPECT_EQ(30, host.texts[10].rect.top);

    // Redrawn only when more than 500 ms have passed.
    const uint32_t shown = 1000;
    // This redraw sets the time from which the next two calls are measured: 100 ms later is too
    // soon, 501 ms later is enough.
    panel.Tick(shown + 600 + 0x7FFFFFFF); // any later time redraws
    GetStatistics().Clear();
    GetStatistics().Set("z", "1");
    host.texts.clear();
    panel.Tick(shown + 600 + 0x7FFFFFFF + 100);
    EXPECT_TRUE(host.texts.empty());
    panel.Tick(shown + 600 + 0x7FFFFFFF + 501);
    // One statistic remains, which gives one line of four texts.
    EXPECT_EQ(4u, host.texts.size());
    panel.Show(false);
    EXPECT_FALSE(panel.IsVisible());
    GetStatistics().Clear();
}

} // namespace
