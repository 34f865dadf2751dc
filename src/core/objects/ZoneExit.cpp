/*
 * Streams an exit area field by field and tests points against its rectangle. Load has to read in
 * exactly the order Save writes, since the stream carries no field names. The last three fields
 * are read only from streams of kAngleVersion or later.
 */
#include "core/objects/ZoneExit.h"

#include <cmath>

#include "core/streams/DataStream.h"

void CZoneExit::Save(CDataStream& stream) const
{
    for (int32_t value : m_Values)
        stream.WriteInt32(value);
    stream.WriteFloat(m_Left);
    stream.WriteFloat(m_Top);
    stream.WriteFloat(m_Right);
    stream.WriteFloat(m_Bottom);
    stream.WriteString(m_Name.c_str());
    stream.WriteInt32(m_Numbers[0]);
    stream.WriteInt32(m_Numbers[1]);
    stream.WriteUInt8(m_Flag);
    stream.WriteInt32(m_LastValue);
    stream.WriteFloat(m_Angle);
}

bool CZoneExit::Load(CDataStream& stream)
{
    for (int32_t& value : m_Values)
        value = stream.ReadInt32();
    m_Left = stream.ReadFloat();
    m_Top = stream.ReadFloat();
    m_Right = stream.ReadFloat();
    m_Bottom = stream.ReadFloat();
    // The name runs to its zero byte; a stream that ends first leaves what was read.
    m_Name.clear();
    while (stream.IsOk()) {
        char c = static_cast<char>(stream.ReadUInt8());
        if (c == '\0')
            break;
        m_Name += c;
    }
    m_Numbers[0] = stream.ReadInt32();
    m_Numbers[1] = stream.ReadInt32();
    if (stream.GetVersion() >= kAngleVersion) {
        m_Flag = stream.ReadUInt8();
        m_LastValue = stream.ReadInt32();
        m_Angle = stream.ReadFloat();
    } else {
        // Set explicitly, so that an object loaded a second time keeps nothing from before.
        m_Flag = 0;
        m_LastValue = 0;
        m_Angle = 0.0f;
    }
    return stream.IsOk();
}

bool CZoneExit::Contains(float x, float y) const
{
    if (m_Angle == 0.0f)
        return m_Left <= x && x <= m_Right && m_Top <= y && y <= m_Bottom;
    float cx = (m_Left + m_Right) / 2.0f;
    float cy = (m_Top + m_Bottom) / 2.0f;
    float dx = x - cx;
    float dy = y - cy;
    float c = std::cos(m_Angle);
    float s = std::sin(m_Angle);
    // Turns the point back by the angle around the centre, so the unrotated borders can be used.
    // With borders 0, 0, 4, 2 and a quarter turn, the point (2, 2.5) becomes about (3.5, 1) and is
    // inside.
    float rx = cx + dx * c + dy * s;
    float ry = cy - dx * s + dy * c;
    return m_Left <= rx && rx <= m_Right && m_Top <= ry && ry <= m_Bottom;
}
