// The data builder's step for the terrain prints database: "prints.db" from data/prints/prints.txt,
// a tagged-field archive of three tables (chunk 1 blood, 2 footprints, 3 fire) whose records are
// tag-1 chunks: field 1 the name, chunks 2 and 3 the dry and wet triples (fields 1 opacity, 2 life,
// 3 fade ticks) and, for footprints, chunk 10 a third triple.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "databuilder/RecordDatabase.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

// Turns a text source of terrain print records into one tagged binary archive and hands it to the
// resource writer. A first pass over the sections checks record names and key names; a second goes
// table by table, picking out the sections whose first word matches, so records are grouped by
// table whatever their order in the source. Values are checked only in the second pass, just
// before each triple is written. The archive is built in a memory stream and added to the output
// as the last step, so a failure on the way leaves the output without it.
struct SPrintTable {
    const char* word;
    uint8_t chunk;
};

constexpr SPrintTable kPrintTables[] = {{"blood", 1}, {"foot", 2}, {"fire", 3}};

void WritePrintTriple(CTagArchive& archive, uint8_t tag, float opacity, int32_t life, int32_t fade)
{
    archive.BeginChunk(tag);
    uint8_t bytes[4];
    std::memcpy(bytes, &opacity, 4);
    archive.Field(1, bytes, 4);
    const int32_t counts[2] = {life, fade};
    // The field number also picks the count: field 2 takes life and field 3 fade. Shifting writes
    // the low byte first on any host, so a life of 300 (0x12C) becomes 2C 01 00 00.
    for (uint8_t field = 2; field <= 3; ++field) {
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(counts[field - 2]) >> (8 * i));
        archive.Field(field, bytes, 4);
    }
    archive.EndChunk();
}

// A triple "opacity, life, fade" of the key, written as the chunk; false with the reason when it
// is not three numbers with whole, non-negative counts.
bool WritePrintKey(CTagArchive& archive, const CRegSection& section, const char* key, uint8_t tag, bool required,
                   std::string& what)
{
    const CRegKey* found = section.Find(key);
    if (found == nullptr) {
        // A missing optional key succeeds without writing a chunk and leaves the reason empty.
        if (required)
            what = std::string(key) + " is missing";
        return !required;
    }
    const std::vector<float>& v = found->value.floats;
    if (found->value.type != ERegType::FloatArray || v.size() != 3) {
        what = std::string(key) + " is float[] opacity, life, fade";
        return false;
    }
    // The range test is negated so that NaN, which fails every comparison, is rejected too. Whole
    // numbers up to 32767 are exact in a float, so the later casts to int32_t lose nothing.
    for (int i = 1; i < 3; ++i)
        if (!(v[static_cast<size_t>(i)] >= 0.0f && v[static_cast<size_t>(i)] <= 32767.0f) ||
            v[static_cast<size_t>(i)] != std::floor(v[static_cast<size_t>(i)])) {
            what = std::string(key) + ": life and fade are whole numbers from 0 to 32767";
            return false;
        }
    if (!(v[0] >= 0.0f && v[0] <= 1.0f)) {
        what = std::string(key) + ": opacity is from 0 to 1";
        return false;
    }
    WritePrintTriple(archive, tag, v[0], static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]));
    return true;
}

} // namespace

bool AddPrintsDatabase(const std::string& dataFolder, CResWriter& out, std::string& error)
{
    const std::string file = dataFolder + "/prints/prints.txt";
    CRegDocument document;
    if (!ReadRecordSource(file, document, error))
        return false;
    CMemoryStream stream;
    CTagArchive archive;
    archive.Open(stream, false, 1);
    for (const CRegSection& section : document.sections) {
        // Without a blank, find gives npos and the word is the whole name. The size test below
        // then rejects both "blood" and "blood " (6 characters, not more than 5 + 1), so at least
        // one character follows the blank.
        const std::string word = section.name.substr(0, section.name.find(' '));
        bool known = false;
        for (const SPrintTable& table : kPrintTables)
            known = known || word == table.word;
        if (!known || section.name.size() <= word.size() + 1) {
            error = file + ":" + std::to_string(section.line) + ": [" + section.name +
                    "] is not a record (blood, foot or fire and the ground's name)";
            return false;
        }
        for (const CRegKey& key : section.keys)
            if (key.name != "Dry" && key.name != "Wet" && !(word == "foot" && key.name == "Third")) {
                error = file + ":" + std::to_string(key.line) + ": unknown key \"" + key.name + "\"";
                return false;
            }
    }
    for (const SPrintTable& table : kPrintTables) {
        // The table's chunk is opened before any section is matched, so a table without records is
        // still written, as an empty chunk.
        archive.BeginChunk(table.chunk);
        for (const CRegSection& section : document.sections) {
            const size_t blank = section.name.find(' ');
            if (section.name.substr(0, blank) != table.word)
                continue;
            archive.BeginChunk(1);
            // The first pass has made sure that a blank exists; with npos, blank + 1 would wrap to
            // 0 and the name would keep its table word.
            std::string name = section.name.substr(blank + 1);
            archive.FieldString(1, name);
            std::string what;
            // The chain stops at the first key that fails, so the reason reported is that key's.
            if (!WritePrintKey(archive, section, "Dry", 2, true, what) ||
                !WritePrintKey(archive, section, "Wet", 3, true, what) ||
                (table.chunk == 2 && !WritePrintKey(archive, section, "Third", 10, false, what))) {
                error = file + ":" + std::to_string(section.line) + ": [" + section.name + "] " + what;
                return false;
            }
            archive.EndChunk();
        }
        archive.EndChunk();
    }
    archive.Close(stream);
    out.Add("prints.db", stream.GetBuffer(), static_cast<size_t>(stream.GetSize()));
    return true;
}
