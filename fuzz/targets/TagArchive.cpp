// Tagged archives: a record walked field by field and chunk by chunk, as the databases and saves
// read it, whatever its tags.
#include "FuzzTarget.h"
#include "core/streams/TagArchive.h"
#include "world/units/UnitFixtures.h"

namespace {

// Visits every tag below 48 of the chunk and enters the chunks found, within a budget of steps.
void Walk(CTagArchive& archive, int depth, int& budget)
{
    for (uint8_t tag = 0; tag < 48 && budget > 0; ++tag) {
        int count = archive.CountChunks(tag);
        for (int occurrence = 1; occurrence <= count && --budget > 0; ++occurrence) {
            archive.SetOccurrence(occurrence);
            std::string text;
            archive.FieldString(tag, text);
            char buffer[8];
            archive.FieldCString(tag, buffer, sizeof buffer);
            uint8_t bytes[12];
            archive.Field(tag, bytes, sizeof bytes);
            archive.FindObject(tag);
            CMemoryStream stream;
            archive.FieldStream(tag, stream);
            if (depth < 4) {
                archive.BeginChunk(tag);
                Walk(archive, depth + 1, budget);
                archive.EndChunk();
            }
        }
        archive.SetOccurrence(1);
    }
}

void Run(const uint8_t* data, size_t size)
{
    CMemoryStream stream;
    FuzzFillStream(stream, data, size);
    CTagArchive archive;
    if (archive.Open(stream, true)) {
        int budget = 2000;
        Walk(archive, 0, budget);
    }
    archive.Close(stream);
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("units", unit_fixtures::UnitsDatabaseBytes(unit_fixtures::DefaultPrototypes()));
    seeds.Add("perks", seeds.GameArchiveEntry("res/database.res", "perks.pdb"));
    CMemoryStream stream;
    CTagArchive archive;
    archive.Open(stream, false, 3);
    CMemoryStream content;
    content.WriteString("a stream field");
    archive.FieldStream(4, content);
    archive.BeginChunk(5);
    archive.BeginChunk(6);
    std::string text = "deep";
    archive.FieldString(1, text);
    archive.EndChunk();
    archive.EndChunk();
    archive.Close(stream);
    seeds.Add("stream-and-chunks", FuzzStreamBytes(stream));
}

const CFuzzTarget target("TagArchive", Run, Seeds);

} // namespace
