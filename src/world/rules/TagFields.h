// Typed reads of tagged archive fields for the databases of units and perks: numbers are stored
// little-endian in fields of their own size, texts with their zero, text lists as chunks of tag-1
// text fields. Missing fields read as zeros and empty texts.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/streams/TagArchive.h"

// Reads the entry of one database (e.g. "perks.pdb") from the game's database archive with
// read(bytes, size, error). A missing archive or entry, or damage that read reports, is fatal.
using DatabaseReader = std::function<bool(const uint8_t* data, size_t size, std::string& error)>;
void LoadDatabaseEntry(const std::string& archivePath, const char* entryName, const char* what, const DatabaseReader& read);

// Opens a database entry's bytes as a tagged archive for reading (the stream keeps a copy).
bool OpenDatabaseArchive(const uint8_t* data, size_t size, CMemoryStream& stream, CTagArchive& archive, std::string& error);

// Tables of these databases hold at most this many records; more is a damaged file, not data.
constexpr int kMaxDatabaseRecords = 65535;

int32_t ReadTagInt(CTagArchive& archive, uint8_t tag);
float ReadTagFloat(CTagArchive& archive, uint8_t tag);
uint8_t ReadTagByte(CTagArchive& archive, uint8_t tag);
void ReadTagFloats(CTagArchive& archive, uint8_t tag, float* out, int count);
void ReadTagBytes(CTagArchive& archive, uint8_t tag, uint8_t* out, int count);
std::string ReadTagText(CTagArchive& archive, uint8_t tag);
// The list in chunk tag; false when it holds more elements than a table may.
bool ReadTagTextList(CTagArchive& archive, uint8_t tag, std::vector<std::string>& out);
// The same for a list of 4-byte numbers.
bool ReadTagIntList(CTagArchive& archive, uint8_t tag, std::vector<int32_t>& out);

// Enters chunk tag and reads every tag-1 chunk in it with read(index); false without the chunk
// (the table stays as it was) and sets error when it holds more records than a table may.
template <class Record, class Read>
bool ReadTagTable(CTagArchive& archive, uint8_t tag, std::vector<Record>& table, const char* what,
                  std::string& error, Read read)
{
    if (!archive.BeginChunk(tag)) {
        archive.EndChunk();
        return false;
    }
    const int count = archive.CountChunks(1);
    if (count > kMaxDatabaseRecords) {
        error = std::string(what) + " table holds " + std::to_string(count) + " records, more than " +
                std::to_string(kMaxDatabaseRecords);
        archive.EndChunk();
        return false;
    }
    table.assign(static_cast<size_t>(count), Record());
    for (int i = 0; i < count; ++i) {
        archive.SetOccurrence(i + 1);
        archive.BeginChunk(1);
        read(table[static_cast<size_t>(i)]);
        archive.EndChunk();
    }
    archive.EndChunk();
    return true;
}
