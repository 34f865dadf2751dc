// Builds the sample installation from the text sources of data/ (their format is described in
// data/README.md): one step per file of the installation, each reading its source and calling the
// writer of the file's format.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"
#include "GroundTiles.h"

class CDataBuilder {
public:
    CDataBuilder(const std::string& dataFolder, const std::string& gameFolder)
        : m_dataFolder(dataFolder), m_gameFolder(gameFolder)
    {
    }
    // False with the first error in Error(); files already written stay.
    bool Run();
    const std::string& Error() const { return m_error; }

private:
    bool CopyLooseFiles(const std::string& folder);
    bool BuildKeyBindings(const std::string& source, const std::string& target);
    bool BuildRegistry(const std::string& source, const std::string& target);
    bool BuildIni(const std::string& source, const std::string& target);
    bool BuildTextArchive(const std::string& source, const std::string& entriesFolder, const std::string& target);
    bool BuildDatabaseArchive(const std::string& target);
    bool BuildZoneMapArchive(const std::string& source, const std::string& target);
    bool BuildAiInfoArchive(const std::string& source, const std::string& target);
    // A ".reg" compiled from its source as the one entry of an archive.
    bool BuildRegistryArchive(const std::string& source, const std::string& entry, const std::string& target);
    // A quest pack of the network game: the folder's "quest.txt" (the quest registry), "map.txt" (its
    // zone, copied as it is) and "texts.txt" (its texts, one entry per key) in one archive, each of
    // the first two under the quest's name.
    bool BuildQuestPack(const std::string& folder, const std::string& quest, const std::string& target);
    bool BuildMaterials(const std::string& source, const std::string& target);
    // Every texture of every source in the folder (in name order) into one archive.
    bool BuildTextureArchive(const std::string& folder, const std::string& target);
    // The zones' map pictures, drawn from their terrain once the zones and tile textures are built,
    // added to the texture archive, which is written again.
    bool BuildZoneMaps(const std::string& source, const std::string& target);
    // The effects' data archive: the lightning bolts' noise table.
    bool BuildGfxArchive(const std::string& source, const std::string& target);
    // Every model description of the folder into the figure archive.
    bool BuildFigureArchive(const std::string& folder, const std::string& target);
    // Every sound described in the source, synthesised, into one sound archive.
    bool BuildSoundArchive(const std::string& source, const std::string& target);
    // Every track described in the source, synthesised and encoded to MP3 into the stream folder,
    // with their markers in the stream registry.
    bool BuildMusic(const std::string& source, const std::string& folder, const std::string& registry);
    // A zone's objects file from its text, with the coarse path graph of its map (built before).
    bool BuildZoneObjectsFile(const std::string& source, const std::string& map, const std::string& target);
    // A sample ".amf" scene and its mapping file, from their sources in scenes/.
    bool BuildScene(const std::string& name);
    // Every movie described in the source, drawn frame by frame and encoded into the folder.
    bool BuildMovies(const std::string& source, const std::string& folder);
    // Every camera path of the source (one section a file) into the folder.
    bool BuildCameraPaths(const std::string& source, const std::string& folder);
    // The window cursors of the work folder: one ".cur" file per section, named after it.
    bool BuildCursorFiles(const std::string& source, const std::string& folder);

    bool ReadSource(const std::string& source, CRegDocument& document);
    bool WriteArchive(const CResWriter& archive, const std::string& target);
    bool WriteOutput(const std::string& target, const std::vector<uint8_t>& bytes);
    bool Fail(const std::string& error);

    std::string m_dataFolder;
    std::string m_gameFolder;
    std::string m_error;
    // The texture archive as last written, for the steps that add to it.
    CResWriter m_textures;
    // The grounds of every zone map built, by its target, for the objects scattered over it.
    std::map<std::string, groundtiles::SZoneGrounds> m_zoneGrounds;
};
