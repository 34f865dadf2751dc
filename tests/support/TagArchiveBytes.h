// Tagged-field archives written in memory, for tests that load a database from bytes of their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "core/streams/TagArchive.h"

// The bytes of a tagged archive: fill adds its chunks and fields.
template <class Fill>
std::vector<uint8_t> WriteTagArchive(Fill fill)
{
    CMemoryStream stream;
    CTagArchive archive;
    archive.Open(stream, false, 1);
    fill(archive);
    archive.Close(stream);
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// A text field and a 4-byte number field.
inline void TextField(CTagArchive& archive, uint8_t tag, std::string text)
{
    archive.FieldString(tag, text);
}
inline void IntField(CTagArchive& archive, uint8_t tag, int32_t value)
{
    archive.Field(tag, &value, 4);
}
