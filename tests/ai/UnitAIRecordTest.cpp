// The stream form of a unit's AI record: its bytes, the reaction sets of old records, and damaged
// records.
#include <gtest/gtest.h>

#include "ai/records/UnitAIRecord.h"
#include "core/streams/MemoryStream.h"

namespace {

// Takes the whole buffer from its first byte, wherever the stream's position stands, so a stream
// can be compared right after saving without a Seek.
std::vector<uint8_t> BytesOf(CMemoryStream& stream)
{
    return {stream.GetBuffer(), stream.GetBuffer() + stream.GetSize()};
}

} // namespace

TEST(UnitAIRecordTest, RecordHasItsBytesAndLoadsBack)
{
    CUnitAIRecord record;
    record.kind = 2;
    SAIWaypoint w;
    w.x = 1.0f;
    SAILookEntry look;
    look.x = 2.0f;
    look.stay = 30;
    look.flags = 1;
    // The look goes in before the waypoint goes into the record, since each push_back stores a
    // copy and later changes to the locals would not reach the record.
    w.looks.push_back(look);
    record.waypoints.push_back(w);
    record.alarmSlot = 3;
    record.reactionSet = 1;
    CMemoryStream stream;
    record.Save(stream);
    // clang-format off
    const std::vector<uint8_t> expected = {
        2, 0, 0, 0, 1, 0, 0, 0,                              // kind, one waypoint
        0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  // at (1, 0, 0), one look
        0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 0, 1, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                  // point
        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x41,            // loop, flags, radius 10
        3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x41,            // alarm slot, answers, call radius 10
        0, 0, 0, 0, 75, 0, 0, 0, 1, 0, 0, 0,                 // alert mode, countdown, reaction set
    };
    // clang-format on
    ASSERT_EQ(BytesOf(stream), expected);
    CUnitAIRecord loaded;
    // Saving moved the position past the written bytes, so the stream is rewound before the same
    // bytes are read back.
    stream.Seek(0);
    ASSERT_TRUE(loaded.Load(stream));
    ASSERT_EQ(loaded.waypoints.size(), 1u);
    ASSERT_EQ(loaded.waypoints[0].looks.size(), 1u);
    EXPECT_EQ(loaded.waypoints[0].looks[0].stay, 30);
    EXPECT_EQ(loaded.alarmSlot, 3);
    EXPECT_EQ(loaded.reactionSet, 1);
}

TEST(UnitAIRecordTest, OldRecordsTakeTheirReactionSetFromTheFlags)
{
    struct Case {
        int32_t flags;
        int32_t set;
    };
    // The set follows from which bits are present: 4 alone gives set 2, but 2 and 4 together (6)
    // give set 1, so bit 2 outranks bit 4. Bit 8 leads to the same set as bit 4.
    for (const Case& c : {Case{1, 0}, Case{2 | 4, 1}, Case{4, 2}, Case{16, 3}, Case{8, 2}}) {
        SCOPED_TRACE(c.flags);
        CUnitAIRecord record;
        record.flags = c.flags;
        record.reactionSet = 0;
        CMemoryStream stream;
        record.Save(stream);
        // A record of version 82 ends before the reaction set.
        CMemoryStream old;
        // The reaction set is the last int32 of the record, so leaving off four bytes removes
        // exactly that field and nothing else.
        old.Write(stream.GetBuffer(), stream.GetSize() - 4);
        old.Seek(0);
        // The version is not part of the bytes. It has to be set before Load, which decides by it
        // whether a reaction set follows.
        old.SetVersion(82);
        CUnitAIRecord loaded;
        ASSERT_TRUE(loaded.Load(old));
        EXPECT_EQ(loaded.reactionSet, c.set);
        // Ending exactly at the end shows that Load took the set from the flags without trying to
        // read the absent field.
        EXPECT_EQ(old.GetPosition(), old.GetSize());
    }
}

TEST(UnitAIRecordTest, DamagedRecordsLeaveTheRecordAsItWas)
{
    CUnitAIRecord record;
    record.kind = 1;
    CMemoryStream stream;
    record.Save(stream);
    const std::vector<uint8_t> good = BytesOf(stream);
    struct Case {
        const char* name;
        size_t length;
        int32_t waypoints;
    };
    // A record without waypoints takes 56 bytes, so "short" has 55 and breaks off inside the last
    // field. At 16 bytes or more a waypoint, 0x10000000 waypoints come to 2^32 bytes, which wraps
    // to 0 in 32 bits, so a size check must not multiply in 32 bits.
    for (const Case& c : {Case{"short", good.size() - 1, 0}, Case{"huge waypoint count", good.size(), 0x10000000},
                          Case{"negative count", good.size(), -1}}) {
        SCOPED_TRACE(c.name);
        CMemoryStream bad;
        bad.Write(good.data(), static_cast<int>(c.length));
        // The waypoint count follows the four bytes of the kind. For "short" this writes the 0
        // that was there already, so only its length is wrong.
        bad.Seek(4);
        bad.WriteInt32(c.waypoints);
        bad.Seek(0);
        CUnitAIRecord target;
        target.kind = 4;
        std::string error;
        EXPECT_FALSE(target.Load(bad, &error));
        EXPECT_FALSE(error.empty());
        // The saved kind is 1 and the target's is 4. A Load that assigned fields as it read them
        // would leave 1 here, even though it failed later.
        EXPECT_EQ(target.kind, 4);
    }
}
