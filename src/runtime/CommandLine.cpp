/*
 * Turns the words of a command line into start options and a few settings. Each word goes to the
 * first test it matches, and unknown words are dropped without notice; when two words set the same
 * option, the later one wins.
 */
#include "runtime/CommandLine.h"

#include "runtime/Settings.h"
#include "core/resources/IniFile.h"
#include "core/base/StringHelpers.h"
#include "platform/NoCase.h"

CCommandLine g_commandLine;

namespace {

bool BeginsWith(const std::string& word, const char* prefix) { return word.rfind(prefix, 0) == 0; }
bool Contains(const std::string& word, const char* part) { return word.find(part) != std::string::npos; }

} // namespace

// Puts each option but captureFolder back to its start value first, so that a second call keeps
// nothing of an earlier line; captureFolder and the settings stay as they are until a word changes
// them.
void CCommandLine::Parse(const std::string& line, CSettings& settings)
{
    mapFile.clear();
    objectsFile.clear();
    scriptFile.clear();
    cameraScript = ".\\camera.cam";
    framePicture.clear();
    newGame = false;
    networkHostZone.clear();
    networkJoinAddress.clear();
    networkPort = 0;
    networkReport.clear();

    CStringArray words;
    SplitString(line, words, ' ');
    // The prefix tests come before the searches inside a word, so "-frame_a.mpr" names a picture
    // and not a map.
    for (const std::string& word : words) {
        // Headless network games.
        if (BeginsWith(word, "-host_")) {
            networkHostZone = word.substr(6);
        } else if (BeginsWith(word, "-join_")) {
            networkJoinAddress = word.substr(6);
        } else if (BeginsWith(word, "-netport_")) {
            networkPort = AtoI(word.substr(9));
        } else if (BeginsWith(word, "-netreport_")) {
            networkReport = word.substr(11);
        } else if (BeginsWith(word, "-moviepath_")) {
            // The folder always ends in a backslash: "-moviepath_out" gives "out\".
            captureFolder = word.substr(11);
            if (captureFolder.empty() || captureFolder.back() != '\\')
                captureFolder += '\\';
        } else if (BeginsWith(word, "-frame_")) {
            framePicture = word.substr(7);
        } else if (platform::EqualNoCase(word, "-newgame")) {
            newGame = true;
        } else if (platform::EqualNoCase(word, "-nocam")) {
        } else if (Contains(word, ".cam")) {
            cameraScript = word;
        } else if (Contains(word, ".scr")) {
            scriptFile = word;
        } else if (Contains(word, ".mob")) {
            objectsFile = word;
        } else if (Contains(word, ".mpr")) {
            mapFile = word;
        } else if (BeginsWith(word, "-benchmark_")) {
            settings.createOutputInfo = 1;
            settings.numberOfFrames = AtoI(word.substr(11));
        } else if (BeginsWith(word, "-devicetarget_")) {
            settings.drawingTarget = AtoI(word.substr(14));
        }
    }
}
