/*
 * Reads the three print tables from a tagged archive into a working copy, which replaces the live
 * tables only when every step succeeded. Load fetches the entry and passes its bytes to Read,
 * which lets each record serialise itself. Tags and byte layout are the file format, so the
 * reading and writing halves of a record must change together.
 */
#include "client/prints/PrintsDatabase.h"

#include <cstring>

#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "world/rules/TagFields.h"

CPrintsDatabase g_printsDatabase;

namespace {

// One triple as a chunk of three 4-byte fields; reading a missing chunk leaves the triple as it was.
void SerializePrintTriple(CTagArchive& archive, uint8_t tag, SPrintParameters& triple)
{
    if (archive.IsReading()) {
        // Begin and end stay paired even when the chunk is not found.
        if (!archive.BeginChunk(tag)) {
            archive.EndChunk();
            return;
        }
        uint8_t bytes[4];
        archive.Field(1, bytes, 4);
        std::memcpy(&triple.opacity, bytes, 4);
        archive.Field(2, bytes, 4);
        // Lowest byte first: 2C 01 00 00 gives 300. The top byte is widened to unsigned before its
        // shift, so a set high bit does not overflow a signed int.
        triple.life = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
        archive.Field(3, bytes, 4);
        triple.fadeTicks = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
        archive.EndChunk();
        return;
    }
    archive.BeginChunk(tag);
    uint8_t bytes[4];
    std::memcpy(bytes, &triple.opacity, 4);
    archive.Field(1, bytes, 4);
    const int32_t counts[2] = {triple.life, triple.fadeTicks};
    // Field 2 is the life and field 3 the fade ticks, each split in the byte order the reading
    // half expects.
    for (uint8_t field = 2; field <= 3; ++field) {
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(counts[field - 2]) >> (8 * i));
        archive.Field(field, bytes, 4);
    }
    archive.EndChunk();
}

} // namespace

void CPrintRecord::Serialize(CTagArchive& archive)
{
    archive.FieldString(1, name);
    SerializePrintTriple(archive, 2, dry);
    SerializePrintTriple(archive, 3, wet);
}

void CFootPrintRecord::Serialize(CTagArchive& archive)
{
    CPrintRecord::Serialize(archive);
    SerializePrintTriple(archive, 10, third);
}

void CPrintsDatabase::Clear()
{
    bloodTable.clear();
    footTable.clear();
    fireTable.clear();
}

bool CPrintsDatabase::Read(const uint8_t* data, size_t size, std::string& error)
{
    CMemoryStream stream;
    CTagArchive archive;
    if (!OpenDatabaseArchive(data, size, stream, archive, error))
        return false;
    // Starting from the present tables lets an absent one keep its records. The replacement at the
    // end invalidates record pointers that the Find methods gave out earlier.
    CPrintsDatabase read = *this;
    auto table = [&](uint8_t tag, auto& records, const char* what) {
        // An empty error text is the only sign of success, so text left over from before would
        // count as a failure.
        ReadTagTable(archive, tag, records, what, error, [&archive](auto& record) { record.Serialize(archive); });
        return error.empty();
    };
    // Stops at the first table that fails, which keeps its reason from being overwritten by a
    // later one.
    const bool ok = table(1, read.bloodTable, "blood print") && table(2, read.footTable, "footprint") &&
                    table(3, read.fireTable, "fire print");
    archive.Close(stream);
    if (!ok)
        return false;
    *this = std::move(read);
    return true;
}

int CPrintsDatabase::Load(const std::string& folder)
{
    LoadDatabaseEntry(folder + "database.res", "prints.db", "terrain prints",
                      [this](const uint8_t* data, size_t size, std::string& error) { return Read(data, size, error); });
    return 1;
}

int LoadPrintsDatabase(const std::string& folder)
{
    return g_printsDatabase.Load(folder);
}
