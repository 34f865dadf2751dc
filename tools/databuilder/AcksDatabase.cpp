// The data builder's step for the acknowledgement database: "acks.db" from data/units/acks.txt, a
// tagged-field archive of three tables: the ack sets (chunk 1), the shout sets (chunk 2) and the
// small sets (chunk 3).
//
// A section "[ackset NAME]", "[shoutset NAME]" or "[smallset NAME]" is one set, named after the voice
// prototype that uses it. Each key "string[] ackK" is the sound list of kind K, one string per entry:
// "chance|sound|text1|text2|situations", the fields after the sound optional.
#include <cstdint>
#include <span>
#include <string>
#include <strings.h>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"
#include "databuilder/RecordDatabase.h"
#include "world/rules/AckListTags.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

// Turns the text sections into nested chunks of one in-memory archive and adds the result to the
// output as a single entry. AddAcksDatabase first checks every section heading, then passes over
// the document once per table, so sets are grouped by table whatever their order in the text.
// CAcksWriter descends from set to list to entry, opening a chunk at each level. The first error
// fills the error string with file and line and travels up as false, and then nothing is added to
// the output.
struct STable {
    const char* word;
    uint8_t chunk;
    std::span<const SAckListTag> tags;
};

// The order here is the order of the tables in the archive. The words are compared with case,
// unlike the "ack" prefix of the keys.
const STable kTables[] = {
    {"ackset", 1, kAckSetTags},
    {"shoutset", 2, kShoutSetTags},
    {"smallset", 3, kSmallSetTags},
};

// Stores the lowest byte first whatever the machine's own order: 300 (0x12C) becomes 2C 01 00 00.
// The cast to unsigned makes the shifts well defined for negative values, so -1 becomes four FF
// bytes.
void WriteInt(CTagArchive& archive, uint8_t tag, int32_t value)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    archive.Field(tag, bytes, 4);
}

void WriteText(CTagArchive& archive, uint8_t tag, std::string text) { archive.FieldString(tag, text); }

// The whole number of the text, false when it is none.
bool ParseInt(const std::string& text, int32_t& out)
{
    if (text.empty())
        return false;
    // stoll stops at the first character it cannot use, so "12x" gives used = 2 against a size of
    // 3 and is refused. It throws when there are no digits or the number exceeds long long; both
    // end as false.
    size_t used = 0;
    try {
        const long long value = std::stoll(text, &used, 10);
        if (used != text.size() || value < INT32_MIN || value > INT32_MAX)
            return false;
        out = static_cast<int32_t>(value);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Holds the archive by reference, so the archive must outlive the writer.
class CAcksWriter {
public:
    CAcksWriter(CTagArchive& archive, const std::string& file) : m_archive(archive), m_file(file) {}

    // Writes one set with its name ahead of its lists. On failure the chunk stays open, so the
    // caller must abandon the archive.
    bool WriteSet(const STable& table, const CRegSection& section, const std::string& name, std::string& error)
    {
        m_archive.BeginChunk(1);
        WriteText(m_archive, kAckSetNameTag, name);
        for (const CRegKey& key : section.keys)
            if (!WriteList(table, key, error))
                return false;
        m_archive.EndChunk();
        return true;
    }

private:
    // Always returns false, so that a caller can report and leave in one statement.
    bool Fail(int line, const std::string& what, std::string& error)
    {
        error = m_file + ":" + std::to_string(line) + ": " + what;
        return false;
    }

    bool WriteList(const STable& table, const CRegKey& key, std::string& error)
    {
        int32_t kind = -1;
        // The prefix test comes first because substr(3) throws on a name shorter than three
        // characters. "ack14" leaves "14" and so kind 14; a bare "ack" leaves an empty text, which
        // ParseInt refuses.
        if (strncasecmp(key.name.c_str(), "ack", 3) != 0 || !ParseInt(key.name.substr(3), kind))
            return Fail(key.line, "\"" + key.name + "\" is not a list (ack and the kind, e.g. ack14)", error);
        // The allowed kinds depend on the table, and the list is stored under the tag found here,
        // not under its kind.
        const SAckListTag* list = nullptr;
        for (const SAckListTag& entry : table.tags)
            if (entry.kind == kind)
                list = &entry;
        if (list == nullptr)
            return Fail(key.line, "a " + std::string(table.word) + " has no list of kind " + std::to_string(kind),
                        error);
        if (key.value.type != ERegType::StringArray)
            return Fail(key.line, "\"" + key.name + "\" is a string[]", error);
        m_archive.BeginChunk(list->tag);
        for (const std::string& text : key.value.strings)
            if (!WriteEntry(key, text, error))
                return false;
        m_archive.EndChunk();
        return true;
    }

    bool WriteEntry(const CRegKey& key, const std::string& text, std::string& error)
    {
        std::vector<std::string> fields;
        size_t start = 0;
        // Empty fields are kept, also after a last bar: "50|yes||" splits into "50", "yes", "" and
        // "". A text without bars gives one field, which the count check below refuses.
        for (;;) {
            const size_t bar = text.find('|', start);
            fields.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        int32_t chance = 0;
        int32_t situations = 0;
        // The fifth field may be left out but not left empty, since ParseInt refuses an empty
        // text. All checks come before the entry's chunk is opened.
        if (fields.size() < 2 || fields.size() > 5 || !ParseInt(fields[0], chance) || fields[1].empty() ||
            (fields.size() == 5 && !ParseInt(fields[4], situations)))
            return Fail(key.line, "\"" + text + "\" is not an entry (chance|sound|text1|text2|situations)", error);
        m_archive.BeginChunk(1);
        WriteText(m_archive, kAckSoundTag, fields[1]);
        WriteInt(m_archive, kAckChanceTag, chance);
        // Tests the number of fields, not their content: an empty text1 that is present is still
        // written, while an absent one gets no field.
        if (fields.size() > 2)
            WriteText(m_archive, kAckText1Tag, fields[2]);
        if (fields.size() > 3)
            WriteText(m_archive, kAckText2Tag, fields[3]);
        if (fields.size() > 4)
            WriteInt(m_archive, kAckSituationsTag, situations);
        m_archive.EndChunk();
        return true;
    }

    CTagArchive& m_archive;
    std::string m_file;
};

} // namespace

bool AddAcksDatabase(const std::string& dataFolder, CResWriter& out, std::string& error)
{
    const std::string file = dataFolder + "/units/acks.txt";
    CRegDocument document;
    if (!ReadRecordSource(file, document, error))
        return false;
    // Checking the headings up front matters because the table loop below passes over a section
    // that matches no table without a word.
    for (const CRegSection& section : document.sections) {
        const size_t blank = section.name.find(' ');
        const std::string word = section.name.substr(0, blank);
        // Needs a blank with something after it: "ackset Orc" has its blank at 6 and the name
        // "Orc", while "ackset" and "ackset " are refused.
        bool known = blank != std::string::npos && blank + 1 < section.name.size();
        if (known) {
            known = false;
            for (const STable& table : kTables)
                known = known || word == table.word;
        }
        if (!known) {
            error = file + ":" + std::to_string(section.line) + ": [" + section.name +
                    "] is not a set (ackset, shoutset or smallset and the voice's name)";
            return false;
        }
    }

    CMemoryStream stream;
    CTagArchive archive;
    archive.Open(stream, false, 1);
    CAcksWriter writer(archive, file);
    for (const STable& table : kTables) {
        // The table's chunk is written even when no section belongs to it.
        archive.BeginChunk(table.chunk);
        for (const CRegSection& section : document.sections) {
            const size_t blank = section.name.find(' ');
            if (section.name.substr(0, blank) == table.word &&
                !writer.WriteSet(table, section, section.name.substr(blank + 1), error))
                return false;
        }
        archive.EndChunk();
    }
    // The archive is closed before the buffer and its size are taken.
    archive.Close(stream);
    out.Add("acks.db", stream.GetBuffer(), static_cast<size_t>(stream.GetSize()));
    return true;
}
