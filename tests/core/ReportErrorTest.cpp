/*
 * Checks how error texts are formatted, shown and thrown. The fixture makes fatal reports throw
 * and hooks the platform message box, so a report ends in a record in g_box and a CFatalReport
 * that the test can catch. Formatting is tested on its own first, because the report and exception
 * texts are built from formatted messages. The last test covers exceptions thrown by pointer,
 * which the catcher must delete.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/base/GameException.h"
#include "core/base/ReportError.h"
#include "platform/DDrawTypes.h"
#include "platform/MessageBox.h"

namespace {

struct BoxRecord {
    std::string text, caption;
    uint32_t type = 0;
    int count = 0;
};
// Global because the hook below captures nothing; SetUp resets it so that no test sees an earlier
// box.
BoxRecord g_box;

class ReportErrorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_box = BoxRecord();
        // Without the throw a fatal report would not hand control back to the test.
        SetFatalReportsThrow(true);
        SetErrorBoxFunction(nullptr);
        platform::SetMessageBoxHook([](const std::string& text, const std::string& caption, uint32_t type) {
            g_box.text = text;
            g_box.caption = caption;
            g_box.type = type;
            ++g_box.count;
            // Answers as if the user had pressed OK, so no window waits for input.
            return IDOK;
        });
    }
    void TearDown() override { platform::SetMessageBoxHook(nullptr); }
};

TEST(FormatWin, FollowsTheWindowsFormattingRules)
{
    // The rows are formatted while the table is built and compared in the loop. Precision pads
    // with zeros, so 0xBEEF at %.8X becomes 0000BEEF. An unsupported conversion prints its letter,
    // and one cut off by the end of the format prints nothing.
    struct Case {
        std::string expected, actual;
    } cases[] = {
        {"CBaseManager::RegisterInstant.\n Can't find first free key.\n",
         FormatWin("CBaseManager::RegisterInstant.\n Can't find first free key.\n")},
        {"Can't load map \"isle\".\n", FormatWin("Can't load map \"%s\".\n", "isle")},
        {"x, line 12", FormatWin("%s, line %i", "x", 12)},
        {"-42 4294967295 ff FF", FormatWin("%d %u %x %X", -42, 0xFFFFFFFFu, 255, 255)},
        {"(0x0000BEEF)", FormatWin("(0x%.8X)", 0xBEEFu)},
        {"  7|7  |007", FormatWin("%3d|%-3d|%03d", 7, 7, 7)},
        {"a%b", FormatWin("%c%%%c", 'a', 'b')},
        {"(null)", FormatWin("%s", static_cast<const char*>(nullptr))},
        {"no float f", FormatWin("no float %f")},
        {"cut ", FormatWin("cut %-")},
        {"cut ", FormatWin("cut %5")},
        {"cut ", FormatWin("cut %.2l")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual);
}

TEST(FormatWin, CutsAt1023Characters)
{
    std::string longText(3000, 'a');
    EXPECT_EQ(1023u, FormatWin("%s", longText.c_str()).size());
    // The text has no percent sign, so used as the format it is copied literally and meets the
    // same limit.
    EXPECT_EQ(1023u, FormatWin(longText.c_str()).size());
}

TEST_F(ReportErrorTest, ShowsTheTextWithTheErrorIconAndDoesNotReturn)
{
    // The counter carries over between tests, so only the difference is checked.
    int before = GetReportCount();
    EXPECT_THROW(ReportError("CWorldServer::Create.\n Can't create base world.\n"), CFatalReport);
    EXPECT_EQ("CWorldServer::Create.\n Can't create base world.\n", g_box.text);
    // The type must be exactly the icon flag, with no further button or mode bits.
    EXPECT_EQ(MB_ICONERROR, g_box.type);
    EXPECT_EQ(before + 1, GetReportCount());
}

TEST_F(ReportErrorTest, DirectXReportsAddTheCodeAndItsText)
{
    EXPECT_THROW(ReportDXError(E_INVALIDARG, "Can't set display mode.\n"), CFatalReport);
    EXPECT_EQ("Can't set display mode.\n (0x80070057) One or more of the parameters passed to the function are incorrect.\n",
              g_box.text);
    EXPECT_THROW(ReportDXError(0x12345678, "Odd.\n"), CFatalReport);
    // An unknown code still appears as eight hex digits, followed by a general text.
    EXPECT_EQ("Odd.\n (0x12345678) Unrecognized error value.\n", g_box.text);
    // A scene code as the device answers it.
    EXPECT_THROW(ReportDXError(D3DERR_SCENE_END_FAILED, "Can't end scene.\n"), CFatalReport);
    EXPECT_EQ("Can't end scene.\n (0x887602FB) D3DERR_SCENE_END_FAILED\n", g_box.text);
}

TEST_F(ReportErrorTest, ALongMessageKeepsTheCodeText)
{
    std::string longText(1100, 'm');
    EXPECT_THROW(ReportDXError(E_FAIL, "%s", longText.c_str()), CFatalReport);
    // The limit applies to the message before the code is appended. Cutting the joined text
    // instead would lose the code.
    EXPECT_EQ(std::string(1023, 'm') + " (0x80004005) Generic failure.\n", g_box.text);
}

TEST(GameException, CarriesTheCombinedTextAndIsDeletedThroughTheBase)
{
    // Held through the base pointer so that the delete below has to reach the derived destructor.
    CGameException* e = new CDXException(E_NOTIMPL, "Can't create D3D object.\n");
    EXPECT_STREQ("Can't create D3D object.\n (0x80004001) Action not supported.\n", e->message);
    EXPECT_EQ(E_NOTIMPL, static_cast<CDXException*>(e)->code);
    delete e; // the sanitizer reports a leaked message

    try {
        // Built without a code, so the message stays as given, with no code text after it.
        throw new CDXException("Can't restore display mode.\n");
    } catch (CGameException* caught) {
        EXPECT_STREQ("Can't restore display mode.\n", caught->message);
        // Catching a pointer does not free the object, so the handler has to.
        delete caught;
    }
}

} // namespace
