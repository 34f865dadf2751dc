// The save folders as the save and load screen lists them: "saves\<folder>\" under the work folder,
// each with "info.sav" (what the list shows) and "shot.sav" (the picture) beside the game flow's own
// files. Quick and automatic saves, and loading without the screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CTextManager;

// "info.sav": magic, version, game time, region, zone, save time, save name.
constexpr int32_t kSaveInfoMagic = 273;
constexpr int32_t kSaveInfoVersion = 3;
// "shot.sav": 256 x 192 pixels of 5-6-5, rows top to bottom.
constexpr int kSaveShotWidth = 256;
constexpr int kSaveShotHeight = 192;
constexpr size_t kSaveShotBytes = kSaveShotWidth * kSaveShotHeight * 2;

struct SSaveEntry {
    std::string name;   // the name shown
    std::string folder; // the folder's name under "saves\"
    int32_t saveTime = 0; // seconds since 1970
    float gameTime = 0.0f; // "gtime", hours
    std::string region;
    std::string zone;
    // Set when the folder has no "info.sav": it can't be loaded, only deleted or overwritten.
    bool broken = false;
};

// The fields of "info.sav" in file order; the name is empty for saves named by their place.
std::vector<uint8_t> WriteSaveInfoBytes(const SSaveEntry& entry);
// Reads a file of versions 1 to 3 into the entry's fields; false (the entry unchanged) on a wrong
// header or a file that ends inside a field of its version.
bool ReadSaveInfoBytes(const std::vector<uint8_t>& bytes, SSaveEntry& entry);

// The folder path "<work>saves\<folder>\".
std::string SaveFolderPath(const std::string& workPath, const std::string& folder);
// The name of a folder typed or chosen from the list is a save folder's name: "save" and letters
// or digits only, so that it never leaves "saves\".
bool IsSaveFolderName(const std::string& folder);

// The number after "save" of a folder name (0 when none follows), at most kGreatestSaveNumber.
constexpr int kGreatestSaveNumber = 2147483647;
int SaveFolderNumber(const std::string& folder);
// The number of the next new save: one more than the greatest, or the first free one once the
// greatest is taken.
int NextSaveNumber(const std::string& workPath, int greatestNumber);

// Every "saves\save*" folder, newest first (entries without a save time last); the greatest number
// after "save" of their names goes to greatestNumber (0 when none).
std::vector<SSaveEntry> ScanSaves(const std::string& workPath, CTextManager* texts, int& greatestNumber);
// The name shown for an entry without a typed name: the quick and automatic saves by their texts,
// the others by the zone's title ("save_camp" when the zone has none).
std::string SaveDisplayName(const SSaveEntry& entry, CTextManager* texts);
// "<save_day>  <day>,  <h>:<mm>" for a game time in hours.
std::string FormatGameDay(float gameTime, CTextManager* texts);

// Writes "info.sav" into the folder (atomically); false when it could not be written.
bool WriteSaveInfo(const std::string& workPath, const SSaveEntry& entry);
// Writes the picture as "shot.sav"; false when it could not be written.
bool WriteSaveShot(const std::string& workPath, const std::string& folder, const std::vector<uint8_t>& pixels);
// Every file of the folder, then the folder; false when something stayed.
bool DeleteSaveFolder(const std::string& workPath, const std::string& folder);

// The description of the running game: its game time, zone and the zone's region in the map list.
SSaveEntry DescribeRunningGame(const std::string& folder);
