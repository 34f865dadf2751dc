// The rich-text reader, its layout and the scrolling surface that shows it.
#include <gtest/gtest.h>

#include <cstring>

#include "InterfaceTestSupport.h"
#include "ui/framework/RichEditWindow.h"
#include "ui/framework/RichText.h"

namespace {

CRichDocument ReadRich(const std::string& text) { return ParseRichText(text.data(), text.size()); }

// The paragraphs' runs as "text|flags" lines, flags: b bold, i italic, f font, s half points,
// c colour; paragraphs end with "/" and their alignment.
std::string Describe(const CRichDocument& document)
{
    // A bold "b" in the default style gives "[b|bf0s24c0]", and the paragraph then ends with "/0
    // ". A document without paragraphs gives an empty string.
    std::string out;
    for (const CRichParagraph& paragraph : document.paragraphs) {
        for (const CRichRun& run : paragraph.runs)
            out += "[" + run.text + "|" + (run.style.bold ? "b" : "") + (run.style.italic ? "i" : "") + "f" +
                   std::to_string(run.style.font) + "s" + std::to_string(run.style.halfPoints) + "c" +
                   std::to_string(run.style.colour) + "]";
        out.append("/").append(std::to_string(paragraph.alignment)).append(" ");
    }
    return out;
}

// The windows under test read the time through RichClock, so scrolling depends on the steps a test
// makes and not on real time. The value carries over between tests; one that scrolls sets its own
// start.
float g_richClock = 0.0f;
float RichClock() { return g_richClock; }

// Each test gets a fresh root on the default 200 x 150 display, and the window sizes checked below
// depend on that size.
class RichEditWindowTest : public ::testing::Test, public CInterfaceFixture {};

} // namespace

TEST(RichTextTest, ReadsTheSubsetIntoStyledRuns)
{
    const struct {
        const char* text;
        const char* runs;
    } cases[] = {
        {"{\\rtf1 Hello}", "[Hello|f0s24c0]/0 "},
        {"{\\rtf1 a\\b b\\b0 c\\i d\\i0}", "[a|f0s24c0][b|bf0s24c0][c|f0s24c0][d|if0s24c0]/0 "},
        {"{\\rtf1 {\\b bold} plain}", "[bold|bf0s24c0][ plain|f0s24c0]/0 "},
        {"{\\rtf1\\qc one\\par\\pard two\\qr\\par}", "[one|f0s24c0]/1 [two|f0s24c0]/2 "},
        {"{\\rtf1\\fs40 big\\fs1 tiny\\fs99999 huge}", "[big|f0s40c0][tiny|f0s2c0][huge|f0s288c0]/0 "},
        {"{\\rtf1 \\'e9\\\\\\{\\}\\~x}", "[\xE9\\{} x|f0s24c0]/0 "},
        {"{\\rtf1 a\\line b\\tab c}", "[a\nb c|f0s24c0]/0 "},
        {"{\\rtf1 \\u233?x \\u20013?y}", "[\xE9x ?y|f0s24c0]/0 "},
        // Unknown and ignorable groups draw nothing; an empty paragraph keeps its size.
        {"{\\rtf1{\\*\\unknown zzz}{\\info{\\title t}}\\fs30 a\\par\\par b}", "[a|f0s30c0]/0 [|f0s30c0]/0 [b|f0s30c0]/0 "},
        // Damage: unclosed groups, a lone backslash, stray closing braces, a cut hex escape.
        {"{\\rtf1 {\\b x", "[x|bf0s24c0]/0 "},
        {"}}} a \\", "[ a |f0s24c0]/0 "},
        {"{\\rtf1 q\\'4", "[q|f0s24c0]/0 "},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(ReadRich(c.text)), c.runs) << c.text;
}

TEST(RichTextTest, FontAndColourTables)
{
    const CRichDocument document =
        ReadRich("{\\rtf1\\deff1{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
                 "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}"
                 "x\\f0\\cf2 y\\plain z}");
    ASSERT_EQ(document.fonts.size(), 2u);
    EXPECT_EQ(document.fonts.at(0), "Times New Roman");
    EXPECT_EQ(document.fonts.at(1), "Arial");
    // The empty entry before the first semicolon counts as colour 0, so \cf2 picks the second
    // colour spelled out.
    ASSERT_EQ(document.colours.size(), 3u);
    EXPECT_EQ(document.colours[1], RGB(255, 0, 0));
    EXPECT_EQ(document.colours[2], RGB(0, 128, 255));
    // \deff1 makes font 1 the default: "x" has it without asking, and \plain brings "z" back to it
    // and to colour 0.
    EXPECT_EQ(Describe(document), "[x|f1s24c0][y|f0s24c2][z|f1s24c0]/0 ");
    // Three letters and one for the end of the paragraph.
    EXPECT_EQ(document.CharacterCount(), 4);
}

TEST(RichTextTest, NestingAndSizeAreBounded)
{
    // Groups deeper than the bound are read past without drawing; the text after them still shows.
    std::string deep = "{\\rtf1 a";
    for (int i = 0; i < 10000; ++i)
        deep += "{\\b ";
    deep += "lost";
    for (int i = 0; i < 10000; ++i)
        deep += "}";
    // This "b" stands outside the nested groups, so it shows only if the skipped groups' closing
    // braces are counted correctly.
    deep += " b}";
    const CRichDocument document = ReadRich(deep);
    std::string text;
    for (const CRichRun& run : document.paragraphs.at(0).runs)
        text += run.text;
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_NE(text.find(" b"), std::string::npos);

    const std::string long_text(kRichMaxText + 100, 'x');
    // The 100 extra characters are dropped; the one added is again the paragraph's end. Text
    // without any RTF header is read as plain text.
    EXPECT_EQ(ReadRich(long_text).CharacterCount(), static_cast<int>(kRichMaxText) + 1);
}

TEST(RichTextTest, LinesWrapAndAlign)
{
    const CRichDocument document = ReadRich("{\\rtf1\\qc one two three four five six seven\\par\\qr right\\par}");
    const CRichLayout wide(document, 2000);
    const CRichLayout narrow(document, 60);
    // One line for each paragraph. At width 60 the total must pass 3, so the long paragraph has to
    // wrap.
    EXPECT_EQ(wide.GetLineCount(), 2);
    EXPECT_GT(narrow.GetLineCount(), 3);
    EXPECT_GT(narrow.GetHeight(), wide.GetHeight());
}

TEST_F(RichEditWindowTest, DrawnPictureIsPinned)
{
    CRichEditWindow window(&root, RECT{0, 0, 400, 200}, RichClock);
    const std::string text = "{\\rtf1{\\colortbl;\\red200\\green40\\blue40;}\\qc\\fs28\\b Title\\b0\\par"
                             "\\ql\\cf1\\i leaning\\i0  red\\par}";
    window.StreamIn(text.data(), text.size());
    // The rectangle is scaled to the display: 400 across becomes 100 pixels here, and (99, 49)
    // below is a corner clear of text.
    ASSERT_EQ(window.GetWidth(), 100);
    uint32_t sum = 0, red = 0, black = 0;
    const uint32_t key = window.GetPixel(99, 49);
    for (int y = 0; y < window.GetHeight(); ++y)
        for (int x = 0; x < window.GetWidth(); ++x) {
            const uint32_t p = window.GetPixel(x, y) & 0xFFFFFF;
            // Each step multiplies the sum so far, so the order of the pixels counts as well as
            // their colours; overflow simply wraps in unsigned arithmetic.
            sum = sum * 31 + p;
            // The table's red, 200, 40, 40, is 0xC8, 0x28, 0x28 and passes both limits. Edge
            // pixels blended far towards white have too much green to count.
            red += (p >> 16) > 0xC0 && ((p >> 8) & 0xFF) < 0x40;
            black += p == 0;
        }
    EXPECT_EQ(key & 0xFFFFFF, 0xFFFFFFu); // white is the key: no background shows
    EXPECT_GT(red, 20u);
    EXPECT_GT(black, 20u);
    // Any change to glyphs, wrapping, alignment or blending alters this value; a failure prints
    // the new one in hex.
    EXPECT_EQ(sum, 0x691AB115u) << std::hex << sum;
}

// From below, the first frames show nothing; the text then scrolls up and stops by itself once its
// last line has left the top; a slow speed at many frames a tick still moves.
TEST_F(RichEditWindowTest, ScrollsFromBelowAndStopsByItself)
{
    CRichEditWindow window(&root, RECT{0, 0, 400, 200}, RichClock);
    const std::string text = "{\\rtf1 line one\\par line two\\par line three\\par}";
    window.StreamIn(text.data(), text.size());
    const int textTwips = window.GetLayout().GetHeight() * CRichEditWindow::kTwipsPerPixel;
    // Counts the pixels that differ from the white key, so 0 means the window shows nothing.
    auto inked = [&window] {
        int n = 0;
        for (int y = 0; y < window.GetHeight(); ++y)
            for (int x = 0; x < window.GetWidth(); ++x)
                n += (window.GetPixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    EXPECT_GT(inked(), 0);

    g_richClock = 100.0f;
    window.StartScroll(0.25f, true);
    // A negative offset puts the text's top below the window's top, here by the full height of 50
    // pixels.
    EXPECT_EQ(window.GetScrollOffset(), -50 * CRichEditWindow::kTwipsPerPixel);
    for (int frame = 0; frame < 8; ++frame) {
        g_richClock += 0.5f;
        window.Draw();
    }
    // Eight frames of 0.5 at speed 0.25 make 4 x 0.25 = 1 twip. Each frame adds just 0.125, so the
    // fraction must be carried over; cut to whole twips per frame, the text would stand still.
    EXPECT_EQ(window.GetScrollOffset(), -750 + 1);
    EXPECT_EQ(inked(), 0);

    // Starting again takes the text back below the window, whatever offset the slow run reached.
    window.StartScroll(60.0f, true);
    int frames = 0;
    // The frame limit ends the loop if the scroll does not stop by itself, and the checks below
    // then fail instead of hanging.
    while (window.IsScrolling() && frames < 1000) {
        g_richClock += 1.0f;
        window.Draw();
        ++frames;
    }
    EXPECT_FALSE(window.IsScrolling());
    EXPECT_GT(window.GetScrollOffset(), textTwips);
    EXPECT_LT(frames, 1000);
    EXPECT_EQ(inked(), 0);
}
