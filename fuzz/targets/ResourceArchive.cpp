// Resource archives (".res"), through every reader of the format: an image in memory, a file read
// entry by entry, a mapped file, and the entry streamer.
#include <cstdlib>

#include "FuzzTarget.h"
#include "core/resources/MappedResource.h"
#include "core/resources/MappedViewResource.h"
#include "core/resources/MmioResource.h"
#include "writers/ResWriter.h"

namespace {

// Names that the streamer could also find as loose files are left to the other readers.
bool IsPlainName(const std::string& name)
{
    return name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

void ReadEntries(CMappedResource& archive)
{
    if (!archive.IsOpen())
        return;
    CStringArray names;
    archive.ListResources(names, "");
    CStringArray matches;
    archive.ListResources(matches, "*.t?t");
    for (const std::string& name : names) {
        // The index must answer what the format's own chain walk reaches.
        if (archive.FindEntry(name) != archive.WalkChain(name))
            std::abort();
        uint32_t size = 0;
        if (uint8_t* data = archive.GetResource(name.c_str(), &size))
            archive.CloseFile(data);
    }
    archive.FindEntry("missing name");
}

void Run(const uint8_t* data, size_t size)
{
    CMappedResource inMemory;
    FuzzStep([&] { inMemory.Attach(data, size); });
    ReadEntries(inMemory);

    static const std::string path = FuzzScratchFile("archive.res");
    WriteFuzzScratchFile(path, data, size);
    CMappedResource fromFile;
    FuzzStep([&] { fromFile.OpenResource(path.c_str(), false); });
    ReadEntries(fromFile);
    CMappedViewResource mapped;
    FuzzStep([&] { mapped.OpenResource(path.c_str(), false); });
    ReadEntries(mapped);

    CMmioResource streamer;
    if (streamer.OpenArchive(path.c_str())) {
        for (uint32_t i = 0; i < streamer.GetEntryCount(); ++i) {
            std::string name(streamer.GetEntryName(i));
            uint32_t entrySize = 0;
            if (!IsPlainName(name) || !streamer.OpenEntry(name.c_str(), &entrySize))
                continue;
            uint8_t buffer[256];
            while (streamer.Read(buffer, sizeof buffer) > 0) {
            }
            streamer.Seek(-1, 2);
            streamer.Seek(1, 1);
        }
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("texts", seeds.GameFile("res/texts.res"));
    seeds.Add("database", seeds.GameFile("res/database.res"));
    CResWriter writer;
    // Names of one byte sum share a chain.
    writer.Add("ab.txt", std::string_view("first"));
    writer.Add("ba.txt", std::string_view("second"));
    writer.Add("models\\Hero.mod", std::string_view(""));
    writer.Add("AB.TXT", std::string_view("duplicate in another case"));
    std::vector<uint8_t> image;
    writer.Build(image);
    seeds.Add("chains", image);
    writer.Clear();
    writer.Build(image);
    seeds.Add("empty", image);
}

const CFuzzTarget target("ResourceArchive", Run, Seeds);

} // namespace
