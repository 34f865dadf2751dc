/*
 * Checks path goals by themselves and across their two serial forms. The setters are tested on how
 * they fill the type, the two parameter words and the ticks, and the route helpers on cells,
 * directions and turns. The network form runs through an update channel: most cases use SendGoal
 * for a full trip, while others look at the written bytes directly. What arrives there is compared
 * with the goal's own rounding functions, so sender and receiver must agree exactly and not just
 * closely. The stream form is saved and loaded without that rounding. Both forms are also given
 * cut or altered input.
 */
#include "world/motion/PathGoal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "net/UpdateChannel.h"
#include "world/units/GoalChannel.h"
#include "world/units/RouteCells.h"

namespace {


// Copies the last n bytes of a stream, so a test can look at the cells without knowing how long
// the fields before them are. The stream must hold at least n bytes, since the start is found by
// counting back from the end.
std::vector<uint8_t> Tail(CMemoryStream& stream, int n)
{
    const uint8_t* end = stream.GetBuffer() + stream.GetSize();
    return std::vector<uint8_t>(end - n, end);
}

TEST(PathGoalTest, SetStandsAtTheDoubledPositionAndTellsWhetherAnythingChanged)
{
    CPathGoal goal;
    goal.SetTurn({0.0f, 1.0f, 0.0f}, 0.5f);
    EXPECT_TRUE(goal.Set({10.0f, 20.0f, 3.0f}, {0.0f, 2.0f, 0.0f}, 7));
    EXPECT_EQ(goal.type, PathGoalType::Stand);
    // Positions keep the steps in which they travel to the clients.
    EXPECT_NEAR(goal.position[0], 20.0f, 0.01f);
    EXPECT_NEAR(goal.position[1], 40.0f, 0.01f);
    EXPECT_NEAR(goal.facing, kPi / 2.0f, 0.0002f);
    EXPECT_EQ(goal.startTick, 7);

    // The same stand again changes nothing, not even the start tick.
    EXPECT_FALSE(goal.Set({10.0f, 20.0f, 3.0f}, {0.0f, 5.0f, 0.0f}, 9));
    EXPECT_EQ(goal.startTick, 7);
    // A zero direction faces angle 0.
    EXPECT_TRUE(goal.Set({10.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 9));
    EXPECT_NEAR(goal.facing, 0.0f, 0.0002f);
    // Position and direction are the same as in the call before, so only the route type and the
    // leftover cell give the next Set something to change. It must drop the cells along with the
    // type.
    goal.cells.push_back(Cell(1, 1));
    goal.SetRoute(3.0f, 4.0f);
    EXPECT_TRUE(goal.Set({10.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 11));
    EXPECT_TRUE(goal.cells.empty());
}

TEST(PathGoalTest, SettersFillTheTypeWords)
{
    CPathGoal goal;
    goal.SetTurn({-1.0f, 0.0f, 0.0f}, 0.25f);
    EXPECT_EQ(goal.type, PathGoalType::Turn);
    // The direction (-1, 0) is half a turn. Each parameter word holds either a float or an
    // integer, and the goal's type decides which getter makes sense.
    EXPECT_FLOAT_EQ(goal.GetParam1Float(), kPi);
    EXPECT_FLOAT_EQ(goal.GetParam2Float(), 0.25f);

    goal.SetTurnFixed({0.0f, -1.0f, 0.0f}, 5, 6);
    EXPECT_EQ(goal.type, PathGoalType::TurnFixed);
    // Angles are signed: a direction along negative y gives minus a quarter turn, not three
    // quarters.
    EXPECT_FLOAT_EQ(goal.GetParam1Float(), -kPi / 2.0f);
    EXPECT_EQ(goal.GetParam2Int(), 5);
    EXPECT_EQ(goal.param3, 6);

    goal.SetRoute(12.0f, 34.0f);
    EXPECT_EQ(goal.type, PathGoalType::Route);
    // A route keeps its target in doubled units in the parameters, so (12, 34) comes back as (6,
    // 17). A follow goal uses its parameters for the followed id and ticks, so below its target
    // comes from the position instead, halved in the same way: (8, 2) gives (4, 1).
    CVector target = goal.GetTargetPoint();
    EXPECT_FLOAT_EQ(target.x, 6.0f);
    EXPECT_FLOAT_EQ(target.y, 17.0f);

    goal.SetFollow(44, 100, 90);
    goal.position[0] = 8.0f;
    goal.position[1] = 2.0f;
    target = goal.GetTargetPoint();
    EXPECT_FLOAT_EQ(target.x, 4.0f);
    EXPECT_FLOAT_EQ(target.y, 1.0f);
    // An id that does not match must leave the goal alone; only the followed id, 44, is replaced
    // by -1.
    goal.ForgetFollowTarget(43);
    EXPECT_EQ(goal.GetParam1Int(), 44);
    goal.ForgetFollowTarget(44);
    EXPECT_EQ(goal.GetParam1Int(), -1);

    goal.Reset();
    EXPECT_EQ(goal.type, PathGoalType::Stand);
    EXPECT_EQ(goal.param1, 0u);
    EXPECT_TRUE(goal.cells.empty());
}

TEST(PathGoalTest, ShiftTimesMovesTheFollowTicksTogether)
{
    CPathGoal goal;
    goal.startTick = 100;
    goal.SetFollow(5, 120, 110);
    goal.ShiftTimes(-1);
    EXPECT_EQ(goal.startTick, 99);
    EXPECT_EQ(goal.GetParam2Int(), 119);
    EXPECT_EQ(goal.param3, 109);

    // In a route the second parameter is a float, so a shift may move the start tick only. Adding
    // 10 to that word as if it were a tick would change the bits of 2.0.
    goal.SetRoute(1.0f, 2.0f);
    goal.ShiftTimes(10);
    EXPECT_EQ(goal.startTick, 109);
    EXPECT_FLOAT_EQ(goal.GetParam2Float(), 2.0f);

    // Ticks wrap rather than overflow.
    goal.startTick = INT32_MAX;
    // Signed overflow is undefined in C++, so the addition has to be done in a way that wraps.
    goal.ShiftTimes(1);
    EXPECT_EQ(goal.startTick, INT32_MIN);
}

TEST(PathGoalTest, DirectionCodesTurnsAndNeighbours)
{
    // (dx, dy) of codes 1..8, then 0.
    const int table[9][2] = {{0, 0}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};
    // Codes 1 to 8 go once round the cell, each next to the one before, and 0 is the cell itself.
    // The loop checks both directions of the mapping: code to neighbour and neighbour back to
    // code.
    CRouteCell origin = Cell(10, 20);
    for (int code = 0; code <= 8; ++code) {
        CRouteCell n = GetNeighbourCell(origin, code);
        EXPECT_EQ(n.x, 10 + table[code][0]) << code;
        EXPECT_EQ(n.y, 20 + table[code][1]) << code;
        EXPECT_EQ(GetDirectionCode(origin, n), code);
    }
    // Codes outside 0 to 8 count as no step.
    EXPECT_EQ(GetNeighbourCell(origin, 9).x, 10);
    EXPECT_EQ(GetNeighbourCell(origin, -3).y, 20);
    // A longer step takes the code of its signs.
    EXPECT_EQ(GetDirectionCode(origin, Cell(15, 20)), 7);

    // The turn is the shorter way round the ring of eight codes, so it never exceeds 4. From 1 to
    // 8 the plain difference is 7, but the other way it is 8 - 7 = 1.
    EXPECT_EQ(GetDirectionTurn(1, 1), 0);
    EXPECT_EQ(GetDirectionTurn(1, 2), 1);
    EXPECT_EQ(GetDirectionTurn(1, 8), 1);
    EXPECT_EQ(GetDirectionTurn(1, 5), 4);
    EXPECT_EQ(GetDirectionTurn(7, 5), 2);
}

TEST(PathGoalTest, RouteHelpers)
{
    // The second cell differs from the first only in speed and still counts as a repeat; the first
    // of each run survives, hence speed 512 below. The last (1, 1) stays because its neighbour is
    // (2, 1), which leaves 3 of 6 cells.
    CRouteList route = {Cell(1, 1), Cell(1, 1, 300), Cell(2, 1), Cell(2, 1), Cell(2, 1), Cell(1, 1)};
    CRouteList copy = CopyRoute(route);
    ASSERT_EQ(copy.size(), route.size());
    RemoveRepeatedCells(copy);
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy[0].speed, 512);
    EXPECT_EQ(copy[1].x, 2);
    EXPECT_EQ(copy[2].x, 1);
    EXPECT_EQ(route.size(), 6u);

    CPathGoal goal;
    goal.cells = route;
    goal.SetCellSpeeds(77);
    for (const CRouteCell& cell : goal.cells)
        EXPECT_EQ(cell.speed, 77);
}

TEST(PathGoalTest, NetworkFormCarriesEveryFieldAndCutsSpeedsAndFlags)
{
    CPathGoal goal;
    goal.type = PathGoalType::Route;
    goal.position[0] = 100.3f;
    goal.position[1] = -3.9f;
    goal.facing = 2.5f;
    goal.startTick = -123456;
    goal.SetParam1Float(140.5f);
    goal.SetParam2Float(-7.25f);
    goal.param3 = 0x12345678;
    // The cells cover the limits of the form. Speed 2000 is capped at 1023 rather than masked,
    // which would give 976, while flags keep their two low bits: 6 becomes 2 and -1 becomes 3. The
    // last cell lies far from the one before it.
    goal.cells = {Cell(50, 0, 512, 1), Cell(51, 0, 2000, 6), Cell(51, -1, 0, -1), Cell(-300, 20000, 1023, 2)};

    bool whole = false;
    CPathGoal read = SendGoal(goal, &whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(read.type, PathGoalType::Route);
    EXPECT_EQ(read.position[0], CPathGoal::RoundPosition(100.3f));
    EXPECT_EQ(read.position[1], CPathGoal::RoundPosition(-3.9f));
    EXPECT_NEAR(read.position[0], 100.3f, 0.01f);
    EXPECT_EQ(read.facing, CPathGoal::RoundFacing(2.5f));
    EXPECT_NEAR(read.facing, 2.5f, 0.0002f);
    EXPECT_EQ(read.startTick, -123456);
    EXPECT_EQ(read.param1, goal.param1);
    EXPECT_EQ(read.param2, goal.param2);
    EXPECT_EQ(read.param3, 0x12345678);
    ASSERT_EQ(read.cells.size(), 4u);
    const int expected[4][4] = {{50, 0, 512, 1}, {51, 0, 1023, 2}, {51, -1, 0, 3}, {-300, 20000, 1023, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(read.cells[i].x, expected[i][0]) << i;
        EXPECT_EQ(read.cells[i].y, expected[i][1]) << i;
        EXPECT_EQ(read.cells[i].speed, expected[i][2]) << i;
        EXPECT_EQ(read.cells[i].flags, expected[i][3]) << i;
    }

    // After rounding the goal, the network form is an exact copy of it (the flags aside).
    goal.RoundToNetworkForm();
    EXPECT_EQ(goal.cells[1].speed, 1023);
    // Rounding caps the speed in the goal itself but leaves the flags, so 6 stays here although a
    // client receives 2.
    EXPECT_EQ(goal.cells[1].flags, 6);
    read = SendGoal(goal);
    // Comparing bits is stricter than ==, which would take 0.0 and -0.0 for equal.
    EXPECT_EQ(std::bit_cast<uint32_t>(read.position[0]), std::bit_cast<uint32_t>(goal.position[0]));
    EXPECT_EQ(std::bit_cast<uint32_t>(read.position[1]), std::bit_cast<uint32_t>(goal.position[1]));
    EXPECT_EQ(std::bit_cast<uint32_t>(read.facing), std::bit_cast<uint32_t>(goal.facing));
}

TEST(PathGoalTest, CellsTravelAsWordsWithRawCoordinatesForJumps)
{
    CPathGoal goal;
    // Each word is sent low byte first: x code in bits 0-1, y code in bits 2-3, flags in bits 4-5
    // and speed from bit 6 up. The first cell is 1 + 1 x 4 + 1 x 16 + 512 x 64 = 0x8015, the
    // second 3 + 1 x 4 + 2 x 16 + 1023 x 64 = 0xFFE7.
    goal.cells = {Cell(0, 0, 512, 1), Cell(5, 0, 2000, 6)};
    CUpdateChannel channel;
    channel.BeginWrite(false);
    goal.Write(channel);
    channel.End();
    // Word of the first cell: codes 1 and 1, flags 1, speed 512; of the second: x jumps (code 3,
    // raw 5 follows), y code 1, flags 2, speed capped at 1023.
    EXPECT_EQ(Tail(channel.GetOutputA(), 6), (std::vector<uint8_t>{0x15, 0x80, 0xE7, 0xFF, 0x05, 0x00}));

    // Neighbouring cells cost two bytes each.
    CPathGoal walk;
    for (int i = 0; i < 10; ++i)
        walk.cells.push_back(Cell(i, i / 2));
    // Subtracting the size of an empty goal removes the cost of the fixed fields and leaves the
    // cells alone. The walk never moves more than one cell on either axis, so no raw coordinates
    // are added.
    CPathGoal empty;
    CUpdateChannel a, b;
    a.BeginWrite(false);
    walk.Write(a);
    a.End();
    b.BeginWrite(false);
    empty.Write(b);
    b.End();
    EXPECT_EQ(a.GetOutputA().GetSize() - b.GetOutputA().GetSize(), 2 * 10);
}

TEST(PathGoalTest, TheCellCountTravelsBigEndianAfterTheType)
{
    CPathGoal goal;
    goal.type = PathGoalType::Route;
    // 258 cells give a count whose two bytes differ, so a swapped byte order would show.
    for (int i = 0; i < 0x0102; ++i)
        goal.cells.push_back(Cell(i, 0));
    CUpdateChannel channel;
    channel.BeginWrite(false);
    goal.Write(channel);
    channel.End();
    CMemoryStream& content = channel.GetBaselineB();
    ASSERT_GE(content.GetSize(), 3);
    EXPECT_EQ(content.GetBuffer()[0], static_cast<uint8_t>(PathGoalType::Route));
    EXPECT_EQ(content.GetBuffer()[1], 0x01); // high byte first
    EXPECT_EQ(content.GetBuffer()[2], 0x02);
    EXPECT_EQ(SendGoal(goal).cells.size(), 0x0102u);
}

TEST(PathGoalTest, RoundingMatchesTheChannelAndIsStable)
{
    // Every value that a reader can get survives another trip unchanged.
    for (int u = 0; u <= 65535; ++u) {
        // A position travels as 16 bits in steps of 1 / 60.234375, about 0.0166, starting at -32.
        // The largest value, 65535, gives 1088 - 32 = 1056, the upper edge used below. Rounding is
        // off by at most half a step, about 0.0083, which is why 0.01 is enough as tolerance.
        float position = static_cast<float>(u) * (1.0f / 60.234375f) - 32.0f;
        ASSERT_EQ(CPathGoal::RoundPosition(position), position) << u;
    }
    CPathGoal goal;
    std::mt19937 random(1234);
    // The ranges go past both edges of the carried positions and past two full turns (about 12.57)
    // for facings, so clamping and turn removal are exercised too.
    std::uniform_real_distribution<float> positions(-40.0f, 1070.0f);
    std::uniform_real_distribution<float> angles(-20.0f, 20.0f);
    for (int i = 0; i < 2000; ++i) {
        goal.position[0] = positions(random);
        goal.position[1] = positions(random);
        goal.facing = angles(random);
        CPathGoal read = SendGoal(goal);
        ASSERT_EQ(read.position[0], CPathGoal::RoundPosition(goal.position[0])) << goal.position[0];
        ASSERT_EQ(read.position[1], CPathGoal::RoundPosition(goal.position[1])) << goal.position[1];
        ASSERT_EQ(read.facing, CPathGoal::RoundFacing(goal.facing)) << goal.facing;
        ASSERT_EQ(CPathGoal::RoundFacing(read.facing), read.facing) << goal.facing;
        // Outside the carried range a position sticks to its edge rather than wrapping around.
        ASSERT_NEAR(read.position[0], std::clamp(goal.position[0], -32.0f, 1056.0f), 0.01f);
        // Facings beyond two turns keep their direction.
        ASSERT_NEAR(std::cos(read.facing), std::cos(goal.facing), 0.001f);
        // Sine and cosine together fix the direction whatever number of whole turns was removed;
        // the cosine alone would also accept the mirrored angle.
        ASSERT_NEAR(std::sin(read.facing), std::sin(goal.facing), 0.001f);
    }
}

TEST(PathGoalTest, RoutesLongerThanTheCountCanHoldAreCut)
{
    CPathGoal goal;
    goal.type = PathGoalType::Route;
    for (int i = 0; i < CPathGoal::kMaxSentCells + 5; ++i)
        goal.cells.push_back(Cell(i % 2, 0));
    CPathGoal read = SendGoal(goal);
    EXPECT_EQ(read.cells.size(), static_cast<size_t>(CPathGoal::kMaxSentCells));
    // Rounding must cut the list at the same length as sending does, or the server's goal would
    // keep cells that its clients lack.
    goal.RoundToNetworkForm();
    EXPECT_EQ(goal.cells.size(), static_cast<size_t>(CPathGoal::kMaxSentCells));
}

TEST(PathGoalTest, StreamFormRoundTripsAndRefusesDamage)
{
    CPathGoal goal;
    goal.type = PathGoalType::Follow;
    goal.position[0] = 1.5f;
    goal.position[1] = 2.5f;
    goal.facing = -1.0f;
    goal.startTick = 42;
    goal.param1 = 7;
    goal.param2 = 8;
    goal.param3 = 9;
    goal.cells = {Cell(1, 2, 3, 4), Cell(-5, 6, 65535, -8)};

    CMemoryStream stream;
    goal.Save(stream);
    // The fixed part takes 36 bytes, the last four of them the cell count, and each cell takes 8.
    // Speed 65535 and flags -8 come back whole, as this form has no caps like the network's.
    ASSERT_EQ(stream.GetSize(), 36 + 2 * 8);
    stream.Seek(0);
    CPathGoal loaded;
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(loaded.type, goal.type);
    EXPECT_EQ(loaded.position[1], 2.5f);
    EXPECT_EQ(loaded.facing, -1.0f);
    EXPECT_EQ(loaded.startTick, 42);
    EXPECT_EQ(loaded.param3, 9);
    ASSERT_EQ(loaded.cells.size(), 2u);
    EXPECT_EQ(loaded.cells[1].speed, 65535);
    EXPECT_EQ(loaded.cells[1].flags, -8);

    // Every cut is refused and leaves the goal as it was.
    for (int size = 0; size < stream.GetSize(); ++size) {
        CMemoryStream cut;
        cut.Write(stream.GetBuffer(), size);
        cut.Seek(0);
        CPathGoal kept;
        // The mark shows whether a failed load touched the goal: Load may change it only once
        // everything has been read. Lengths of 36 to 51 are the hard ones, where the count is
        // complete but the cells are not.
        kept.startTick = 99;
        EXPECT_FALSE(kept.Load(cut)) << size;
        EXPECT_EQ(kept.startTick, 99);
    }
    // Counts that the stream cannot hold.
    for (int32_t count : {-1, 3, INT32_MAX}) {
        CMemoryStream hostile;
        // Keeps the 32 bytes before the count, puts in another count and appends the two real
        // cells. A count of 3 needs 24 bytes where 16 follow, and INT32_MAX x 8 does not fit in 32
        // bits.
        hostile.Write(stream.GetBuffer(), 32);
        hostile.WriteInt32(count);
        hostile.Write(stream.GetBuffer() + 36, 16);
        hostile.Seek(0);
        CPathGoal kept;
        EXPECT_FALSE(kept.Load(hostile)) << count;
    }
}

TEST(PathGoalTest, HostileChannelDataIsReadWithoutHarm)
{
    // A count of 65535 cells with nothing behind it: the read runs short, which End reports.
    CMemoryStream input;
    input.WriteUInt8(0); // bit group: every block is new
    input.WriteUInt8(2);
    input.WriteUInt8(0xFF);
    input.WriteUInt8(0xFF);
    input.Seek(0);
    CUpdateChannel channel;
    CPathGoal goal;
    channel.BeginRead(false, input);
    goal.Read(channel);
    EXPECT_FALSE(channel.End());
    // A cell takes at least two bytes, so the four bytes of input bound the list at 2.
    EXPECT_LE(goal.cells.size(), 2u); // cut to what the input could hold, not 65535

    // Random bytes and mutated goals: never a crash, never more cells than the count can hold.
    CPathGoal model;
    model.type = PathGoalType::Route;
    model.SetParam1Float(30.0f);
    model.SetParam2Float(30.0f);
    // Steps of 3 in y are jumps, so the model contains raw coordinates as well as plain words for
    // the mutations to hit.
    for (int i = 0; i < 40; ++i)
        model.cells.push_back(Cell(i % 7, i * 3));
    CUpdateChannel sender;
    sender.BeginWrite(false);
    model.Write(sender);
    sender.End();
    CMemoryStream& valid = sender.GetOutputA();

    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes;
        if (round % 2 == 0) {
            bytes.assign(valid.GetBuffer(), valid.GetBuffer() + valid.GetSize());
            int flips = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < flips; ++f)
                bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            // The cut comes after the flips because they take a remainder by the size, which must
            // not be 0. The + 1 lets the full length occur too.
            bytes.resize(random() % (bytes.size() + 1));
        } else {
            bytes.resize(random() % 64);
            for (uint8_t& b : bytes)
                b = static_cast<uint8_t>(random());
        }
        CMemoryStream hostile;
        if (!bytes.empty())
            hostile.Write(bytes.data(), static_cast<int>(bytes.size()));
        hostile.Seek(0);
        CUpdateChannel reader;
        CPathGoal read;
        reader.BeginRead(false, hostile);
        read.Read(reader);
        // The result is not checked: a flipped bit may only change a value and leave the data
        // complete, so both answers are possible.
        reader.End();
        ASSERT_LE(read.cells.size(), static_cast<size_t>(CPathGoal::kMaxSentCells));
    }
}

} // namespace
