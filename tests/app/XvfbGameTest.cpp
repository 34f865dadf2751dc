// The game on a real X display (Xvfb): it opens its window and shows the main menu over its scene.
// Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

namespace {

// Waits for the child; its exit status, or -1000 after the limit.
int WaitForChild(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1000;
}

TEST(XvfbGame, TheGameOpensOnTheMainMenuOnAnXDisplay)
{
    const char* xvfb = "/usr/bin/Xvfb";
    if (access(xvfb, X_OK) != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    TempDir work, config, runtime;
    std::filesystem::copy(BRANTOVELLE_GAME_DIR, work.Path(), std::filesystem::copy_options::recursive);
    // A display number of our own, from the process id, out of the way of real displays.
    const std::string display = ":" + std::to_string(200 + getpid() % 500);
    const pid_t server = fork();
    if (server == 0) {
        freopen("/dev/null", "w", stderr);
        execl(xvfb, xvfb, display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(121);
    }
    ASSERT_GT(server, 0);
    // The server is up when its socket appears.
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    for (int i = 0; i < 250 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!std::filesystem::exists(socket)) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        GTEST_SKIP() << "Xvfb did not start";
    }
    const std::string picture = work.Path() + "/menu.bmp";
    const pid_t game = fork();
    if (game == 0) {
        if (chdir(work.Path().c_str()) != 0)
            _exit(120);
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("WAYLAND_DISPLAY");
        // On X the video library loads the desktop's message bus client, which keeps memory to the
        // end on purpose; the game's own leaks are checked by the headless process tests.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") + (asan != nullptr && *asan ? ":" : "") + "detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        const std::string frame = "-frame_" + picture;
        execl(BRANTOVELLE_BINARY, BRANTOVELLE_BINARY, frame.c_str(), static_cast<char*>(nullptr));
        _exit(121);
    }
    const int status = WaitForChild(game, std::chrono::seconds(90));
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    ASSERT_EQ(0, status);
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen(picture.c_str(), "rb")) {
        bytes.resize(2000000);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    ASSERT_GT(bytes.size(), 54u);
    uint32_t offset = 0;
    std::memcpy(&offset, bytes.data() + 10, 4);
    ASSERT_EQ(bytes.size(), offset + 800u * 600u * 4u);
    // The "New game" plate's stone, left of its label (rows bottom up).
    const size_t at = offset + (static_cast<size_t>(599 - 200) * 800 + 300) * 4;
    EXPECT_NEAR(0x2C, bytes[at], 8);
    EXPECT_NEAR(0x4A, bytes[at + 1], 8);
    EXPECT_NEAR(0x5C, bytes[at + 2], 8);
}

} // namespace
