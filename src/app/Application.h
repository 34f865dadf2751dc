// The life of the process: start-up in its fixed order, the main loop, shut-down in its fixed
// order, and the small process-wide services the rest of the game calls.
#pragma once
#include <cstdint>
#include <new>
#include <string>

#include "core/base/StringHelpers.h"

class CDirectInputMouse;
class CGameFlow;
class CSettings;
class CWorldClient;
class CWorldServer;
struct CCommandLine;

struct CApplication {
    CStringArray startupMessages;   // 0: the display message, 1: the disk-space warning
    std::string registryKeyPath;
    std::string startPath;
    std::string caption = "Brantovelle";
    bool quitAllowed = true;
    bool windowActive = false;
    bool activationChanged = false;
    bool presentFrames = true;
    bool lowTextureMemory = true;
    bool lowVideoMemory = true;
    bool secondDisplayTarget = true;
    CDirectInputMouse* mouse = nullptr; // the process-wide counted reference
    std::new_handler previousNewHandler = nullptr;
};

extern CApplication g_application;

constexpr const char* kSettingsKeyPath = "Software\\Quelm Interactive\\Brantovelle";
constexpr int kExitNoDisplay = 0xDEAD;
constexpr double kLowDiskSpace = 314572800.0;

// The start-up messages of "res\sysmsg.txt", or the built-in ones when the file is missing or has
// fewer lines.
CStringArray ReadStartupMessages(const std::string& path);

void SetQuitAllowed(bool allowed);
bool QuitApplication(int exitCode);
int ShowErrorBox(const char* text, uint32_t type);
// Free bytes on the volume of a path; 0.0 when it cannot be told.
double GetFreeDiskSpace(const std::string& path);
// Whether start-up warns about a free space of that many bytes.
bool NeedsDiskSpaceWarning(double freeBytes);
// Starts the zone named on the command line, or orders the main menu; returns 1.
int StartFromCommandLine();
int StartFromCommandLine(const CCommandLine& commandLine, const CSettings& settings, CWorldServer& server,
                         CWorldClient& client, CGameFlow& gameFlow);

// Connects the movies to the game: the cursor that they hide and keep the picture under, the
// sound they may stop, the window that still paints while they play, and the server world's zone
// loads, which show their steps through the loading movie (a load over a zone being played keeps
// it hidden).
void ConnectMovies(CWorldServer& server);

// The whole run: returns the process's exit code.
int WinMain(const std::string& commandLine, int showCommand);
