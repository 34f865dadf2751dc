/*
 * Drives the network tick with a clock that moves only when the test adds to it, and checks the
 * rate commands of the console. One TickNetwork call is one pass, the server's part first and then
 * the client's. The time source, the two link references and the two rates are global, so the
 * tests that change them put them back or clear them at the end.
 */
#include <gtest/gtest.h>

#include "net/LinkHarness.h"
#include "net/Network.h"

using namespace nettest;

namespace {

TEST(NetworkTickTest, ElapsedTimeCountsInLinkSecondsAndLongGapsCountOneSecond)
{
    struct Case {
        uint32_t elapsed;
        double seconds;
    };
    // 1024 units make one link second. A gap of 5000 is still taken whole, about 4.88 seconds;
    // from 5001 on a gap counts as 1000 units, so 5001 and 600000 give the same result.
    const Case cases[] = {{0, 0.0}, {1000, 1000.0 / 1024.0}, {1024, 1.0}, {5000, 5000.0 / 1024.0}, {5001, 1000.0 / 1024.0}, {600000, 1000.0 / 1024.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(NetworkSecondsFor(c.elapsed), c.seconds) << c.elapsed;
    }
}

TEST(NetworkTickTest, TheServerIsPumpedBeforeTheClientAndAClockJumpAdvancesBoth)
{
    uint32_t now = 100000;
    platform::SetTimeSource([&now] { return now; });
    CReportCapture report;
    g_serverLink.Assign(NewSharedObject<CNetServer>(1, FreeUdpPort()));
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    TickNetwork(); // the first call counts as one long gap
    const double serverStart = g_serverLink->GetClock();
    EXPECT_DOUBLE_EQ(serverStart, 1000.0 / 1024.0);

    const std::vector<uint8_t> field = CNetClient::MakePasswordField("");
    g_clientLink->Connect(Loopback(g_serverLink->GetSocket().GetLocalPort()), field.data(), field.size());
    // The client's login goes out in the client's part of a pass; the server reads it in the next.
    now += 10;
    TickNetwork();
    EXPECT_TRUE(g_serverLink->GetAcceptList().empty());
    now += 10;
    TickNetwork();
    EXPECT_EQ(g_serverLink->GetAcceptList().size(), 1u);

    now += 1000;
    TickNetwork();
    // The passes of 10, 10 and 1000 add up to 1020; the last one is below the limit for long gaps
    // and counts in full.
    EXPECT_DOUBLE_EQ(g_serverLink->GetClock(), serverStart + 1020.0 / 1024.0);
    EXPECT_DOUBLE_EQ(g_clientLink->GetClock(), g_serverLink->GetClock());
    // A debugger stop of a minute: peers see one second go by, and nobody is dropped for it.
    for (int i = 0; i < 20; ++i) {
        now += 10;
        TickNetwork();
    }
    ASSERT_EQ(g_serverLink->CountPeerLinks(), 1u);
    now += 60000;
    TickNetwork();
    now += 10;
    TickNetwork();
    EXPECT_EQ(g_serverLink->CountPeerLinks(), 1u);
    EXPECT_EQ(g_clientLink->GetState(), CNetClientLink::kActive);

    CloseNetworkEndpoints();
    EXPECT_FALSE(g_serverLink);
    EXPECT_FALSE(g_clientLink);
    // The time source refers to the local clock variable, so it has to be replaced before that
    // goes out of scope.
    platform::SetTimeSource({});
}

TEST(NetworkTickTest, RateCommandsTakeExactlyOneArgumentWithinBounds)
{
    const int rate = g_netRate;
    const int localRate = g_netLocalRate;
    EXPECT_EQ(ConsoleSetRate({"100"}), "");
    // Out of bounds values are moved to the nearest bound without a message: 100 becomes 500 and
    // 200000 becomes 100000.
    EXPECT_EQ(g_netRate, 500);
    EXPECT_EQ(ConsoleSetRate({"200000"}), "");
    EXPECT_EQ(g_netRate, 100000);
    EXPECT_EQ(ConsoleSetRate({}), "Rate has one parameter - connection rate in bytes per second");
    EXPECT_EQ(ConsoleSetRate({"1", "2"}), "Rate has one parameter - connection rate in bytes per second");
    EXPECT_EQ(ConsoleSetLocalRate({"30000"}), "");
    EXPECT_EQ(g_netLocalRate, 30000);
    EXPECT_EQ(ConsoleSetLocalRate({}), "LocalRate has one parameter - connection rate in bytes per second");
    g_netRate = rate;
    g_netLocalRate = localRate;
}

} // namespace
