// The game on a real X display, driven as a player drives it: an X server of the test's own
// (Xvfb), the game in a copy of the sample installation, and its input sent through the X server
// (xdotool). The game's report file (-netreport_) says which screen takes input, where its cursor
// stands and what it sees of the game, so that every step waits for the game rather than for a
// guessed time. Every wait is generous: the sanitizer builds run several times slower, and several
// tests run at once (two sanitizer copies of the game on a loaded machine can take minutes to show
// their windows and their first screens).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/resources/FileRegistry.h"
#include "core/resources/MappedViewResource.h"
#include "platform/DDrawTypes.h"
#include "support/NoonTimeZone.h"
#include "support/TempDir.h"

namespace xvfb {

using namespace std::chrono_literals;

inline const char* const kXvfb = "/usr/bin/Xvfb";
inline const char* const kXdotool = "/usr/bin/xdotool";
// The screens the window tests wait for, by the names the game's report gives them.
inline const char* const kMainMenu = "CMainMenuScreen";
inline const char* const kBattle = "CBattleScreen";

// How long a step waits for the game to reach the state it waits for. A wait ends as soon as the
// state holds or the game has ended; the limit only stops a game that hangs, and leaves two
// sanitizer copies of the game on a loaded machine all the time they take (ctest gives each window
// test an hour).
inline constexpr std::chrono::seconds kPatience = 1200s;

// Whether the X server and the input tool are installed.
inline bool HasTools() { return access(kXvfb, X_OK) == 0 && access(kXdotool, X_OK) == 0; }

// Whether a window test that cannot run must fail: CI sets BRANTOVELLE_REQUIRE_WINDOW_TESTS, since
// a skip passes there and a broken X set-up would hide the only tests that play the whole game.
// A developer's machine without a display skips them.
inline bool WindowTestsRequired()
{
    const char* required = std::getenv("BRANTOVELLE_REQUIRE_WINDOW_TESTS");
    return required != nullptr && *required != '\0' && std::string(required) != "0";
}

} // namespace xvfb

// Leaves a window test that cannot run: a failure with the reason where window tests are
// required, else a skip.
#define XVFB_CANNOT_RUN(reason)                                                                          \
    do {                                                                                                 \
        if (xvfb::WindowTestsRequired())                                                                 \
            FAIL() << (reason) << " (BRANTOVELLE_REQUIRE_WINDOW_TESTS is set)";                            \
        GTEST_SKIP() << (reason);                                                                        \
    } while (false)

namespace xvfb {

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

// Runs a program to its end with the display set; its standard output.
inline std::string Run(const std::string& display, const std::vector<std::string>& arguments)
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
    if (child > 0)
        waitpid(child, nullptr, 0);
    return out;
}

// The end of a text file, for a failure's message: at most the last limit characters, from a line's
// start.
inline std::string FileTail(const std::string& path, size_t limit = 4000)
{
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.size() > limit) {
        text.erase(0, text.size() - limit);
        if (const size_t line = text.find('\n'); line != std::string::npos)
            text.erase(0, line + 1);
    }
    return text;
}

// An X server of our own for the test's life. The server picks a free display number itself and
// writes it once it accepts clients, so that tests running at once never share one. What the
// server says goes to a log beside its screen file, for the messages of failures.
class XServer {
public:
    XServer()
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        const std::string log = Log();
        m_pid = fork();
        if (m_pid == 0) {
            close(pipeEnds[0]);
            freopen(log.c_str(), "w", stderr);
            const std::string fd = std::to_string(pipeEnds[1]);
            execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                  "-fbdir", m_screen.Path().c_str(), static_cast<char*>(nullptr));
            _exit(121);
        }
        close(pipeEnds[1]);
        std::string number;
        char c = 0;
        // The number arrives with a line end once the server is up; an end of file means it failed.
        while (m_pid > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeEnds[0]);
        if (!number.empty() && c == '\n') {
            m_display = ":" + number;
            // Up is when a client is served, not only when the number is out.
            m_up = WaitUntil([&] { return Answers(); }, std::chrono::seconds(120));
        }
    }
    ~XServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    bool IsUp() const { return m_up; }
    const std::string& Display() const { return m_display; }
    // Whether the server serves a client now: its screen's size comes back.
    bool Answers() const
    {
        return !m_display.empty() && !Run(m_display, {kXdotool, "getdisplaygeometry"}).empty();
    }
    std::string Log() const { return m_screen.File("xvfb.log"); }
    // The server's state, for a failure's message.
    std::string State() const
    {
        std::string text = Answers() ? "the X server " + m_display + " answers"
                                     : "the X server " + m_display + " does not answer";
        const std::string log = FileTail(Log(), 2000);
        return text + (log.empty() ? std::string("\n") : "; its log:\n" + log);
    }
    // The server keeps its screen in this file (an X window dump image), so that a test sees what
    // a player would see.
    std::string ScreenFile() const { return m_screen.File("Xvfb_screen0"); }

private:
    TempDir m_screen;
    std::string m_display;
    pid_t m_pid = -1;
    bool m_up = false;
};

// What the game reports four times a second (-netreport_).
struct SReport {
    bool written = false;
    bool inWorld = false;
    int tick = -1;                     // the server world's tick
    long frames = -1;                  // the frames the client world drew
    std::string zone;                  // empty before a zone of the game is loaded
    std::vector<int> heroes;           // the heroes of every player in the server world (the host's)
    std::vector<int> units;            // the units the client world shows
    std::map<int, std::pair<double, double>> places; // where the server world's heroes stand
    std::map<int, std::pair<double, double>> seen;   // where the client world shows its units
    struct SVitals {
        int hitPoints = 0, maxHitPoints = 0, mana = 0, maxMana = 0;
    };
    std::map<int, SVitals> vitals;     // the server world's heroes' hit points and mana
    struct SServerUnit {
        double x = 0, y = 0;
        bool alive = true;
        int hitPoints = 0;
        bool operator==(const SServerUnit&) const = default;
    };
    std::map<int, SServerUnit> server; // every unit of the server world: where, whether it lives, its hit points
    struct SOrders {
        int action = -1;               // the brain's action: 0 idle, 1 moving, 3 attacking...
        int object = 0;                // the key of what it acts on, 0 for nothing
        int order = -1;                // the unit's current order type (3 attack)
        int target = 0;                // the key of the order's target, 0 for none
    };
    std::map<int, SOrders> orders;     // what the server world's heroes do
    std::string screen = "-";          // the screen that takes input, "-" for none
    int cursorX = -1, cursorY = -1;    // the game's cursor
    bool cursorShown = false;          // whether the game shows its cursor
    int talk = -1;                     // the conversation screen's state, -1 without one
    size_t said = 0;                   // the length of what its phrases said so far
    std::vector<std::string> topics;   // the topics its menu offers
    bool questLog = false;             // whether the quest log is shown
    std::vector<std::string> quests;   // the quests it lists
    float cameraDistance = -1.0f;      // the view's distance from its look-at point
    double cameraX = 0, cameraY = 0;   // the view's look-at point in the zone
    std::map<int, std::pair<int, int>> drawn; // the units of the last frame, by the middle of their picture
    std::vector<int> dead;             // the client's dead units
    struct SLever {
        int state = 0;                 // 0 shut, 1 pulled
        int x = -1, y = -1;            // the middle of its picture in the last frame, -1 -1 undrawn
    };
    std::map<int, SLever> levers;      // the server world's levers and gates by key
    std::vector<int> serverKinds;      // the regions of the connection screen's server lines
    std::string partyZone;             // the local player's zone as its party has it
    int money = 0;                     // its money
    std::vector<int> questKeys;        // the quest keys of the quest items it holds
    std::vector<int> portraits;        // the battle screen's network portraits: heroes in this zone
    std::vector<int> absent;           // and the join serials of the players elsewhere

    static SReport Read(const std::string& path)
    {
        SReport report;
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr)
            return report;
        report.written = true;
        char line[16384];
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
            } else if (first == "heroes" || first == "units") {
                std::vector<int>& keys = first == "heroes" ? report.heroes : report.units;
                for (int key = 0; words >> key;)
                    keys.push_back(key);
            } else if (first == "places" || first == "seen") {
                auto& where = first == "places" ? report.places : report.seen;
                int key = 0;
                double x = 0, y = 0;
                while (words >> key >> x >> y)
                    where[key] = {x, y};
            } else if (first == "vitals") {
                int key = 0;
                SVitals v;
                while (words >> key >> v.hitPoints >> v.maxHitPoints >> v.mana >> v.maxMana)
                    report.vitals[key] = v;
            } else if (first == "server") {
                int key = 0, alive = 0;
                SServerUnit unit;
                while (words >> key >> unit.x >> unit.y >> alive >> unit.hitPoints) {
                    unit.alive = alive == 1;
                    report.server[key] = unit;
                }
            } else if (first == "orders") {
                int key = 0;
                SOrders o;
                while (words >> key >> o.action >> o.object >> o.order >> o.target)
                    report.orders[key] = o;
            } else if (first == "screen") {
                words >> report.screen;
            } else if (first == "cursor") {
                int shown = 0;
                words >> report.cursorX >> report.cursorY >> shown;
                report.cursorShown = shown == 1;
            } else if (first == "talk") {
                words >> report.talk >> report.said;
                for (std::string topic; words >> topic;)
                    report.topics.push_back(topic);
            } else if (first == "quests") {
                report.questLog = true;
                for (std::string quest; words >> quest;)
                    report.quests.push_back(quest);
            } else if (first == "ticks") {
                words >> report.tick >> report.frames;
            } else if (first == "camera") {
                words >> report.cameraDistance >> report.cameraX >> report.cameraY;
            } else if (first == "drawn") {
                int key = 0, x = 0, y = 0;
                while (words >> key >> x >> y)
                    report.drawn[key] = {x, y};
            } else if (first == "levers") {
                int key = 0;
                SLever lever;
                while (words >> key >> lever.state >> lever.x >> lever.y)
                    report.levers[key] = lever;
            } else if (first == "servers") {
                for (int kind = 0; words >> kind;)
                    report.serverKinds.push_back(kind);
            } else if (first == "party") {
                std::string keysWord;
                words >> report.partyZone >> report.money >> keysWord;
                for (int key = 0; words >> key;)
                    report.questKeys.push_back(key);
            } else if (first == "portraits") {
                std::vector<int>* into = &report.portraits;
                for (std::string word; words >> word;) {
                    if (word == "absent")
                        into = &report.absent;
                    else
                        into->push_back(std::atoi(word.c_str()));
                }
            } else if (first == "dead") {
                for (int key = 0; words >> key;)
                    report.dead.push_back(key);
            }
        }
        std::fclose(file);
        return report;
    }
    bool Sees(int unitKey) const { return std::find(units.begin(), units.end(), unitKey) != units.end(); }
};

// A picture of the screen or of a part of it, 0xRRGGBB per pixel, rows from the top.
struct SPicture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    bool Empty() const { return pixels.empty(); }
    uint32_t At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<size_t>(y) * width + x] : 0;
    }
    // The rectangle (left, top, width, height) of the picture; empty where it leaves the picture.
    SPicture Crop(int left, int top, int w, int h) const
    {
        SPicture part;
        if (left < 0 || top < 0 || w <= 0 || h <= 0 || left + w > width || top + h > height)
            return part;
        part.width = w, part.height = h;
        for (int y = top; y < top + h; ++y)
            part.pixels.insert(part.pixels.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y) * width + left,
                               pixels.begin() + static_cast<std::ptrdiff_t>(y) * width + left + w);
        return part;
    }
    // The X server's screen file: an X window dump of 32-bit pixels in the server's byte order
    // (its header's numbers are big-endian). Empty for a file that is not one.
    static SPicture ReadScreenFile(const std::string& path)
    {
        SPicture picture;
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto word = [&](size_t index) {
            const size_t at = index * 4;
            return at + 4 <= bytes.size() ? uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                                uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3])
                                          : 0u;
        };
        const uint32_t headerSize = word(0), width = word(4), height = word(5), lsbFirst = word(7) == 0,
                       bitsPerPixel = word(11), bytesPerLine = word(12), colours = word(19);
        const uint64_t start = uint64_t(headerSize) + uint64_t(colours) * 12;
        if (headerSize < 100 || bitsPerPixel != 32 || width == 0 || width > 8192 || height > 8192 ||
            bytesPerLine < width * 4 || start + uint64_t(bytesPerLine) * height > bytes.size())
            return picture;
        picture.width = static_cast<int>(width), picture.height = static_cast<int>(height);
        picture.pixels.reserve(size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* p = bytes.data() + start + size_t(y) * bytesPerLine + size_t(x) * 4;
                picture.pixels.push_back(lsbFirst ? uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]
                                                  : uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
            }
        return picture;
    }
    // Writes the picture as a 24-bit BMP (for a person to look at).
    bool WriteBmp(const std::string& path) const
    {
        const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u, size = 54 + row * static_cast<uint32_t>(height);
        std::vector<uint8_t> out(size, 0);
        auto put = [&](size_t at, uint32_t value, int count) {
            for (int i = 0; i < count; ++i)
                out[at + i] = static_cast<uint8_t>(value >> (8 * i));
        };
        out[0] = 'B', out[1] = 'M';
        put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, static_cast<uint32_t>(width), 4);
        put(22, static_cast<uint32_t>(height), 4), put(26, 1, 2), put(28, 24, 2);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                put(54 + static_cast<size_t>(height - 1 - y) * row + static_cast<size_t>(x) * 3, At(x, y), 3);
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        return static_cast<bool>(file);
    }
};

// One run of the game in its window, with its own work, settings and runtime folders.
class GameWindow {
public:
    GameWindow(const XServer& x, const std::string& work, const std::string& config, const std::string& runtime,
               const std::vector<std::string>& arguments = {})
        : m_x(x), m_display(x.Display()), m_report(work + "/report.txt"), m_errors(work + "/game-errors.txt"),
          m_screenFile(x.ScreenFile()), m_work(work), m_config(config), m_runtime(runtime), m_arguments(arguments)
    {
        Start();
    }
    ~GameWindow()
    {
        Stop();
        // What the game said (a sanitizer's report among it) stays in the test's output.
        if (const std::string said = FileTail(m_errors, 200000); !said.empty())
            std::fprintf(stderr, "The game's error output:\n%s\n", said.c_str());
    }
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The game's window, once it is shown; it gets the keyboard focus. A box the game shows before
    // its window (it warns when the disk is nearly full, as a loaded test machine's may be) is
    // answered as a player answers it: OK, play on. A game that could not reach the X server while
    // the server answers the tests' own client is started once more, and says so in the test's
    // output: the X server, not the game, failed then.
    testing::AssertionResult FindWindow(std::chrono::seconds limit = kPatience)
    {
        testing::AssertionResult found = FindShownWindow(limit);
        if (!found && Exited() && FileTail(m_errors).find(kNoWindow) != std::string::npos && m_x.Answers()) {
            std::fprintf(stderr, "The game could not reach the X server, which answers now; it starts once more:\n%s\n",
                         FileTail(m_errors).c_str());
            Start();
            found = FindShownWindow(limit);
        }
        return found;
    }

private:
    // What the game says when it cannot open its window.
    static constexpr const char* kNoWindow = "The game cannot open its window";

    void Start()
    {
        std::filesystem::remove(m_report);
        m_exited = false;
        m_status = 0;
        const std::string zone = NoonTimeZone();
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(m_work.c_str()) != 0)
                _exit(120);
            freopen("/dev/null", "w", stdout);
            freopen(m_errors.c_str(), "w", stderr);
            setenv("TZ", zone.c_str(), 1);
            setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
            setenv("DISPLAY", m_display.c_str(), 1);
            // With BRANTOVELLE_XVFB_AUDIO naming a file, the game's mixed sound goes there (the
            // video library's disk driver writes it as raw 16-bit samples), for a person to listen
            // to; else nowhere.
            if (const char* audio = std::getenv("BRANTOVELLE_XVFB_AUDIO"); audio != nullptr && *audio != '\0') {
                setenv("SDL_AUDIODRIVER", "disk", 1);
                setenv("SDL_DISKAUDIOFILE", audio, 1);
            } else {
                setenv("SDL_AUDIODRIVER", "dummy", 1);
            }
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("WAYLAND_DISPLAY");
            // On X the video library loads the desktop's message bus client, which keeps memory to
            // the end on purpose; the game's own leaks are checked by the headless process tests.
            const char* asan = std::getenv("ASAN_OPTIONS");
            const std::string options =
                std::string(asan != nullptr ? asan : "") + (asan != nullptr && *asan ? ":" : "") + "detect_leaks=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            std::vector<std::string> words = {BRANTOVELLE_BINARY, "-netreport_report.txt"};
            words.insert(words.end(), m_arguments.begin(), m_arguments.end());
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(121);
        }
    }
    void Stop()
    {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_exited = true;
        }
    }
    testing::AssertionResult FindShownWindow(std::chrono::seconds limit)
    {
        testing::AssertionResult found = WaitFor(
            "the game's window",
            [&] {
                std::istringstream out(Run(m_display, {kXdotool, "search", "--onlyvisible", "--name", "^Brantovelle$"}));
                out >> m_window;
                if (m_window.empty())
                    AnswerStartupBox();
                return !m_window.empty();
            },
            limit);
        if (found)
            Run(m_display, {kXdotool, "windowfocus", m_window});
        return found;
    }

public:
    SReport Report() const { return SReport::Read(m_report); }
    // The server ticks of about a second of the game's time.
    static constexpr int kSecondOfTicks = 18;
    // Whether the game went on enough since the earlier report, sampled at the time given, to tell
    // a world or a view at rest from one that a busy machine held up: half a second at least, and
    // the server world's ticks and the client's frames counted, or ten seconds where they stand
    // still (a paused world, a program without a server world).
    static bool GameWentOn(const SReport& earlier, const SReport& now, std::chrono::steady_clock::time_point sampled,
                           int ticks, long frames)
    {
        const auto waited = std::chrono::steady_clock::now() - sampled;
        if (waited < 500ms)
            return false;
        return waited >= 10s || (now.tick - earlier.tick >= ticks && now.frames - earlier.frames >= frames);
    }
    // Where the server world's hero stands; far off the map when the report does not place him.
    std::pair<double, double> PlaceOf(int hero) const
    {
        const SReport report = Report();
        const auto found = report.places.find(hero);
        return found == report.places.end() ? std::pair{-1e9, -1e9} : found->second;
    }
    // The wait for a walk the player ordered: the hero sets off from the start (within setOff), then
    // the wait ends where he stops (his place the same for a second; within stop) or as soon as the
    // condition holds or the game ends.
    template <class Condition>
    void WaitForWalk(int hero, std::pair<double, double> start, Condition condition, std::chrono::seconds setOff,
                     std::chrono::seconds stop)
    {
        const auto apart = [](std::pair<double, double> a, std::pair<double, double> b) {
            return std::hypot(a.first - b.first, a.second - b.second) >= 0.05;
        };
        WaitUntil([&] { return apart(PlaceOf(hero), start) || condition() || Exited(); }, setOff);
        SReport last = Report();
        auto sampled = std::chrono::steady_clock::now();
        WaitUntil(
            [&] {
                if (condition() || Exited())
                    return true;
                const SReport now = Report();
                if (!GameWentOn(last, now, sampled, kSecondOfTicks, 0))
                    return false;
                const auto at = now.places.find(hero);
                const auto was = last.places.find(hero);
                const bool still = at != now.places.end() && was != last.places.end() && !apart(at->second, was->second);
                last = now;
                sampled = std::chrono::steady_clock::now();
                return still;
            },
            stop);
    }
    // The report once the units drawn and the view's look-at point stay where they are over half
    // a second (a minute at the most): the view has come to rest.
    SReport AtRest() const
    {
        SReport last = Report();
        auto sampled = std::chrono::steady_clock::now();
        WaitUntil(
            [&] {
                const SReport now = Report();
                if (!GameWentOn(last, now, sampled, 0, 3))
                    return false;
                const bool still = now.drawn == last.drawn && now.cameraX == last.cameraX && now.cameraY == last.cameraY;
                last = now;
                sampled = std::chrono::steady_clock::now();
                return still;
            },
            60s);
        return last;
    }
    // The report as it stands, for a failure's message.
    std::string ReportText() const
    {
        std::string text;
        if (std::FILE* file = std::fopen(m_report.c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                text.append(buffer, n);
            std::fclose(file);
        }
        return text;
    }
    // What became of the game, for a failure's message: its exit status once it ended, else its
    // report as it stands.
    std::string State()
    {
        std::string text = Exited() ? "the game ended with status " + std::to_string(m_status) + "\n"
                                    : "the game runs; its report:\n" + ReportText();
        if (const std::string said = FileTail(m_errors); !said.empty())
            text += "its error output ends:\n" + said + "\n";
        return text + m_x.State();
    }
    // Waits until the condition on the game holds. It fails, with what it waited for and the
    // game's state, when the game ended first or hung past the limit.
    template <class Condition>
    testing::AssertionResult WaitFor(const std::string& what, Condition condition, std::chrono::seconds limit = kPatience)
    {
        bool held = false;
        WaitUntil([&] { return (held = condition()) || Exited(); }, limit);
        if (held)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "waited for " << what << "; " << State();
    }
    // Waits until the named screen takes input.
    testing::AssertionResult WaitForScreen(const std::string& screen, std::chrono::seconds limit = kPatience)
    {
        return WaitFor("the screen " + screen, [&] { return Report().screen == screen; }, limit);
    }
    // Waits until the named screen takes input, then clicks the middle of the rectangle.
    testing::AssertionResult ClickOn(const std::string& screen, const RECT& rect, std::chrono::seconds limit = kPatience)
    {
        if (testing::AssertionResult shown = WaitForScreen(screen, limit); !shown)
            return shown;
        return Click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }
    // Waits until the named screen takes input, then presses the key (an xdotool key name).
    testing::AssertionResult KeyOn(const std::string& screen, const char* key, std::chrono::seconds limit = kPatience)
    {
        if (testing::AssertionResult shown = WaitForScreen(screen, limit); !shown)
            return shown;
        Run(m_display, {kXdotool, "windowfocus", m_window});
        Run(m_display, {kXdotool, "key", key});
        return testing::AssertionSuccess();
    }
    // Types the text into the screen that takes input.
    testing::AssertionResult TypeOn(const std::string& screen, const std::string& text,
                                    std::chrono::seconds limit = kPatience)
    {
        if (testing::AssertionResult shown = WaitForScreen(screen, limit); !shown)
            return shown;
        Run(m_display, {kXdotool, "windowfocus", m_window});
        Run(m_display, {kXdotool, "type", "--delay", "100", text});
        return testing::AssertionSuccess();
    }
    // Moves the game's cursor to the point of the 800 x 600 window and waits until the game's
    // report shows it there. The game follows the mouse by its movements, not its place: the
    // pointer is pushed into the top-left corner, where the cursor stops at (0, 0), then walked to
    // the point in small steps (the video library recentres the pointer and loses large jumps).
    testing::AssertionResult MoveTo(int x, int y)
    {
        Run(m_display, {kXdotool, "windowfocus", m_window});
        for (int i = 0; i < 5; ++i)
            Run(m_display, {kXdotool, "mousemove_relative", "--", "-400", "-400"});
        if (testing::AssertionResult corner =
                WaitFor("the cursor in the corner", [&] { const SReport r = Report(); return r.cursorX == 0 && r.cursorY == 0; });
            !corner)
            return corner;
        return StepCursor(0, 0, x, y);
    }
    // Moves the game's cursor to the point from where the report shows it, in small steps, without
    // the corner that MoveTo starts from (which would scroll a battle view at the screen's border).
    testing::AssertionResult WalkTo(int x, int y)
    {
        Run(m_display, {kXdotool, "windowfocus", m_window});
        const SReport start = Report();
        if (start.cursorX < 0)
            return testing::AssertionFailure() << "the report shows no cursor; " << State();
        return StepCursor(start.cursorX, start.cursorY, x, y);
    }
    // Moves the game's cursor from where it stands to the point in steps of at most 40 pixels, one
    // at a time: the game must have taken the last one before the next comes.
    testing::AssertionResult StepCursor(int atX, int atY, int x, int y)
    {
        while (atX != x || atY != y) {
            const int dx = std::clamp(x - atX, -40, 40), dy = std::clamp(y - atY, -40, 40);
            Run(m_display, {kXdotool, "mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
            atX += dx, atY += dy;
            if (testing::AssertionResult there =
                    WaitFor("the cursor at " + std::to_string(atX) + "," + std::to_string(atY),
                            [&] { const SReport r = Report(); return r.cursorX == atX && r.cursorY == atY; });
                !there)
                return there;
        }
        return testing::AssertionSuccess();
    }
    // The window's title, as the X server holds it for the desktop (its caption).
    std::string Caption() const
    {
        std::string name = Run(m_display, {kXdotool, "getwindowname", m_window});
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        return name;
    }
    // Presses or releases a key (an xdotool key name), or sends mouse buttons as they are.
    void Xdotool(const std::vector<std::string>& words)
    {
        std::vector<std::string> line = {kXdotool};
        line.insert(line.end(), words.begin(), words.end());
        Run(m_display, {kXdotool, "windowfocus", m_window});
        Run(m_display, line);
    }
    testing::AssertionResult Click(int x, int y, const char* button = "1")
    {
        if (testing::AssertionResult there = MoveTo(x, y); !there)
            return there;
        Run(m_display, {kXdotool, "click", button});
        return testing::AssertionSuccess();
    }
    bool Exited()
    {
        if (!m_exited) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
        }
        return m_exited;
    }
    // The exit status, or -1000 when the game did not end in time. A box the game shows on its way
    // is answered as in FindWindow.
    int Wait(std::chrono::seconds limit)
    {
        return WaitUntil([&] { return Exited() || (AnswerStartupBox(), false); }, limit) ? m_status : -1000;
    }
    // The game's box before its window ("Warning", its caption for the disk that is nearly full):
    // OK (its Return key), as a player plays on. The box's title is not one xdotool's name search
    // reads, so the visible windows are asked for their names.
    void AnswerStartupBox()
    {
        std::istringstream windows(Run(m_display, {kXdotool, "search", "--onlyvisible", "--classname", ".*"}));
        for (std::string window; windows >> window;) {
            std::string name = Run(m_display, {kXdotool, "getwindowname", window});
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
                name.pop_back();
            if (name != "Warning")
                continue;
            Run(m_display, {kXdotool, "windowfocus", window});
            Run(m_display, {kXdotool, "key", "--window", window, "Return"});
        }
    }

    // The game's window as the X server shows it; empty before the window is found.
    SPicture Picture() const
    {
        if (m_window.empty())
            return {};
        std::istringstream out(Run(m_display, {kXdotool, "getwindowgeometry", "--shell", m_window}));
        int x = -1, y = -1, width = 0, height = 0;
        for (std::string line; std::getline(out, line);) {
            const size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string name = line.substr(0, equals);
            const int value = std::atoi(line.c_str() + equals + 1);
            if (name == "X")
                x = value;
            else if (name == "Y")
                y = value;
            else if (name == "WIDTH")
                width = value;
            else if (name == "HEIGHT")
                height = value;
        }
        return SPicture::ReadScreenFile(m_screenFile).Crop(x, y, width, height);
    }

private:
    const XServer& m_x;
    std::string m_display;
    std::string m_report;
    std::string m_errors;
    std::string m_screenFile;
    std::string m_work, m_config, m_runtime;
    std::vector<std::string> m_arguments;
    std::string m_window;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = 0;
};

// Button rectangles of the menus, from the installation's "menus.reg": "Section.Key" for each
// section and key asked for.
inline std::map<std::string, RECT> ReadMenuRects(const std::string& work,
                                                 const std::vector<std::pair<std::string, std::string>>& keys)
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
    for (const auto& [section, key] : keys) {
        std::vector<int> values;
        if (registry.GetIntArray(section.c_str(), key.c_str(), values) && values.size() == 4)
            rects[section + "." + key] = RECT{values[0], values[1], values[2], values[3]};
    }
    return rects;
}

// A copy of the sample installation with its own settings and runtime folders. Its settings turn
// off scrolling the view at the window's border: the tests walk the pointer in from the window's
// top-left corner, and the time it waits there (long on a loaded machine) would carry the camera
// away from the party before a click on the ground. They turn off the tutorials too, whose pages
// would cover the battle screen on the first landing.
struct SInstallation {
    SInstallation()
    {
        std::filesystem::copy(BRANTOVELLE_GAME_DIR, work.Path(), std::filesystem::copy_options::recursive);
        const std::filesystem::path folder = std::filesystem::path(config.Path()) / "brantovelle";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Software.Quelm Interactive.Brantovelle.txt")
            << "[Camera Settings]\n\"CameraBorderScrollArea\"=dword:00000000\n"
            << "[Game Specific Settings]\n\"ShowTutorial\"=dword:00000000\n";
    }
    TempDir work, config, runtime;
};

// A zone of the game with the party in it, and its battle screen taking input.
inline testing::AssertionResult WaitForParty(GameWindow& window)
{
    if (testing::AssertionResult party = window.WaitFor("a zone with the party", [&] {
            const SReport r = window.Report();
            return !r.zone.empty() && !r.places.empty();
        });
        !party)
        return party;
    return window.WaitForScreen(kBattle);
}

// A new game as a player starts one: the game's window, New game on the main menu, the difficulty
// screen's OK, then the first zone with the party.
inline testing::AssertionResult StartNewGame(GameWindow& window, const SInstallation& game)
{
    const std::map<std::string, RECT> rects = ReadMenuRects(game.work.Path(), {{"MainMenu", "NewGame"}});
    if (rects.size() != 1)
        return testing::AssertionFailure() << "the main menu's rectangle of New game is not in the installation";
    if (testing::AssertionResult step = window.FindWindow(); !step)
        return step;
    if (testing::AssertionResult step = window.ClickOn(kMainMenu, rects.at("MainMenu.NewGame")); !step)
        return step;
    if (testing::AssertionResult step = window.KeyOn("CDifficultyScreen", "Return"); !step) // its OK
        return step;
    return WaitForParty(window);
}

inline bool Inside(const double (&area)[4], const std::pair<double, double>& at)
{
    return at.first >= area[0] && at.first <= area[2] && at.second >= area[1] && at.second <= area[3];
}

// How much of a patch of the picture is ground, not the border fog: the fog fills its band with one
// flat colour, ground has the grain and shading of its tiles. The share of pixels that differ from
// their right-hand neighbour.
inline double Grain(const SPicture& picture, int left, int top, int width, int height)
{
    int differing = 0, counted = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x + 1 < left + width; ++x, ++counted)
            differing += picture.At(x, y) != picture.At(x + 1, y) ? 1 : 0;
    return counted == 0 ? 0.0 : static_cast<double>(differing) / counted;
}

class Traveller {
public:
    Traveller(GameWindow& window, int hero, std::string name) : m_window(window), m_hero(hero), m_name(std::move(name)) {}

    void Keep(const std::string& step)
    {
        if (const char* folder = std::getenv("BRANTOVELLE_XVFB_FRAMES"); folder != nullptr && *folder != '\0')
            m_window.Picture().WriteBmp(std::string(folder) + "/" + m_name + "-" + std::to_string(++m_shots) + "-" + step + ".bmp");
    }
    std::pair<double, double> Place() const { return m_window.PlaceOf(m_hero); }
    // The view on the hero again (T), once the report's look-at point is where he stands, and at
    // rest: the units drawn stay where they are over half a second.
    testing::AssertionResult FollowHero()
    {
        m_window.Xdotool({"key", "t"});
        if (auto on = m_window.WaitFor("the view on the hero",
                                       [&] {
                                           const SReport now = m_window.Report();
                                           const auto place = now.places.find(m_hero);
                                           return place != now.places.end() &&
                                                  std::hypot(place->second.first - now.cameraX,
                                                             place->second.second - now.cameraY) < 1.0;
                                       },
                                       120s);
            !on)
            return on;
        m_window.AtRest();
        return testing::AssertionSuccess();
    }
    // Where the last frame showed the hero (the middle of his picture).
    std::pair<int, int> Drawn() const
    {
        const SReport report = m_window.Report();
        const auto found = report.drawn.find(m_hero);
        return found == report.drawn.end() ? std::pair{400, 300} : found->second;
    }
    double DistanceTo(double x, double y) const
    {
        const auto at = Place();
        return std::hypot(at.first - x, at.second - y);
    }
    // One leg of the walk towards the point of the zone: the view on the hero, a click on the
    // ground from him towards it (at most 130 pixels away, less where the point is nearer), and
    // the leg ends where he stops or the condition holds. The first leg measures the scale.
    template <class Condition>
    testing::AssertionResult Towards(double x, double y, double& pixelsPerUnit, Condition condition)
    {
        if (auto on = FollowHero(); !on)
            return on;
        const auto at = Place();
        const auto from = Drawn();
        const double dx = x - at.first, dy = y - at.second, length = std::hypot(dx, dy);
        if (length < 0.5)
            return testing::AssertionSuccess();
        const double pixels = pixelsPerUnit > 0 ? std::min(130.0, length * pixelsPerUnit) : 130.0;
        const int toX = std::clamp(from.first + static_cast<int>(std::lround(pixels * dx / length)), 60, 740);
        const int toY = std::clamp(from.second - static_cast<int>(std::lround(pixels * dy / length)), 140, 440);
        auto result = ClickGround(toX, toY, condition);
        const auto now = Place();
        const double walked = std::hypot(now.first - at.first, now.second - at.second);
        if (pixelsPerUnit <= 0 && walked > 2.0)
            pixelsPerUnit = std::hypot(toX - from.first, toY - from.second) / walked;
        return result;
    }
    // A click on the ground at the point of the window; the hero sets off and the wait ends where
    // he stops (his place the same for a second) or the condition holds.
    template <class Condition>
    testing::AssertionResult ClickGround(int x, int y, Condition condition)
    {
        const std::pair<double, double> start = Place();
        if (auto there = m_window.WalkTo(x, y); !there)
            return there;
        m_window.Xdotool({"click", "1"});
        m_window.WaitForWalk(m_hero, start, condition, 60s, 180s);
        return testing::AssertionSuccess();
    }

private:
    GameWindow& m_window;
    int m_hero;
    std::string m_name;
    int m_shots = 0;
};

} // namespace xvfb

// Opens a window test's X server as the variable name: a test that cannot have one (no Xvfb or
// xdotool, or an X server that does not start) ends there, as XVFB_CANNOT_RUN says.
#define XVFB_START_SERVER(name)                                                                          \
    if (!xvfb::HasTools())                                                                               \
        XVFB_CANNOT_RUN("Xvfb or xdotool is not installed");                                             \
    xvfb::XServer name;                                                                                  \
    if (!name.IsUp())                                                                                    \
        XVFB_CANNOT_RUN("Xvfb did not start")
