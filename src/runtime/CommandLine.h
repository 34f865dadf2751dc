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
    // "-newgame": a new game starts at once, as the main menu's New game starts it at the difficulty
    // the settings hold, instead of the main menu (for headless runs: with "-frame_" the picture is
    // the new game's first view).
    bool newGame = false;
    // Network games without the screens (for headless runs): "-host_<zone>" hosts the zone,
    // "-join_<address>" joins the host there, "-netport_<n>" is the game port of both, and
    // "-netreport_<file>" keeps writing what the process sees of the game into the file.
    std::string networkHostZone;
    std::string networkJoinAddress;
    int networkPort = 0;
    std::string networkReport;

    // Splits the line at blanks and applies the words in order; the settings options it sets are
    // only defaults for the settings load that follows.
    void Parse(const std::string& line, CSettings& settings);
};

extern CCommandLine g_commandLine;
