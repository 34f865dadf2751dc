// A placed unit's routes become its brain's AI records field by field: both save the same bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "core/streams/MemoryStream.h"
#include "game/server/zone/UnitAIRecords.h"

namespace {

TEST(UnitAIRecords, ARouteAndItsAIRecordSaveTheSameBytes)
{
    CUnitRoute route;
    route.type = 2;
    route.origin = {1.5f, 2.5f, 3.5f};
    route.word4 = 0;
    route.flags = 8;
    route.range6 = 12.0f;
    route.word8 = 3;
    route.word9 = 1;
    route.range10 = 22.0f;
    route.word11 = 2;
    route.word12 = 40;
    route.level = 4;
    CRoutePoint point;
    point.position = {10.0f, 11.0f, 12.0f};
    CRoutePointEntry entry;
    entry.position = {13.0f, 14.0f, 15.0f};
    entry.value = 0.25f;
    entry.number = -7;
    entry.code = 0x0201;
    point.entries = {entry, entry};
    route.points = {point, point};
    // The points now hold two entries and one, so a wrong entry count for either would change the
    // saved bytes.
    route.points[1].entries.pop_back();

    CMemoryStream routeBytes, recordBytes;
    route.Write(routeBytes);
    const CUnitAIRecord record = MakeAIRecord(route);
    record.Save(recordBytes);
    // Sizes must match first, because the comparison below reads the route's length from both
    // buffers.
    ASSERT_EQ(routeBytes.GetSize(), recordBytes.GetSize());
    EXPECT_EQ(0, std::memcmp(routeBytes.GetBuffer(), recordBytes.GetBuffer(), static_cast<size_t>(routeBytes.GetSize())));
    // Equal bytes alone would not show which record field a value landed in, so a few are checked
    // by name.
    EXPECT_EQ(static_cast<int32_t>(AIRecordKind::Patrol), record.kind);
    // The entry's code is 0x0201, and its low byte 0x01 is what arrives in flags.
    EXPECT_EQ(0x01, record.waypoints[0].looks[0].flags);
    EXPECT_EQ(-7, record.waypoints[0].looks[0].stay);
}

} // namespace
