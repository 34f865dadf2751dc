/*
 * Reads and writes a route of points, each with its own list of entries, followed by a fixed run
 * of fields. Read and Write must keep the same field order, and Read also accepts streams from
 * before the level was stored, deriving it from the flags.
 */
#include "world/motion/UnitRoute.h"

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"

namespace {

// Old saves keep the level in the flags: the lowest of bits 0, 1, 2 and 4 that is set.
int32_t LevelFromFlags(int32_t flags)
{
    // The order of the tests decides: flags 0x6 give 1, as bit 1 comes before bit 2. With none of
    // the four bits set, as in 0x8, the level is 2.
    if (flags & 0x1)
        return 0;
    if (flags & 0x2)
        return 1;
    if (flags & 0x4)
        return 2;
    if (flags & 0x10)
        return 3;
    return 2;
}

} // namespace

void CUnitRoute::Init()
{
    *this = CUnitRoute();
}

bool CUnitRoute::Read(CDataStream& stream)
{
    // Filled apart from this object, so a failed read leaves the current route as it was.
    CUnitRoute route;
    route.type = stream.ReadInt32();
    int32_t pointCount = 0;
    // A point is at least its position and its entry count.
    if (!ReadCount(stream, 16, pointCount))
        return false;
    route.points.resize(static_cast<size_t>(pointCount));
    for (CRoutePoint& point : route.points) {
        point.position = ReadVector(stream);
        int32_t entryCount = 0;
        if (!ReadCount(stream, CRoutePointEntry::kSavedSize, entryCount))
            return false;
        point.entries.resize(static_cast<size_t>(entryCount));
        for (CRoutePointEntry& entry : point.entries) {
            entry.position = ReadVector(stream);
            entry.value = stream.ReadFloat();
            entry.number = stream.ReadInt16();
            entry.code = stream.ReadUInt16();
        }
    }
    route.origin = ReadVector(stream);
    route.word4 = stream.ReadInt32();
    route.flags = stream.ReadInt32();
    route.range6 = stream.ReadFloat();
    route.word8 = stream.ReadInt32();
    route.word9 = stream.ReadInt32();
    route.range10 = stream.ReadFloat();
    route.word11 = stream.ReadInt32();
    route.word12 = stream.ReadInt32();
    // The flags are already read at this point, which the fallback needs. Older streams end before
    // the level, so reading it there would take bytes that follow the route.
    route.level = stream.GetVersion() >= kLevelVersion ? stream.ReadInt32() : LevelFromFlags(route.flags);
    if (!stream.IsOk())
        return false;
    *this = std::move(route);
    return true;
}

// The level is written regardless of version, so the result reads back correctly only from a
// stream of kLevelVersion or later.
void CUnitRoute::Write(CDataStream& stream) const
{
    stream.WriteInt32(type);
    stream.WriteInt32(static_cast<int32_t>(points.size()));
    for (const CRoutePoint& point : points) {
        WriteVector(stream, point.position);
        stream.WriteInt32(static_cast<int32_t>(point.entries.size()));
        for (const CRoutePointEntry& entry : point.entries) {
            WriteVector(stream, entry.position);
            stream.WriteFloat(entry.value);
            stream.WriteInt16(entry.number);
            stream.WriteUInt16(entry.code);
        }
    }
    WriteVector(stream, origin);
    stream.WriteInt32(word4);
    stream.WriteInt32(flags);
    stream.WriteFloat(range6);
    stream.WriteInt32(word8);
    stream.WriteInt32(word9);
    stream.WriteFloat(range10);
    stream.WriteInt32(word11);
    stream.WriteInt32(word12);
    stream.WriteInt32(level);
}
