// The developer console's lines: the command tables, their replies and what they change.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/ConsoleCommands.h"
#include "app/NetworkSession.h"
#include "client/WorldClient.h"
#include "core/base/Statistics.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "net/Network.h"
#include "game/server/WorldServer.h"
#include "net/link/NetLink.h"
#include "platform/FileSystem.h"
#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"
#include "net/NetTestSupport.h"

namespace {

// Collects what the console prints. The sink is a plain function without an object behind it, so
// the text has to be kept at namespace scope.
std::string g_consoleText;

// The console lower-cases every argument before a command sees it.
std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for characters above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only the tests that use scripts or players need a server world. They call this themselves and
// must also call Destroy at the end, because TearDown does not.
void CreateServerWorld()
{
    CSettings settings;
    settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
    g_worldServer.Create(settings);
}
void CollectConsoleText(const std::string& text) { g_consoleText += text; }

// The console, its targets, the client endpoint, the filter mask and the rates are all global.
// SetUp puts the console into a known locked state with a known unlock word, and TearDown undoes
// what the commands may have changed, so the tests can run in any order.
class ConsoleCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetConsoleTextSink(CollectConsoleText);
        g_consoleText.clear();
        g_settings.consoleUnlockKey = 0x5A;
        // The setting holds the word in scrambled form, made with the same key that
        // consoleUnlockKey has. The two must be set together, or the typed word would not match.
        g_settings.consoleUnlockWord = ScrambleConsoleUnlockWord("opensesame", 0x5A);
        g_developerConsole.Lock();
        // Targets are the callbacks through which commands reach the rest of the application. Left
        // empty, a valid command such as "console l" simply has no effect.
        g_developerConsole.targets = {};
        g_clientLink.ReleaseAndClose();
        g_consoleFilterMask = 0;
    }
    void TearDown() override
    {
        g_developerConsole.Lock();
        // Tests install lambdas that refer to their own local variables. Those are gone once the
        // test body ends, so the callbacks must be dropped before another command can run.
        g_developerConsole.targets = {};
        g_settings.consoleUnlockWord.clear();
        g_clientLink.ReleaseAndClose();
        // The join and server commands leave an order here, which must not be found by a later
        // test.
        g_gameFlow.command = GameCommand::None;
        g_consoleFilterMask = 0;
        // The rate commands write straight into these globals, so both are set back by hand.
        g_netRate = 2500;
        g_netLocalRate = 12500;
        SetConsoleTextSink(nullptr);
    }
    // The replies of one line.
    std::string Run(const std::string& line)
    {
        // Clearing first makes the result hold the output of this line alone, including whatever a
        // command file it starts prints.
        g_consoleText.clear();
        ExecuteConsoleLine(line);
        return g_consoleText;
    }
    // The mixed case is intended: the console lower-cases what is typed, so it still matches the
    // stored lower-case word.
    void Unlock() { ASSERT_EQ("Activated!\n", Run("OpenSesame")); }
};

// All rows run against the same locked console. Developer commands get the same answer as words
// that do not exist, so a locked console does not give them away, and a script line gets no answer
// at all. An unclear switch value such as "fps maybe" is ignored without a message, and a bare
// "kick" is silent because no target allows a selection.
TEST_F(ConsoleCommandsTest, PublicCommandsAndTheirReplies)
{
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"console", "Invalid console position\n"},
        {"console middle", "Invalid console position\n"},
        {"console l", ""},
        {"fps", "Invalid number of parameters for command \"FPS\"\n"},
        {"fps maybe", ""},
        {"rate", "Rate has one parameter - connection rate in bytes per second\n"},
        {"rate 1 2", "Rate has one parameter - connection rate in bytes per second\n"},
        {"localrate", "LocalRate has one parameter - connection rate in bytes per second\n"},
        {"exec", "usage: exec<ute> [input file name]\n"},
        {"execute \"nofile.cfg\"", "Cannot open file \"nofile.cfg\" for reading\n"},
        {"nosuchcommand", "Unknown command\n"},
        {"help", "Unknown command\n"}, // locked
        {"@Print(1)", ""},             // locked: no reply at all
        {"kick", ""},
        {"memusage", "Unknown command\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reply, Run(c.line)) << c.line;
    // None of the lines above may have unlocked the console as a side effect.
    EXPECT_FALSE(g_developerConsole.IsUnlocked());
}

// The two groups are kept in separate tables, and looking a name up does not require unlocking.
// Aliases such as exec and execute are entries of their own.
TEST_F(ConsoleCommandsTest, EveryCommandIsRegistered)
{
    for (const char* name : {"console", "lastfps", "exec", "execute", "kick", "ban", "fps", "rate", "localrate"})
        EXPECT_TRUE(g_developerConsole.HasPublicCommand(name)) << name;
    for (const char* name : {"help", "debuginfo", "history", "filter", "show", "listvar", "loadvar", "give", "fadeout",
                             "join", "server", "memusage", "lootall", "net", "disconnect", "generateacks", "days",
                             "partyresend"})
        EXPECT_TRUE(g_developerConsole.HasDeveloperCommand(name)) << name;
}

// Values outside the range are moved to its nearest end and not refused: 100 becomes 500 and
// 200000 becomes 100000. The last check shows that localrate has its own variable and leaves the
// other rate alone.
TEST_F(ConsoleCommandsTest, RatesAreClamped)
{
    Run("rate 100");
    EXPECT_EQ(500, g_netRate);
    Run("RATE 200000");
    EXPECT_EQ(100000, g_netRate);
    Run("localrate 20000");
    EXPECT_EQ(20000, g_netLocalRate);
    EXPECT_EQ(100000, g_netRate);
}

TEST_F(ConsoleCommandsTest, TargetsReceiveThePlacesAndSwitches)
{
    // Every callback writes to this one list, so the final comparison checks the order of the
    // calls as well as their arguments.
    std::vector<std::string> calls;
    auto& targets = g_developerConsole.targets;
    targets.setConsoleRect = [&](const RECT& r) {
        calls.push_back("console " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                        std::to_string(r.right) + "," + std::to_string(r.bottom));
    };
    targets.setDebugInfoRect = [&](const RECT& r) {
        calls.push_back("debuginfo " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                        std::to_string(r.right) + "," + std::to_string(r.bottom));
    };
    targets.showFps = [&](bool on) { calls.push_back(on ? "fps on" : "fps off"); };
    targets.setConsoleHistory = [&](int n) { calls.push_back("history " + std::to_string(n)); };
    targets.startFade = [&](int ms) { calls.push_back("fade " + std::to_string(ms)); };
    // This permission is what lets a bare "kick" or "ban" start a selection, as mode 1 or mode 2.
    // With a name given, a text message with code 2 or 3 is sent instead.
    targets.canSelectForKick = [] { return true; };
    targets.setNetworkMode = [&](int mode) { calls.push_back("mode " + std::to_string(mode)); };
    targets.sendTextMessage = [&](int code, const std::string& text) {
        calls.push_back("message " + std::to_string(code) + " " + text);
        return true;
    };
    // Places are worked out on an 800 by 600 screen: the bottom one is the lowest quarter at full
    // width, 450 to 600, and the centre one takes the middle half in both directions.
    Run("console bottom");
    Run("Console C");
    Run("fps 1");
    Run("fps OFF");
    Run("kick");
    Run("ban");
    // Quotes keep the two words together as one argument, and the name arrives in lower case. In
    // the next line the doubled quotes come through as quotes that belong to the name.
    Run("kick \"Dark Knight\"");
    Run("ban \"\"x\"\"");
    EXPECT_EQ((std::vector<std::string>{"console 0,450,800,600", "console 200,150,600,450", "fps on", "fps off",
                                        "mode 1", "mode 2", "message 2 dark knight", "message 3 \"x\""}),
              calls);

    // In a network game the developer commands do nothing, even unlocked; the public ones work.
    Unlock();
    // The earlier calls are already checked. From here on the list must show "fade 300" just once,
    // which proves that the attempt during the network game did not reach the target.
    calls.clear();
    g_clientLink.Assign(NewSharedObject<CNetClient>()); // a network game: the client endpoint is open
    EXPECT_EQ("", Run("fadeout 300"));
    EXPECT_EQ("", Run("help"));
    Run("fps on");
    g_clientLink.ReleaseAndClose();
    EXPECT_EQ("Ok\n", Run("fadeout 300"));
    EXPECT_EQ("FADEOUT nMillSec\n", Run("fadeout"));
    EXPECT_EQ("Invalid debug info position\n", Run("debuginfo"));
    // The debug panel is 280 wide with a margin of 10. At the right it therefore runs from 510 to
    // 790, and "rt" ends at 290, just above the middle. "Left" uses the full height, from 10 to
    // 590.
    Run("debuginfo rt");
    Run("debuginfo Left");
    EXPECT_EQ("Invalid parameters\n", Run("history"));
    Run("history 40");
    EXPECT_EQ((std::vector<std::string>{"fps on", "fade 300", "debuginfo 510,10,790,290", "debuginfo 10,10,290,590",
                                        "history 40"}),
              calls);
}

TEST_F(ConsoleCommandsTest, DeveloperCommandsAfterUnlocking)
{
    // A word that is one letter short is answered like any unknown command, so the reply gives no
    // hint that it was close.
    EXPECT_EQ("Unknown command\n", Run("opensesam"));
    Unlock();
    EXPECT_TRUE(g_developerConsole.IsUnlocked());
    // Typed in capitals, help still runs.
    const std::string help = Run("HELP");
    // A result of 0 means that the text starts with these lines. Only the beginning and one later
    // entry are fixed, so other entries can be added without changing this test.
    EXPECT_EQ(0u, help.find("Commands are:\nHELP\n  show this screen\nDEBUGINFO [pos]\n"));
    EXPECT_NE(std::string::npos, help.find("\nQUIT, EXIT\n  exit game\n"));
    // Once the console is unlocked, the unlock word is an unknown command like any other. No
    // server world exists in this test, so every player number is wrong. The first "days" row
    // covers twenty years: 20 times 365 is 7300, and the leap days of 1980, 1984, 1988, 1992 and
    // 1996 make it 7305.
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"nosuchcommand", "Unknown command\n"},
        {"opensesame", "Unknown command\n"},
        {"memusage", ""},
        {"listvar", "usage: listvar [Nplayer] <[output file name]>\n"},
        {"listvar 7", "Wrong player number\n"},
        {"loadvar 0", "usage: loadvar [N player] [input file name]\n"},
        {"loadvar 7 x.txt", "Wrong player number\n"},
        {"give 0", "IMPORTANT: use only from global map\ngive [NPlayer] money [NMoney]\ngive [NPlayer] exp [NExp]\n"},
        {"give 7 money 5", "Wrong player number\n"},
        {"join", "Join has 1 parameter, server name\n"},
        {"server a b", "Join has 1 parameter, map name\n"},
        {"net", "net client 0/1 - show client traffic\nnet server 0/1 - show server traffic\n"
                "net time 0/1   - show client time counting info\n"},
        {"show fps", "Invalid number of parameters for command \"show\"\n"},
        {"show sky on", "Invalid parameters in command 'show'\n"},
        {"show fps maybe", ""},
        {"days 01011980 01012000", "Your age: 7305 days\n"},
        {"days 01012000 01011980", "Your age: -7304 days\n"},
        {"partyresend", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reply, Run(c.line)) << c.line;
    // Each line breaks one rule: no dates, day 32, month 13, seven digits, a year before 1900, and
    // a letter among the digits. All must lead to the usage text, of which only the start is
    // compared.
    for (const char* bad : {"days", "days 32011980 01012000", "days 01131980 01012000", "days 0101180 01012000",
                            "days 01011899 01012000", "days 0101198x 01012000"}) {
        const std::string reply = Run(bad);
        EXPECT_EQ(0u, reply.find("usage: days [ddmmyyyy] [DDMMYYYY]\nddmmyyyy - date of birth\n")) << bad;
    }
}

TEST_F(ConsoleCommandsTest, FilterSetsAddsAndRemovesCategories)
{
    Unlock();
    // The rows build on each other's mask, so their order matters. AI is bit 1, EVENT 2 and NET
    // 32, which gives 1, then 3, then 35, and 33 once EVENT is removed. A bare "filter" only
    // reports, and a line with a bad word leaves the mask as it was.
    struct Case {
        const char* line;
        int mask;
        const char* reply;
    } cases[] = {
        {"filter ai", 1, ""},
        {"filter event on", 3, ""},
        {"filter net 1", 35, ""},
        {"filter event off", 33, ""},
        {"filter", 33, "AI: on\nEVENT: off\nGRAPHICS: off\nRPG: off\nUNITACKS: off\nNET: on\n"},
        {"filter sound", 33, "Invalid parameters\n"},
        {"filter ai maybe", 33, "Invalid parameters\n"},
        {"filter all", 255, ""},
        {"filter all off", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply, Run(c.line)) << c.line;
        EXPECT_EQ(c.mask, g_consoleFilterMask) << c.line;
    }
    // With net switched on its stream reaches the console.
    Run("filter net");
    // Drops anything printed by the filter command, so that only the stream's own text is
    // compared. The endl below matters too, since flushing is what hands the text to the console.
    g_consoleText.clear();
    NetOut() << "traffic" << std::endl;
    EXPECT_EQ("traffic\n", g_consoleText);
}

TEST_F(ConsoleCommandsTest, ShowSwitchesTheClientStatisticsAndRemovesTheirLines)
{
    Unlock();
    // These flags belong to the global client world, so they are saved here and written back at
    // the end.
    const uint32_t before = g_worldClient.statisticsFlags;
    GetStatistics().Set("Last Event", "x");
    GetStatistics().Set("World Time", "y");
    GetStatistics().Set("FPS", "60");
    // Switching a group off clears its bit, here 8, and also takes its lines out of the
    // statistics, where their last values would otherwise remain. The FPS line belongs to another
    // group and must survive.
    Run("show world_data off");
    EXPECT_EQ(0u, g_worldClient.statisticsFlags & 8);
    EXPECT_EQ(0u, GetStatistics().GetEntries().count("Last Event"));
    EXPECT_EQ(0u, GetStatistics().GetEntries().count("World Time"));
    EXPECT_EQ(1u, GetStatistics().GetEntries().count("FPS"));
    Run("show managers on");
    EXPECT_EQ(4u, g_worldClient.statisticsFlags & 4);
    g_worldClient.statisticsFlags = before;
    GetStatistics().Clear();
}

TEST_F(ConsoleCommandsTest, CommandFilesRunTheirLinesAndStopNesting)
{
    TempDir dir;
    // The files cover both line endings and, in second.cfg, a last line without any. The nested
    // exec must return to first.cfg, whose last command follows it.
    dir.Write("first.cfg", "rate 900\r\nexec \"" + dir.File("second.cfg") + "\"\nlastfps\n");
    dir.Write("second.cfg", "localrate 700");
    Run("exec \"" + dir.File("first.cfg") + "\"");
    EXPECT_EQ(900, g_netRate);
    EXPECT_EQ(700, g_netLocalRate);

    // A file that runs itself ends after the nesting limit, with one line saying so.
    dir.Write("self.cfg", "exec " + dir.File("self.cfg") + "\nrate 600\n");
    // Each level stops at its exec line and goes on to the rate line once the inner file returns.
    // Only the deepest exec is refused, hence the single message, and the rate is still set.
    const std::string reply = Run("exec " + dir.File("self.cfg"));
    // The reply quotes the argument as the command received it, already in lower case, so the
    // expected path has to be lowered too.
    EXPECT_EQ("Command files nest too deep: " + Lower(dir.File("self.cfg")) + "\n", reply);
    EXPECT_EQ(600, g_netRate);
}

TEST_F(ConsoleCommandsTest, ScriptLinesRunInTheWorldsScriptMachineOnceUnlocked)
{
    CreateServerWorld();
    Unlock();
    const std::string reply = Run("@ThisIsNoFunction( 1 ");
    // Only the prefix belongs to the console. The rest of the message comes from the script
    // machine and is printed if the check fails.
    EXPECT_EQ(0u, reply.find("Script error: ")) << reply;
    g_clientLink.Assign(NewSharedObject<CNetClient>()); // a network game: the client endpoint is open
    // The same faulty line gives no error during a network game, which shows that the script was
    // not run at all.
    EXPECT_EQ("", Run("@ThisIsNoFunction( 1 "));
    g_clientLink.ReleaseAndClose();
    g_worldServer.Destroy();
}

TEST_F(ConsoleCommandsTest, PlayerVariablesMoneyAndExperience)
{
    CreateServerWorld();
    CPlayer* player = g_worldServer.GetPlayerManager()->CreatePlayer();
    player->playerId = 0;
    player->party.values.Set("gtime", 6.0f);
    player->party.values.Set("q.found", 2.5f);
    Unlock();

    TempDir dir;
    const std::string file = dir.File("vars.txt");
    // The listing goes to two places in two forms: "name = value" on the console and "name value"
    // in the file, which is the form loadvar reads.
    EXPECT_EQ("gtime = 6\nq.found = 2.5\n", Run("listvar 0 " + file));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(file, bytes));
    EXPECT_EQ("gtime 6\nq.found 2.5\n", std::string(bytes.begin(), bytes.end()));
    // A file that cannot be opened is reported, but the variables are still listed on the console.
    EXPECT_EQ("Cannot open file " + Lower(dir.File("no/such/folder.txt")) + " for writing\ngtime = 6\nq.found = 2.5\n",
              Run("listvar 0 " + dir.File("no/such/folder.txt")));

    // The file replaces gtime, which was 6, and adds z.cave. A name without a value and an empty
    // line are passed over without a message.
    dir.Write("load.txt", "gtime 9\nz.cave 1\nlonely\n\n");
    EXPECT_EQ("", Run("loadvar 0 " + dir.File("load.txt")));
    EXPECT_FLOAT_EQ(9.0f, player->party.values.Get("gtime"));
    EXPECT_FLOAT_EQ(1.0f, player->party.values.Get("z.cave"));
    EXPECT_EQ("Cannot open file " + Lower(dir.File("none.txt")) + " for reading\n", Run("loadvar 0 " + dir.File("none.txt")));

    // The amount is added to what the party already has, so the starting sum is read first and not
    // assumed to be zero.
    const int32_t money = player->party.money;
    EXPECT_EQ("", Run("give 0 money 250"));
    EXPECT_EQ(money + 250, player->party.money);
    EXPECT_EQ("Give what?\n", Run("give 0 money"));
    EXPECT_EQ("Give what?\n", Run("give 0 apples 3"));
    EXPECT_EQ("", Run("give 0 exp 100")); // a party without heroes shares nothing
    EXPECT_EQ("Looting...\n", Run("lootall"));
    g_worldServer.Destroy();
}

TEST_F(ConsoleCommandsTest, JoinAndServerOrderTheGameFlow)
{
    // Their heroes are made from the installation's units.
    LoadInstallationDatabases(SampleResources());
    Unlock();
    // The command leaves an order in g_gameFlow, with the server name in lower case like every
    // console argument.
    EXPECT_EQ("", Run("join Harbour"));
    EXPECT_EQ(GameCommand::JoinNetworkGame, g_gameFlow.command);
    EXPECT_EQ("harbour", g_gameFlow.argument);
    EXPECT_EQ("Starting up a server\n", Run("server isz1"));
    EXPECT_EQ(GameCommand::HostNetworkGame, g_gameFlow.command);
}

// "kick" and "ban" reach the host through the client endpoint: the administrator's text message
// removes the named player from the session.
TEST_F(ConsoleCommandsTest, KickAndBanGoThroughTheClientEndpoint)
{
    // This fills in the real network callbacks. The recorder for setNetworkMode must be installed
    // afterwards, or it would be overwritten.
    InstallNetworkConsoleTargets(g_developerConsole.targets);
    std::vector<int> modes;
    g_developerConsole.targets.setNetworkMode = [&](int mode) { modes.push_back(mode); };
    // Without a network game nothing is selected or sent.
    EXPECT_EQ("", Run("kick"));
    EXPECT_EQ("", Run("kick bob"));
    EXPECT_TRUE(modes.empty());

    // Asking for a free port keeps the test from colliding with other sockets on the machine.
    CSharedRef<CNetServer> server(NewSharedObject<CNetServer>(0, nettest::FreeUdpPort()));
    // Creates one client and starts its connection. Name and host mark are written into its own
    // record before Connect, so they are in place when it joins. The connection is not complete on
    // return; the caller must pump both ends.
    const auto join = [&](const char* name, bool host) {
        CSharedRef<CNetClient> client(NewSharedObject<CNetClient>());
        client->GetOwnRecord()->m_Name = name;
        client->GetOwnRecord()->m_Host = host ? 1 : 0;
        const std::vector<uint8_t> field = CNetClient::MakePasswordField("");
        client->Connect(nettest::Loopback(server->GetSocket().GetLocalPort()), field.data(), field.size());
        return client;
    };
    g_clientLink = join("ann", true);
    std::vector<CSharedRef<CNetClient>> others{join("bob", false), join("cid", false)};
    // Server and clients share this thread, so nothing arrives unless each of them gets its turn
    // to receive. Joining and removal take several messages back and forth, hence the repeated
    // passes.
    const auto pump = [&](int passes) {
        for (int i = 0; i < passes; ++i) {
            server->Receive(0.05);
            g_clientLink->Receive(0.05);
            for (auto& other : others)
                other->Receive(0.05);
        }
    };
    pump(20);
    // The rest makes sense only if ann, bob and cid have all joined, so the test stops here
    // otherwise.
    ASSERT_EQ(server->GetPlayerEntries().size(), 3u);

    // With the endpoint open the same bare commands that did nothing above now ask for a
    // selection: mode 1 to kick, mode 2 to ban.
    EXPECT_EQ("", Run("kick"));
    EXPECT_EQ("", Run("ban"));
    EXPECT_EQ(modes, (std::vector<int>{1, 2}));
    Run("kick \"bob\"");
    pump(20);
    // The removal is checked at both ends: the removed client falls back to idle, and further down
    // the server's list is left with ann alone, whose own link stays active.
    EXPECT_EQ(others[0]->GetState(), CNetClientLink::kIdle);
    Run("ban cid");
    pump(20);
    EXPECT_EQ(others[1]->GetState(), CNetClientLink::kIdle);
    EXPECT_EQ(server->GetPlayerEntries().size(), 1u);
    EXPECT_EQ(g_clientLink->GetState(), CNetClientLink::kActive);

    // The clients are closed while the server still exists, and the global endpoint is closed too,
    // because it would otherwise count as a running network game.
    for (auto& other : others)
        other.ReleaseAndClose();
    g_clientLink.ReleaseAndClose();
    server.ReleaseAndClose();
}

// An empty stored word means that no line can unlock the console. A stored word that does not
// match what is typed also leaves it locked, with the usual reply for unknown commands.
TEST_F(ConsoleCommandsTest, UnlockingStaysDisabledWithoutAWord)
{
    g_settings.consoleUnlockWord.clear();
    EXPECT_EQ("Unknown command\n", Run(""
                                       "x"));
    g_settings.consoleUnlockWord = "zz";
    EXPECT_EQ("Unknown command\n", Run("a"));
    EXPECT_FALSE(g_developerConsole.IsUnlocked());
}

} // namespace
