// The game binary: the work folder is the current directory.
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
    platform::InstallSdlBackend();
#endif
    return WinMain(commandLine, SW_SHOWNORMAL);
}
