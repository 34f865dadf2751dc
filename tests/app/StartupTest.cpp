// Start-up decisions: which zone or menu the command line starts, the disk-space warning, and the
// random generators that the first world starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "runtime/CommandLine.h"
#include "runtime/Settings.h"
#include "app/Application.h"
#include "client/WorldClient.h"
#include "core/base/ReportError.h"
#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "game/players/PlayerManager.h"
#include "game/server/ZoneScript.h"
#include "script/KeywordTable.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"
#include "platform/Cursor.h"

namespace {

const std::string kGameResources = std::string(BRANTOVELLE_GAME_DIR) + "/res/";

class CRecordingServer : public CWorldServer {
public:
    bool NewZone(const std::string& mapFile, const std::string& objectsFile, const char* zoneCode) override
    {
        zones.push_back(mapFile + "|" + objectsFile + "|" + (zoneCode != nullptr ? zoneCode : "0"));
        return zoneLoads;
    }
    std::vector<std::string> zones;
    bool zoneLoads = true;
};

class CRecordingScript : public CZoneScript {
public:
    bool LoadFile(const std::string& path) override
    {
        files.push_back(path);
        return compiles;
    }
    void GetError(CScriptError& error) const override
    {
        error.message = "Unknown command";
        error.code = 12;
        error.line = 7;
    }
    std::vector<std::string> files;
    bool compiles = true;
};

class StartFromCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFatalReportsThrow(true);
        g_appPaths.workPath = "work\\";
        flow.server = &server;
    }
    void TearDown() override
    {
        client.Destroy();
        // The recording script goes before the world, which resets its script when it goes.
        server.zoneScript = nullptr;
        SetFatalReportsThrow(false);
    }
    int Start(const std::string& line)
    {
        commandLine.Parse(line, settings);
        return StartFromCommandLine(commandLine, settings, server, client, flow);
    }
    // The text of the fatal report that starting with the line gives; empty when there is none.
    std::string FatalText(const std::string& line)
    {
        try {
            Start(line);
        } catch (const CFatalReport& report) {
            return report.what();
        }
        return "";
    }

    CCommandLine commandLine;
    CSettings settings;
    CRecordingServer server;
    CWorldClient client;
    CGameFlow flow;
    CRecordingScript script;
};

} // namespace

TEST_F(StartFromCommandLineTest, WithoutObjectsFileTheMainMenuComesUp)
{
    EXPECT_EQ(Start("island.mpr intro.scr"), 1);
    // The main menu's own zone is run at once.
    EXPECT_EQ(flow.command, GameCommand::None);
    EXPECT_EQ(server.zones, (std::vector<std::string>{"ZoneMainMenuNew.mpr|ZoneMainMenuNew.mob|0"}));
    EXPECT_EQ(client.GetPlayerClient(), nullptr);
    EXPECT_EQ(server.gameMode, CGameFlow::kGameMainMenu);
}

TEST_F(StartFromCommandLineTest, ObjectsFileStartsTheZoneConnectedWithoutPartyUpload)
{
    server.zoneScript = &script;
    EXPECT_EQ(Start("island.mpr island.mob"), 1);
    EXPECT_EQ(server.zones, (std::vector<std::string>{"island.mpr|island.mob|0"}));
    EXPECT_EQ(flow.command, GameCommand::None);
    EXPECT_EQ(server.startMode, 1);
    EXPECT_EQ(server.gameMode, 7);
    ASSERT_NE(client.GetPlayerClient(), nullptr);
    EXPECT_EQ(client.GetPlayerClient()->uploadParty, 0);
    EXPECT_NE(server.localConnector.GetConnection(), nullptr); // the server's end of the pair
    EXPECT_TRUE(script.files.empty());
}

TEST_F(StartFromCommandLineTest, WithoutMapTheDefaultMapIsLoaded)
{
    Start("island.mob");
    EXPECT_EQ(server.zones, (std::vector<std::string>{"none|island.mob|0"}));
    server.zoneLoads = false;
    EXPECT_EQ(FatalText("island.mob"), "Can't load map \"none\".\n");
}

TEST_F(StartFromCommandLineTest, ScriptIsCompiledFromTheScriptsFolderAfterTheZone)
{
    server.zoneScript = &script;
    Start("island.mob intro.scr");
    EXPECT_EQ(server.zones.size(), 1u);
    EXPECT_EQ(script.files, (std::vector<std::string>{"work\\Scripts\\intro.scr"}));

    script.compiles = false;
    EXPECT_EQ(FatalText("island.mob intro.scr"), "Unknown command, line 7");
    server.zoneScript = nullptr; // no script machine: nothing can compile it
    EXPECT_NE(FatalText("island.mob intro.scr"), "");
}

// A zone of the command line on the sample installation, with the real server world: the local
// player is taken in and shown the zone, while the zone's script waits for a party, which nothing
// deploys in a zone of the command line.
TEST(StartFromCommandLineOnTheSample, TheZoneIsShownAndItsScriptDoesNotRun)
{
    LoadInstallationDatabases(kGameResources);
    TempDir work;
    std::filesystem::create_directories(work.File("maps"));
    for (const std::string name : {"island.mpr", "island.mob"})
        std::filesystem::copy_file(std::string(BRANTOVELLE_GAME_DIR) + "/maps/" + name, work.File("maps/" + name));
    SetFatalReportsThrow(true);
    struct SRestore {
        std::string work = g_appPaths.workPath;
        std::string resources = g_settings.resourcesPath;
        ~SRestore()
        {
            g_appPaths.workPath = work;
            g_settings.resourcesPath = resources;
            SetFatalReportsThrow(false);
        }
    } restore;
    g_appPaths.workPath = work.Path() + "/";
    g_settings.resourcesPath = kGameResources;
    CSettings settings;
    settings.resourcesPath = kGameResources;
    settings.workPath = g_appPaths.workPath;
    CWorldServer server;
    server.Create(settings);
    CWorldClient client;
    CGameFlow flow;
    flow.server = &server;
    CCommandLine commandLine;
    commandLine.Parse("island.mpr island.mob", settings);

    ASSERT_EQ(StartFromCommandLine(commandLine, settings, server, client, flow), 1);
    for (int i = 0; i < 5; ++i)
        server.Tick();
    EXPECT_EQ(server.gameMode, 7);
    EXPECT_EQ(server.GetPlayerManager()->GetPlayers().size(), 1u) << "the local player is taken in";
    EXPECT_FALSE(server.zoneScriptRunning);
    // The beach's world script marks the zone started when it runs.
    const CScriptVariables& globals = server.zoneScriptMachine.GetScript().globals;
    const int started = globals.IndexOf(SCRIPT_FLOAT, "started");
    ASSERT_GE(started, 0) << "the zone's script is compiled with the zone";
    EXPECT_EQ(globals.floats[static_cast<size_t>(started)], 0.0f);

    client.Destroy();
    server.Destroy();
}

TEST(DiskSpaceWarning, AsksOnlyBelowThreeHundredMegabytes)
{
    EXPECT_TRUE(NeedsDiskSpaceWarning(314572799.0));
    EXPECT_FALSE(NeedsDiskSpaceWarning(314572800.0));
    EXPECT_FALSE(NeedsDiskSpaceWarning(0.0)); // also what a failed query gives
    EXPECT_TRUE(NeedsDiskSpaceWarning(1.0));
}

// Each run of the game is a process that creates its worlds once: two runs must not draw alike.
TEST(WorldCreation, StartsTheRandomGeneratorsDifferentlyOnEveryRun)
{
    auto run = []() {
        int fds[2];
        if (pipe(fds) != 0)
            return std::vector<uint32_t>{};
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // The child is a fresh process for the generators too: earlier tests of this binary
            // may have started them in the parent, and both children would inherit that state.
            GetIsaacRandom() = CIsaacRandom();
            CrtSrand(1);
            CSettings settings;
            settings.resourcesPath = kGameResources;
            g_settings.resourcesPath = kGameResources;
            CWorldClient client;
            client.Create(settings);
            uint32_t values[3] = {GetIsaacRandom().IsInitialized() ? 1u : 0u, GetIsaacRandom().Next(),
                                  static_cast<uint32_t>(CrtRand()) << 16 | static_cast<uint32_t>(CrtRand())};
            ssize_t written = write(fds[1], values, sizeof(values));
            _exit(written == sizeof(values) ? 0 : 1);
        }
        close(fds[1]);
        std::vector<uint32_t> values(3);
        ssize_t got = read(fds[0], values.data(), sizeof(uint32_t) * values.size());
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        if (got != static_cast<ssize_t>(sizeof(uint32_t) * values.size()))
            values.clear();
        return values;
    };
    std::vector<uint32_t> first = run();
    std::vector<uint32_t> second = run();
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(first[0], 1u);
    EXPECT_NE(first[1], second[1]);
    // The C runtime generator no longer starts at its fixed state 1 (whose first draws are 41, 18467).
    EXPECT_NE(first[2], 41u << 16 | 18467u);
}

TEST(WorldCreation, TheClientWorldReadsTheGamesTexts)
{
    CSettings settings;
    settings.resourcesPath = kGameResources;
    // The managers of the client world open their archives from the process-wide settings.
    const std::string oldResources = g_settings.resourcesPath;
    g_settings.resourcesPath = kGameResources;
    CWorldClient client;
    ASSERT_TRUE(client.Create(settings));
    ASSERT_NE(client.GetTextManager(), nullptr);
    std::string text;
    EXPECT_EQ(client.GetTextManager()->GetText("item_weapon", text), 1);
    EXPECT_EQ(text, "Weapon");
    client.Destroy();
    EXPECT_EQ(client.GetTextManager(), nullptr);
    g_settings.resourcesPath = oldResources;
}

// The client world loads the window cursor of the installation's work folder when it is made: the
// sample's white arrow, outlined in black, pointing with its tip. A folder without the file leaves
// the world without a cursor and the game goes on.
TEST(WorldCreation, TheClientWorldLoadsTheWorkFoldersCursor)
{
    const CAppPaths oldPaths = g_appPaths;
    const std::string oldResources = g_settings.resourcesPath;
    g_settings.resourcesPath = kGameResources;
    CSettings settings;
    settings.resourcesPath = kGameResources;
    settings.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
    CWorldClient client;
    ASSERT_TRUE(client.Create(settings));
    const platform::HCURSOR cursor = client.cursor;
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->width, 32);
    EXPECT_EQ(cursor->height, 32);
    EXPECT_EQ(cursor->hotX, 0);
    EXPECT_EQ(cursor->hotY, 0);
    auto alpha = [&cursor](int x, int y) { return cursor->At(x, y) >> 24; };
    auto grey = [&cursor](int x, int y) { return (cursor->At(x, y) >> 8) & 0xFF; };
    // The tip at the hot spot and the arrow's left edge: the dark outline.
    EXPECT_EQ(alpha(0, 1), 0xFFu);
    EXPECT_LT(grey(0, 1), 40u);
    EXPECT_LT(grey(0, 15), 40u);
    // The head's inside and its tail, down to the right: light.
    EXPECT_EQ(alpha(4, 10), 0xFFu);
    EXPECT_GT(grey(4, 10), 220u);
    EXPECT_GT(grey(9, 21), 220u);
    // Beside and below the arrow the screen shows through.
    EXPECT_EQ(alpha(20, 4), 0u);
    EXPECT_EQ(alpha(2, 28), 0u);
    EXPECT_EQ(alpha(31, 31), 0u);
    client.Destroy();
    EXPECT_EQ(client.cursor, nullptr);

    TempDir empty;
    settings.workPath = empty.Path() + "/";
    ASSERT_TRUE(client.Create(settings));
    EXPECT_EQ(client.cursor, nullptr);
    client.Destroy();
    g_settings.resourcesPath = oldResources;
    g_appPaths = oldPaths;
}
