// One exit area of a zone: a rectangle that may be rotated, with its name and properties. The server
// sends the zone's list of them and the client tests points against them.
#pragma once
#include <cstdint>
#include <string>

class CDataStream;

class CZoneExit {
public:
    // The byte, the last value and the angle were added to the stream form with this version.
    static constexpr int32_t kAngleVersion = 104;

    void Save(CDataStream& stream) const;
    // False when the stream ran out (the ok flag tells the same).
    bool Load(CDataStream& stream);
    // Borders count as inside.
    bool Contains(float x, float y) const;

    int32_t m_Values[5] = {};  // their meanings belong to the zone code
    float m_Left = 0.0f;
    float m_Top = 0.0f;
    float m_Right = 0.0f;
    float m_Bottom = 0.0f;
    float m_Angle = 0.0f;  // radians; 0 is axis-aligned
    std::string m_Name;    // "none" marks an exit that does not count
    int32_t m_Numbers[2] = {};
    uint8_t m_Flag = 0;
    int32_t m_LastValue = 0;
};
