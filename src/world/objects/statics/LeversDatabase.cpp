/*
 * Parses the lever table from tagged data and looks records up by model name. LoadLeversDatabase
 * fetches the entry's bytes and has ReadLeversDatabase turn them into a list, which SetRecords
 * takes over and indexes. The index holds positions in that list, so records and index must be
 * replaced together.
 */
#include "world/objects/statics/LeversDatabase.h"

#include <algorithm>

#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "world/rules/TagFields.h"

CLeversDatabase g_leversDatabase;

const CLeverRecord* CLeversDatabase::Find(const std::string& name) const
{
    // The returned pointer leads into m_Records and is void after the next Clear or SetRecords.
    auto found = m_ByName.find(name);
    return found != m_ByName.end() ? &m_Records[found->second] : nullptr;
}

void CLeversDatabase::Clear()
{
    m_Records.clear();
    m_ByName.clear();
}

void CLeversDatabase::SetRecords(std::vector<CLeverRecord> records)
{
    m_Records = std::move(records);
    m_ByName.clear();
    for (size_t i = 0; i < m_Records.size(); ++i)
        m_ByName[m_Records[i].name] = i;
}

int LoadLeversDatabase(CLeversDatabase& database, const std::string& archivePath)
{
    LoadDatabaseEntry(archivePath, "Levers.ldb", "Levers",
                      [&database](const uint8_t* data, size_t size, std::string& error) {
                          return ReadLeversDatabase(database, data, size, error);
                      });
    return 1;
}

bool ReadLeversDatabase(CLeversDatabase& database, const uint8_t* data, size_t size, std::string& error)
{
    CMemoryStream stream;
    CTagArchive archive;
    if (!OpenDatabaseArchive(data, size, stream, archive, error))
        return false;
    std::vector<CLeverRecord> records;
    ReadTagTable(archive, 1, records, "lever", error, [&archive](CLeverRecord& record) {
        record.name = ReadTagText(archive, 0);
        // The table holds the offsets as one flat row: 1, 2, 3, 4 becomes the points (1, 2) and
        // (3, 4).
        float points[CLeverRecord::kMaxPoints * 2];
        ReadTagFloats(archive, 1, points, CLeverRecord::kMaxPoints * 2);
        for (int i = 0; i < CLeverRecord::kMaxPoints; ++i) {
            record.points[i][0] = points[2 * i];
            record.points[i][1] = points[2 * i + 1];
        }
        // The record has room for two points; a larger count would walk past them.
        record.pointCount = std::clamp(ReadTagInt(archive, 2), 0, CLeverRecord::kMaxPoints);
        record.travelFactor = ReadTagFloat(archive, 3);
        record.defaultDuration = static_cast<uint32_t>(ReadTagInt(archive, 4));
        record.textA = ReadTagText(archive, 5);
        record.moveSound = ReadTagText(archive, 6);
        record.textB = ReadTagText(archive, 7);
    });
    archive.Close(stream);
    // A failed table shows in the error text, tested after the archive is closed. The database is
    // touched only past this point, so a failed read keeps the former records.
    if (!error.empty())
        return false;
    database.SetRecords(std::move(records));
    return true;
}
