// A read-only view of a model's animation database (".adb"): a header with the entry count and
// three speed values, then 88-byte entries. Every field is read through bounds checks; entries
// beyond the bytes held are not there, whatever the count says.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "models/animation/AnimationRecord.h"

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

    // What the client shows of the entry, in the bytes the rules do not read. Times are in key
    // frames of the animation.
    static constexpr int kStrideOffset = 36;
    static constexpr int kSoundTimeOffset = 40;
    static constexpr int kSoundsOffset = 44;
    static constexpr int kDrawTimeOffset = 60;
    static constexpr int kReleaseTimeOffset = 68;
    static constexpr int kStepsOffset = 72;
    static constexpr int kSoundCount = 4;
    static constexpr int kStepCount = 4;
    // The distance in world units that one cycle of a walk or run covers; 0 for none.
    float GetStride() const { return Float(kStrideOffset); }
    // The time of the entry's sound; negative for none.
    float GetSoundTime() const { return Float(kSoundTimeOffset); }
    // Up to four sound numbers; a 0 ends the list.
    int32_t GetSound(int i) const { return Int32(kSoundsOffset + 4 * i); }
    // The times a bow's arrow is drawn and let go.
    float GetDrawTime() const { return Float(kDrawTimeOffset); }
    float GetReleaseTime() const { return Float(kReleaseTimeOffset); }
    // Up to four step times, each stored plus one; a stored value of 1 or less ends the list.
    int32_t GetStoredStep(int i) const { return Int32(kStepsOffset + 4 * i); }

private:
    int32_t Int32(int offset) const;
    float Float(int offset) const;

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
    // The entry as the animation classes play it (name, loop bits, length, index and the header's
    // size values); null past the entries. The records live as long as the database.
    const CAnimationRecord* GetRecord(int index) const;
    // The entry a record of this database was read from; null for any other record.
    const uint8_t* GetEntryOf(const CAnimationRecord* record) const;
    // The record of one of this database's entries; null for any other pointer.
    const CAnimationRecord* GetRecordOf(const uint8_t* entry) const;

private:
    float Float(int offset) const;
    std::vector<CAnimationRecord> m_Records;

    const uint8_t* m_Bytes;
    int m_Size;
    int m_Count;
};

// An entry's selector answers a requested one when the kind bits (15-31) are equal and the entry
// has every requested condition bit (0-14), or, when none is requested, has none either.
bool AnimationSelectorMatches(uint32_t entry, uint32_t requested);
