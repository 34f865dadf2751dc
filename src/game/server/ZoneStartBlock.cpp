/*
 * Writes and reads the zone description as one flat run of fields with no tags, so the writing and
 * reading functions must keep the same fields in the same order. WriteHead stops after the sky
 * kind, and Read expects the unit looks to follow directly. Read fills a block of its own and
 * moves it over this one only when every part was read.
 */
#include "game/server/ZoneStartBlock.h"

#include "core/streams/DataStream.h"
#include "game/players/PacketFields.h"

namespace {

// Pass time, two rectangles, a name of at least its zero, entrance, view angle, the given byte,
// the deploy angle and the rectangle's angle.
constexpr int kSmallestExit = 4 + 8 * 4 + 1 + 4 + 4 + 1 + 4 + 4;

void WriteExit(CDataStream& out, const SZoneExit& exit)
{
    out.WriteFloat(exit.passTime);
    for (float v : exit.deployRect)
        out.WriteFloat(v);
    for (float v : exit.removeRect)
        out.WriteFloat(v);
    out.WriteString(exit.zoneName.c_str());
    out.WriteInt32(exit.entrance);
    out.WriteFloat(exit.viewAngle);
    out.WriteUInt8(exit.deployAngleGiven);
    out.WriteFloat(exit.deployAngle);
    out.WriteFloat(exit.rectAngle);
}

bool ReadExit(CDataStream& in, SZoneExit& exit)
{
    exit.passTime = in.ReadFloat();
    for (float& v : exit.deployRect)
        v = in.ReadFloat();
    for (float& v : exit.removeRect)
        v = in.ReadFloat();
    // A name longer than kMaxName is not taken, though WriteExit sets no such limit when it
    // writes.
    exit.zoneName = ReadText(in, CZoneStartBlock::kMaxName);
    exit.entrance = in.ReadInt32();
    exit.viewAngle = in.ReadFloat();
    exit.deployAngleGiven = in.ReadUInt8();
    exit.deployAngle = in.ReadFloat();
    exit.rectAngle = in.ReadFloat();
    return in.IsOk();
}

} // namespace

void CZoneStartBlock::WriteHead(CDataStream& out, int32_t tick, const std::string& mapFile,
                                const std::string& objectsFile, const std::vector<SZoneExit>& exits, int32_t skyKind)
{
    out.WriteInt32(tick);
    out.WriteString(mapFile.c_str());
    out.WriteString(objectsFile.c_str());
    out.WriteInt32(static_cast<int32_t>(exits.size()));
    for (const SZoneExit& exit : exits)
        WriteExit(out, exit);
    out.WriteInt32(skyKind);
}

bool CZoneStartBlock::Read(CDataStream& in)
{
    CZoneStartBlock read;
    read.tick = in.ReadInt32();
    read.mapFile = ReadText(in, kMaxName);
    read.objectsFile = ReadText(in, kMaxName);
    const int32_t count = in.ReadInt32();
    // The count is checked before the resize, so a false one cannot claim a huge amount of memory.
    // An exit takes at least 54 bytes, so 540 remaining bytes allow at most 10 exits. Dividing the
    // remainder, instead of multiplying the count, also rules out an overflow.
    if (!in.IsOk() || count < 0 || count > in.GetRemaining() / kSmallestExit)
        return false;
    read.exits.resize(static_cast<size_t>(count));
    for (SZoneExit& exit : read.exits)
        if (!ReadExit(in, exit))
            return false;
    read.skyKind = in.ReadInt32();
    if (!in.IsOk() || !CUnitAppearanceRegistry::Read(in, read.looksWithMorph, read.looksWithoutMorph))
        return false;
    *this = std::move(read);
    return true;
}
