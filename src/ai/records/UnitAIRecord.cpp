/*
 * Writes a unit's AI record to a stream and reads it back, field by field in one fixed order that
 * both directions must share. Lists are stored as a count followed by their entries, with each
 * waypoint's looks nested inside it. Loading checks each count before making room for it, and
 * replaces the record only once everything has been read.
 */
#include "ai/records/UnitAIRecord.h"

#include "core/streams/DataStream.h"

namespace {

// The least a waypoint takes in a stream: its point and its look count.
constexpr int32_t kWaypointMinSize = 16;

// Returns false so that a caller can report the reason and leave in one statement; error may be
// null.
bool Fail(std::string* error, const char* reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

} // namespace

// The lowest of the tested bits wins: flags 6 has bits 2 and 4 and gives 1. Bit 8 is not looked
// at, and with none of the tested bits set the result is 2, the same as for bit 4.
int32_t CUnitAIRecord::ReactionSetFromFlags(int32_t flags)
{
    if (flags & 1)
        return 0;
    if (flags & 2)
        return 1;
    if (flags & 4)
        return 2;
    if (flags & 16)
        return 3;
    return 2;
}

void CUnitAIRecord::Save(CDataStream& stream) const
{
    stream.WriteInt32(kind);
    stream.WriteInt32(static_cast<int32_t>(waypoints.size()));
    for (const SAIWaypoint& w : waypoints) {
        stream.WriteFloat(w.x);
        stream.WriteFloat(w.y);
        stream.WriteFloat(w.z);
        stream.WriteInt32(static_cast<int32_t>(w.looks.size()));
        for (const SAILookEntry& l : w.looks) {
            stream.WriteFloat(l.x);
            stream.WriteFloat(l.y);
            // Unused and filler bytes are written as they were read, so a record survives loading
            // and saving unchanged.
            stream.Write(l.unused, 4);
            stream.WriteFloat(l.turnParameter);
            stream.WriteInt16(l.stay);
            stream.WriteUInt8(l.flags);
            stream.WriteUInt8(l.filler);
        }
    }
    for (float v : point)
        stream.WriteFloat(v);
    stream.WriteInt32(loop);
    stream.WriteInt32(flags);
    stream.WriteFloat(radius);
    stream.WriteInt32(alarmSlot);
    stream.WriteInt32(answersAlarms);
    stream.WriteFloat(callForHelpRadius);
    stream.WriteInt32(alertMode);
    stream.WriteInt32(alarmCountdown);
    stream.WriteInt32(reactionSet);
}

bool CUnitAIRecord::Load(CDataStream& stream, std::string* error)
{
    // Reading goes into a fresh record, so a failure at any point leaves this one as it was.
    CUnitAIRecord r;
    r.kind = stream.ReadInt32();
    const int32_t n = stream.ReadInt32();
    if (!stream.IsOk())
        return Fail(error, "AI record ends early");
    // Without this limit a damaged count could ask for a huge allocation in the resize. With 100
    // bytes left, at most 100 / 16 = 6 waypoints are accepted.
    if (n < 0 || n > stream.GetRemaining() / kWaypointMinSize)
        return Fail(error, "AI record has a bad waypoint count");
    r.waypoints.resize(static_cast<size_t>(n));
    for (SAIWaypoint& w : r.waypoints) {
        w.x = stream.ReadFloat();
        w.y = stream.ReadFloat();
        w.z = stream.ReadFloat();
        const int32_t m = stream.ReadInt32();
        // The stream is checked before the count is used, because a failed read gives no
        // meaningful number.
        if (!stream.IsOk())
            return Fail(error, "AI record ends early");
        if (m < 0 || m > stream.GetRemaining() / SAILookEntry::kSavedSize)
            return Fail(error, "AI record has a bad look count");
        w.looks.resize(static_cast<size_t>(m));
        for (SAILookEntry& l : w.looks) {
            l.x = stream.ReadFloat();
            l.y = stream.ReadFloat();
            stream.Read(l.unused, 4);
            l.turnParameter = stream.ReadFloat();
            l.stay = stream.ReadInt16();
            l.flags = stream.ReadUInt8();
            l.filler = stream.ReadUInt8();
        }
    }
    for (float& v : r.point)
        v = stream.ReadFloat();
    r.loop = stream.ReadInt32();
    r.flags = stream.ReadInt32();
    r.radius = stream.ReadFloat();
    r.alarmSlot = stream.ReadInt32();
    r.answersAlarms = stream.ReadInt32();
    r.callForHelpRadius = stream.ReadFloat();
    r.alertMode = stream.ReadInt32();
    r.alarmCountdown = stream.ReadInt32();
    // Streams up to kFlagReactionsVersion have no reaction set of their own, so it is derived from
    // the flags, which must therefore be read first.
    r.reactionSet = stream.GetVersion() > kFlagReactionsVersion ? stream.ReadInt32() : ReactionSetFromFlags(r.flags);
    if (!stream.IsOk())
        return Fail(error, "AI record ends early");
    *this = std::move(r);
    return true;
}
