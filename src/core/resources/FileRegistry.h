// Read-only registry files (".reg"): named sections of named, typed values (integers, floats,
// strings and arrays of them), found through hash chains. The data comes from a mapped file or from
// a block in memory (an archive entry). Every offset, length and count in the data is checked
// against the data's size before it is followed, so a damaged file finds nothing instead of reading
// outside it; chain walks stop after as many steps as the table has entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/resources/MappedFile.h"
#include "core/base/StringHelpers.h"

constexpr uint32_t kRegistryMagic = 0x45AB3EFB;
constexpr uint16_t kRegistryChainEnd = 0xFFFF;
constexpr uint8_t kRegistryArrayBit = 0x80;

// Value types as stored; the array bit marks an array of the type in the low bits.
enum class ERegType : uint8_t {
    Int = 0,
    Float = 1,
    String = 2,
    IntArray = 0x80,
    FloatArray = 0x81,
    StringArray = 0x82,
};

// Sum of the name's bytes taken as signed 8-bit values, A-Z lower-cased, in 32 bits; the tables
// reduce it modulo their size. Writers place entries with the same function.
uint32_t RegistryNameHash(std::string_view name);

class CFileRegistry {
public:
    CFileRegistry() = default;
    ~CFileRegistry();
    CFileRegistry(const CFileRegistry&) = delete;
    CFileRegistry& operator=(const CFileRegistry&) = delete;

    // 1 when the file maps and starts with the magic and a section table that fits; else 0 (the
    // mapped file reports what it cannot map).
    int Open(const std::string& path);
    // The same over a block that stays the caller's and must outlive the registry's use.
    int OpenFromMemory(const void* block, size_t size);
    void Close();
    bool IsOpen() const { return m_data != nullptr; }

    // The value of a key of the given type, or with no key (null) the section record. An array
    // request also accepts a single value of its scalar type; *scalar then tells which was found.
    // A returned value lies wholly inside the data.
    const uint8_t* FindData(std::string_view section, const char* key, ERegType type, int* scalar = nullptr) const;

    // The names of all sections in table order (an unreadable entry gives an empty name).
    int GetSectionNames(CStringArray& out) const;

    int GetInt(std::string_view section, const char* key, int def) const;
    float GetFloat(std::string_view section, const char* key, float def) const;
    std::string GetString(std::string_view section, const char* key, const std::string& def) const;
    // Copies at most length - 1 bytes of the text (or of the default) and a terminator into the
    // buffer; length becomes the number of bytes copied.
    void GetStringBuf(std::string_view section, const char* key, char* buffer, int& length, const char* def) const;

    // 1 and the elements when found (a single value gives one element); else 0 and an empty array.
    int GetIntArray(std::string_view section, const char* key, std::vector<int>& out) const;
    int GetFloatArray(std::string_view section, const char* key, std::vector<float>& out) const;
    int GetStringList(std::string_view section, const char* key, CStringArray& out) const;

private:
    // A run of bytes inside the data, or empty (null) when it would leave the data.
    struct CSpan {
        const uint8_t* data = nullptr;
        size_t size = 0;
    };
    CSpan At(uint64_t offset, uint64_t size) const;
    int AttachData(const uint8_t* data, size_t size);
    uint16_t SectionCount() const;
    CSpan SectionName(uint16_t index, CSpan* record) const;
    CSpan FindSection(std::string_view name) const;
    const uint8_t* FindKey(CSpan record, std::string_view key, uint8_t& storedType) const;
    // Bytes of a value of the type at the pointer, or 0 when it does not fit in the data.
    size_t ValueSize(const uint8_t* value, uint8_t type) const;

    bool m_isBlock = false;
    CMappedFile m_file;
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
};
