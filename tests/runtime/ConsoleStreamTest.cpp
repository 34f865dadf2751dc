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

// A filtered category keeps the first 1024 bytes written while it is off, in its buffer: once it is
// switched on they arrive with its next message; what was written beyond them is gone. A short
// message of each kind stays whole.
TEST_F(ConsoleStreamTest, AFilteredCategoryKeepsTheFirst1024Bytes)
{
    const struct {
        std::string held;
        std::string shown;
    } cases[] = {
        {std::string(3000, 'n') + "\nmore\n", std::string(1024, 'n')},
        {std::string(1023, 'r') + "\nmore\n", std::string(1023, 'r') + "\n"},
        {"short\n", "short\n"},
    };
    for (const auto& c : cases) {
        g_delivered.clear();
        g_consoleFilterMask = 0;
        NetOut() << c.held << std::flush;
        EXPECT_TRUE(NetOut().good());
        EXPECT_TRUE(Shown().empty());
        g_consoleFilterMask = CONSOLE_NET;
        NetOut() << "on" << std::endl;
        EXPECT_EQ((std::vector<std::string>{c.shown + "on\n"}), Shown()) << c.held.size();
    }
}

} // namespace
