/*
 * Each reader takes its values from the stream's current position, and the two vector functions
 * agree on the order x, y, z.
 */
#include "core/streams/ObjectStreams.h"

#include "core/streams/DataStream.h"

bool ReadCString(CDataStream& stream, std::string& text)
{
    text.clear();
    for (;;) {
        char c = 0;
        if (stream.Read(&c, 1) != 1) {
            stream.SetOk(false);
            return false;
        }
        if (c == 0)
            return true;
        text.push_back(c);
    }
}

bool ReadCount(CDataStream& stream, int32_t elementSize, int32_t& count)
{
    count = stream.ReadInt32();
    // Dividing avoids the overflow a product could have: 10 bytes left at elementSize 4 allow a
    // count of 2. elementSize must not be 0.
    if (!stream.IsOk() || count < 0 || count > stream.GetRemaining() / elementSize) {
        stream.SetOk(false);
        return false;
    }
    return true;
}

CVector ReadVector(CDataStream& stream)
{
    CVector v;
    v.x = stream.ReadFloat();
    v.y = stream.ReadFloat();
    v.z = stream.ReadFloat();
    return v;
}

void WriteVector(CDataStream& stream, const CVector& v)
{
    stream.WriteFloat(v.x);
    stream.WriteFloat(v.y);
    stream.WriteFloat(v.z);
}
