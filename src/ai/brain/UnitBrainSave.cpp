// The brain in the unit's save. Older streams lack later fields; what they lack keeps its default.
#include "ai/brain/BrainMath.h"
#include "ai/brain/UnitBrain.h"
#include "runtime/GameRules.h"
#include "core/streams/DataStream.h"
#include "world/units/Unit.h"

using namespace brain_math;

namespace {

// A count read from the stream that the bytes left can hold at the given size each.
bool ReadSavedCount(CDataStream& stream, int32_t itemSize, int32_t& count)
{
    count = stream.ReadInt32();
    // The product is taken in 64 bits so a large count cannot overflow. Three items of 16 bytes
    // need 48 bytes left. Callers size their vectors from the count, so it must be checked before
    // any allocation.
    return stream.IsOk() && count >= 0 && count <= CUnitBrain::kMaxSavedItems &&
           stream.GetRemaining() >= static_cast<int64_t>(itemSize) * count;
}

} // namespace

void WriteSavedPoint(CDataStream& stream, const CVector& point)
{
    stream.WriteFloat(point.x);
    stream.WriteFloat(point.y);
    stream.WriteFloat(point.z);
}

CVector ReadSavedPoint(CDataStream& stream)
{
    CVector point;
    point.x = stream.ReadFloat();
    point.y = stream.ReadFloat();
    point.z = stream.ReadFloat();
    return point;
}

// The field order and sizes must match ReadLookSteps, which also relies on the saved item size to
// check the count.
void CUnitBrain::WriteLookSteps(CDataStream& stream, const std::vector<SLookStep>& looks)
{
    stream.WriteInt32(static_cast<int32_t>(looks.size()));
    for (const SLookStep& step : looks) {
        stream.WriteFloat(step.heading);
        stream.WriteFloat(step.turnParameter);
        stream.WriteFloat(step.stay);
        stream.WriteUInt8(step.posture);
    }
}

bool CUnitBrain::ReadLookSteps(CDataStream& stream, std::vector<SLookStep>& looks)
{
    // Streams up to kLookPostureVersion have no posture byte. The flag picks both the item size
    // for the count check and whether the byte is read; otherwise posture is 0.
    const bool withPosture = stream.GetVersion() > kLookPostureVersion;
    int32_t count = 0;
    if (!ReadSavedCount(stream, withPosture ? SLookStep::kSavedSize : SLookStep::kOldSavedSize, count))
        return false;
    looks.assign(static_cast<size_t>(count), SLookStep());
    for (SLookStep& step : looks) {
        step.heading = stream.ReadFloat();
        step.turnParameter = stream.ReadFloat();
        step.stay = stream.ReadFloat();
        step.posture = withPosture ? stream.ReadUInt8() : 0;
    }
    return stream.IsOk();
}

CMapObject* CUnitBrain::FindObject(int32_t key) const
{
    // The key -1 stands for no object, so the world is not searched.
    if (key == -1)
        return nullptr;
    CBrainWorld* world = GetBrainWorld(GetUnit());
    return world != nullptr ? world->FindObjectByKey(key) : nullptr;
}

// The write order is the format, and Load reads the same sequence. Objects are stored by key and
// looked up again on loading.
void CUnitBrain::SaveBrain(CDataStream& stream) const
{
    stream.WriteInt32(static_cast<int32_t>(m_Action));
    WriteSavedPoint(stream, m_Stop.point);
    WriteLookSteps(stream, m_Stop.looks);
    stream.WriteInt32(m_LookTimer);
    stream.WriteInt32(m_ActionObject.GetKey());
    stream.WriteInt32(m_Attention.GetKey());
    stream.WriteFloat(m_CallRadius);
    stream.WriteFloat(m_NearLeash);
    stream.WriteFloat(m_FarLeash);
    stream.WriteFloat(m_Pace);
    WriteSavedPoint(stream, m_PreviousWaypoint);
    WriteSavedPoint(stream, m_CurrentWaypoint);
    stream.WriteInt32(m_AlertMode);
    stream.WriteInt32(static_cast<int32_t>(m_Motivations.size()));
    // The current motivation is saved as its index in the list, found by identity, and stays -1 if
    // none matches.
    int32_t current = -1;
    for (size_t i = 0; i < m_Motivations.size(); ++i)
        if (m_Motivations[i].Get() == m_Current.Get())
            current = static_cast<int32_t>(i);
    stream.WriteInt32(current);
    for (const CSharedRef<CMotivation>& motivation : m_Motivations) {
        // The type id goes before the motivation's own data, because Load needs it to create the
        // object that reads the rest.
        stream.WriteInt32(static_cast<int32_t>(motivation->GetType()));
        motivation->Save(stream);
    }
    m_Perception.Save(stream);
    stream.WriteUInt8(m_Alerted);
    stream.WriteUInt8(m_AlarmSlot);
    stream.WriteInt32(static_cast<int32_t>(m_Records.size()));
    for (const CUnitAIRecord& record : m_Records)
        record.Save(stream);
    stream.WriteInt32(m_AlarmCountdown);
    stream.WriteUInt8(m_WakesOnAlarm);
    m_Options.Save(stream);
    stream.WriteUInt8(m_RecordIndex);
}

// Fills the brain in the order SaveBrain writes. A false result can come after some fields were
// already replaced, which is why ReadSaved tries the stream on a scratch brain first.
bool CUnitBrain::Load(CDataStream& stream)
{
    ResetMotivations();
    const int32_t version = stream.GetVersion();
    const int32_t action = stream.ReadInt32();
    CPointQuery stop;
    stop.point = ReadSavedPoint(stream);
    // The action is checked against the enum's range before the cast, and the stop is read into a
    // local, so a failure here leaves m_Action and m_Stop unchanged.
    if (!stream.IsOk() || action < 0 || action > static_cast<int32_t>(BrainAction::Following) ||
        !ReadLookSteps(stream, stop.looks))
        return false;
    m_Action = static_cast<BrainAction>(action);
    m_Stop = std::move(stop);
    m_LookTimer = stream.ReadInt32();
    const int32_t actionKey = stream.ReadInt32();
    const int32_t attentionKey = stream.ReadInt32();
    m_CallRadius = stream.ReadFloat();
    m_NearLeash = stream.ReadFloat();
    m_FarLeash = stream.ReadFloat();
    m_Pace = stream.ReadFloat();
    m_PreviousWaypoint = ReadSavedPoint(stream);
    m_CurrentWaypoint = ReadSavedPoint(stream);
    m_AlertMode = stream.ReadInt32();
    int32_t count = 0;
    // A motivation takes at least its 4-byte type id.
    if (!ReadSavedCount(stream, 4, count))
        return false;
    m_ActionObject = FindObject(actionKey);
    m_Attention = FindObject(attentionKey);
    const int32_t currentIndex = stream.ReadInt32();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = stream.ReadInt32();
        CMotivation* motivation = stream.IsOk() ? CMotivation::Create(type) : nullptr;
        // An unknown type ends the brain here; the unit goes on with what was read.
        if (motivation == nullptr)
            return stream.IsOk();
        // The reference holds the new motivation from here on, so it is released if its Load
        // fails.
        CSharedRef<CMotivation> held(motivation);
        if (!motivation->Load(stream, *this))
            return false;
        // A saved index of -1 matches no motivation, so m_Current is not set by this loop.
        if (i == currentIndex)
            m_Current = held;
        m_Motivations.push_back(std::move(held));
        m_HasPlayerMotivation = m_HasPlayerMotivation || motivation->GetType() == MotivationType::Player;
    }
    if (!m_Perception.Load(stream, [this](int32_t key) { return FindObject(key); }))
        return false;
    m_Alerted = stream.ReadUInt8();
    m_AlarmSlot = stream.ReadUInt8();
    // Each record checks its own lengths.
    if (!ReadSavedCount(stream, 4, count))
        return false;
    // The records are read into a local list and replace m_Records only once all of them have
    // loaded.
    std::vector<CUnitAIRecord> records(static_cast<size_t>(count));
    for (CUnitAIRecord& record : records)
        if (!record.Load(stream))
            return false;
    m_Records = std::move(records);
    m_AlarmCountdown = stream.ReadInt32();
    m_WakesOnAlarm = stream.ReadUInt8();
    if (!stream.IsOk())
        return false;
    // The default marker is replaced as in ApplyRecord, so a loaded brain follows the present game
    // rules.
    if (m_CallRadius == g_gameRules.callForHelpRadiusDefault)
        m_CallRadius = g_gameRules.callForHelpRadius;
    if (!m_Options.Load(stream))
        return false;
    // Older streams end before the record index, and reading it anyway would consume bytes that
    // belong to whatever follows.
    if (version >= kRecordIndexVersion) {
        m_RecordIndex = stream.ReadUInt8();
        if (!stream.IsOk())
            return false;
    }
    return true;
}

// The saved brain carries no length, so a scratch brain parses it to find where it ends and
// whether it is readable. The raw bytes are then copied into m_Pending, and this brain's behaviour
// stays as it was until CommitSaved.
bool CUnitBrain::ReadSaved(CDataStream& stream)
{
    // Bytes kept from an earlier call are dropped first, so a failed read leaves nothing for
    // CommitSaved to apply.
    DropSaved();
    const int start = stream.GetPosition();
    CUnitBrain scratch(m_Half);
    scratch.SetActions(m_Actions);
    if (!scratch.Load(stream))
        return false;
    const int end = stream.GetPosition();
    m_Pending.resize(static_cast<size_t>(end - start));
    // Going back and reading the same bytes also leaves the stream just past the brain, ready for
    // the next reader.
    stream.Seek(start);
    if (stream.Read(m_Pending.data(), end - start) != end - start)
        return false;
    m_PendingVersion = stream.GetVersion();
    m_HasPending = true;
    return true;
}

// Replays the kept bytes into this brain. Without pending bytes it does nothing, so a second call
// is harmless.
void CUnitBrain::CommitSaved()
{
    if (!m_HasPending)
        return;
    CMemoryStream bytes;
    bytes.Write(m_Pending.data(), static_cast<int>(m_Pending.size()));
    bytes.Seek(0);
    // The layout depends on the stream version, so the memory stream must carry the version of the
    // save and not its own.
    bytes.SetVersion(m_PendingVersion);
    // The bytes were already copied into the memory stream, so the pending copy can go before
    // loading.
    DropSaved();
    Load(bytes);
}

void CUnitBrain::DropSaved()
{
    m_Pending.clear();
    m_HasPending = false;
}
