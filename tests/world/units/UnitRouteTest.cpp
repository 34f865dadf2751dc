/*
 * Checks the saved form of a unit route: its exact bytes, a round trip, streams from before the
 * level was stored, and streams that are cut short or claim too many points. Routes are written to
 * a memory stream, which has to be sought back to 0 before a fresh route reads it. Read reports
 * failure by its result, and a route it could not fill must keep the values it had.
 */
#include "world/motion/UnitRoute.h"

#include <gtest/gtest.h>

#include "core/streams/MemoryStream.h"
#include "support/StreamBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(UnitRoute, SaveFormHasItsExactBytes)
{
    CUnitRoute route;
    CRoutePoint point;
    point.position = {1.0f, 0.0f, 0.0f};
    point.entries.push_back({{0.0f, 0.0f, 0.0f}, 0.0f, -2, 7});
    route.points.push_back(point);
    route.points.push_back({});
    route.level = 3;
    CMemoryStream stream;
    route.Write(stream);
    // Words are stored lowest byte first, so 1.0f (0x3F800000) ends in 0x80, 0x3F. The entry's
    // number and code take two bytes each: -2 is 0xFE, 0xFF.
    Bytes expected = {3, 0, 0, 0, 2, 0, 0, 0,
                      0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 7, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // second point: no entries
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // origin
                      1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x41,       // word4, flags, range6
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x41,       // word8, word9, range10
                      0, 0, 0, 0, 75, 0, 0, 0, 3, 0, 0, 0};           // word11, word12, level
    EXPECT_EQ(StreamBytes(stream), expected);

    stream.Seek(0);
    CUnitRoute back;
    // value7 is not in the stream. Setting it to 5 beforehand shows that Read puts it back to -1
    // and does not leave an old value standing.
    back.value7 = 5.0f;
    ASSERT_TRUE(back.Read(stream));
    EXPECT_EQ(back.value7, -1.0f);
    ASSERT_EQ(back.points.size(), 2u);
    EXPECT_EQ(back.points[0].entries[0].number, -2);
    EXPECT_EQ(back.points[0].entries[0].code, 7);
    EXPECT_TRUE(back.points[1].entries.empty());
    EXPECT_EQ(back.level, 3);
}

TEST(UnitRoute, OldSavesTakeTheLevelFromTheFlags)
{
    struct {
        int32_t flags;
        int32_t level;
    } cases[] = {{0x14, 2}, {0x10, 3}, {0, 2}, {0x3, 0}, {0x2, 1}};
    for (auto c : cases) {
        CUnitRoute route;
        route.flags = c.flags;
        CMemoryStream stream;
        route.Write(stream);
        stream.SetSize(stream.GetSize() - 4); // saves before 83 have no level
        stream.Seek(0);
        stream.SetVersion(82);
        CUnitRoute back;
        ASSERT_TRUE(back.Read(stream));
        EXPECT_EQ(back.level, c.level) << c.flags;
        EXPECT_EQ(stream.GetRemaining(), 0);
    }
}

TEST(UnitRoute, ShortOrHostileStreamsChangeNothing)
{
    CUnitRoute route;
    route.points.resize(3);
    CMemoryStream stream;
    route.Write(stream);
    Bytes whole = StreamBytes(stream);
    // The cuts fall inside the first word, inside the second point (8 bytes of head and 16 for the
    // first point come before it) and one byte before the end.
    for (size_t cut : {size_t{2}, size_t{30}, whole.size() - 1}) {
        CMemoryStream shortStream;
        shortStream.Write(whole.data(), static_cast<int>(cut));
        shortStream.Seek(0);
        CUnitRoute back;
        back.type = 9;
        EXPECT_FALSE(back.Read(shortStream)) << cut;
        EXPECT_EQ(back.type, 9);
        EXPECT_TRUE(back.points.empty());
    }
    CMemoryStream hostile;
    hostile.WriteInt32(3);
    // A count of over two thousand million points with no bytes behind it: Read has to refuse it.
    hostile.WriteInt32(0x7FFFFFFF);
    hostile.Seek(0);
    CUnitRoute back;
    EXPECT_FALSE(back.Read(hostile));
}

} // namespace
