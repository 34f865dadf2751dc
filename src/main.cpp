// The game binary: the work folder is the current directory.
#include <cstdio>
#include <string>

#include "app/Application.h"
#include "platform/WinDefs.h"
#include "platform/Window.h"
#ifdef BRANTOVELLE_HAVE_SDL
#include "platform/sdl/SdlBackend.h"
#endif

int main(int argc, char** argv)
{
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    platform::InstallCloseSignals();
#ifdef BRANTOVELLE_HAVE_SDL
    // A display that is named but cannot be reached leaves the game nothing to show: it says so
    // and ends rather than run on unseen.
    if (std::string error; !platform::InstallSdlBackend(error)) {
        std::fprintf(stderr, "The game cannot open its window: %s\n", error.c_str());
        return 1;
    }
#endif
    return WinMain(commandLine, SW_SHOWNORMAL);
}
