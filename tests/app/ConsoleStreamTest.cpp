/*
 * Checks which texts reach the console when they are written to the category streams under
 * different values of g_consoleFilterMask. A recording sink takes the console's place, and
 * std::endl is the moment of delivery. Text from a blocked category is not lost: it stays in its
 * stream and comes out in front of the next text that may pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ConsoleStream.h"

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
        // A flush may hand over an empty text, which is no message, so the tests compare only the
        // others.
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
    // A single category bit is enough to open this stream.
    g_consoleFilterMask = CONSOLE_RPG;
    AllOut() << "two" << std::endl;
    EXPECT_EQ((std::vector<std::string>{"one\ntwo\n"}), Shown());
}

TEST_F(ConsoleStreamTest, LongMessagesArriveWhole)
{
    std::string text(5000, 'x');
    // The long text must arrive as one delivery, not in pieces.
    UnfilteredOut() << text << std::endl;
    EXPECT_EQ((std::vector<std::string>{text + "\n"}), Shown());
}

} // namespace
