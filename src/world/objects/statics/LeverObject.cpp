/*
 * Runs an object with switchable positions on server and client. On the server SetState picks the
 * new position and Restamp moves the lever in the AI map, works out the animation's start, target,
 * end tick and speed, and flags the lever channel. WriteChannels sends these with the lock,
 * ReadChannels takes them on the client, and Segment there moves the second morph parameter a step
 * per call until the target is reached. The kArmed bit of the object's state word means unlocked
 * here and is separate from the position in the state member.
 */
#include "world/objects/statics/LeverObject.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/streams/DataStream.h"
#include "world/objects/statics/LeversDatabase.h"
#include "world/objects/statics/StaticObjectServices.h"

namespace {

// The bit of the lock's kind mask that makes keyId count; without it GetKeyId answers 0.
constexpr uint32_t kKeyLock = 0x8;
// Units this far beyond the lever's radius are taken out of the grid while it moves.
constexpr float kTrapMargin = 0.5f;
// Seven 32-bit words, three for the lock and four for the animation. The unlocked byte follows
// separately and is not part of this size.
constexpr int kLeverChannelBytes = 28;

// Stores the low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
void PutWord(uint8_t* out, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out[b] = static_cast<uint8_t>(value >> (8 * b));
}

uint32_t GetWord(const uint8_t* in)
{
    // The top byte is made unsigned before the shift; as an int, 0x80 or more would be moved into
    // the sign bit.
    return in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24;
}

} // namespace

int CLeverObject::Init()
{
    CMapObject::Init();
    state = 0;
    count = 1;
    cyclic = 0;
    lock = {1, 0, 0};
    animationStart = animationTarget = animationEnd = animationSpeed = 0.0f;
    useFlag = 0;
    blockingFlag = 0;
    // Channels are numbered from 0, so the count has to stay above kChannelLever.
    GetUpdateState().SetChannelCount(kChannelCount);
    GetUpdateState().Reset();
    return 1;
}

const CLeverRecord* CLeverObject::FindRecord() const
{
    return g_leversDatabase.Find(GetModelName());
}

float CLeverObject::GetFraction() const
{
    // Positions are spread evenly: with count 5, state 1 gives 0.25 and state 4 gives 1. The test
    // also keeps the divisor from being zero.
    return count < 2 ? 0.0f : static_cast<float>(state) / static_cast<float>(count - 1);
}

void CLeverObject::SetSecondMorph(float value)
{
    const float* morph = GetMorphParameters();
    SetMorphParameters(morph[0], value, morph[2]);
}

int CLeverObject::GetUseFlag()
{
    const CStaticObjectWorld* world = GetStaticObjectWorld(*this);
    // A lever without a world answers with its own flag, as on the server.
    return world != nullptr && !world->IsServer() ? 1 : useFlag;
}

// Locks.

int CLeverObject::IsLocked()
{
    // A lock with an empty kind mask never counts as locked, whatever the unlocked bit says.
    return (GetState() & kArmed) == 0 && lock.kindMask != 0 ? 1 : 0;
}

int CLeverObject::GetKeyId()
{
    return (lock.kindMask & kKeyLock) != 0 ? lock.keyId : 0;
}

bool CLeverObject::ApplyScience(const CLockRecord* science, CMapObject*)
{
    if (science == nullptr || !science->Opens(lock))
        return false;
    // The call with two arguments moves the lever, here to its next position in the default time.
    // The call with one argument below writes the object's state word and only sets the unlocked
    // bit.
    SetState(-1, -10.0f);
    SetState(GetState() | kArmed);
    SetChanged(kChannelLever);
    return true;
}

int CLeverObject::CanApplyScience(const CLockRecord* science)
{
    return science != nullptr && science->Opens(lock) ? 1 : 0;
}

void CLeverObject::SetLocked(bool locked)
{
    SetState(locked ? GetState() & ~kArmed : GetState() | kArmed);
    SetChanged(kChannelLever);
}

void CLeverObject::SetLock(const CLockRecord& newLock)
{
    lock = newLock;
    SetChanged(kChannelLever);
}

void CLeverObject::SetupFromRecord(const CLeverBlock& block)
{
    state = block.state;
    count = block.count;
    cyclic = block.cyclic ? 1 : 0;
    lock = block.lock;
    useFlag = block.useFlag ? 1 : 0;
    blockingFlag = block.blockingFlag ? 1 : 0;
    // GetFraction reads state and count, so both must be set before this. The figure takes the
    // position at once; WriteChannels later brings the animation target into line with it.
    SetSecondMorph(GetFraction());
    SetChanged(kChannelShape);
}

// Movement.

void CLeverObject::SetState(int32_t newState, float duration)
{
    if (duration < 0.0f) {
        const CLeverRecord* record = FindRecord();
        duration = record != nullptr ? static_cast<float>(record->defaultDuration) : kDefaultDuration;
    }
    // With 3 positions a request for 7 gives 2. The step after 2 is 0 on a cyclic lever, while any
    // other stays at 2. The modulo is skipped when count is 0.
    int32_t last = std::max(count - 1, 0);
    if (newState >= 0)
        state = std::min(newState, count - 1) > 0 ? std::min(newState, count - 1) : 0;
    else if (cyclic != 0)
        state = count > 0 ? (state + 1) % count : 0;
    else
        state = std::min(state + 1, last);

    // Clients change only the state number. Restamp uses the world without testing it, so this
    // check has to come first.
    CStaticObjectWorld* world = GetStaticObjectWorld(*this);
    if (world == nullptr || !world->IsServer())
        return;
    Restamp(duration);
}

void CLeverObject::Restamp(float duration)
{
    CStaticObjectWorld* world = GetStaticObjectWorld(*this);
    CAIMapServices* map = world->GetAIMap();
    std::vector<CMapObject*> units;
    if (map != nullptr) {
        // Nearby units leave the grid before the lever does and return after it, so the search for
        // free space below sees the lever's new stamp and not the units still waiting.
        map->FindUnitsInRadius(m_LocalPosition, radius + kTrapMargin, units);
        for (CMapObject* unit : units)
            map->Remove(unit);
        map->SetStampingFlag(blockingFlag);
        map->BeginUpdate();
        map->Remove(this);
    }
    float fraction = GetFraction();
    if (duration > 0.0f) {
        // The start must be read before SetSecondMorph below overwrites it.
        animationStart = GetMorphParameters()[1];
        animationTarget = fraction;
        // At tick 100 a duration of 10 gives end 111 and speed 0.1. Segment then finds the whole
        // way still to go at tick 101, half of it at 106 and none at 111.
        animationEnd = static_cast<float>(world->GetTick()) + duration + 1.0f;
        animationSpeed = 1.0f / duration;
    } else {
        animationStart = animationTarget = fraction;
        animationEnd = 0.0f;
        animationSpeed = 0.0f;
    }
    // The server takes the final position at once, before bounds and stamp are renewed; the steps
    // between are shown by Segment on clients only.
    SetSecondMorph(fraction);
    ComputeBounds(GetModelName().c_str());
    SetChanged(kChannelLever);
    if (map == nullptr)
        return;
    map->Insert(this);
    map->EndUpdate();
    // Back to 1 before the units go in, so that a lever that does not block leaves its own flag on
    // nobody else's stamp.
    map->SetStampingFlag(1);
    for (CMapObject* unit : units) {
        // Only a unit with no free neighbour is moved and loses its orders; the others go back in
        // where they stood.
        if (!map->HasFreeNeighbour(unit)) {
            unit->m_LocalPosition = map->FindNearestFreePoint(unit, unit->m_LocalPosition);
            world->ResetOrders(unit);
        }
        map->Insert(unit);
    }
}

int CLeverObject::Segment()
{
    CMapObject::Segment();
    CStaticObjectWorld* world = GetStaticObjectWorld(*this);
    if (world == nullptr || world->IsServer())
        return 0;
    // The share of the way still to go: at most all of it, so that an end far beyond this world's
    // tick (a client behind its server, or a hostile one) holds the figure at the start.
    const float t = std::min(1.0f, (animationEnd - static_cast<float>(world->GetTick())) * animationSpeed);
    if (t > 0.0f) {
        // The share t falls from 1 to 0, so with start 0 and target 1 a t of 0.25 shows the figure
        // at 0.75.
        SetSecondMorph(animationTarget - (animationTarget - animationStart) * t);
        world->UnlinkObject(this);
        return 1;
    }
    // Lands exactly on the target; later ticks find it equal and do nothing. A movement sent with
    // speed 0 has no share left and comes straight here.
    if (GetMorphParameters()[1] != animationTarget) {
        SetSecondMorph(animationTarget);
        world->UnlinkObject(this);
    }
    return 0;
}

void CLeverObject::GetUsePoints(std::vector<CVector>& points, float distance)
{
    points.clear();
    const CLeverRecord* record = FindRecord();
    if (record == nullptr || record->pointCount == 0)
        return;
    float m3 = GetMorphParameters()[2];
    CVector axisX;
    CVector axisY;
    CQuaternion::GetAxisX(m_LocalOrientation, axisX);
    CQuaternion::GetAxisY(m_LocalOrientation, axisY);
    for (int i = 0; i < record->pointCount; ++i) {
        float a = record->points[i][0];
        float b = record->points[i][1];
        float length = std::sqrt(a * a + b * b);
        // An offset of length zero has no direction, so its use point is the lever's own position
        // and distance has no effect.
        if (length > 0.0f) {
            a /= length;
            b /= length;
        }
        // The offset (3, 4) has length 5 and direction (0.6, 0.8). With a travel factor of 0.5 and
        // a third morph parameter of 0.5 the length shrinks to 3.75, and a distance of 1 makes the
        // reach 4.75.
        float reach = length * (m3 * record->travelFactor + (1.0f - m3)) + distance;
        CVector point = m_LocalPosition;
        point.x += axisX.x * (a * reach) + axisY.x * (b * reach);
        point.y += axisX.y * (a * reach) + axisY.y * (b * reach);
        point.z += axisX.z * (a * reach) + axisY.z * (b * reach);
        points.push_back(point);
    }
}

// Channel 5.

void CLeverObject::WriteChannels()
{
    CMapObject::WriteChannels();
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelLever);
    if (channel == nullptr)
        return;
    // A movement that was cut short (the shape changed otherwise) is sent as finished.
    if (animationTarget != GetMorphParameters()[1]) {
        // Speed 0 leaves the client no share of the way, so its next Segment jumps to the target.
        animationSpeed = 0.0f;
        animationTarget = GetMorphParameters()[1];
    }
    uint8_t bytes[kLeverChannelBytes];
    PutWord(bytes, static_cast<uint32_t>(lock.kindMask));
    PutWord(bytes + 4, static_cast<uint32_t>(lock.keyId));
    PutWord(bytes + 8, static_cast<uint32_t>(lock.level));
    PutWord(bytes + 12, std::bit_cast<uint32_t>(animationStart));
    PutWord(bytes + 16, std::bit_cast<uint32_t>(animationTarget));
    PutWord(bytes + 20, std::bit_cast<uint32_t>(animationEnd));
    PutWord(bytes + 24, std::bit_cast<uint32_t>(animationSpeed));
    uint8_t unlocked = (GetState() & kArmed) != 0 ? 1 : 0;
    channel->Write(bytes, kLeverChannelBytes);
    channel->Write(&unlocked, 1);
    channel->End();
}

int CLeverObject::ReadChannels(int baseline)
{
    int result = CMapObject::ReadChannels(baseline);
    CUpdateChannel* channel = GetUpdateState().BeginChannel(kChannelLever);
    if (channel == nullptr)
        return result;
    uint8_t bytes[kLeverChannelBytes];
    uint8_t unlocked = 0;
    // The reads must follow the order and sizes of WriteChannels: 28 bytes, then the unlocked
    // byte.
    channel->Read(bytes, kLeverChannelBytes);
    channel->Read(&unlocked, 1);
    bool whole = channel->End();
    lock.kindMask = static_cast<int32_t>(GetWord(bytes));
    lock.keyId = static_cast<int32_t>(GetWord(bytes + 4));
    lock.level = static_cast<int32_t>(GetWord(bytes + 8));
    animationStart = std::bit_cast<float>(GetWord(bytes + 12));
    animationTarget = std::bit_cast<float>(GetWord(bytes + 16));
    animationEnd = std::bit_cast<float>(GetWord(bytes + 20));
    animationSpeed = std::bit_cast<float>(GetWord(bytes + 24));
    // The server sends positions as fractions of the way open and a speed of at most one a tick:
    // anything else (a broken or hostile peer) would carry the figure's shape out of its range.
    auto fraction = [](float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; };
    animationStart = fraction(animationStart);
    animationTarget = fraction(animationTarget);
    animationSpeed = fraction(animationSpeed);
    if (!std::isfinite(animationEnd))
        animationEnd = 0.0f;
    SetState(unlocked != 0 ? GetState() | kArmed : GetState() & ~kArmed);
    // An incomplete channel makes the result 0 but does not skip the steps below.
    result = whole ? result : 0;
    CStaticObjectWorld* world = GetStaticObjectWorld(*this);
    if (world == nullptr)
        return result;
    world->ActivateObject(this);
    const CLeverRecord* record = FindRecord();
    // No sound is played when start and target are equal, as after a change with duration 0.
    if (baseline == 1 && record != nullptr && animationStart != animationTarget)
        world->PlaySound3D(record->moveSound, m_LocalPosition, kSoundNear, kSoundFar);
    return result;
}

// Saves.

void CLeverObject::Save(CDataStream& stream)
{
    // Load reads in this same order. The animation fields are not stored.
    CMapObject::Save(stream);
    stream.WriteInt32(state);
    stream.WriteInt32(count);
    stream.WriteInt32(cyclic);
    lock.Write(stream);
    stream.WriteUInt8(useFlag);
    stream.WriteUInt8(blockingFlag);
}

void CLeverObject::Load(CDataStream& stream)
{
    CMapObject::Load(stream);
    if (!stream.IsOk())
        return;
    int32_t readState = stream.ReadInt32();
    int32_t readCount = stream.ReadInt32();
    int32_t readCyclic = stream.ReadInt32();
    CLockRecord readLock;
    readLock.Read(stream);
    uint8_t readUse = stream.ReadUInt8();
    uint8_t readBlocking = stream.ReadUInt8();
    if (!stream.IsOk())
        return;
    // The lever's members change only once its whole part has been read; a short stream leaves
    // them as they were.
    state = readState;
    count = readCount;
    cyclic = readCyclic;
    lock = readLock;
    useFlag = readUse;
    blockingFlag = readBlocking;
}
