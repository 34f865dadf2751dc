// Starts the game binary itself, headless, on a temporary work folder and settings folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include "core/resources/WinRegistry.h"
#include "support/FramePatch.h"
#include "support/NoonTimeZone.h"
#include "support/TempDir.h"
#include "net/NetTestSupport.h"

namespace {

class GameProcess {
public:
    GameProcess(const std::string& workFolder, const std::string& configHome, const std::string& runtimeDir,
                const std::vector<std::string>& arguments = {})
    {
        const std::string zone = NoonTimeZone();
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(workFolder.c_str()) != 0)
                _exit(120);
            setenv("TZ", zone.c_str(), 1);
            setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            std::vector<char*> argv{const_cast<char*>(BRANTOVELLE_BINARY)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(BRANTOVELLE_BINARY, argv.data());
            _exit(121);
        }
    }
    ~GameProcess()
    {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    void Signal(int signal) { kill(m_pid, signal); }
    // The exit status, or -1000 when it did not end in time.
    int Wait(std::chrono::seconds limit)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1000;
    }

private:
    pid_t m_pid = -1;
    bool m_exited = false;
};

// A work folder holding a copy of the sample installation.
void CopySampleInstallation(const TempDir& work)
{
    std::filesystem::copy(BRANTOVELLE_GAME_DIR, work.Path(), std::filesystem::copy_options::recursive);
    // The game makes its textures folder as it starts, which the tests wait for; a folder left in the
    // installation by another run must not let them signal a game that is still starting.
    std::filesystem::remove_all(std::filesystem::path(work.Path()) / "textures");
}

// The bound on every wait for a game process: only a hung process reaches it. A start under the
// sanitizers while the machine runs many test processes beside this one takes minutes, not seconds;
// each wait ends as soon as its condition holds.
constexpr std::chrono::seconds kStartLimit{300};

template <class Condition>
bool WaitUntil(Condition condition, std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

bool WaitFor(const std::filesystem::path& path, std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(GameProcess, RunsHeadlessUntilTerminatedAndWritesTheSettings)
{
    TempDir work, config, runtime;
    CopySampleInstallation(work);
    {
        // A stored value of the wrong type: the float key falls back to its default.
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        CWinRegistry store;
        ASSERT_EQ(1, store.Open("Software\\Quelm Interactive\\Brantovelle"));
        store.SetDWordInt("Terrain Settings", "LOD1", 7);
        store.Close();
    }

    GameProcess game(work.Path(), config.Path(), runtime.Path());
    ASSERT_TRUE(WaitFor(std::filesystem::path(work.Path()) / "textures", kStartLimit));
    // The copy holds its instance lock (a file in the runtime folder) before a second one starts.
    const auto locked = [&runtime] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(runtime.Path(), error))
            if (entry.path().extension() == ".lock")
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(locked, kStartLimit));

    GameProcess second(work.Path(), config.Path(), runtime.Path());
    EXPECT_EQ(255, second.Wait(kStartLimit)); // exit code -1

    game.Signal(SIGTERM);
    EXPECT_EQ(0, game.Wait(kStartLimit));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(work.Path()) / "saves"));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(work.Path()) / "mp"));

    CWinRegistry store;
    ASSERT_EQ(1, store.Open("Software\\Quelm Interactive\\Brantovelle"));
    EXPECT_EQ(40.0f, store.GetBinInt("Terrain Settings", "LOD1", 0));
    EXPECT_EQ("800x600", store.GetStringInt("General Settings", "VideoResolution", "?"));
    EXPECT_EQ(100u, store.GetDWordInt("General Settings", "AudioSFX", 0));
    EXPECT_EQ(0.5f, store.GetBinInt("Camera Settings", "CameraDefaultZoomPowerKeyboard", 0));
    EXPECT_EQ("none", store.GetStringInt("Game Specific Settings", "DefaultStreamingSound", "?"));
    unsetenv("XDG_CONFIG_HOME");
}

TEST(GameProcess, StartedOnTheIslandItShowsTheZoneAndWritesTheFrame)
{
    TempDir work, config, runtime;
    CopySampleInstallation(work);
    const std::string picture = work.Path() + "/frame.bmp";
    GameProcess game(work.Path(), config.Path(), runtime.Path(), {"island.mpr", "island.mob", "-frame_" + picture});
    ASSERT_EQ(0, game.Wait(kStartLimit));
    std::vector<char> bytes;
    {
        std::FILE* file = std::fopen(picture.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        bytes.resize(2000000);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    // A 32-bit picture of the window, 800 by 600, whose pixels are not all one colour: the ground,
    // its paths and the sky.
    ASSERT_GT(bytes.size(), 54u);
    ASSERT_EQ(bytes[0], 'B');
    uint32_t pixels = 0;
    std::memcpy(&pixels, bytes.data() + 10, 4);
    ASSERT_EQ(bytes.size(), pixels + 800u * 600u * 4u);
    int distinct = 0;
    uint32_t first = 0;
    std::memcpy(&first, bytes.data() + pixels, 4);
    for (size_t at = pixels; at + 4 <= bytes.size(); at += 4 * 97) {
        uint32_t pixel = 0;
        std::memcpy(&pixel, bytes.data() + at, 4);
        distinct += pixel != first ? 1 : 0;
    }
    EXPECT_GT(distinct, 100);
}

// Starts the game in the work folder on the display (null: none, the video library's dummy
// driver), its error output into the file, with at most one argument; the child's process id.
pid_t StartGameOn(const TempDir& work, const TempDir& config, const TempDir& runtime, const char* display,
                  const std::string& errors, const char* argument)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(work.Path().c_str()) != 0)
            _exit(120);
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        if (display != nullptr) {
            unsetenv("SDL_VIDEODRIVER");
            setenv("DISPLAY", display, 1);
        } else {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            unsetenv("DISPLAY");
        }
        freopen(errors.c_str(), "w", stderr);
        execl(BRANTOVELLE_BINARY, BRANTOVELLE_BINARY, argument, static_cast<char*>(nullptr));
        _exit(121);
    }
    return pid;
}

// Waits for the started game to end within the start-up bound, and kills it if it does not;
// whether it ended by itself, its status then.
bool EndsByItself(pid_t pid, int& status)
{
    const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kStartLimit);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return ended;
}

// What a text file holds, or nothing where it cannot be read.
std::string FileText(const std::string& path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, file) != nullptr)
            text += line;
        std::fclose(file);
    }
    return text;
}

TEST(GameProcess, AnObjectsFileWithoutAZoneIsAFatalReport)
{
    TempDir work, config, runtime;
    CopySampleInstallation(work);
    // Without a display the report's box goes to stderr and the process ends with -1.
    const pid_t pid = StartGameOn(work, config, runtime, nullptr, "/dev/null", "island.mob");
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(255, WEXITSTATUS(status));
}

// The cursor's pictures are installation data: a game whose textures lack one ends at start-up with
// the picture surface's report.
TEST(GameProcess, AMissingCursorPictureEndsTheGameAtStartUp)
{
    TempDir work, config, runtime;
    CopySampleInstallation(work);
    // The archive's entry gets another name, so that the cursor's look-up finds nothing.
    const std::filesystem::path archive = std::filesystem::path(work.Path()) / "res" / "textures.res";
    std::vector<char> bytes(std::filesystem::file_size(archive));
    {
        std::FILE* file = std::fopen(archive.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    const std::string name = "cursor_wait.mmp";
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    at[10] = '_';
    {
        std::FILE* file = std::fopen(archive.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    const std::string errors = work.File("errors.txt");
    const pid_t pid = StartGameOn(work, config, runtime, nullptr, errors, nullptr);
    int status = 0;
    const bool ended = EndsByItself(pid, status);
    ASSERT_TRUE(ended) << "the game ran on without its cursor";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(255, WEXITSTATUS(status));
    const std::string said = FileText(errors);
    EXPECT_NE(std::string::npos, said.find("Can't load picture from NULL pointer.")) << said;
}

#ifdef BRANTOVELLE_GAME_HAS_SDL
// A player whose display cannot be reached is told so, and the game ends instead of running on
// with no window to show.
TEST(GameProcess, ADisplayThatCannotBeReachedEndsTheGameWithTheReason)
{
    TempDir work, config, runtime;
    CopySampleInstallation(work);
    const std::string errors = work.File("errors.txt");
    const pid_t pid = StartGameOn(work, config, runtime, ":65001", errors, nullptr); // no X server has that number
    int status = 0;
    const bool ended = EndsByItself(pid, status);
    ASSERT_TRUE(ended) << "the game ran on without a window";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    const std::string said = FileText(errors);
    EXPECT_NE(std::string::npos, said.find("The game cannot open its window: the display \":65001\" cannot be reached"))
        << said;
}
#endif

TEST(GameProcess, PlaysASampleZoneOfTheCommandLineHeadless)
{
    TempDir work, config, runtime;
    CopySampleInstallation(work);
    for (const char* zone : {"island", "hills"}) {
        const std::string map = std::string(zone) + ".mpr";
        const std::string objects = std::string(zone) + ".mob";
        GameProcess game(work.Path(), config.Path(), runtime.Path(), {map, objects});
        // The bounds are generous: a loaded machine runs many test processes beside this one.
        ASSERT_TRUE(WaitFor(std::filesystem::path(work.Path()) / "textures", kStartLimit));
        // The zone loaded (a zone that does not ends the game at once) and the world ticks on it.
        EXPECT_EQ(-1000, game.Wait(std::chrono::seconds(2))) << zone;
        game.Signal(SIGTERM);
        EXPECT_EQ(0, game.Wait(kStartLimit)) << zone;
        std::filesystem::remove_all(std::filesystem::path(work.Path()) / "textures");
    }
}

// What a process of a command-line network game reports: the heroes its server world plays and
// the units its client world shows.
struct CNetworkReport {
    bool inWorld = false;
    std::vector<int> heroes;
    std::vector<int> units;

    static CNetworkReport Read(const std::filesystem::path& path)
    {
        CNetworkReport report;
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr)
            return report;
        char line[4096];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            std::string text = line;
            std::vector<int>* list = nullptr;
            if (text.rfind("in world 1", 0) == 0)
                report.inWorld = true;
            else if (text.rfind("heroes", 0) == 0)
                list = &report.heroes;
            else if (text.rfind("units", 0) == 0)
                list = &report.units;
            if (list == nullptr)
                continue;
            const char* at = line + (list == &report.heroes ? 6 : 5);
            char* end = nullptr;
            for (long value = std::strtol(at, &end, 10); end != at; value = std::strtol(at, &end, 10)) {
                list->push_back(static_cast<int>(value));
                at = end;
            }
        }
        std::fclose(file);
        return report;
    }
    bool Shows(const std::vector<int>& keys) const
    {
        return std::all_of(keys.begin(), keys.end(),
                           [this](int key) { return std::find(units.begin(), units.end(), key) != units.end(); });
    }
};

// Two processes of the game on one machine: one hosts the network zone, the other joins it over
// 127.0.0.1 and walks in; each sees both players' heroes, and the joiner leaving ends cleanly for
// the host.
TEST(GameProcess, TwoProcessesPlayANetworkGameOverTheLoopback)
{
    TempDir hostWork, joinWork, hostConfig, joinConfig, hostRuntime, joinRuntime;
    CopySampleInstallation(hostWork);
    CopySampleInstallation(joinWork);
    const std::string port = std::to_string(nettest::FreeUdpPort());
    const std::filesystem::path hostReport = std::filesystem::path(hostWork.Path()) / "report.txt";
    const std::filesystem::path joinReport = std::filesystem::path(joinWork.Path()) / "report.txt";
    GameProcess host(hostWork.Path(), hostConfig.Path(), hostRuntime.Path(),
                     {"-host_Tz1N", "-netport_" + port, "-netreport_" + hostReport.string()});
    ASSERT_TRUE(WaitUntil([&] { return CNetworkReport::Read(hostReport).heroes.size() == 1; }, kStartLimit))
        << "the host plays its zone";

    GameProcess joiner(joinWork.Path(), joinConfig.Path(), joinRuntime.Path(),
                       {"-join_127.0.0.1:" + port, "-netreport_" + joinReport.string()});
    const bool together = WaitUntil(
        [&] {
            const CNetworkReport atHost = CNetworkReport::Read(hostReport);
            const CNetworkReport atJoiner = CNetworkReport::Read(joinReport);
            return atHost.heroes.size() == 2 && atHost.inWorld && atJoiner.inWorld && atHost.Shows(atHost.heroes) &&
                   atJoiner.Shows(atHost.heroes);
        },
        kStartLimit);
    EXPECT_TRUE(together) << "both see both heroes";

    joiner.Signal(SIGTERM);
    EXPECT_EQ(0, joiner.Wait(kStartLimit));
    EXPECT_TRUE(WaitUntil([&] { return CNetworkReport::Read(hostReport).heroes.size() == 1; }, kStartLimit))
        << "the joiner's hero leaves the host's world";
    host.Signal(SIGTERM);
    EXPECT_EQ(0, host.Wait(kStartLimit));
}

} // namespace

namespace {

// The 800 x 600 frame that a headless run of the sample game writes with "-frame_", started with
// the given words before it.
void RunForFrame(std::vector<std::string> words, SFramePicture& frame)
{
    TempDir work, config, runtime;
    CopySampleInstallation(work);
    // The landing's tutorial page waits for its key, so that the battle screen is the one on top.
    const std::filesystem::path settings = std::filesystem::path(config.Path()) / "brantovelle";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "Software.Quelm Interactive.Brantovelle.txt")
        << "[Game Specific Settings]\n\"ShowTutorial\"=dword:00000000\n";
    const std::string picture = work.Path() + "/frame.bmp";
    words.push_back("-frame_" + picture);
    GameProcess game(work.Path(), config.Path(), runtime.Path(), words);
    ASSERT_EQ(0, game.Wait(kStartLimit));
    frame = ReadFramePicture(picture);
    ASSERT_GT(frame.pixelOffset, 0u) << picture;
    ASSERT_EQ(frame.bytes.size(), frame.pixelOffset + 800u * 600u * 4u);
}

// Started without a zone the game opens on the main menu over its scene: the frame shows the
// menu board of the zone under the buttons.
TEST(GameProcess, StartedWithoutAZoneItOpensOnTheMainMenu)
{
    SFramePicture frame;
    ASSERT_NO_FATAL_FAILURE(RunForFrame({}, frame));
    // The menu board's "New game" stone, left of its label (rows stored bottom up): warm grey
    // granite in the torches' light.
    const SFramePatchColour stone = MedianOfFramePatch(frame.bytes, frame.pixelOffset, 800, 600, 300, 200, 3);
    EXPECT_GT(stone.red, 50);
    EXPECT_LT(stone.red, 230);
    EXPECT_GT(stone.red, stone.blue + 12);
}

TEST(GameProcess, StartedForANewGameItWritesTheFirstViewOfTheBattleScreen)
{
    SFramePicture frame;
    ASSERT_NO_FATAL_FAILURE(RunForFrame({"-newgame"}, frame));
    // The hero's portrait in the middle of the bottom row of the battle screen (not the main menu,
    // which shows no portrait there): the bearded face, warm and light.
    const SFramePatchColour face = MedianOfFramePatch(frame.bytes, frame.pixelOffset, 800, 600, 400, 545, 3);
    EXPECT_GT(face.red, 140);
    EXPECT_GT(face.red, face.blue + 40);
    EXPECT_GT(face.green, face.blue + 15);
}

} // namespace
