// Runs a script of interface inputs and commands on a headless interface root and writes its frames
// as BMP pictures.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <iostream>
#include <string>

#include "client/WorldClient.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "ui/game/BattleScreen.h"
#include "uiharness/UiHarness.h"

namespace {
// Goes to stdout when asked for and to stderr when the arguments are wrong.
const char* kHelp =
    "usage: uiharness [--size WxH] [--out FOLDER] [--game FOLDER] SCRIPT\n"
    "Builds the interface root at the size (default 800x600) over the software display and runs the\n"
    "script, one command a line, on a clock of its own (it starts at 1000 ms):\n"
    "  installation DIR        the screens read the texts and pictures of the installation in DIR\n"
    "  screen gallery          the widget gallery as the only screen\n"
    "  screen mainmenu         the main menu (difficulty: with the difficulty box over it)\n"
    "  screen escmenu          the escape menu, save or load screen or options over the gallery\n"
    "                          (also: save, load, options)\n"
    "  screen battle           the battle screen (with --game: its pictures from the game folder)\n"
    "  screen multiplayer      the multiplayer connection screen over the gallery\n"
    "  screen camp MODE        the sample camp in mode 0 to 6 (needs --game or \"installation\")\n"
    "  screen conversation     the conversation screen of the briefing zones\n"
    "  box TITLE TEXT FLAGS    pushes a message box (flags 1 OK, 2 Cancel, 4 input) over a grey picture\n"
    "  time MS                 one frame of MS milliseconds: the clock and the interface's animations move\n"
    "  mouse X Y | click X Y | wheel DELTA X Y      pointer input in screen pixels\n"
    "  key VK SCAN             a key down and up; type TEXT types characters\n"
    "  chat TEXT               a chat line (\"^\" and a digit set its colour)\n"
    "  fade MS | fps on|off    the fade and the FPS display\n"
    "  frame NAME.bmp          renders a frame and writes it into the output folder\n"
    "Lines starting with # are comments. A bad line stops the run with its number.\n";
}

// Returns 0 on success, 1 when the script cannot be read or the run fails, and 2 for wrong
// arguments. Options may stand before or after the script's name.
int main(int argc, char** argv)
{
    int width = 800, height = 600;
    std::string out = ".", scriptPath, game;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--size" && i + 1 < argc) {
            // Both numbers must be read: "1024x768" gives 2 and passes, "1024" gives 1 and is
            // refused. Whether the size is allowed is left to Start.
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) {
                std::fprintf(stderr, "uiharness: --size takes WxH\n");
                return 2;
            }
        } else if (arg == "--game" && i + 1 < argc) {
            game = argv[++i];
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (scriptPath.empty()) {
            // The first argument that is not taken as an option is the script; a second one ends
            // the run with the help text.
            scriptPath = arg;
        } else {
            std::fputs(kHelp, stderr);
            return 2;
        }
    }
    if (scriptPath.empty()) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    // Opened before the harness exists, so an unreadable script costs no display setup.
    std::ifstream script(scriptPath);
    if (!script) {
        std::fprintf(stderr, "uiharness: cannot read %s\n", scriptPath.c_str());
        return 1;
    }
    CUiHarness harness;
    std::string error;
    // Must come before the script runs, because "screen battle" asks the root for screen 1 by its
    // number.
    CInterface3D::RegisterScreen(1, &MakeBattleScreen);
    // --game is the script's "installation" command given first.
    std::istringstream installation(game.empty() ? std::string() : "installation " + game + "\n");
    // Short-circuiting fixes the order: display, installation, script, each only if the one before
    // succeeded. Without --game the installation stream is empty and RunScript returns true
    // without running a line.
    if (!harness.Start(width, height, out, error) || !harness.RunScript(installation, error) ||
        !harness.RunScript(script, error)) {
        std::fprintf(stderr, "uiharness: %s\n", error.c_str());
        // Does nothing if Start itself failed, as nothing was marked as started then.
        harness.Stop();
        g_worldClient.Destroy();
        return 1;
    }
    // The paths go to stdout, one a line, so another program can pick them up; errors go to
    // stderr.
    for (const std::string& frame : harness.Frames())
        std::printf("%s\n", frame.c_str());
    // The screens let go of their pictures before the world's texture manager goes.
    harness.Stop();
    // Runs whether or not a script loaded an installation, while Stop destroys the world only if
    // one did. The harness's destructor calls Stop once more afterwards, which then returns at
    // once.
    g_worldClient.Destroy();
    return 0;
}
