#include <gtest/gtest.h>

#include <cstring>

#include "InterfaceTestSupport.h"
#include "platform/Time.h"
#include "ui/framework/Controls.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/InterfaceSurface.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/framework/MessageWindow.h"
#include "ui/framework/MouseCursor.h"
#include "ui/framework/ScreenFade.h"
#include "ui/framework/ScrollText.h"

namespace {

// The root at 800 x 600, so that screen pixels and layout units agree, and a frame time of our own.
class ControlsTest : public ::testing::Test, public CInterfaceFixture {
protected:
    ControlsTest() : CInterfaceFixture(800, 600)
    {
        GetVisualizator()->frameTime = 100;
        platform::SetTimeSource([this] { return now; });
    }
    ~ControlsTest() override
    {
        GetVisualizator()->frameTime = 0;
        platform::SetTimeSource(nullptr);
        g_settings.toolTipTime = 0.5f;
    }
    uint32_t now = 1000;
};

// The bottom screen of the box tests: it keeps the result it gets.
class CResultScreen : public CInterfaceScreen {
public:
    using CInterfaceScreen::CInterfaceScreen;
    void Create() override {}
    void Destroy() override {}
    void OnChildClosed(int r) override { result = r; }
    int result = -1;
};

void MoveCursor(int x, int y)
{
    g_mouseCursor.x = x;
    g_mouseCursor.y = y;
}

} // namespace

TEST_F(ControlsTest, ScrollBarArithmetic)
{
    CScrollBar bar(&root, 100, 100, 120, 300, 2.0f, 100, 0.5f);
    int position = -1;
    EXPECT_TRUE(bar.GetPos(position));
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(bar.GetPos(position));
    // The down arrow held: step x 16 units a second, 8 here; the frame is 0.1 s.
    bar.OnLButtonDown(0, 115, 295);
    EXPECT_TRUE(bar.IsHandled());
    EXPECT_EQ(root.GetCaptureHandler(), &bar);
    for (int i = 0; i < 10; ++i)
        bar.Tick();
    EXPECT_EQ(bar.Position(), 8);
    bar.OnLButtonUp(0, 0, 0);
    EXPECT_EQ(root.GetCaptureHandler(), nullptr);
    // A wheel notch over the content area scrolls by the step; over the bar nothing happens.
    CScrollBar wheel(&root, 100, 100, 120, 300, 2.0f, 100, 20.0f);
    wheel.SetPos(50);
    EXPECT_EQ(wheel.OnMouseWheel(0, 120, 105, 200), 1);
    wheel.Tick();
    EXPECT_EQ(wheel.Position(), 30);
    EXPECT_EQ(wheel.OnMouseWheel(0, 120, 115, 200), 0);
    // Dragging the thumb: the track runs from 126 to 274.
    wheel.SetPos(0);
    wheel.OnLButtonDown(0, 115, 126);
    EXPECT_EQ(wheel.GetScrollState(), SCROLL_DRAG);
    wheel.OnMouseMove(0, 115, 126 + 74);
    EXPECT_EQ(wheel.Position(), 50);
    wheel.OnMouseMove(0, 115, 500);
    EXPECT_EQ(wheel.Position(), 100);
    // A negative range is no range.
    wheel.SetRange(-5);
    EXPECT_EQ(wheel.GetRange(), 0);
    EXPECT_EQ(wheel.Position(), 0);
}

TEST_F(ControlsTest, TextButtonCyclesThroughItsChoices)
{
    CTextButton button(&root, 10, 10, 110, 30, "One");
    button.AddChoice("Two");
    button.AddChoice(nullptr);
    // A new button reports its first choice as a change, once.
    int choice = -1;
    EXPECT_TRUE(button.TakeChoiceChanged(choice));
    EXPECT_EQ(0, choice);
    EXPECT_FALSE(button.TakeChoiceChanged(choice));
    for (int expected : {1, 2, 0}) {
        button.OnLButtonDown(0, 20, 20);
        EXPECT_FALSE(button.IsHandled()); // the screen's walk goes on
        EXPECT_TRUE(button.TakeChoiceChanged(choice));
        EXPECT_EQ(choice, expected);
    }
}

TEST_F(ControlsTest, EditBoxRules)
{
    CEditBox box(&root, 100, 100, 300, 120);
    box.SetText("old");
    box.OnChar('n', 1, 0);
    EXPECT_EQ(box.GetText(), "n"); // the first character empties a preset text
    box.SetText("old");
    box.OnKeyDown(0x25, 1, 0); // Left keeps it, caret from the end
    box.OnChar('x', 1, 0);
    EXPECT_EQ(box.GetText(), "olxd");
    box.OnKeyDown(0x24, 1, 0); // Home
    box.OnKeyDown(0x2E, 1, 0); // Delete
    EXPECT_EQ(box.GetText(), "lxd");
    box.SetHandled(false);
    box.OnKeyDown(0x41, 1, 0);
    EXPECT_FALSE(box.IsHandled());
    // Classes: digits only refuses a letter (unhandled).
    box.Configure(EDIT_DIGITS, false, 1, 5, 0xFFFFFF, 0x0000FF);
    box.SetText("");
    box.SetHandled(false);
    box.OnChar('a', 1, 0);
    EXPECT_FALSE(box.IsHandled());
    for (char c : std::string("1234567"))
        box.OnChar(static_cast<uint8_t>(c), 1, 0);
    EXPECT_EQ(box.GetText(), "12345"); // the maximum length
    // A character that would make the text as wide as the box is refused.
    CEditBox narrow(&root, 0, 0, 30, 20);
    for (int i = 0; i < 20; ++i)
        narrow.OnChar('W', 1, 0);
    EXPECT_LT(root.GetTextExtent(narrow.GetText().c_str(), 1).cx, 30);
    EXPECT_GT(narrow.GetText().size(), 0u);
    // Ctrl held: nothing typed.
    root.OnKeyDown(17, 1, 0x1D);
    narrow.SetText("");
    narrow.OnChar('a', 1, 0);
    EXPECT_EQ(narrow.GetText(), "");
}

TEST_F(ControlsTest, HotRegionsRectanglesAndPolygons)
{
    CHotRegion region(&root);
    EXPECT_EQ(region.HitTest(0, 0), 0); // nothing set: disabled
    region.SetRect(10, 10, 20, 20);
    EXPECT_EQ(region.HitTest(10, 10), 1);
    EXPECT_EQ(region.HitTest(20, 15), 0); // right edge excluded
    region.AddPoint(0, 0);
    EXPECT_EQ(region.HitTest(5, 5), 0); // the first corner resets the rectangle
    region.AddPoint(100, 0);
    region.AddPoint(0, 100);
    EXPECT_EQ(region.HitTest(90, 90), 1); // still only the rectangle
    CHotRegion triangle(&root);
    // Clockwise on the screen (y down): inside; counter-clockwise: nothing but the edges.
    triangle.AddPoint(0, 0);
    triangle.AddPoint(100, 0);
    triangle.AddPoint(0, 100);
    EXPECT_EQ(triangle.HitTest(10, 10), 1);
    EXPECT_EQ(triangle.HitTest(90, 90), 0);
    CHotRegion backwards(&root);
    backwards.AddPoint(0, 0);
    backwards.AddPoint(0, 100);
    backwards.AddPoint(100, 0);
    EXPECT_EQ(backwards.HitTest(10, 10), 0);
    EXPECT_EQ(backwards.HitTest(50, 20), 0);
}

TEST_F(ControlsTest, TooltipAppearsAfterItsDelayAndFlipsAtTheEdges)
{
    CResultScreen* screen = new CResultScreen(&root);
    root.SetScreen(screen);
    CHotRegion* region = screen->AddHotRegion();
    region->SetRect(700, 500, 800, 600);
    region->SetTooltip("Some tip\nsecond line", 1, 7);
    CTooltip* tip = region->GetTooltip();
    GetVisualizator()->frameTime = 125;
    MoveCursor(790, 590);
    root.Update();
    for (int i = 0; i < 4; ++i)
        screen->UpdateTooltips(0);
    EXPECT_EQ(tip->GetState(), TOOLTIP_WAITING); // 0.5 s of 0.125 s frames
    screen->UpdateTooltips(0);
    EXPECT_EQ(tip->GetState(), TOOLTIP_APPEARING);
    ASSERT_EQ(tip->GetSurfaces().size(), 1u);
    // Past the bottom right: left to end at 800, up to end at the pointer.
    const RECT box = tip->GetSurfaces()[0]->GetRect();
    EXPECT_EQ(box.right, 800);
    EXPECT_EQ(box.bottom, 590);
    screen->UpdateTooltips(0);
    EXPECT_EQ(tip->GetState(), TOOLTIP_SHOWN);
    EXPECT_TRUE(region->IsTooltipShown());
    // Leaving takes it away at once.
    MoveCursor(10, 10);
    root.Update();
    screen->UpdateTooltips(0);
    screen->UpdateTooltips(0);
    EXPECT_EQ(tip->GetState(), TOOLTIP_IDLE);
    EXPECT_TRUE(tip->GetSurfaces().empty());
    // A delay of 0 switches tooltips off.
    g_settings.toolTipTime = 0.0f;
    MoveCursor(750, 550);
    root.Update();
    screen->UpdateTooltips(0);
    screen->UpdateTooltips(0);
    EXPECT_EQ(tip->GetState(), TOOLTIP_IDLE);
    MoveCursor(0, 0);
}

TEST_F(ControlsTest, MessageBoxResults)
{
    const struct {
        int flags;
        uint32_t key;
        int result;
    } cases[] = {{MB_BOX_CANCEL, 13, 0x40001}, {MB_BOX_OK, 27, 0x40002}, {MB_BOX_OK | MB_BOX_CANCEL, 13, 0x40001}};
    for (const auto& c : cases) {
        auto* below = new CResultScreen(&root);
        root.SetScreen(below);
        root.PushScreen(new CMessageBoxScreen(&root, "title", "text", 0x40000, c.flags), true, true);
        root.OnKeyDown(c.key, 1, 0);
        root.Update();
        EXPECT_EQ(below->result, c.result) << c.flags;
        EXPECT_EQ(root.GetScreenCount(), 1);
    }
    // Buttons: OK left of Cancel; a click beside them does nothing.
    auto* below = new CResultScreen(&root);
    root.SetScreen(below);
    auto* box = new CMessageBoxScreen(&root, "t", "x", 0x10000, MB_BOX_OK | MB_BOX_CANCEL);
    root.PushScreen(box, false, false);
    const int b = box->GetTop();
    ASSERT_EQ(box->GetHotRegions().size(), 2u);
    const RECT ok = box->GetHotRegions()[0]->GetRect(), cancel = box->GetHotRegions()[1]->GetRect();
    EXPECT_EQ(ok.left, 263);
    EXPECT_EQ(cancel.left, 463);
    EXPECT_GT(ok.top, b);
    root.OnLButtonDown(0, 100, 100);
    root.Update();
    EXPECT_EQ(below->result, -1);
    root.OnLButtonDown(0, cancel.left + 1, cancel.top + 1);
    root.Update();
    EXPECT_EQ(below->result, 0x10002);

    // Input: Escape leaves the buffer, Enter writes it.
    char buffer[51] = "name";
    for (uint32_t key : {27u, 13u}) {
        root.PushScreen(new CMessageBoxScreen(&root, "t", buffer, 0x50000, MB_BOX_OK | MB_BOX_CANCEL | MB_BOX_INPUT),
                        false, false);
        root.OnChar('z', 1, 0);
        root.OnKeyDown(key, 1, 0);
        root.Update();
    }
    EXPECT_EQ(std::string(buffer), "z");
    EXPECT_EQ(below->result, 0x50001);

    // The quit box never closes through OK.
    root.PushScreen(new CMessageBoxScreen(&root, "t", "x", kQuitBoxBase, MB_BOX_OK | MB_BOX_CANCEL), false, false);
    root.OnKeyDown(13, 1, 0);
    root.Update();
    EXPECT_EQ(root.GetScreenCount(), 2);
    EXPECT_EQ(host.calls.back(), "quit");
}

TEST_F(ControlsTest, MessageWindowColoursWrapsAndExpires)
{
    CMessageWindow* window = root.GetMessageWindow();
    window->AddMessage("^4Bob^7: hi");
    ASSERT_EQ(window->GetLines().size(), 1u);
    EXPECT_EQ(window->GetLines().back().plain, "Bob: hi");
    window->AddMessage("a^xb^");
    EXPECT_EQ(window->GetLines().back().plain, "ab");
    EXPECT_EQ(window->GetLines().back().tagged, "a^7b^7");
    EXPECT_EQ(CMessageWindow::ColourOfCode(4), 0x0000FFu);
    EXPECT_EQ(CMessageWindow::ColourOfCode(3), 0xFFFF00u);
    // A word wider than 780 is broken where it overflows.
    window->AddMessage(std::string(400, 'W').c_str());
    EXPECT_GE(window->GetLines().size(), 4u);
    for (const auto& line : window->GetLines())
        EXPECT_LE(root.GetTextExtent(line.plain.c_str(), 1).cx, 780);
    for (int i = 0; i < 20; ++i)
        window->AddMessage("line");
    EXPECT_EQ(window->GetLines().size(), 12u);
    now += 20001;
    window->AddMessage("new");
    window->ExpireLines();
    EXPECT_EQ(window->GetLines().size(), 1u);
    // The input line: 200 characters at most.
    window->OpenInput(true);
    for (int i = 0; i < 250; ++i)
        window->OnChar('.', 1, 0);
    EXPECT_LE(window->GetInputText().size(), 200u);
    EXPECT_LT(root.GetTextExtent(window->GetInputText().c_str(), 1).cx, 780);
    EXPECT_GT(root.GetTextExtent((window->GetInputText() + ".").c_str(), 1).cx + 0, 779);
}

TEST_F(ControlsTest, FadeSteps)
{
    CScreenFade fade;
    fade.Start(1000);
    EXPECT_EQ(fade.Step(now + 500), 127);
    EXPECT_EQ(fade.Step(now + 5000), 255); // held black
    EXPECT_TRUE(fade.active);
    fade.Start(-1000);
    EXPECT_EQ(fade.Step(now + 500), 127);
    EXPECT_EQ(fade.Step(now + 1001), -1);
    EXPECT_FALSE(fade.active);
    fade.Start(0);
    EXPECT_EQ(fade.Step(now + 10), 255);
}

TEST_F(ControlsTest, ScrollTextMarkupAndLayout)
{
    ScrollText text(&root, "\x07" "F2Title\x07" "F1body words\nnext", 100, 100, 400, 400, 2.0f);
    const auto& runs = text.GetRuns();
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[0]->kind, CTextRun::FORMAT);
    EXPECT_FALSE(static_cast<const CFormatRun*>(runs[0].get())->lineBreak); // no empty first line
    EXPECT_EQ(static_cast<const CFormatRun*>(runs[0].get())->font, 2);
    EXPECT_TRUE(static_cast<const CFormatRun*>(runs[2].get())->lineBreak); // a font symbol inside breaks
    EXPECT_EQ(text.GetLines().size(), 3u);
    EXPECT_EQ(text.GetRange(), 0); // shorter than the box
    // Colour symbol: r + 256 g + 65536 b.
    text.SetText("\x07" "C\x01\x02\x03word");
    EXPECT_EQ(static_cast<const CFormatRun*>(text.GetRuns()[0].get())->colour, 0x030201u);
    // A long text scrolls; AddText ends at the new end.
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += "word ";
    text.SetText(longText.c_str());
    EXPECT_GT(text.GetRange(), 0);
    text.SetPos(10);
    text.AddText(longText.c_str());
    EXPECT_EQ(text.Position(), text.GetRange());
    // An unknown symbol is fatal.
    EXPECT_THROW(text.SetText("\x07Q"), CFatalReport);
}
