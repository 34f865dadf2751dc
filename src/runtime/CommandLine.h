// The command line: the zone to start instead of the main menu, and a few switches for testing.
#pragma once
#include <string>

class CSettings;

struct CCommandLine {
    std::string mapFile;     // a word containing ".mpr"
    std::string objectsFile; // a word containing ".mob"
    std::string scriptFile;  // a word containing ".scr"
    std::string cameraScript = ".\\camera.cam";
    std::string captureFolder = ".\\capture\\";
    // "-frame_<file>": the world's frame is written to this picture file once the zone shows, and
    // the game ends (for headless runs).
    std::string framePicture;

    // Splits the line at blanks and applies the words in order; the settings options it sets are
    // only defaults for the settings load that follows.
    void Parse(const std::string& line, CSettings& settings);
};

extern CCommandLine g_commandLine;
