/*
 * Keeps a unit's movement goal with its route cells, and converts it to and from a compact network
 * form and a full stream form. The setters choose a type and pack its values into three shared
 * 32-bit parameters, so the type must be known before a parameter is read. Positions are held at
 * twice the world coordinate: Set doubles them and GetTargetPoint halves them. Write and Read must
 * agree field by field, as must Save and Load. Free functions at the end work on route cells and
 * the eight directions between them.
 */
#include "world/motion/PathGoal.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/streams/DataStream.h"
#include "net/UpdateChannel.h"
#include "world/motion/MotionAngles.h"

namespace {

using motion_angles::kPi;
using motion_angles::kTwoPi;
// Beyond this many turns whole turns are taken off at once rather than one by one.
constexpr float kLargeAngle = 64.0f * kPi;

// The channel's two-dimensional position form and its decode factor.
constexpr float kMapScale = 60.234375f;
constexpr float kMapFactor = 1.0f / kMapScale;
// Codes count from -32 rather than zero. As 65535 / 60.234375 is 1088, the 16-bit codes 0 to 65535
// decode to -32 up to 1056.
constexpr float kMapOffset = 32.0f;
// The facing travels as a ranged value over two whole turns either way.
constexpr float kFacingMin = -kTwoPi;
// The range is 4 pi wide, so one of its 65535 steps is about 0.00019 radians.
constexpr float kFacingMax = kTwoPi;

// The bytes of the fixed part of the stream form, and of one cell.
constexpr int kStreamFixedSize = 32;
constexpr int kStreamCellSize = 8;

// A coordinate of a sent cell: its code against the previous one, 3 meaning "sent raw".
constexpr uint16_t kRawCoordinate = 3;

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

float ClampPosition(float value)
{
    // The negated comparison is also true for NaN, which therefore becomes the minimum instead of
    // reaching the quantizer.
    if (!(value >= CPathGoal::kMinSentPosition))
        return CPathGoal::kMinSentPosition;
    return std::min(value, CPathGoal::kMaxSentPosition);
}

// Angles past two turns either way would not survive the ranged form; the same direction within
// one turn does.
float PrepareFacing(float value)
{
    if (!(value >= kFacingMin && value <= kFacingMax))
        return WrapAngle(value);
    return value;
}

// Low byte first, whatever the byte order of the machine; ReadWord puts the bytes back in the same
// order.
void WriteWord(CUpdateChannel& channel, uint32_t value)
{
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    channel.Write(bytes, 4);
}

uint32_t ReadWord(CUpdateChannel& channel)
{
    uint8_t bytes[4];
    channel.Read(bytes, 4);
    // The top byte is widened to unsigned first, because as a promoted int a value of 128 or more
    // would be shifted into the sign bit.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void WriteRaw16(CUpdateChannel& channel, uint16_t value)
{
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    channel.WriteRaw(bytes, 2);
}

uint16_t ReadRaw16(CUpdateChannel& channel)
{
    uint8_t bytes[2];
    channel.ReadRaw(bytes, 2);
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Steps of -1, 0 and 1 become codes 0, 1 and 2. From 10 to 11 the code is 2, and DecodeCoordinate
// gets back 10 + 2 - 1 = 11; from 10 to 12 the code is 3 and the coordinate follows whole.
uint16_t CoordinateCode(int value, int previous)
{
    int delta = value - previous;
    return delta >= -1 && delta <= 1 ? static_cast<uint16_t>(delta + 1) : kRawCoordinate;
}

int16_t DecodeCoordinate(uint16_t code, int previous, CUpdateChannel& channel)
{
    if (code == kRawCoordinate)
        return static_cast<int16_t>(ReadRaw16(channel));
    return static_cast<int16_t>(previous + code - 1);
}

} // namespace

// Brings an angle into the range above -pi up to and including pi, and turns NaN and infinities
// into 0. For example, 4.0 becomes 4.0 - 6.283 = -2.283.
float WrapAngle(float angle)
{
    if (!std::isfinite(angle))
        return 0.0f;
    // Needed for more than speed: near 1e9 adjacent floats are 64 apart, so subtracting two pi
    // would change nothing and the loops below would not end.
    if (std::fabs(angle) > kLargeAngle)
        angle = std::remainder(angle, kTwoPi);
    while (angle > kPi)
        angle -= kTwoPi;
    while (angle <= -kPi)
        angle += kTwoPi;
    return angle;
}

// Goes to the 16-bit code and back, giving the value that the code stands for. Code 3855, for
// instance, decodes to 3855 / 60.234375 - 32 = 32.
float CPathGoal::RoundPosition(float value)
{
    uint16_t u = CUpdateChannel::Quantize(ClampPosition(value) + kMapOffset, kMapScale);
    return static_cast<float>(u) * kMapFactor - kMapOffset;
}

float CPathGoal::RoundFacing(float value)
{
    uint16_t u = CUpdateChannel::Quantize(PrepareFacing(value) - kFacingMin, 65535.0f / (kFacingMax - kFacingMin));
    return static_cast<float>(u) * ((kFacingMax - kFacingMin) * (1.0f / 65535.0f)) + kFacingMin;
}

// Returns true when the goal changed. A direction of zero length gives angle 0, which avoids a
// division by zero.
bool CPathGoal::Set(const CVector& at, const CVector& direction, int32_t tick)
{
    float length = direction.Length();
    float angle = 0.0f;
    if (length > 0.0f)
        angle = std::atan2(direction.y / length, direction.x / length);
    float x = RoundPosition(2.0f * at.x);
    float y = RoundPosition(2.0f * at.y);
    angle = RoundFacing(angle);
    // Both sides have been rounded the same way, so exact comparison works and a move smaller than
    // one code step may count as no change. In that case the start tick and cells stay as they
    // were.
    if (type == PathGoalType::Stand && angle == facing && x == position[0] && y == position[1])
        return false;
    position[0] = x;
    position[1] = y;
    facing = angle;
    type = PathGoalType::Stand;
    startTick = tick;
    cells.clear();
    return true;
}

// The angle is not rounded as facing is, since parameters travel as whole 32-bit words. Position,
// facing, start tick and cells keep their earlier values.
void CPathGoal::SetTurn(const CVector& direction, float rate)
{
    type = PathGoalType::Turn;
    SetParam1Float(std::atan2(direction.y, direction.x));
    SetParam2Float(rate);
}

void CPathGoal::SetTurnFixed(const CVector& direction, int32_t a, int32_t b)
{
    type = PathGoalType::TurnFixed;
    SetParam1Float(std::atan2(direction.y, direction.x));
    // Here param2 holds a plain integer, while SetTurn stores float bits in it.
    param2 = static_cast<uint32_t>(a);
    param3 = b;
}

void CPathGoal::SetFollow(int32_t key, int32_t predictUntil, int32_t turnUntil)
{
    type = PathGoalType::Follow;
    param1 = static_cast<uint32_t>(key);
    param2 = static_cast<uint32_t>(predictUntil);
    param3 = turnUntil;
}

// The end must be given in doubled coordinates like position, because GetTargetPoint halves it.
// The cells are not touched.
void CPathGoal::SetRoute(float endX, float endY)
{
    type = PathGoalType::Route;
    SetParam1Float(endX);
    SetParam2Float(endY);
}

// The goal stays of type Follow with key -1; a goal following another key is left alone.
void CPathGoal::ForgetFollowTarget(int32_t key)
{
    if (type == PathGoalType::Follow && GetParam1Int() == key)
        param1 = static_cast<uint32_t>(-1);
}

void CPathGoal::ShiftTimes(int32_t delta)
{
    // Ticks wrap rather than overflow.
    auto shift = [delta](int32_t tick) {
        return static_cast<int32_t>(static_cast<uint32_t>(tick) + static_cast<uint32_t>(delta));
    };
    startTick = shift(startTick);
    // Follow keeps ticks in param2 and param3, so they move with the start tick. In Turn and Route
    // param2 holds float bits, which adding a delta would corrupt.
    if (type == PathGoalType::Follow) {
        param2 = static_cast<uint32_t>(shift(GetParam2Int()));
        param3 = shift(param3);
    }
}

void CPathGoal::SetCellSpeeds(uint16_t value)
{
    for (CRouteCell& cell : cells)
        cell.speed = value;
}

CVector CPathGoal::GetTargetPoint() const
{
    if (type == PathGoalType::Route)
        return {GetParam1Float() * 0.5f, GetParam2Float() * 0.5f, 0.0f};
    return {position[0] * 0.5f, position[1] * 0.5f, 0.0f};
}

void CPathGoal::Reset()
{
    *this = CPathGoal();
}

// Reinterprets the stored bits and does not convert the number: 1.0 is kept as 0x3F800000, not as
// 1.
float CPathGoal::GetParam1Float() const
{
    return std::bit_cast<float>(param1);
}

float CPathGoal::GetParam2Float() const
{
    return std::bit_cast<float>(param2);
}

void CPathGoal::SetParam1Float(float value)
{
    param1 = std::bit_cast<uint32_t>(value);
}

void CPathGoal::SetParam2Float(float value)
{
    param2 = std::bit_cast<uint32_t>(value);
}

// Applies the limits of the network form to the goal in place: rounded position and facing, a
// capped cell count and capped speeds. The parameters need no change because Write sends all their
// bits.
void CPathGoal::RoundToNetworkForm()
{
    position[0] = RoundPosition(position[0]);
    position[1] = RoundPosition(position[1]);
    facing = RoundFacing(facing);
    if (cells.size() > static_cast<size_t>(kMaxSentCells))
        cells.resize(static_cast<size_t>(kMaxSentCells));
    // Only the speed shapes the trajectory; the flags stay whole for the path search.
    for (CRouteCell& cell : cells)
        cell.speed = std::min(cell.speed, kMaxSentSpeed);
}

// Read must take the fields in this same order. The cell count goes high byte first, unlike the
// words after it.
void CPathGoal::Write(CUpdateChannel& channel) const
{
    uint8_t typeByte = static_cast<uint8_t>(type);
    channel.Write(&typeByte, 1);
    size_t count = std::min(cells.size(), static_cast<size_t>(kMaxSentCells));
    uint8_t countHigh = static_cast<uint8_t>(count >> 8);
    uint8_t countLow = static_cast<uint8_t>(count);
    channel.Write(&countHigh, 1);
    channel.Write(&countLow, 1);
    channel.WritePosition2D(ClampPosition(position[0]), ClampPosition(position[1]));
    channel.WriteRanged(PrepareFacing(facing), kFacingMin, kFacingMax);
    WriteWord(channel, static_cast<uint32_t>(startTick));
    WriteWord(channel, param1);
    WriteWord(channel, param2);
    WriteWord(channel, static_cast<uint32_t>(param3));

    // The first cell is coded against (0, 0), so it usually needs raw coordinates, while a route
    // of adjacent cells then costs two bytes per cell.
    int previousX = 0;
    int previousY = 0;
    for (size_t i = 0; i < count; ++i) {
        const CRouteCell& cell = cells[i];
        uint16_t codeX = CoordinateCode(cell.x, previousX);
        uint16_t codeY = CoordinateCode(cell.y, previousY);
        // Bits 0-1 hold the x code, 2-3 the y code, 4-5 the low two flag bits and the speed starts
        // at bit 6. A first cell (1, 0) with flags 0 and sent speed 5 gives 2 + 4 + 0 + 320 = 326.
        uint16_t word = static_cast<uint16_t>(codeX | (codeY << 2) | ((cell.flags & 3) << 4) |
                                              (std::min(cell.speed, kMaxSentSpeed) << 6));
        WriteRaw16(channel, word);
        if (codeX == kRawCoordinate)
            WriteRaw16(channel, static_cast<uint16_t>(cell.x));
        if (codeY == kRawCoordinate)
            WriteRaw16(channel, static_cast<uint16_t>(cell.y));
        previousX = cell.x;
        previousY = cell.y;
    }
}

void CPathGoal::Read(CUpdateChannel& channel)
{
    uint8_t typeByte = 0;
    channel.Read(&typeByte, 1);
    type = static_cast<PathGoalType>(typeByte);
    uint8_t countHigh = 0;
    uint8_t countLow = 0;
    channel.Read(&countHigh, 1);
    channel.Read(&countLow, 1);
    int count = (countHigh << 8) | countLow;
    channel.ReadPosition2D(position[0], position[1]);
    facing = channel.ReadRanged(kFacingMin, kFacingMax);
    startTick = static_cast<int32_t>(ReadWord(channel));
    param1 = ReadWord(channel);
    param2 = ReadWord(channel);
    param3 = static_cast<int32_t>(ReadWord(channel));

    // Every cell takes at least two bytes: a count beyond what the input still holds is cut to it,
    // the reads past the end give zeros and the channel's End reports the short input.
    count = static_cast<int>(std::min<int64_t>(count, channel.GetInputRemaining() / 2 + 1));
    cells.clear();
    int previousX = 0;
    int previousY = 0;
    for (int i = 0; i < count; ++i) {
        uint16_t word = ReadRaw16(channel);
        CRouteCell cell;
        // Decoding may pull a raw value from the channel, so x must come before y, as Write sends
        // them.
        cell.x = DecodeCoordinate(word & 3, previousX, channel);
        cell.y = DecodeCoordinate((word >> 2) & 3, previousY, channel);
        cell.flags = static_cast<int16_t>((word >> 4) & 3);
        cell.speed = static_cast<uint16_t>(word >> 6);
        cells.push_back(cell);
        previousX = cell.x;
        previousY = cell.y;
    }
}

// Unlike Write, this keeps full floats, whole flags and speeds, and every cell. Eight fields of
// four bytes make up the fixed 32 bytes that Load checks for.
void CPathGoal::Save(CDataStream& stream) const
{
    stream.WriteInt32(static_cast<int32_t>(type));
    stream.WriteFloat(position[0]);
    stream.WriteFloat(position[1]);
    stream.WriteFloat(facing);
    stream.WriteInt32(startTick);
    stream.WriteUInt32(param1);
    stream.WriteUInt32(param2);
    stream.WriteInt32(param3);
    WriteRouteCells(stream, cells);
}

void WriteRouteCells(CDataStream& stream, const CRouteList& cells)
{
    stream.WriteInt32(static_cast<int32_t>(cells.size()));
    for (const CRouteCell& cell : cells) {
        stream.WriteInt16(cell.x);
        stream.WriteInt16(cell.y);
        stream.WriteUInt16(cell.speed);
        stream.WriteInt16(cell.flags);
    }
}

bool ReadRouteCells(CDataStream& stream, CRouteList& cells)
{
    const int32_t count = stream.ReadInt32();
    // Checked before the resize, so a damaged count cannot cause a huge allocation. Dividing the
    // remaining bytes avoids overflow: 20 bytes left allow at most 2 cells.
    if (!stream.IsOk() || count < 0 || count > stream.GetRemaining() / kStreamCellSize)
        return false;
    cells.resize(static_cast<size_t>(count));
    for (CRouteCell& cell : cells) {
        cell.x = stream.ReadInt16();
        cell.y = stream.ReadInt16();
        cell.speed = stream.ReadUInt16();
        cell.flags = stream.ReadInt16();
    }
    return stream.IsOk();
}

bool CPathGoal::Load(CDataStream& stream)
{
    // The extra 4 bytes are the cell count, which is present even for an empty route.
    if (!stream.IsOk() || stream.GetRemaining() < kStreamFixedSize + 4)
        return false;
    // Fields are read into a separate goal, so a failure in the cells leaves this one unchanged.
    CPathGoal loaded;
    loaded.type = static_cast<PathGoalType>(stream.ReadInt32());
    loaded.position[0] = stream.ReadFloat();
    loaded.position[1] = stream.ReadFloat();
    loaded.facing = stream.ReadFloat();
    loaded.startTick = stream.ReadInt32();
    loaded.param1 = stream.ReadUInt32();
    loaded.param2 = stream.ReadUInt32();
    loaded.param3 = stream.ReadInt32();
    if (!ReadRouteCells(stream, loaded.cells))
        return false;
    *this = std::move(loaded);
    return true;
}

// Only the signs of the differences count, so the cells need not be adjacent, and equal positions
// give 0. From (5, 5) to (6, 5) the index is 1 * 3 + 2 = 5, which yields code 7; GetNeighbourCell
// turns 7 back into a step of +1 in x.
int GetDirectionCode(const CRouteCell& from, const CRouteCell& to)
{
    // Indexed by (dy + 1) * 3 + (dx + 1).
    static constexpr int kCodes[9] = {2, 1, 8, 3, 0, 7, 4, 5, 6};
    int dx = Sign(to.x - from.x);
    int dy = Sign(to.y - from.y);
    return kCodes[(dy + 1) * 3 + (dx + 1)];
}

// Counts eighth-turns the shorter way round, from 0 to 4: codes 1 and 8 differ by 7, which gives 8
// - 7 = 1. Code 0 is no direction and would count like 8.
int GetDirectionTurn(int a, int b)
{
    int d = std::abs(a - b);
    return std::min(d, 8 - d);
}

CRouteList CopyRoute(const CRouteList& list)
{
    return list;
}

// Drops only neighbouring repeats and keeps the first of each run with its speed and flags. A
// route A, A, B, A becomes A, B, A, so a return to an earlier cell survives.
void RemoveRepeatedCells(CRouteList& list)
{
    auto end = std::unique(list.begin(), list.end(),
                           [](const CRouteCell& a, const CRouteCell& b) { return b.SameCell(a); });
    list.erase(end, list.end());
}

// Uses the codes of GetDirectionCode, and both tables must change together. The result carries
// over the speed and flags of the given cell; a direction outside 1 to 8 returns that cell
// unchanged.
CRouteCell GetNeighbourCell(const CRouteCell& cell, int direction)
{
    static constexpr int kDx[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
    static constexpr int kDy[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
    if (direction < 1 || direction > 8)
        return cell;
    CRouteCell neighbour = cell;
    neighbour.x = static_cast<int16_t>(cell.x + kDx[direction]);
    neighbour.y = static_cast<int16_t>(cell.y + kDy[direction]);
    return neighbour;
}
