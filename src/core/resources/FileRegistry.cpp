/*
 * Finds typed values in a little-endian binary image that is either a mapped file or a caller's
 * block. Opening checks the header and section table and then sets m_data and m_size, which the
 * lookups read without changing. The typed getters go through FindData, which hashes the section
 * name to a table slot, follows the chain to the section record, does the same for the key inside
 * it, and measures the value before handing it out. Found pointers lead into the image itself, so
 * they last no longer than the mapping or block.
 */
#include "core/resources/FileRegistry.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Four bytes of magic, then a 16-bit section count; the section table follows directly.
constexpr size_t kHeaderSize = 6;
// A 16-bit index of the next entry in the chain, then a 32-bit offset. Section and key tables
// share this layout.
constexpr size_t kTableEntrySize = 6;
// A 16-bit key count and a 16-bit name length; the name follows, then the key table.
constexpr size_t kSectionHeaderSize = 4;
// One type byte and a 16-bit name length; the name follows, then the value.
constexpr size_t kKeyHeaderSize = 3;

// Names of odd length leave later fields unaligned, so numbers are put together byte by byte
// instead of through a cast pointer.
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t LoadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }

float LoadFloat(const uint8_t* p)
{
    uint32_t bits = LoadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Folds ASCII letters only, whatever the locale. The hash and the comparison both use it; if they
// folded differently, a name could match and still be sought in the wrong chain.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, const uint8_t* b, size_t bSize)
{
    if (a.size() != bSize)
        return false;
    for (size_t i = 0; i < bSize; ++i)
        if (FoldCase(a[i]) != FoldCase(static_cast<char>(b[i])))
            return false;
    return true;
}

// Float to int as the processor's truncating conversion does it: toward zero, and the "integer
// indefinite" value for NaN and values outside the int range (never undefined behaviour here).
int TruncateToInt(float value)
{
    // -2147483904 is the next float below -2147483648, so the open lower bound still admits
    // INT_MIN itself. NaN fails both comparisons, which is why the test is written negated.
    if (!(value > -2147483904.0f && value < 2147483648.0f))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

uint32_t RegistryNameHash(std::string_view name)
{
    uint32_t hash = 0;
    for (char c : name)
        hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(FoldCase(c))));
    // "Ab" gives 97 + 98 = 195, which in a table of 10 entries starts at slot 5. A byte of 0x80 or
    // more is negative and wraps the 32-bit sum.
    return hash;
}

CFileRegistry::~CFileRegistry() { Close(); }

int CFileRegistry::Open(const std::string& path)
{
    Close();
    if (!m_file.Open(path.c_str(), false))
        return 0;
    m_isBlock = false;
    if (!AttachData(m_file.GetData(), m_file.GetSize())) {
        m_file.Close();
        return 0;
    }
    return 1;
}

int CFileRegistry::OpenFromMemory(const void* block, size_t size)
{
    Close();
    // Tells Close that m_file is not in use. If AttachData refuses the block, m_data stays null
    // from the Close above.
    m_isBlock = true;
    return AttachData(static_cast<const uint8_t*>(block), size);
}

int CFileRegistry::AttachData(const uint8_t* data, size_t size)
{
    // The size test must come before LoadU32, which reads four bytes unchecked.
    if (data == nullptr || size < kHeaderSize || LoadU32(data) != kRegistryMagic)
        return 0;
    // A section table that runs past the end is a cut file: refuse it rather than find nothing.
    if (kHeaderSize + kTableEntrySize * LoadU16(data + 4) > size)
        return 0;
    // Set only after both checks, so a non-null m_data means the header and the whole section
    // table can be read without further tests.
    m_data = data;
    m_size = size;
    return 1;
}

void CFileRegistry::Close()
{
    if (!m_isBlock)
        m_file.Close();
    m_isBlock = false;
    m_data = nullptr;
    m_size = 0;
}

CFileRegistry::CSpan CFileRegistry::At(uint64_t offset, uint64_t size) const
{
    // Comparing size with the remaining bytes avoids the sum offset + size, which could wrap; the
    // first test keeps the subtraction from going below zero.
    if (offset > m_size || size > m_size - offset)
        return {};
    return {m_data + offset, static_cast<size_t>(size)};
}

uint16_t CFileRegistry::SectionCount() const { return m_data ? LoadU16(m_data + 4) : 0; }

// The name of section table entry `index`; the record runs from its start to the end of the data.
CFileRegistry::CSpan CFileRegistry::SectionName(uint16_t index, CSpan* record) const
{
    // The index must be below SectionCount; it is not checked here.
    const uint8_t* entry = m_data + kHeaderSize + kTableEntrySize * index;
    uint32_t offset = LoadU32(entry + 2);
    CSpan header = At(offset, kSectionHeaderSize);
    if (!header.data)
        return {};
    // Widened to 64 bits first, so an offset near 4 GiB cannot wrap round to a small one.
    CSpan name = At(uint64_t{offset} + kSectionHeaderSize, LoadU16(header.data + 2));
    if (name.data && record)
        *record = {header.data, m_size - offset};
    return name;
}

CFileRegistry::CSpan CFileRegistry::FindSection(std::string_view name) const
{
    uint16_t count = SectionCount();
    // Also protects the modulo below from a zero divisor.
    if (count == 0)
        return {};
    uint32_t index = RegistryNameHash(name) % count;
    // Each step visits one table entry: a chain longer than the table is a cycle.
    for (uint32_t steps = 0; steps < count && index < count; ++steps) {
        CSpan record;
        CSpan stored = SectionName(static_cast<uint16_t>(index), &record);
        if (stored.data && EqualNoCase(name, stored.data, stored.size))
            return record;
        // Read even when the entry's name was unreadable, so one damaged entry does not cut off
        // the rest of its chain. The end mark 0xFFFF is never below a 16-bit count and so ends the
        // loop.
        index = LoadU16(m_data + kHeaderSize + kTableEntrySize * index);
    }
    return {};
}

const uint8_t* CFileRegistry::FindKey(CSpan record, std::string_view key, uint8_t& storedType) const
{
    uint16_t count = LoadU16(record.data);
    // The key table starts behind the section name: with a 5-byte name at 4 + 5 = 9, and two keys
    // then need the record to reach byte 21.
    size_t tableOffset = kSectionHeaderSize + LoadU16(record.data + 2);
    if (count == 0 || tableOffset + kTableEntrySize * count > record.size)
        return nullptr;
    const uint8_t* table = record.data + tableOffset;
    uint32_t index = RegistryNameHash(key) % count;
    for (uint32_t steps = 0; steps < count && index < count; ++steps) {
        const uint8_t* entry = table + kTableEntrySize * index;
        // Key offsets count from the start of the section record, while section offsets count from
        // the start of the data.
        uint64_t offset = LoadU32(entry + 2);
        if (offset + kKeyHeaderSize <= record.size) {
            const uint8_t* keyRecord = record.data + offset;
            uint16_t nameLength = LoadU16(keyRecord + 1);
            if (offset + kKeyHeaderSize + nameLength <= record.size &&
                EqualNoCase(key, keyRecord + kKeyHeaderSize, nameLength)) {
                storedType = keyRecord[0];
                return keyRecord + kKeyHeaderSize + nameLength;
            }
        }
        index = LoadU16(entry);
    }
    return nullptr;
}

size_t CFileRegistry::ValueSize(const uint8_t* value, uint8_t type) const
{
    // FindKey has checked the bytes up to the value's start, so this cannot go negative.
    size_t left = static_cast<size_t>(m_data + m_size - value);
    auto fits = [left](size_t n) { return n <= left ? n : 0; };
    // A valid value takes at least 2 bytes, even an empty string or array, so 0 is free to mean
    // "does not fit" or "unknown type".
    switch (static_cast<ERegType>(type)) {
    case ERegType::Int:
    case ERegType::Float:
        return fits(4);
    case ERegType::String:
        return left < 2 ? 0 : fits(2 + size_t{LoadU16(value)});
    case ERegType::IntArray:
    case ERegType::FloatArray:
        return left < 2 ? 0 : fits(2 + 4 * size_t{LoadU16(value)});
    case ERegType::StringArray: {
        if (left < 2)
            return 0;
        size_t position = 2;
        // Elements vary in length, so each length must be read to find the next. "ab" and "c" take
        // 2 + 4 + 3 = 9 bytes. A position past the end is caught by the next test or by the final
        // fits.
        for (uint16_t i = 0, count = LoadU16(value); i < count; ++i) {
            if (position + 2 > left)
                return 0;
            position += 2 + size_t{LoadU16(value + position)};
        }
        return fits(position);
    }
    }
    return 0;
}

const uint8_t* CFileRegistry::FindData(std::string_view section, const char* key, ERegType type, int* scalar) const
{
    if (!m_data)
        return nullptr;
    CSpan record = FindSection(section);
    if (!record.data)
        return nullptr;
    if (key == nullptr)
        return record.data;
    uint8_t stored = 0;
    const uint8_t* value = FindKey(record, key, stored);
    if (!value)
        return nullptr;
    uint8_t requested = static_cast<uint8_t>(type);
    // A request for 0x80 accepts a stored 0x00 as a single value; a request for 0x00 does not
    // accept a stored 0x80.
    bool single = stored != requested;
    if (single && !((requested & kRegistryArrayBit) && stored == (requested & ~kRegistryArrayBit)))
        return nullptr;
    // Measured by the stored type, because a single value answering an array request has no count
    // in front.
    if (ValueSize(value, stored) == 0)
        return nullptr;
    if (scalar)
        *scalar = (single || !(requested & kRegistryArrayBit)) ? 1 : 0;
    return value;
}

int CFileRegistry::GetSectionNames(CStringArray& out) const
{
    uint16_t count = SectionCount();
    out.assign(count, std::string());
    for (uint16_t i = 0; i < count; ++i) {
        CSpan name = SectionName(i, nullptr);
        if (name.data)
            out[i].assign(reinterpret_cast<const char*>(name.data), name.size);
    }
    return 1;
}

int CFileRegistry::GetInt(std::string_view section, const char* key, int def) const
{
    // A type mismatch gives null, so a float is tried next and cut toward zero: 2.9 gives 2 and
    // -2.9 gives -2.
    if (const uint8_t* value = FindData(section, key, ERegType::Int))
        return LoadI32(value);
    if (const uint8_t* value = FindData(section, key, ERegType::Float))
        return TruncateToInt(LoadFloat(value));
    return def;
}

float CFileRegistry::GetFloat(std::string_view section, const char* key, float def) const
{
    if (const uint8_t* value = FindData(section, key, ERegType::Float))
        return LoadFloat(value);
    if (const uint8_t* value = FindData(section, key, ERegType::Int))
        return static_cast<float>(LoadI32(value));
    return def;
}

std::string CFileRegistry::GetString(std::string_view section, const char* key, const std::string& def) const
{
    // The text has a 16-bit length in front and its size comes from there, so zero bytes inside it
    // are kept.
    if (const uint8_t* value = FindData(section, key, ERegType::String))
        return std::string(reinterpret_cast<const char*>(value + 2), LoadU16(value));
    return def;
}

void CFileRegistry::GetStringBuf(std::string_view section, const char* key, char* buffer, int& length,
                                 const char* def) const
{
    if (buffer == nullptr || length <= 0) {
        length = 0;
        return;
    }
    // One byte is held back for the terminator: a length of 8 copies at most 7 bytes, a length of
    // 1 none.
    size_t room = static_cast<size_t>(length) - 1;
    const char* text = def ? def : "";
    size_t size = std::strlen(text);
    if (const uint8_t* value = FindData(section, key, ERegType::String)) {
        text = reinterpret_cast<const char*>(value + 2);
        size = LoadU16(value);
    }
    // A default longer than the buffer is cut like a stored text.
    size_t copied = size < room ? size : room;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    length = static_cast<int>(copied);
}

int CFileRegistry::GetIntArray(std::string_view section, const char* key, std::vector<int>& out) const
{
    out.clear();
    int scalar = 0;
    const uint8_t* value = FindData(section, key, ERegType::IntArray, &scalar);
    if (!value)
        return 0;
    if (scalar) {
        out.push_back(LoadI32(value));
        return 1;
    }
    // ValueSize has already proved that this many elements lie inside the data, so the loop needs
    // no bounds test.
    out.resize(LoadU16(value));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = LoadI32(value + 2 + 4 * i);
    return 1;
}

int CFileRegistry::GetFloatArray(std::string_view section, const char* key, std::vector<float>& out) const
{
    out.clear();
    int scalar = 0;
    const uint8_t* value = FindData(section, key, ERegType::FloatArray, &scalar);
    if (!value)
        return 0;
    if (scalar) {
        out.push_back(LoadFloat(value));
        return 1;
    }
    out.resize(LoadU16(value));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = LoadFloat(value + 2 + 4 * i);
    return 1;
}

int CFileRegistry::GetStringList(std::string_view section, const char* key, CStringArray& out) const
{
    out.clear();
    int scalar = 0;
    const uint8_t* value = FindData(section, key, ERegType::StringArray, &scalar);
    if (!value)
        return 0;
    uint16_t count = scalar ? 1 : LoadU16(value);
    // A single string is laid out like one array element, length then text, so the loop reads
    // both; only an array has a count to step over.
    const uint8_t* position = scalar ? value : value + 2;
    out.resize(count);
    for (std::string& element : out) {
        uint16_t size = LoadU16(position);
        element.assign(reinterpret_cast<const char*>(position + 2), size);
        position += 2 + size;
    }
    return 1;
}
