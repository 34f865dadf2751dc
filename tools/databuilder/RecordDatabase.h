// The tagged-field databases that the data builder writes from sources of sections: every section
// is one record, named by its kind word and the record's name ("perk Swordsman 1", "weapon sword");
// records of a kind keep the order of their sections, and each key becomes the field that the
// kind's table names.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/ResWriter.h"

enum class EShape {
    Int,        // int: 4 bytes
    Float,      // float: 4 bytes
    Byte,       // int: 1 byte
    Text,       // string
    TextList,   // string[]: chunk of tag-1 texts
    Floats,     // float[] of count values in one field
    Bytes,      // int[] of count values, a byte each, in one field
    IntBlock,   // int[] of count values, 4 bytes each, in one field
    FloatTags,  // float[] of count values in the tags tag, tag + 1, ...
    IntTags,    // int[] of count values in the tags tag, tag + 1, ...
    IntChunk,   // int[] of count values in a chunk, fields 0, 1, ...
    IntList,    // int[]: chunk of tag-1 4-byte numbers
    FloatList,  // float[]: chunk of tag-1 floats
    Code,       // string of one to three characters in 4 bytes, zero-filled
    Layer,      // float[] of 9: a float and seven floats, then a flag word written as a whole number
};

struct SFieldLayout {
    const char* key;
    uint8_t tag;
    EShape shape;
    int count;
};

struct SKind {
    const char* word;       // first word of the section name
    uint8_t tableTag;       // chunk of the table in the archive
    const SFieldLayout* fields;
    size_t fieldCount;
};

template <size_t N>
constexpr SKind Kind(const char* word, uint8_t tag, const SFieldLayout (&fields)[N])
{
    return SKind{word, tag, fields, N};
}

struct CRegDocument;
// Reads and parses a source file of sections; false with the file, line and reason in error.
bool ReadRecordSource(const std::string& file, CRegDocument& document, std::string& error);

// Writes the tables of one source into one archive entry; the record's name goes to field 0 (skills
// and perks: field 1). False with the file, line and reason in error.
bool BuildDatabase(const std::string& dataFolder, const std::string& source, const std::vector<SKind>& kinds,
                   const std::string& entry, CResWriter& out, std::string& error);
