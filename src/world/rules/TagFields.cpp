/*
 * Reads typed values and lists out of tagged archives and loads whole database entries for a
 * caller's reader. LoadDatabaseEntry finds the entry's bytes and passes them to the reader
 * callback, OpenDatabaseArchive can turn such bytes into an archive, and the ReadTag functions
 * then pull single fields or lists from the chunk the archive stands in. Lists check their element
 * count before they allocate.
 */
#include "world/rules/TagFields.h"

#include "core/resources/MappedResource.h"
#include "core/streams/MemoryStream.h"
#include "core/base/ReportError.h"
#include "platform/FileSystem.h"
#include "world/rules/RuleMath.h"

int32_t ReadTagInt(CTagArchive& archive, uint8_t tag)
{
    uint8_t bytes[4];
    archive.Field(tag, bytes, 4);
    return GetI32(bytes);
}

float ReadTagFloat(CTagArchive& archive, uint8_t tag)
{
    uint8_t bytes[4];
    archive.Field(tag, bytes, 4);
    return GetF32(bytes);
}

uint8_t ReadTagByte(CTagArchive& archive, uint8_t tag)
{
    uint8_t value = 0;
    archive.Field(tag, &value, 1);
    return value;
}

void ReadTagFloats(CTagArchive& archive, uint8_t tag, float* out, int count)
{
    // The floats are one field of count * 4 bytes, so seven floats are a single 28-byte field. The
    // count must not be negative, since it is converted to an unsigned size.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4);
    archive.Field(tag, bytes.data(), static_cast<int>(bytes.size()));
    for (int i = 0; i < count; ++i)
        out[i] = GetF32(bytes.data() + 4 * i);
}

// Bytes need no conversion and go straight into out, which must have room for count of them.
void ReadTagBytes(CTagArchive& archive, uint8_t tag, uint8_t* out, int count) { archive.Field(tag, out, count); }

std::string ReadTagText(CTagArchive& archive, uint8_t tag)
{
    std::string text;
    archive.FieldString(tag, text);
    return text;
}

namespace {

// Enters chunk tag and reads its tag-1 fields in order with read(i); false when there are more
// than a table may hold (the list is then empty).
template <class T, class Read>
bool ReadTagList(CTagArchive& archive, uint8_t tag, std::vector<T>& out, Read read)
{
    // Clearing first means that a missing chunk gives an empty list and still returns true; only
    // an excessive count returns false.
    out.clear();
    bool ok = true;
    if (archive.BeginChunk(tag)) {
        const int count = archive.CountChunks(1);
        // Checked before the resize, so that a damaged count cannot demand a huge allocation.
        if (count > kMaxDatabaseRecords) {
            ok = false;
        } else {
            out.resize(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                // Occurrences count from 1 while the vector counts from 0: element 0 is read from
                // occurrence 1.
                archive.SetOccurrence(i + 1);
                read(out[static_cast<size_t>(i)]);
            }
        }
    }
    // Ends the chunk on every path, also when BeginChunk returned false; ReadTagTable keeps the
    // same pairing.
    archive.EndChunk();
    return ok;
}

} // namespace

bool ReadTagTextList(CTagArchive& archive, uint8_t tag, std::vector<std::string>& out)
{
    // The tag given here names the surrounding chunk; the elements inside it carry tag 1.
    return ReadTagList(archive, tag, out, [&archive](std::string& text) { archive.FieldString(1, text); });
}

bool ReadTagIntList(CTagArchive& archive, uint8_t tag, std::vector<int32_t>& out)
{
    return ReadTagList(archive, tag, out, [&archive](int32_t& value) { value = ReadTagInt(archive, 1); });
}

void LoadDatabaseEntry(const std::string& archivePath, const char* entryName, const char* what, const DatabaseReader& read)
{
    if (!platform::FileExists(archivePath)) {
        ReportError("Can't open database file \"%s\"\n", archivePath.c_str());
        return;
    }
    CMappedResource archive;
    if (!archive.OpenResource(archivePath.c_str(), false))
        return;
    uint32_t size = 0;
    uint8_t* entry = archive.GetResource(entryName, &size);
    if (entry == nullptr) {
        ReportError("Can't open %s database\n", what);
        return;
    }
    std::string error;
    // The bytes are released right after this call, so the reader must copy whatever it wants to
    // keep. The result is held in ok so that entry and archive are closed before damage is
    // reported.
    const bool ok = read(entry, size, error);
    archive.CloseFile(entry);
    archive.Close();
    if (!ok)
        ReportError("Damaged %s database \"%s\" in \"%s\": %s\n", what, entryName, archivePath.c_str(), error.c_str());
}

bool OpenDatabaseArchive(const uint8_t* data, size_t size, CMemoryStream& stream, CTagArchive& archive, std::string& error)
{
    // The stream takes its length as an int; a larger size would not survive the cast below.
    if (size > static_cast<size_t>(INT32_MAX)) {
        error = "entry too large";
        return false;
    }
    stream.Write(data, static_cast<int>(size));
    // Writing leaves the stream at its end; the archive has to be opened from the first byte.
    stream.Seek(0);
    if (!archive.Open(stream, true)) {
        error = "not a tagged-field archive (cut short or damaged)";
        return false;
    }
    return true;
}
