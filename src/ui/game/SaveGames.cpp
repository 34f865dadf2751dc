/*
 * Turns save descriptions into bytes and back, and lists, names, numbers and deletes the save
 * folders under the work path. Each folder holds a small info file, and the picture file is
 * written beside it. A scan reads every info file into an entry, gives unnamed ones a display name
 * and reports the greatest folder number, which is what the choice of the next free number starts
 * from. The writer and the reader must keep the same field order, because the format has no field
 * tags.
 */
#include "ui/game/SaveGames.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "api/ClientAPI.h"
#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "platform/FileSystem.h"
#include "platform/NoCase.h"

namespace {

void PutInt(std::vector<uint8_t>& out, int32_t value)
{
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &value, 4); // the game's files are little-endian, as this machine is
}

// The closing zero is the only mark of the string's end, so a text with a zero inside would be
// read back short and shift the fields after it.
void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// A bounds-checked reader over the file's bytes.
struct SInfoReader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool Int(int32_t& value)
    {
        // The position never passes the end of the bytes, so this unsigned subtraction can't wrap
        // round.
        if (bytes.size() - at < 4)
            return false;
        std::memcpy(&value, bytes.data() + at, 4);
        at += 4;
        return true;
    }
    bool Float(float& value)
    {
        int32_t raw = 0;
        if (!Int(raw))
            return false;
        std::memcpy(&value, &raw, 4);
        return true;
    }
    bool String(std::string& text)
    {
        // A string without its closing zero fails here and leaves the position where it was.
        const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), uint8_t{0});
        if (end == bytes.end())
            return false;
        text.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), end);
        at = static_cast<size_t>(end - bytes.begin()) + 1;
        return true;
    }
};

std::string Text(CTextManager* texts, const std::string& key)
{
    std::string text;
    if (texts == nullptr || texts->GetText(key, text) == 0)
        return {};
    return text;
}

// The text of a whole entry ("zone island"), line ends trimmed; empty when there is none.
std::string EntryText(CTextManager* texts, const std::string& entry)
{
    std::string text;
    if (texts == nullptr)
        return text;
    // The entry is closed before and after the read, so none stays open whether or not the opening
    // succeeds.
    texts->CloseEntry();
    if (texts->OpenEntry(entry) != 0)
        texts->ReadText(text, false);
    texts->CloseEntry();
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace

std::vector<uint8_t> WriteSaveInfoBytes(const SSaveEntry& entry)
{
    std::vector<uint8_t> out;
    PutInt(out, kSaveInfoMagic);
    PutInt(out, kSaveInfoVersion);
    int32_t time = 0;
    // The float's bits are stored unchanged, which is what the reader's Float undoes; a conversion
    // to int would lose the fraction.
    std::memcpy(&time, &entry.gameTime, 4);
    PutInt(out, time);
    PutString(out, entry.region);
    PutString(out, entry.zone);
    PutInt(out, entry.saveTime);
    PutString(out, entry.name);
    return out;
}

bool ReadSaveInfoBytes(const std::vector<uint8_t>& bytes, SSaveEntry& entry)
{
    SInfoReader in{bytes};
    int32_t magic = 0, version = 0;
    // Versions 1 to 3 share their first fields: version 2 added the save time and version 3 the
    // name.
    if (!in.Int(magic) || !in.Int(version) || magic != kSaveInfoMagic || version < 1 || version > 3)
        return false;
    // Reading goes into a copy, so a failure halfway leaves the caller's entry untouched. Save
    // time and name are cleared first, since older versions don't set them.
    SSaveEntry read = entry;
    read.saveTime = 0;
    read.name.clear();
    if (!in.Float(read.gameTime) || !in.String(read.region) || !in.String(read.zone))
        return false;
    if (version >= 2 && !in.Int(read.saveTime))
        return false;
    if (version >= 3 && !in.String(read.name))
        return false;
    entry = read;
    return true;
}

std::string SaveFolderPath(const std::string& workPath, const std::string& folder)
{
    return workPath + "saves\\" + folder + "\\";
}

// Accepts "save" in any case followed by 1 to 28 letters or digits. Separators and dots are
// refused, so an accepted name can't lead out of the saves folder.
bool IsSaveFolderName(const std::string& folder)
{
    if (folder.size() < 5 || folder.size() > 32 || !(std::tolower(static_cast<unsigned char>(folder[0])) == 's'))
        return false;
    if (!platform::EqualNoCase(folder.substr(0, 4), "save"))
        return false;
    return std::all_of(folder.begin(), folder.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string SaveDisplayName(const SSaveEntry& entry, CTextManager* texts)
{
    if (platform::EqualNoCase(entry.folder, "saveq"))
        return Text(texts, "save_quick");
    if (platform::EqualNoCase(entry.folder, "savea"))
        return Text(texts, "save_auto_enter");
    if (platform::EqualNoCase(entry.folder, "saveb"))
        return Text(texts, "save_auto_exit");
    std::string title = EntryText(texts, "zone " + entry.zone);
    return title.empty() ? Text(texts, "save_camp") : title;
}

std::string FormatGameDay(float gameTime, CTextManager* texts)
{
    // Game time is in hours: 30.5 gives 1830 minutes, shown as day 2, 6:30, as days count from 1.
    const int m = static_cast<int>(gameTime * 60.0f);
    char text[160];
    std::snprintf(text, sizeof text, "%s  %d,  %d:%02d", Text(texts, "save_day").c_str(), m / 1440 + 1, (m % 1440) / 60,
                  (m % 1440) % 60);
    return text;
}

int SaveFolderNumber(const std::string& folder)
{
    // Digits past the greatest number a save can take count as that number: no overflow.
    int64_t number = 0;
    // Counting starts after "save" and stops at the first other character: "save12" gives 12 and
    // "saveq" gives 0.
    for (size_t i = 4; i < folder.size() && std::isdigit(static_cast<unsigned char>(folder[i])); ++i)
        number = std::min<int64_t>(number * 10 + (folder[i] - '0'), kGreatestSaveNumber);
    return static_cast<int>(number);
}

int NextSaveNumber(const std::string& workPath, int greatestNumber)
{
    if (greatestNumber < kGreatestSaveNumber)
        return greatestNumber + 1;
    // The numbers ran out at the top: the first free one below, so that no save is overwritten.
    for (int n = 1; n < kGreatestSaveNumber; ++n)
        if (!platform::DirectoryExists(SaveFolderPath(workPath, "save" + std::to_string(n))))
            return n;
    return kGreatestSaveNumber;
}

std::vector<SSaveEntry> ScanSaves(const std::string& workPath, CTextManager* texts, int& greatestNumber)
{
    std::vector<SSaveEntry> entries;
    greatestNumber = 0;
    for (const std::string& folder : platform::FindFiles(workPath + "saves\\save*")) {
        const std::string path = SaveFolderPath(workPath, folder);
        if (!platform::DirectoryExists(path))
            continue;
        SSaveEntry entry;
        entry.folder = folder;
        std::vector<uint8_t> bytes;
        // A real description is a few hundred bytes; a huge file is not one.
        if (platform::ReadWholeFile(path + "info.sav", bytes, 1 << 16) || platform::FileExists(path + "info.sav")) {
            ReadSaveInfoBytes(bytes, entry);
            if (entry.name.empty())
                entry.name = SaveDisplayName(entry, texts);
        } else {
            entry.broken = true;
            entry.name = "Error Save";
        }
        // Broken folders count too, so a new save doesn't take their number.
        greatestNumber = std::max(greatestNumber, SaveFolderNumber(folder));
        entries.push_back(std::move(entry));
    }
    // Newest first; the entries without a save time keep their order after the others.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SSaveEntry& a, const SSaveEntry& b) { return a.saveTime > b.saveTime; });
    return entries;
}

bool WriteSaveInfo(const std::string& workPath, const SSaveEntry& entry)
{
    const std::vector<uint8_t> bytes = WriteSaveInfoBytes(entry);
    return platform::WriteFileAtomic(SaveFolderPath(workPath, entry.folder) + "info.sav", bytes.data(), bytes.size());
}

bool WriteSaveShot(const std::string& workPath, const std::string& folder, const std::vector<uint8_t>& pixels)
{
    // Pixels of any other size are refused before anything is written.
    if (pixels.size() != kSaveShotBytes)
        return false;
    return platform::WriteFileAtomic(SaveFolderPath(workPath, folder) + "shot.sav", pixels.data(), pixels.size());
}

bool DeleteSaveFolder(const std::string& workPath, const std::string& folder)
{
    if (!IsSaveFolderName(folder))
        return false;
    const std::string path = SaveFolderPath(workPath, folder);
    for (const std::string& name : platform::FindFiles(path + "*.*"))
        platform::DeleteFile(path + name);
    // Only an empty folder can be removed here, so the files go first. The error code keeps a
    // failure from throwing; the result depends on whether the folder is gone, so one that never
    // existed also counts as deleted.
    std::error_code error;
    std::filesystem::remove(platform::ResolvePath(path.substr(0, path.size() - 1)), error);
    return !platform::DirectoryExists(path);
}

// Save time and name keep their defaults here, and the region does too when the map list doesn't
// know the zone.
SSaveEntry DescribeRunningGame(const std::string& folder)
{
    SSaveEntry entry;
    entry.folder = folder;
    entry.gameTime = CClientAPI::GetVariable("gtime");
    entry.zone = CClientAPI::GetZoneName();
    if (const CMapZone* zone = g_mapList.FindZone(entry.zone))
        entry.region = zone->tolvi;
    return entry;
}
