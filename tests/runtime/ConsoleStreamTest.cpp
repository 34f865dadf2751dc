#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ConsoleStream.h"

namespace {

std::vector<std::string> g_delivered;
void Collect(const std::string& text) { g_delivered.push_back(text); }

class ConsoleStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_delivered.clear();
        g_consoleFilterMask = 0;
        SetConsoleTextSink(Collect);
    }
    void TearDown() override
    {
        SetConsoleTextSink(nullptr);
        g_consoleFilterMask = 0;
    }
    // The non-empty texts that reached the console.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> shown;
        for (const std::string& text : g_delivered)
            if (!text.empty())
                shown.push_back(text);
        return shown;
    }
};

TEST_F(ConsoleStreamTest, CategoriesPassOnlyThroughTheFilter)
{
    NetOut() << "hidden" << std::endl;
    UnfilteredOut() << "always " << 5 << std::endl;
    EXPECT_EQ((std::vector<std::string>{"always 5\n"}), Shown());

    g_delivered.clear();
    g_consoleFilterMask = CONSOLE_NET;
    NetOut() << "now shown" << std::endl;
    AiOut() << "still hidden" << std::endl;
    AllOut() << "all" << std::endl;
    // The net text held back before is delivered with the next net message.
    EXPECT_EQ((std::vector<std::string>{"hidden\nnow shown\n", "all\n"}), Shown());
}

TEST_F(ConsoleStreamTest, TheAllCategoriesStreamNeedsAnyBit)
{
    AllOut() << "one" << std::endl;
    EXPECT_TRUE(Shown().empty());
    g_consoleFilterMask = CONSOLE_RPG;
    AllOut() << "two" << std::endl;
    EXPECT_EQ((std::vector<std::string>{"one\ntwo\n"}), Shown());
}

TEST_F(ConsoleStreamTest, LongMessagesArriveWhole)
{
    std::string text(5000, 'x');
    UnfilteredOut() << text << std::endl;
    EXPECT_EQ((std::vector<std::string>{text + "\n"}), Shown());
}

// A filtered category's text that no longer fits its buffer is held, not dropped, and arrives
// whole once the category is switched on.
TEST_F(ConsoleStreamTest, FilteredTextBeyondTheBufferIsHeldWhole)
{
    std::string text(3000, 'n');
    NetOut() << text << std::endl;
    NetOut() << "more" << std::endl;
    EXPECT_TRUE(NetOut().good());
    EXPECT_TRUE(Shown().empty());
    g_consoleFilterMask = CONSOLE_NET;
    NetOut() << "on" << std::endl;
    EXPECT_EQ((std::vector<std::string>{text + "\nmore\non\n"}), Shown());
}

TEST_F(ConsoleStreamTest, AFilteredCategoryHoldsOnlyItsNewestLines)
{
    std::string line(1000, 'r');
    for (int i = 0; i < 100; ++i)
        RpgOut() << i << line << std::endl;
    g_consoleFilterMask = CONSOLE_RPG;
    RpgOut() << "last" << std::endl;
    ASSERT_EQ(Shown().size(), 1u);
    const std::string shown = Shown()[0];
    EXPECT_LE(shown.size(), CConsoleStreamBuf::kHeldLimit + 8);
    EXPECT_EQ(shown.rfind("99" + line + "\nlast\n"), shown.size() - line.size() - 8);
    EXPECT_NE(shown.substr(0, 2), "0r"); // the oldest lines went
}

} // namespace
