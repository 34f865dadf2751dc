/*
 * Decodes little-endian fields straight from a byte block that it points to and does not copy, so
 * the block must outlive the database. The constructor settles how many entries exist and builds
 * one record per entry at the same index. Lookups between the two forms go through that shared
 * index.
 */
#include "world/objects/AnimationDatabase.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Built byte by byte, so it works at odd addresses and on hosts of either byte order: 78 56 34 12
// gives 0x12345678.
int32_t ReadInt32(const uint8_t* at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

constexpr uint32_t kKindBits = 0xFFFF8000;
constexpr uint32_t kConditionBits = 0x7FFF;

} // namespace

std::string CAnimationEntry::GetName() const
{
    // The length search stops at 16 bytes, where the index field begins, so an unterminated name
    // cannot run on into it.
    const char* name = reinterpret_cast<const char*>(m_Bytes);
    return std::string(name, strnlen(name, 16));
}

int32_t CAnimationEntry::Int32(int offset) const
{
    return ReadInt32(m_Bytes + offset);
}

float CAnimationEntry::Float(int offset) const
{
    return std::bit_cast<float>(ReadInt32(m_Bytes + offset));
}

CAnimationDatabase::CAnimationDatabase(const void* bytes, int size)
    : m_Bytes(static_cast<const uint8_t*>(bytes)), m_Size(bytes != nullptr ? std::max(size, 0) : 0), m_Count(0)
{
    if (m_Size >= kHeaderSize) {
        int32_t count = ReadInt32(m_Bytes + 4);
        int held = (m_Size - kHeaderSize) / CAnimationEntry::kSize;
        // With 220 bytes, (220 - 44) / 88 leaves room for 2 entries, so a stored count of 5
        // becomes 2 and a negative one 0.
        m_Count = std::clamp(count, 0, held);
    }
    m_Records.resize(static_cast<size_t>(m_Count));
    for (int i = 0; i < m_Count; ++i) {
        // GetEntry checks against m_Count, which must therefore be set before this loop.
        m_Records[static_cast<size_t>(i)].Read(GetEntry(i), CAnimationEntry::kSize);
        m_Records[static_cast<size_t>(i)].SetSizes(GetSpeedA(), GetSpeedC(), GetSpeedB());
    }
}

const CAnimationRecord* CAnimationDatabase::GetRecord(int index) const
{
    return index >= 0 && index < m_Count ? &m_Records[static_cast<size_t>(index)] : nullptr;
}

const uint8_t* CAnimationDatabase::GetEntry(int index) const
{
    if (index < 0 || index >= m_Count)
        return nullptr;
    return m_Bytes + kHeaderSize + index * CAnimationEntry::kSize;
}

float CAnimationDatabase::Float(int offset) const
{
    if (m_Size < kHeaderSize)
        return 0.0f;
    return std::bit_cast<float>(ReadInt32(m_Bytes + offset));
}

bool AnimationSelectorMatches(uint32_t entry, uint32_t requested)
{
    // The XOR leaves only differing bits. Entry 0x8003 answers request 0x8001, but not 0x8000,
    // because it carries conditions that were not asked for.
    if ((entry ^ requested) & kKindBits)
        return false;
    uint32_t wanted = requested & kConditionBits;
    if (wanted != 0)
        return (wanted & ~entry) == 0;
    return (entry & kConditionBits) == 0;
}

const uint8_t* CAnimationDatabase::GetEntryOf(const CAnimationRecord* record) const
{
    // Matches by address, so a copy of a record finds nothing.
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (&m_Records[i] == record)
            return GetEntry(static_cast<int>(i));
    return nullptr;
}

const CAnimationRecord* CAnimationDatabase::GetRecordOf(const uint8_t* entry) const
{
    for (int i = 0; i < m_Count; ++i)
        if (GetEntry(i) == entry)
            return &m_Records[static_cast<size_t>(i)];
    return nullptr;
}
