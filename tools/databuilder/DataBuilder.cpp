/*
 * Turns the text sources under the data folder into the files of a game installation. Run goes
 * through the steps in a fixed order. A typical step parses its source with ReadSource, hands the
 * document to a compiler or builder, and passes the resulting bytes to WriteOutput, either
 * directly or through WriteArchive. A step that fails stores its message through Fail and returns
 * false. Two members carry results from one step to a later one: m_zoneGrounds takes a map's
 * grounds to the objects laid on it, and m_textures keeps the texture archive so that
 * BuildZoneMaps can add to it.
 */
#include "databuilder/DataBuilder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <strings.h>
#include <system_error>

#include "platform/FileSystem.h"
#include "runtime/KeyBindings.h"
#include "writers/MaterialWriter.h"

namespace fs = std::filesystem;

namespace {

// Sources are small texts; a larger file is a mistake, not data.
constexpr uint64_t kMaxSourceBytes = 16u << 20;

// Nine significant digits are enough for any float to read back as the same float. The price is
// that short decimals show their rounding: 0.1f is written as 0.100000001.
std::string FormatFloat(float value)
{
    char text[32];
    // The longest results, such as -1.17549435e-38, take 15 characters, so the buffer has room to
    // spare.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// The value as an INI file holds it: arrays as comma-separated lists.
std::string IniValue(const CRegValue& value)
{
    std::string out;
    auto append = [&out](const std::string& item) {
        if (!out.empty())
            out += ',';
        out += item;
    };
    for (int32_t v : value.ints)
        append(std::to_string(v));
    for (float v : value.floats)
        append(FormatFloat(v));
    for (const std::string& v : value.strings)
        append(v);
    return out;
}

} // namespace

// The steps are one chain of &&, so the first that returns false ends the build, the steps after
// it do not run, and its message is the one left in m_error.
bool CDataBuilder::Run()
{
    // The order matters in several places. The loose files go first, so a later step that writes
    // the same path replaces the copy. Each objects step comes after the step that builds the map
    // it names, because it looks up that map's grounds; barrowmound has no map of its own and uses
    // the island's. The objects steps are also handed the game's res folder, where the archives
    // built before them already lie. BuildZoneMaps has to follow BuildTextureArchive, whose
    // archive it extends and writes again to the same target.
    return CopyLooseFiles("res") &&
           BuildRegistry("config/ai.txt", "config/ai.reg") &&
           BuildRegistry("config/SMessBase.txt", "res/SMessBase.reg") &&
           BuildIni("config/movie.txt", "config/movie.ini") &&
           BuildIni("config/LightsTamsk.txt", "config/LightsTamsk.ini") &&
           BuildIni("config/LightsCaveTamsk.txt", "config/LightsCaveTamsk.ini") &&
           BuildKeyBindings("config/keyboard.ini", "config/keyboard.ini") &&
           BuildTextArchive("texts/texts.txt", "texts/texts", "res/texts.res") &&
           BuildTextArchive("texts/textsLmp.txt", "texts/textsLmp", "res/textsLmp.res") &&
           // The credits' script and rich-text pages.
           BuildTextArchive("credits/credits.txt", "credits/pages", "res/outro.res") &&
           // The network game's quest pack, in the maps folder where hosting looks for packs.
           BuildQuestPack("quests/Barrow", "Barrow", "maps/Barrow.mq") &&
           BuildDatabaseArchive("res/database.res") &&
           BuildDatabaseArchive("res/databaseLMP.res") &&
           BuildAiInfoArchive("ai/tileDesc.txt", "res/aiinfo.res") &&
           BuildRegistryArchive("menus/menus.txt", "menus.reg", "res/menus.res") &&
           BuildMaterials("materials/materials.txt", "res/materials.res") &&
           BuildTextureArchive("textures", "res/textures.res") &&
           // The lightning bolts' noise table.
           BuildGfxArchive("textures/lightning.txt", "res/gfx.res") &&
           BuildFigureArchive("figures", "res/figures.res") &&
           BuildSoundArchive("sounds/sounds.txt", "res/sfx.res") &&
           BuildMusic("music/tracks.txt", "stream", "res/streamsn.reg") &&
           BuildMovies("movies/movies.txt", "Movies") &&
           BuildRegistry("music/themes.txt", "res/music.reg") &&
           BuildZoneMapArchive("zones/island.txt", "maps/island.mpr") &&
           BuildZoneObjectsFile("zones/island-objects.txt", "maps/island.mpr", "maps/island.mob") &&
           BuildZoneMapArchive("zones/hills.txt", "maps/hills.mpr") &&
           BuildZoneObjectsFile("zones/hills-objects.txt", "maps/hills.mpr", "maps/hills.mob") &&
           BuildZoneMapArchive("zones/hut.txt", "maps/hut.mpr") &&
           BuildZoneObjectsFile("zones/hut-objects.txt", "maps/hut.mpr", "maps/hut.mob") &&
           BuildZoneObjectsFile("zones/barrowmound-objects.txt", "maps/island.mpr", "maps/barrowmound.mob") &&
           BuildZoneMapArchive("zones/mainmenu.txt", "maps/ZoneMainMenuNew.mpr") &&
           BuildZoneObjectsFile("zones/mainmenu-objects.txt", "maps/ZoneMainMenuNew.mpr", "maps/ZoneMainMenuNew.mob") &&
           BuildCameraPaths("menus/camera.txt", "camera") &&
           BuildCursorFiles("wincurs/wincurs.txt", "wincurs") &&
           BuildScene("room") && BuildScene("camp") &&
           BuildZoneMaps("zones/zonemaps.txt", "res/textures.res");
}

// The result is always false, so a caller can store the message and leave in one statement: return
// Fail(...).
bool CDataBuilder::Fail(const std::string& error)
{
    m_error = error;
    return false;
}

// Joins the data folder and the relative source name, reads the file whole, and parses it into
// document. Both kinds of failure are already stored through Fail, so callers only return false
// and must not call Fail again with an empty message.
bool CDataBuilder::ReadSource(const std::string& source, CRegDocument& document)
{
    std::string path = m_dataFolder + "/" + source;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, kMaxSourceBytes))
        return Fail(path + ": cannot be read");
    std::string error;
    // The parser is given the full path, and its message is stored as it comes, with no prefix
    // added here. CompileReg differs: it is not told the path, so its callers put the path in
    // front of its message.
    if (!ParseRegSource(std::string(bytes.begin(), bytes.end()), path, document, error))
        return Fail(error);
    return true;
}

// Each file that this source file produces goes through here. The target is relative to the game
// folder; an absolute path would replace that folder in the join instead of extending it.
bool CDataBuilder::WriteOutput(const std::string& target, const std::vector<uint8_t>& bytes)
{
    fs::path path = fs::path(m_gameFolder) / target;
    std::error_code error;
    // The error code is tested rather than the return value, because create_directories also
    // returns false when the folder already exists, which is the normal case for the second file
    // of a folder.
    fs::create_directories(path.parent_path(), error);
    if (error || !platform::WriteFileAtomic(path.string(), bytes.data(), bytes.size()))
        return Fail(path.string() + ": cannot be written");
    return true;
}

// Lays out the whole archive in memory before anything is written, so an archive that cannot be
// built leaves the target file as it was.
bool CDataBuilder::WriteArchive(const CResWriter& archive, const std::string& target)
{
    std::vector<uint8_t> image;
    if (!archive.Build(image))
        return Fail(target + ": " + archive.GetError());
    return WriteOutput(target, image);
}

// Files that the game reads as they are (res\sysmsg.txt...), copied with their folders.
bool CDataBuilder::CopyLooseFiles(const std::string& folder)
{
    fs::path root = fs::path(m_dataFolder) / folder;
    std::error_code error;
    // Both the constructor and increment report through the error code instead of throwing. Either
    // failure ends the loop, and the return after the loop tells that apart from a normal end.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        // Folders are visited as entries too, but WriteOutput creates the ones that files need, so
        // an empty folder is not carried over.
        if (!it->is_regular_file())
            continue;
        std::vector<uint8_t> bytes;
        if (!platform::ReadWholeFile(it->path().string(), bytes, kMaxSourceBytes))
            return Fail(it->path().string() + ": cannot be read");
        // The path below root is kept and the folder name put back in front: with folder "res",
        // the file res/a/b.txt of the data folder becomes res/a/b.txt of the game folder.
        if (!WriteOutput((fs::path(folder) / fs::relative(it->path(), root)).string(), bytes))
            return false;
    }
    // Fail runs only when the walk ended with an error, for instance because the folder does not
    // exist; its false then becomes the result.
    return !error || Fail(root.string() + ": " + error.message());
}

// The installation's default key bindings, copied as the game reads them; a key or an action that
// the game does not know is a mistake in the data, not a binding it would skip unseen.
bool CDataBuilder::BuildKeyBindings(const std::string& source, const std::string& target)
{
    // Reads the raw bytes instead of calling ReadSource, since this source is plain lines of a key
    // followed by an action, and the bytes are needed unchanged for the output.
    const std::string path = m_dataFolder + "/" + source;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, kMaxSourceBytes))
        return Fail(path + ": cannot be read");
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::string line;
    // Counts from 1 and includes blank lines, so the number in a message matches what an editor
    // shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string key, action;
        // Blank lines are allowed. There is no comment syntax: any other line must begin with a
        // known key. Splitting at white space also drops the carriage return of a line that ends
        // in CR LF.
        if (!(words >> key))
            continue;
        // Key names are compared without regard to case, against the same g_bindableKeys table
        // that comes from the runtime's header.
        const bool known = std::any_of(std::begin(g_bindableKeys), std::end(g_bindableKeys), [&key](const SBindableKey& k) {
            return strcasecmp(k.fileName, key.c_str()) == 0;
        });
        if (!known)
            return Fail(path + ":" + std::to_string(number) + ": \"" + key + "\" is not a key the game binds");
        // A line with a key but no action fails before the lookup, and its message then shows an
        // empty name. A result of 0 from the lookup is taken as an unknown action.
        if (!(words >> action) || FindKeyActionByName(action) == 0)
            return Fail(path + ":" + std::to_string(number) + ": \"" + action + "\" is not an action of the game");
    }
    // The parsed words served only for checking. What is written is the source byte for byte, with
    // its spacing and line ends.
    return WriteOutput(target, bytes);
}

// The compiled registry becomes a file of its own; BuildRegistryArchive does the same compiling
// but wraps the result in an archive.
bool CDataBuilder::BuildRegistry(const std::string& source, const std::string& target)
{
    CRegDocument document;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadSource(source, document))
        return false;
    if (!CompileReg(document, bytes, error))
        return Fail(m_dataFolder + "/" + source + ": " + error);
    return WriteOutput(target, bytes);
}

bool CDataBuilder::BuildRegistryArchive(const std::string& source, const std::string& entry,
                                       const std::string& target)
{
    CRegDocument document;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadSource(source, document))
        return false;
    if (!CompileReg(document, bytes, error))
        return Fail(m_dataFolder + "/" + source + ": " + error);
    CResWriter archive;
    // The entry name is separate from the file name: for the menus, "menus.reg" is the entry
    // inside res/menus.res.
    archive.Add(entry, bytes);
    return WriteArchive(archive, target);
}

// All three sources are read and checked before WriteArchive runs, so a mistake in any of them
// leaves an existing pack untouched.
bool CDataBuilder::BuildQuestPack(const std::string& folder, const std::string& quest, const std::string& target)
{
    CRegDocument registry;
    std::vector<uint8_t> compiled;
    std::string error;
    if (!ReadSource(folder + "/quest.txt", registry))
        return false;
    if (!CompileReg(registry, compiled, error))
        return Fail(m_dataFolder + "/" + folder + "/quest.txt: " + error);
    // The map is only read, not parsed, so a mistake in its contents is not noticed by this step.
    const std::string mapPath = m_dataFolder + "/" + folder + "/map.txt";
    std::vector<uint8_t> map;
    if (!platform::ReadWholeFile(mapPath, map, kMaxSourceBytes))
        return Fail(mapPath + ": cannot be read");
    CRegDocument texts;
    if (!ReadSource(folder + "/texts.txt", texts))
        return false;
    CResWriter archive;
    // Entry names join their parts with a backslash, unlike the forward slashes of the file paths
    // here: the quest "Barrow" gives Barrow\quest.reg and Barrow\map.txt.
    archive.Add(quest + "\\quest.reg", compiled);
    archive.Add(quest + "\\map.txt", std::string_view(reinterpret_cast<const char*>(map.data()), map.size()));
    // Text entries do not carry the quest's name. Section and key are joined by one space, so key
    // "Name" of section "Goal" becomes the entry "Goal Name", the same naming as in
    // BuildTextArchive.
    for (const CRegSection& section : texts.sections)
        for (const CRegKey& key : section.keys) {
            // This check has to come before strings.front() below, which is undefined on an empty
            // vector, as it would be for a number.
            if (key.value.type != ERegType::String)
                return Fail(m_dataFolder + "/" + folder + "/texts.txt:" + std::to_string(key.line) + ": a text is a string");
            archive.Add(section.name + " " + key.name, std::string_view(key.value.strings.front()));
        }
    return WriteArchive(archive, target);
}

// Writes each section as a [name] line followed by its key=value lines, in the order of the
// source. The integers 1, 2 and 3 under key "K" become the line K=1,2,3.
bool CDataBuilder::BuildIni(const std::string& source, const std::string& target)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    std::string text;
    for (const CRegSection& section : document.sections) {
        text += "[" + section.name + "]\n";
        for (const CRegKey& key : section.keys) {
            std::string value = IniValue(key.value);
            // A line end inside a value would split it, and the rest would stand in the file as a
            // line of its own, so the step stops and names the line of the key.
            if (value.find('\n') != std::string::npos)
                return Fail(m_dataFolder + "/" + source + ":" + std::to_string(key.line) +
                            ": an INI value holds no line end");
            text += key.name + "=" + value + "\n";
        }
    }
    return WriteOutput(target, std::vector<uint8_t>(text.begin(), text.end()));
}

// The keys of the source, and every file of the entries folder as an entry named after the file
// (whole texts read line by line, such as the map list "map.txt").
bool CDataBuilder::BuildTextArchive(const std::string& source, const std::string& entriesFolder,
                                    const std::string& target)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    CResWriter archive;
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(fs::path(m_dataFolder) / entriesFolder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file())
            files.push_back(it->path());
    // A directory is listed in no specified order. Sorting keeps the order of the entries the same
    // from one machine and one build to the next.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::vector<uint8_t> bytes;
        if (!platform::ReadWholeFile(file.string(), bytes, kMaxSourceBytes))
            return Fail(file.string() + ": cannot be read");
        // The entry is named by the file name alone, without its folder and with its extension,
        // while the texts added below are named by section and key.
        archive.Add(file.filename().string(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    for (const CRegSection& section : document.sections)
        for (const CRegKey& key : section.keys) {
            if (key.value.type != ERegType::String)
                return Fail(m_dataFolder + "/" + source + ":" + std::to_string(key.line) + ": a text is a string");
            const std::string& text = key.value.strings.front();
            archive.Add(section.name + " " + key.name, std::string_view(text));
        }
    return WriteArchive(archive, target);
}

// The databases come with the issues that fill them. The network game's archive holds the same
// sample content as the single-player one.
bool AddUnitDatabases(const std::string& dataFolder, CResWriter& archive, std::string& error);
bool AddItemDatabases(const std::string& dataFolder, CResWriter& archive, std::string& error);
bool AddLeversDatabase(const std::string& dataFolder, CResWriter& archive, std::string& error);
bool AddQuestDatabase(const std::string& dataFolder, CResWriter& archive, std::string& error);
bool AddAcksDatabase(const std::string& dataFolder, CResWriter& archive, std::string& error);
bool AddAnimationDatabases(const std::string& dataFolder, CResWriter& archive, std::string& error);
// The terrain prints database.
bool AddPrintsDatabase(const std::string& dataFolder, CResWriter& archive, std::string& error);

bool CDataBuilder::BuildDatabaseArchive(const std::string& target)
{
    CResWriter archive;
    std::string error;
    // Every call adds to the same archive, and the chain stops at the first that fails, leaving
    // that one's message in error. The archive is dropped in that case and nothing is written.
    if (!AddUnitDatabases(m_dataFolder, archive, error) || !AddItemDatabases(m_dataFolder, archive, error) ||
        !AddLeversDatabase(m_dataFolder, archive, error) || !AddQuestDatabase(m_dataFolder, archive, error) ||
        !AddAcksDatabase(m_dataFolder, archive, error) || !AddAnimationDatabases(m_dataFolder, archive, error))
        return Fail(error);
    // The terrain prints database.
    if (!AddPrintsDatabase(m_dataFolder, archive, error))
        return Fail(error);
    return WriteArchive(archive, target);
}

bool BuildZoneMap(const CRegDocument& document, const std::string& source, CResWriter& archive,
                  groundtiles::SZoneGrounds& grounds, std::string& error);
bool BuildAiInfo(const CRegDocument& tileDesc, const std::string& source, CResWriter& archive, std::string& error);

bool CDataBuilder::BuildZoneMapArchive(const std::string& source, const std::string& target)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    CResWriter archive;
    std::string error;
    // The lookup creates an empty grounds record under this target, and the builder receives it by
    // reference to fill. BuildZoneObjectsFile finds it again by the same string, so the map path
    // must be spelled identically in both calls in Run.
    if (!BuildZoneMap(document, m_dataFolder + "/" + source, archive, m_zoneGrounds[target], error))
        return Fail(error);
    return WriteArchive(archive, target);
}

bool CDataBuilder::BuildAiInfoArchive(const std::string& source, const std::string& target)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    CResWriter archive;
    std::string error;
    if (!BuildAiInfo(document, m_dataFolder + "/" + source, archive, error))
        return Fail(error);
    return WriteArchive(archive, target);
}

bool CDataBuilder::BuildMaterials(const std::string& source, const std::string& target)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    CResWriter archive;
    std::string error;
    if (!BuildMaterialArchive(document, m_dataFolder + "/" + source, archive, error))
        return Fail(error);
    return WriteArchive(archive, target);
}

// The builders from here to BuildScrollbarPicture share one signature, that of TextureBuilder, so
// ChooseTextureBuilder can return any of them. A new kind of source needs a builder of this form
// and an ending in the table.
bool BuildSampleTextures(const CRegDocument& document, const std::string& source, CResWriter& archive,
                         std::string& error);
bool BuildTileTextures(const CRegDocument& document, const std::string& source, CResWriter& archive,
                       std::string& error);
bool BuildAtlasTextures(const CRegDocument& document, const std::string& source, CResWriter& archive,
                        std::string& error);
bool BuildMarkTextures(const CRegDocument& document, const std::string& source, CResWriter& archive,
                       std::string& error);
bool BuildInterfacePictures(const CRegDocument& document, const std::string& source, CResWriter& archive,
                            std::string& error);
bool BuildInterfaceSheets(const CRegDocument& document, const std::string& source, CResWriter& archive,
                          std::string& error);
bool BuildInventoryPictures(const CRegDocument& document, const std::string& source, CResWriter& archive,
                            std::string& error);
bool BuildCampPictures(const CRegDocument& document, const std::string& source, CResWriter& archive, std::string& error);
bool BuildMenuCarvings(const CRegDocument& document, const std::string& source, CResWriter& archive, std::string& error);
bool BuildScrollbarPicture(const CRegDocument& document, const std::string& source, CResWriter& archive,
                           std::string& error);

// These two take a folder instead of a parsed document, so they stand outside the table and are
// called directly, one for the texture archive and one for the figure archive.
bool BuildGlobalMapPictures(const std::string& folder, CResWriter& archive, std::string& error);
bool BuildGlobalMapFigures(const std::string& folder, CResWriter& archive, std::string& error);

using TextureBuilder = bool (*)(const CRegDocument&, const std::string&, CResWriter&, std::string&);

// A texture source's name ending says how its pictures are made.
static TextureBuilder ChooseTextureBuilder(const std::string& source)
{
    static const struct {
        const char* ending;
        TextureBuilder build;
    } builders[] = {
        {"-tiles.txt", BuildTileTextures},          // the terrain's tiles
        {"-atlas.txt", BuildAtlasTextures},         // particle, bolt and glow frames in a grid
        {"-interface.txt", BuildInterfacePictures}, // the interface's pictures, drawn, not textured
        {"-sheets.txt", BuildInterfaceSheets},      // the battle screen's picture sheets, in rows from the bottom
        {"-marks.txt", BuildMarkTextures},          // the prints' atlases and the rain and snow strip, shape by shape
        {"-inventory.txt", BuildInventoryPictures}, // the inventory screens' sheets and the item pictures
        {"-tables.txt", BuildCampPictures},         // the camp's button atlas and its panels' tables
        {"-carving.txt", BuildMenuCarvings},        // the main menu's board and its carved labels
        {"-scrollbar.txt", BuildScrollbarPicture},  // the scroll bars' track, thumb and arrow
    };
    // Each ending starts with its only hyphen, so none can be the tail of another and the order of
    // the table does not matter.
    for (const auto& builder : builders) {
        const std::string ending = builder.ending;
        // The length test comes first because the subtraction is unsigned and would wrap for a
        // short name. For "textures/ground-tiles.txt", 25 characters, and "-tiles.txt", 10
        // characters, the comparison starts at position 15 and matches. Case counts.
        if (source.size() > ending.size() && source.compare(source.size() - ending.size(), ending.size(), ending) == 0)
            return builder.build;
    }
    // Any name without a listed ending falls through to here, so a misspelt ending is not reported
    // at this point but handed to the sample texture builder.
    return BuildSampleTextures;
}

bool CDataBuilder::BuildTextureArchive(const std::string& folder, const std::string& target)
{
    std::vector<std::string> sources;
    std::error_code error;
    // Only the folder itself is listed, not its subfolders, and only names ending in .txt are
    // kept; the extension is compared with its case.
    for (fs::directory_iterator it(fs::path(m_dataFolder) / folder, error), end; !error && it != end;
         it.increment(error))
        if (it->path().extension() == ".txt")
            sources.push_back(folder + "/" + it->path().filename().string());
    if (error)
        return Fail(m_dataFolder + "/" + folder + ": cannot be listed");
    // The sources add to the archive in this order, so it must not depend on how the directory
    // happens to be listed.
    std::sort(sources.begin(), sources.end());
    CResWriter archive;
    for (const std::string& source : sources) {
        CRegDocument document;
        // The document is parsed before the lightning source is skipped, so a syntax error in that
        // file already stops this step, ahead of BuildGfxArchive, which reads it again.
        if (!ReadSource(source, document))
            return false;
        std::string what;
        // The lightning table ("lightning.txt") is no picture: it goes into its own archive.
        if (source == folder + "/lightning.txt")
            continue;
        if (!ChooseTextureBuilder(source)(
                document, m_dataFolder + "/" + source, archive, what))
            return Fail(what);
    }
    // The regions' global maps paint their pictures into the same archive.
    std::string what;
    if (!BuildGlobalMapPictures(m_dataFolder + "/globalmap", archive, what))
        return Fail(what);
    // Kept only once every source and the global maps have been added, so BuildZoneMaps starts
    // from the complete set of pictures.
    m_textures = archive;
    return WriteArchive(archive, target);
}

bool BuildZoneMapPictures(const CRegDocument& document, const std::string& source, const std::string& gameFolder,
                          CResWriter& archive, std::string& error);

// Adds to m_textures itself, not to a copy, and then writes the whole archive. If
// BuildTextureArchive had not run before, the member would be empty and the file written here
// would hold only the zone map pictures.
bool CDataBuilder::BuildZoneMaps(const std::string& source, const std::string& target)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    std::string error;
    // The builder gets the game folder as well as the source, so the map files it may need must
    // already have been written by the zone steps.
    if (!BuildZoneMapPictures(document, m_dataFolder + "/" + source, m_gameFolder, m_textures, error))
        return Fail(error);
    return WriteArchive(m_textures, target);
}

bool BuildWindowCursors(const CRegDocument& document, const std::string& source,
                        std::vector<std::pair<std::string, std::vector<uint8_t>>>& files, std::string& error);

bool CDataBuilder::BuildCursorFiles(const std::string& source, const std::string& folder)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::string error;
    if (!BuildWindowCursors(document, m_dataFolder + "/" + source, files, error))
        return Fail(error);
    // One source yields several files, each under the name the builder gave it. A failed write
    // ends the loop with the message WriteOutput stored; the cursors written before it stay.
    for (const auto& [name, bytes] : files)
        if (!WriteOutput(folder + "/" + name, bytes))
            return false;
    return true;
}

bool BuildLightningTable(const CRegDocument& document, const std::string& source, CResWriter& archive,
                         std::string& error);

// Each section of the source becomes one entry of the archive, named after the section, so the
// entry's name is decided in the data and not here.
bool CDataBuilder::BuildGfxArchive(const std::string& source, const std::string& target)
{
    CRegDocument document;
    if (!ReadSource(source, document))
        return false;
    CResWriter archive;
    std::string error;
    if (!BuildLightningTable(document, m_dataFolder + "/" + source, archive, error))
        return Fail(error);
    return WriteArchive(archive, target);
}

bool BuildSampleFigures(const std::string& folder, CResWriter& archive, std::string& error);

bool CDataBuilder::BuildFigureArchive(const std::string& folder, const std::string& target)
{
    CResWriter archive;
    std::string error;
    // The figures come from two places: the folder passed in, and the fixed "globalmap" folder,
    // which BuildTextureArchive also reads for its pictures.
    if (!BuildSampleFigures(m_dataFolder + "/" + folder, archive, error) ||
        !BuildGlobalMapFigures(m_dataFolder + "/globalmap", archive, error))
        return Fail(error);
    return WriteArchive(archive, target);
}

bool BuildZoneObjects(const std::string& text, const std::string& source, const std::string& mapPath,
                      const std::string& resourcesPath, const groundtiles::SZoneGrounds& grounds,
                      std::vector<uint8_t>& out, std::string& error);

bool StoreObjectGraph(const std::string& game, const std::string& map, const std::string& objects, std::string& error);

// Works in two passes over the target: it writes the objects file first, then has StoreObjectGraph
// work on it by name. The map must have been built earlier in the same run, since its grounds
// exist only in memory.
bool CDataBuilder::BuildZoneObjectsFile(const std::string& source, const std::string& map, const std::string& target)
{
    const std::string path = m_dataFolder + "/" + source;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, kMaxSourceBytes))
        return Fail(path + ": cannot be read");
    std::vector<uint8_t> file;
    std::string error;
    // Joining an empty name adds a trailing separator when there is none, so "game" becomes
    // "game/" and the map and "res/" can be appended as plain strings.
    const std::string game = (fs::path(m_gameFolder) / "").string();
    // Looking up a map that was not built does not fail here: operator[] would insert empty
    // grounds and pass those on.
    if (!BuildZoneObjects(std::string(bytes.begin(), bytes.end()), path, game + map, game + "res/", m_zoneGrounds[map],
                          file, error))
        return Fail(error);
    // The graph of the ground alone lets the zone load; then the zone's objects are laid on its map
    // and the graph is built again over them.
    if (!WriteOutput(target, file) || !StoreObjectGraph(game, map, target, error))
        return error.empty() ? false : Fail(error);
    return true;
}
