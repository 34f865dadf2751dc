// A read-only view of a model's animation database (".adb"): a header with the entry count and
// three speed values, then 88-byte entries. Every field is read through bounds checks; entries
// beyond the bytes held are not there, whatever the count says.
#pragma once
#include <cstdint>
#include <string>

class CAnimationEntry {
public:
    static constexpr int kSize = 88;

    explicit CAnimationEntry(const uint8_t* bytes) : m_Bytes(bytes) {}

    // At most 15 characters.
    std::string GetName() const;
    int32_t GetIndex() const { return Int32(16); }
    uint32_t GetSelector() const { return static_cast<uint32_t>(Int32(20)); }
    uint32_t GetRequirement() const { return static_cast<uint32_t>(Int32(24)); }
    uint32_t GetChance() const { return static_cast<uint32_t>(Int32(28)); }
    int32_t GetFrameCount() const { return Int32(32); }
    int32_t GetHitFrame() const { return Int32(64); }
    const uint8_t* GetBytes() const { return m_Bytes; }

private:
    int32_t Int32(int offset) const;

    const uint8_t* m_Bytes;
};

class CAnimationDatabase {
public:
    static constexpr int kHeaderSize = 44;

    CAnimationDatabase(const void* bytes, int size);

    int GetEntryCount() const { return m_Count; }
    // Null past the entries.
    const uint8_t* GetEntry(int index) const;
    float GetSpeedA() const { return Float(32); }
    float GetSpeedC() const { return Float(36); }
    float GetSpeedB() const { return Float(40); }

private:
    float Float(int offset) const;

    const uint8_t* m_Bytes;
    int m_Size;
    int m_Count;
};

// An entry's selector answers a requested one when the kind bits (15-31) are equal and the entry
// has every requested condition bit (0-14), or, when none is requested, has none either.
bool AnimationSelectorMatches(uint32_t entry, uint32_t requested);
