// An entry of a model's animation database (".adb") as the animation classes see it: its name (the
// name of its tracks in the model's archives), whether it loops, its length in key frames, its index
// in the database, and the database's three size values, which scale the root's motion with the
// model's third morph parameter. The world's animation databases make them; the animation classes
// hold them by pointer, and the maker keeps them alive while a system plays them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class CAnimationRecord {
public:
    static constexpr int kSize = 88;
    static constexpr int kNameSize = 16;

    CAnimationRecord() = default;
    CAnimationRecord(std::string name, uint32_t flags, uint32_t length, int32_t index = 0);

    // Reads the name, index, flag word and length of an 88-byte database entry; false, and nothing
    // changed, when fewer bytes are given.
    bool Read(const uint8_t* entry, size_t size);
    // The database header's size values a, c and b.
    void SetSizes(float a, float c, float b);

    const char* GetName() const { return m_Name.c_str(); }
    uint32_t GetFlags() const { return m_Flags; }
    // The top two bits of the flag word are binary 10 exactly for a looping animation.
    bool IsLooping() const { return (m_Flags >> 30) == 2u; }
    uint32_t GetLength() const { return m_Length; }
    int32_t GetIndex() const { return m_Index; }
    // (a + (b - a) x third) / c, or 1 when c is 0.
    float GetScale(float third) const;

private:
    std::string m_Name;
    uint32_t m_Flags = 0;
    uint32_t m_Length = 0;
    int32_t m_Index = 0;
    float m_SizeA = 0.0f;
    float m_SizeC = 0.0f;
    float m_SizeB = 0.0f;
};

// The looping flag bits of an animation's flag word.
inline constexpr uint32_t kAnimationLoopFlags = 0x80000000u;
