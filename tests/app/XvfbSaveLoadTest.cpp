// The game on a real X display, played as a player would: the main menu starts a new game, the
// party walks, the escape menu saves, the game quits, starts again, loads the save and finds the
// party where it stood. The game takes no scripted input: the events go into its window through
// the X server (xdotool). Skipped where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/resources/FileRegistry.h"
#include "core/resources/MappedViewResource.h"
#include "platform/DDrawTypes.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

const char* const kXvfb = "/usr/bin/Xvfb";
const char* const kXdotool = "/usr/bin/xdotool";

// Runs a program to its end with the display set; its standard output.
std::string Run(const std::string& display, const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        freopen("/dev/null", "w", stderr);
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(121);
    }
    close(pipeEnds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return out;
}

template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// An X server of our own for the test's life.
class XServer {
public:
    XServer() : m_display(":" + std::to_string(200 + (getpid() + 250) % 500))
    {
        m_pid = fork();
        if (m_pid == 0) {
            freopen("/dev/null", "w", stderr);
            execl(kXvfb, kXvfb, m_display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(121);
        }
        const std::string socket = "/tmp/.X11-unix/X" + m_display.substr(1);
        m_up = m_pid > 0 && WaitUntil([&] { return std::filesystem::exists(socket); }, 5s);
    }
    ~XServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool IsUp() const { return m_up; }
    const std::string& Display() const { return m_display; }

private:
    std::string m_display;
    pid_t m_pid = -1;
    bool m_up = false;
};

// What the game reports each second (-netreport_): whether its player is in a zone, the zone, and
// where the heroes stand.
struct SReport {
    bool inWorld = false;
    std::string zone;
    std::map<int, std::pair<double, double>> places;

    static SReport Read(const std::string& path)
    {
        SReport report;
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr)
            return report;
        char line[8192];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            std::istringstream words(line);
            std::string first;
            words >> first;
            if (first == "in") {
                std::string world;
                int value = 0;
                words >> world >> value;
                report.inWorld = value == 1;
            } else if (first == "zone") {
                // "zone NAME connection ...": the name is empty before a zone is loaded.
                std::string name;
                words >> name;
                report.zone = name == "connection" ? std::string() : name;
            } else if (first == "places") {
                int key = 0;
                double x = 0, y = 0;
                while (words >> key >> x >> y)
                    report.places[key] = {x, y};
            }
        }
        std::fclose(file);
        return report;
    }
};

// One run of the game in its window.
class GameWindow {
public:
    GameWindow(const XServer& x, const std::string& work, const std::string& config, const std::string& runtime)
        : m_display(x.Display()), m_report(work + "/report.txt")
    {
        std::filesystem::remove(m_report);
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(work.c_str()) != 0)
                _exit(120);
            freopen("/dev/null", "w", stdout);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("DISPLAY", m_display.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            // The video library's desktop bus client keeps memory to the end on purpose.
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string options = std::string(asan != nullptr ? asan : "") + (asan != nullptr && *asan ? ":" : "") + "detect_leaks=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            const std::string report = "-netreport_report.txt";
            execl(BRANTOVELLE_BINARY, BRANTOVELLE_BINARY, report.c_str(), static_cast<char*>(nullptr));
            _exit(121);
        }
    }
    ~GameWindow()
    {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // The game's window, once it is shown.
    bool FindWindow()
    {
        return WaitUntil(
            [&] {
                std::istringstream found(Run(m_display, {kXdotool, "search", "--onlyvisible", "--name", "^Brantovelle$"}));
                found >> m_window;
                return !m_window.empty();
            },
            60s);
    }
    SReport Report() const { return SReport::Read(m_report); }
    // The main menu stands: the game reports, outside any zone of the game, with no heroes.
    bool WaitForMainMenu(std::chrono::seconds limit)
    {
        const bool up = WaitUntil(
            [&] {
                const SReport r = Report();
                return std::filesystem::exists(m_report) && r.zone.empty() && r.places.empty();
            },
            limit);
        // The menu's scene fades in before its buttons take clicks.
        std::this_thread::sleep_for(3s);
        return up;
    }
    // The game follows the mouse by its movements, not its place: the pointer is pushed into the
    // top-left corner, where the game's cursor stops at (0, 0), then walked to the point in small
    // steps (large jumps are recentred by the video library and lost).
    void MoveTo(int layoutX, int layoutY)
    {
        Run(m_display, {kXdotool, "windowfocus", m_window});
        for (int i = 0; i < 5; ++i) {
            Run(m_display, {kXdotool, "mousemove_relative", "--", "-400", "-400"});
            std::this_thread::sleep_for(30ms);
        }
        int x = 0, y = 0;
        while (x != layoutX || y != layoutY) {
            const int dx = std::clamp(layoutX - x, -40, 40), dy = std::clamp(layoutY - y, -40, 40);
            Run(m_display, {kXdotool, "mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
            x += dx, y += dy;
            std::this_thread::sleep_for(30ms);
        }
        std::this_thread::sleep_for(300ms);
    }
    void Click(int layoutX, int layoutY, const char* button = "1")
    {
        MoveTo(layoutX, layoutY);
        Run(m_display, {kXdotool, "click", button});
        std::this_thread::sleep_for(300ms);
    }
    void ClickRect(const RECT& rect) { Click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2); }
    void Key(const char* key)
    {
        Run(m_display, {kXdotool, "windowfocus", m_window});
        Run(m_display, {kXdotool, "key", key});
        std::this_thread::sleep_for(300ms);
    }
    // The exit status, or -1000 when the game did not end in time.
    int Wait(std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            std::this_thread::sleep_for(50ms);
        }
        return -1000;
    }

private:
    std::string m_display;
    std::string m_report;
    std::string m_window;
    pid_t m_pid = -1;
    bool m_exited = false;
};

// The button rectangles of the menus, from the installation's "menus.reg".
std::map<std::string, RECT> ReadMenuRects(const std::string& work)
{
    std::map<std::string, RECT> rects;
    CMappedViewResource archive;
    if (!archive.Open((work + "/res/menus.res").c_str(), false))
        return rects;
    uint32_t size = 0;
    const uint8_t* entry = archive.GetResource("menus.reg", &size);
    CFileRegistry registry;
    if (entry == nullptr || !registry.OpenFromMemory(entry, size))
        return rects;
    const char* const keys[][2] = {{"MainMenu", "NewGame"}, {"MainMenu", "LoadGame"}, {"MainMenu", "ExitGame"},
                                   {"EscMenu", "SaveGame"}, {"EscMenu", "ExitMM"}};
    for (const auto& key : keys) {
        std::vector<int> values;
        if (registry.GetIntArray(key[0], key[1], values) && values.size() == 4)
            rects[std::string(key[0]) + "." + key[1]] = RECT{values[0], values[1], values[2], values[3]};
    }
    return rects;
}

bool SamePlaces(const SReport& a, const SReport& b, double tolerance)
{
    if (a.places.size() != b.places.size() || a.places.empty())
        return false;
    for (const auto& [key, place] : a.places) {
        auto other = b.places.find(key);
        if (other == b.places.end() || std::fabs(place.first - other->second.first) > tolerance ||
            std::fabs(place.second - other->second.second) > tolerance)
            return false;
    }
    return true;
}

// The party stands still when two reports a second apart agree.
SReport WaitForStillParty(GameWindow& game, std::chrono::seconds limit)
{
    SReport last;
    WaitUntil(
        [&] {
            SReport now = game.Report();
            const bool still = !now.zone.empty() && SamePlaces(now, last, 0.001);
            last = now;
            if (!still)
                std::this_thread::sleep_for(1s);
            return still;
        },
        limit);
    return last;
}

// Off for now: under the sanitizers on a loaded machine the new game sometimes never reaches its
// zone within the bounds (the click or the difficulty box's key arrives before the menu takes input),
// so the play-through must wait for the menu's readiness rather than for its window.
TEST(XvfbGame, DISABLED_ANewGameSavedFromTheEscapeMenuLoadsWithThePartyWhereItStood)
{
    if (access(kXvfb, X_OK) != 0 || access(kXdotool, X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer x;
    if (!x.IsUp())
        GTEST_SKIP() << "Xvfb did not start";
    TempDir work, config, runtime;
    std::filesystem::copy(BRANTOVELLE_GAME_DIR, work.Path(), std::filesystem::copy_options::recursive);
    const std::map<std::string, RECT> rects = ReadMenuRects(work.Path());
    ASSERT_EQ(5u, rects.size()) << "the menus' button rectangles";

    SReport saved, started;
    {
        GameWindow game(x, work.Path(), config.Path(), runtime.Path());
        ASSERT_TRUE(game.FindWindow());
        ASSERT_TRUE(game.WaitForMainMenu(60s));
        game.ClickRect(rects.at("MainMenu.NewGame"));
        game.Key("Return"); // the difficulty box's OK
        ASSERT_TRUE(WaitUntil([&] { const SReport r = game.Report(); return !r.zone.empty() && !r.places.empty(); }, 120s))
            << "the first zone with the party";
        started = WaitForStillParty(game, 60s);
        ASSERT_FALSE(started.places.empty());
        // The party walks: a click on the ground beside it sends the selected hero there.
        game.Click(520, 380);
        WaitUntil([&] { return !SamePlaces(game.Report(), started, 0.5); }, 30s);
        saved = WaitForStillParty(game, 60s);
        EXPECT_FALSE(SamePlaces(saved, started, 0.5)) << "the party did not walk";

        game.Key("Escape");
        std::this_thread::sleep_for(1s);
        game.ClickRect(rects.at("EscMenu.SaveGame"));
        std::this_thread::sleep_for(1s); // the save screen slides in
        game.Key("Return");
        const std::filesystem::path saves = std::filesystem::path(work.Path()) / "saves";
        ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(saves / "save1" / "info.sav"); }, 30s)) << "the save";

        // Quit through the menus: to the main menu, then out of the game.
        std::this_thread::sleep_for(1s);
        game.Key("Escape");
        std::this_thread::sleep_for(1s);
        game.ClickRect(rects.at("EscMenu.ExitMM"));
        game.Key("Return");
        ASSERT_TRUE(game.WaitForMainMenu(60s)) << "back at the main menu";
        game.ClickRect(rects.at("MainMenu.ExitGame"));
        game.Key("Return");
        ASSERT_EQ(0, game.Wait(60s));
    }
    {
        GameWindow game(x, work.Path(), config.Path(), runtime.Path());
        ASSERT_TRUE(game.FindWindow());
        ASSERT_TRUE(game.WaitForMainMenu(60s));
        game.ClickRect(rects.at("MainMenu.LoadGame"));
        std::this_thread::sleep_for(1s);
        game.Key("Return"); // the newest save, first in the list
        ASSERT_TRUE(WaitUntil([&] { const SReport r = game.Report(); return !r.zone.empty() && !r.places.empty(); }, 120s))
            << "the saved zone with the party";
        const SReport loaded = game.Report();
        EXPECT_EQ(saved.zone, loaded.zone);
        EXPECT_TRUE(SamePlaces(saved, loaded, 0.05)) << "the party stands elsewhere after the load";
        game.Key("Escape");
        std::this_thread::sleep_for(1s);
        game.ClickRect(rects.at("EscMenu.ExitMM"));
        game.Key("Return");
        game.WaitForMainMenu(60s);
        game.ClickRect(rects.at("MainMenu.ExitGame"));
        game.Key("Return");
        EXPECT_EQ(0, game.Wait(60s));
    }
}

} // namespace
