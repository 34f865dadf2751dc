// The server half's part of a saved game: every field in a fixed order, later fields only from the
// stream version that introduced them. Loading reads the whole block into a pending copy first and
// takes it only when the unit's whole save was read, so a cut or damaged save changes nothing; every
// count is checked against the bytes left before anything is allocated.
#include <memory>

#include "core/objects/BaseManager.h"
#include "core/streams/DataStream.h"
#include "core/streams/MemoryStream.h"
#include "world/objects/MapObject.h"
#include "world/objects/WorldServices.h"
#include "world/units/Unit.h"
#include "world/units/server/UnitServer.h"
#include "world/units/server/combat/CombatMath.h"

namespace {

// Bytes per step as WriteSequence lays them out: three single bytes, one filler byte and two
// 32-bit words, 3 + 1 + 4 + 4 = 12.
constexpr int kStepSize = 12;
// An item key and a countdown, four bytes each.
constexpr int kItemSpellEntrySize = 8;
// The word the save stores after the busy-until tick.
constexpr int32_t kFormatMarker = 2;

// Writes the steps only. The sequence's start tick is not included; where it is saved, the caller
// writes it straight after.
void WriteSequence(CDataStream& stream, const CUnitSequence& sequence)
{
    stream.WriteInt32(static_cast<int32_t>(sequence.steps.size()));
    for (const CSequenceStep& step : sequence.steps) {
        stream.WriteUInt8(step.entry);
        stream.WriteUInt8(step.followUp);
        stream.WriteUInt8(step.mark);
        stream.WriteUInt8(0);
        stream.WriteInt32(step.duration);
        stream.WriteInt32(step.mode);
    }
}

bool ReadSequence(CDataStream& stream, CUnitSequence& sequence)
{
    const int32_t count = stream.ReadInt32();
    // The cap on count is tested before the multiplication, so a huge count from a damaged stream
    // never reaches the product. Three steps, for example, need 36 bytes still in the stream.
    if (!stream.IsOk() || count < 0 || count > CUnitServer::kMaxSavedSteps || count * kStepSize > stream.GetRemaining())
        return false;
    sequence.steps.resize(static_cast<size_t>(count));
    for (CSequenceStep& step : sequence.steps) {
        step.entry = stream.ReadUInt8();
        step.followUp = stream.ReadUInt8();
        step.mark = stream.ReadUInt8();
        // Skips the filler byte; without this read the duration would start one byte early.
        stream.ReadUInt8();
        step.duration = stream.ReadInt32();
        step.mode = stream.ReadInt32();
    }
    return stream.IsOk();
}

void WritePosture(CDataStream& stream, const CPosture& posture)
{
    stream.WriteInt32(posture.mode);
    stream.WriteUInt8(posture.stance);
    stream.WriteUInt8(posture.run);
    // Two filler bytes bring the record to 8; ReadSavedPosture reads and drops them.
    stream.WriteUInt16(0);
}

void ReadSavedPosture(CDataStream& stream, CPosture& posture)
{
    posture.mode = stream.ReadInt32();
    posture.stance = stream.ReadUInt8();
    posture.run = stream.ReadUInt8();
    stream.ReadUInt16();
}

// An order as it stands in the stream. The target stays a key here and is looked up only in
// CommitSaved.
struct SSavedOrder {
    int32_t type = static_cast<int32_t>(OrderType::None);
    int32_t param = 0;
    int32_t targetKey = -1;
    float point[3] = {};
    int32_t word = 0;
    uint8_t run = 0;
    uint8_t useSpot = 0;
};

void WriteOrder(CDataStream& stream, const CUnitOrder& order, int32_t version)
{
    stream.WriteInt32(static_cast<int32_t>(order.type));
    stream.WriteInt32(order.param);
    // -1 stands for no target, and FindMapObject turns it back into null.
    stream.WriteInt32(order.target ? order.target->GetKey() : -1);
    for (float value : order.point)
        stream.WriteFloat(value);
    stream.WriteInt32(order.word);
    stream.WriteUInt8(order.run);
    if (version >= CUnitServer::kTargetVectorVersion)
        stream.WriteUInt8(order.useSpot);
}

// The return value covers only the order type; a stream that ran dry is left for the caller to
// test with IsOk.
bool ReadOrder(CDataStream& stream, SSavedOrder& order)
{
    order.type = stream.ReadInt32();
    order.param = stream.ReadInt32();
    order.targetKey = stream.ReadInt32();
    for (float& value : order.point)
        value = stream.ReadFloat();
    order.word = stream.ReadInt32();
    order.run = stream.ReadUInt8();
    if (stream.GetVersion() >= CUnitServer::kTargetVectorVersion)
        order.useSpot = stream.ReadUInt8();
    // CommitSaved casts this number to OrderType without another test, so values outside the range
    // have to be refused here.
    return order.type >= static_cast<int32_t>(OrderType::Stop) && order.type <= static_cast<int32_t>(OrderType::Posture4);
}

// Returns null for key -1, for a missing unit, world or manager, and for an object that is not
// found or is not a map object. Callers can assign the result without checks of their own.
CMapObject* FindMapObject(CUnit* unit, int32_t key)
{
    if (key == -1 || unit == nullptr)
        return nullptr;
    CObjectWorld* world = GetObjectWorld(*unit);
    CBaseManager* manager = world != nullptr ? world->GetMapObjectManager() : nullptr;
    return manager != nullptr ? dynamic_cast<CMapObject*>(manager->FindInstant(key)) : nullptr;
}

} // namespace

// Holds one loaded half between ReadSaved and CommitSaved. The initial values matter: a field that
// an older stream does not contain keeps its default, such as -1 for busyUntil, and is committed
// with it.
struct CUnitServer::SSavedHalf {
    uint8_t holdAll = 0;
    uint8_t holdAction = 0;
    CUnitSequence sequence;
    CUnitPath path;
    CActionPlan plan;
    // In stream order: switch pending, route failed, replan, walk animation set.
    uint8_t switches[4] = {};
    CUnitSequence nextSequence;
    int32_t reactionRequest = -1;
    int32_t motionState = static_cast<int32_t>(MotionState::Idle);
    CPosture posture;
    CPosture wantedPosture;
    int32_t nextAttackTick = 0;
    int32_t lastPursuitTick = 0;
    int32_t runBlocked = 0;
    SSavedOrder current;
    SSavedOrder next;
    CUnitParams params;
    // In stream order: noise, hearing, visibility, sight.
    float factors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t tameStage = 0;
    int32_t savedSide = -1;
    int32_t tamerSide = -1;
    int32_t footstepMask = 15;
    uint32_t knownEnemies = 0;
    CUnitAcks acks;
    uint8_t orderFinished = 0;
    uint8_t deathReported = 0;
    float deathSinkStep = 0.0f;
    int32_t castEffect = -1;
    std::vector<std::pair<int32_t, int32_t>> itemSpells;
    uint8_t waiting = 0;
    int32_t blockingKey = -1;
    int32_t busyUntil = -1;
    uint8_t actionStarted = 0;
    CProtectionTail protectionTail;
    int32_t idleCount = 0;
    CDamageRecord pendingDamage;
    // Filled only when the half had no brain at load time. It is owned here until CommitSaved
    // moves it out; if the copy is discarded, the brain goes with it.
    std::unique_ptr<CUnitBrainLink> brain;
    // Tells commit and drop whether a brain has read its block and so has pending data to settle.
    bool brainRead = false;
};

// SSavedHalf is complete only in this source file, so the delete has to stand here for its members
// to be destroyed properly.
void CUnitServer::SSavedHalfDeleter::operator()(SSavedHalf* saved) const
{
    delete saved;
}

// Untame runs while the tame stage and both sides still hold their values; they are reset after
// it. A pending saved half is discarded as well.
void CUnitServer::ResetCombat()
{
    m_Plan.Clear();
    ClearDamageRecord(m_PendingDamage);
    RemoveCastEffect();
    m_ProtectionTail = CProtectionTail{};
    Untame();
    m_TameStage = 0;
    m_SavedSide = -1;
    m_TamerSide = -1;
    m_ItemSpells.clear();
    m_SavedHalf.reset();
}

void CUnitServer::Save(CDataStream& stream)
{
    SaveFormat(stream, CDataStream::kCurrentVersion);
}

// Writes the layout of the given version. ReadHalf must read the same fields in the same order
// under the same version tests, because the stream carries no field names and one mismatch shifts
// everything behind it.
void CUnitServer::SaveFormat(CDataStream& stream, int32_t version)
{
    stream.WriteUInt8(m_HoldAll);
    stream.WriteUInt8(m_HoldAction);
    WriteSequence(stream, m_Sequence);
    stream.WriteInt32(m_Sequence.startTick);
    m_Path.Save(stream);
    WriteSequence(stream, m_Plan.sequence);
    stream.WriteInt32(m_Plan.sequence.startTick);
    stream.WriteInt32(m_Plan.startTick);
    stream.WriteInt32(m_Plan.hitTick);
    stream.WriteInt32(m_Plan.targetKey);
    stream.WriteInt32(m_Plan.location);
    stream.WriteFloat(m_Plan.reachSquared);
    stream.WriteUInt8(m_Plan.casts);
    stream.WriteUInt8(m_Plan.calledShot);
    stream.WriteInt32(m_Plan.school);
    if (version >= kTargetVectorVersion) {
        stream.WriteFloat(m_Plan.targetVector.x);
        stream.WriteFloat(m_Plan.targetVector.y);
        stream.WriteFloat(m_Plan.targetVector.z);
    }
    stream.WriteUInt8(m_SwitchPending);
    stream.WriteUInt8(m_RouteFailed);
    stream.WriteUInt8(m_Replan);
    stream.WriteUInt8(m_WalkAnimationSet);
    WriteSequence(stream, m_NextSequence);
    stream.WriteInt32(m_NextSequence.startTick);
    stream.WriteInt32(m_ReactionRequest);
    stream.WriteInt32(static_cast<int32_t>(m_MotionState));
    WritePosture(stream, m_Posture);
    WritePosture(stream, m_WantedPosture);
    stream.WriteInt32(m_NextAttackTick);
    stream.WriteInt32(m_LastPursuitTick);
    stream.WriteInt32(m_RunBlocked);
    WriteOrder(stream, m_Current, version);
    WriteOrder(stream, m_Next, version);
    if (version >= CDataStream::kCurrentVersion) {
        m_Params.Save(stream);
    } else {
        // Older records are the first bytes of the image.
        CMemoryStream image;
        // The whole image is built in memory, and only as many leading bytes as the older
        // version's record had are copied to the stream.
        m_Params.Save(image);
        stream.Write(image.GetBuffer(), CUnitParams::GetImageSize(version));
    }
    stream.WriteFloat(m_NoiseFactor);
    stream.WriteFloat(m_HearingFactor);
    stream.WriteFloat(m_VisibilityFactor);
    stream.WriteFloat(m_SightFactor);
    stream.WriteInt32(m_TameStage);
    stream.WriteInt32(m_SavedSide);
    stream.WriteInt32(m_TamerSide);
    stream.WriteInt32(m_FootstepMask);
    stream.WriteUInt32(m_KnownEnemies);
    // The brain's block stands in every save, also of a half that has not ticked yet.
    if (!m_BrainMade) {
        // Saving can therefore change the half: a brain is created here if none was made before,
        // and the flag stops a second attempt.
        m_BrainMade = 1;
        if (CServerUnitWorld* world = GetServerWorld())
            m_Brain = world->CreateBrain(this);
    }
    if (CCombatBrain* brain = GetCombatBrain())
        brain->Save(stream);
    m_Acks.Save(stream);
    stream.WriteUInt8(m_OrderFinished);
    stream.WriteUInt8(m_DeathReported);
    stream.WriteFloat(m_DeathSinkStep);
    stream.WriteInt32(m_CastEffect);
    stream.WriteInt32(static_cast<int32_t>(m_ItemSpells.size()));
    for (const CItemSpellEntry& entry : m_ItemSpells) {
        // An entry whose item is gone is still written, with key -1, so the count above stays
        // true. The keep flag is not saved; CommitSaved sets it to 1.
        stream.WriteInt32(entry.item ? entry.item->GetKey() : -1);
        stream.WriteInt32(entry.countdown);
    }
    stream.WriteUInt8(m_Waiting);
    stream.WriteInt32(m_BlockingUnit ? m_BlockingUnit->GetKey() : -1);
    // From here on each field depends on its own version, and an older layout simply lacks it.
    // ReadHalf has the same tests in the same order.
    if (version >= kBusyUntilVersion)
        stream.WriteInt32(m_BusyUntil);
    if (version >= kTargetVectorVersion)
        stream.WriteInt32(kFormatMarker);
    if (version >= kActionStartedVersion)
        stream.WriteUInt8(m_ActionStarted);
    if (version >= kProtectionTailVersion)
        for (int16_t value : m_ProtectionTail.values)
            stream.WriteInt16(value);
    if (version >= kIdleCountVersion)
        stream.WriteInt32(m_IdleCount);
    if (version >= kPendingDamageVersion)
        SaveDamageRecord(stream, m_PendingDamage);
}

// Mirrors SaveFormat and fills only the pending copy, apart from a brain already installed, which
// keeps its own pending data. On false the copy may be half filled, and ReadSaved throws it away.
bool CUnitServer::ReadHalf(CDataStream& stream, SSavedHalf& s)
{
    const int32_t version = stream.GetVersion();
    s.holdAll = stream.ReadUInt8();
    s.holdAction = stream.ReadUInt8();
    if (!ReadSequence(stream, s.sequence))
        return false;
    s.sequence.startTick = stream.ReadInt32();
    if (!stream.IsOk() || !s.path.Load(stream) || !ReadSequence(stream, s.plan.sequence))
        return false;
    s.plan.sequence.startTick = stream.ReadInt32();
    s.plan.startTick = stream.ReadInt32();
    s.plan.hitTick = stream.ReadInt32();
    s.plan.targetKey = stream.ReadInt32();
    s.plan.location = stream.ReadInt32();
    s.plan.reachSquared = stream.ReadFloat();
    s.plan.casts = stream.ReadUInt8();
    s.plan.calledShot = stream.ReadUInt8();
    s.plan.school = stream.ReadInt32();
    if (version >= kTargetVectorVersion) {
        s.plan.targetVector.x = stream.ReadFloat();
        s.plan.targetVector.y = stream.ReadFloat();
        s.plan.targetVector.z = stream.ReadFloat();
    }
    for (uint8_t& flag : s.switches)
        flag = stream.ReadUInt8();
    // The stream state is tested before another variable-length block is read, so a failure in the
    // fixed fields stops the load here.
    if (!stream.IsOk() || !ReadSequence(stream, s.nextSequence))
        return false;
    s.nextSequence.startTick = stream.ReadInt32();
    s.reactionRequest = stream.ReadInt32();
    s.motionState = stream.ReadInt32();
    // CommitSaved casts this value to MotionState unchecked, so the range is enforced now.
    if (s.motionState < 0 || s.motionState > static_cast<int32_t>(MotionState::Idle))
        return false;
    ReadSavedPosture(stream, s.posture);
    ReadSavedPosture(stream, s.wantedPosture);
    s.nextAttackTick = stream.ReadInt32();
    s.lastPursuitTick = stream.ReadInt32();
    s.runBlocked = stream.ReadInt32();
    if (!ReadOrder(stream, s.current) || !ReadOrder(stream, s.next) || !stream.IsOk())
        return false;
    // Starts from the current parameters, so whatever Load does not set keeps its present value.
    s.params = m_Params;
    if (!s.params.Load(stream))
        return false;
    // Streams older than this version get the fixed maximum from the unit's present maximum hit
    // points.
    if (version < kFixedHitPointsVersion && m_Unit != nullptr)
        s.params.fixedMaxHitPoints = m_Unit->GetDefence().maxHitPoints;
    for (float& factor : s.factors)
        factor = stream.ReadFloat();
    s.tameStage = stream.ReadInt32();
    s.savedSide = stream.ReadInt32();
    s.tamerSide = stream.ReadInt32();
    s.footstepMask = stream.ReadInt32();
    s.knownEnemies = stream.ReadUInt32();
    // Only tame stages 0 to 3 are accepted; any other value fails the load.
    if (!stream.IsOk() || s.tameStage < 0 || s.tameStage > 3)
        return false;
    // A half that has not met its world yet reads into the brain it will get; the brain is only
    // installed when the whole save was read.
    if (!m_BrainMade)
        if (CServerUnitWorld* world = GetServerWorld())
            s.brain = world->CreateBrain(this);
    // Reads into the installed brain if there is one, else into the new one held by the copy. If
    // neither is a combat brain the cast gives null and no block is read, just as SaveFormat
    // writes none without a combat brain.
    CUnitBrainLink* reader = m_BrainMade ? m_Brain.get() : s.brain.get();
    if (auto* brain = dynamic_cast<CCombatBrain*>(reader)) {
        if (!brain->ReadSaved(stream))
            return false;
        s.brainRead = true;
    }
    if (!s.acks.Load(stream))
        return false;
    s.orderFinished = stream.ReadUInt8();
    s.deathReported = stream.ReadUInt8();
    s.deathSinkStep = stream.ReadFloat();
    s.castEffect = stream.ReadInt32();
    const int32_t count = stream.ReadInt32();
    // Dividing the remaining bytes avoids an overflow that multiplying the count could cause. With
    // 20 bytes left, 20 / 8 allows two entries, so a count of 3 is refused.
    if (!stream.IsOk() || count < 0 || count > stream.GetRemaining() / kItemSpellEntrySize)
        return false;
    s.itemSpells.assign(static_cast<size_t>(count), {-1, 0});
    for (auto& [key, countdown] : s.itemSpells) {
        key = stream.ReadInt32();
        countdown = stream.ReadInt32();
    }
    s.waiting = stream.ReadUInt8();
    s.blockingKey = stream.ReadInt32();
    if (version >= kBusyUntilVersion)
        s.busyUntil = stream.ReadInt32();
    // The format marker is read only to move past it; its value is not checked.
    if (version >= kTargetVectorVersion)
        stream.ReadInt32();
    if (version >= kActionStartedVersion)
        s.actionStarted = stream.ReadUInt8();
    if (version >= kProtectionTailVersion)
        for (int16_t& value : s.protectionTail.values)
            value = stream.ReadInt16();
    if (version >= kIdleCountVersion)
        s.idleCount = stream.ReadInt32();
    // Cleared first, so that a stream without this record leaves no pending damage.
    ClearDamageRecord(s.pendingDamage);
    if (version >= kPendingDamageVersion)
        s.pendingDamage = LoadDamageRecord(stream);
    return stream.IsOk();
}

// First of two steps: the live fields stay as they are until CommitSaved. A success replaces an
// earlier pending copy, while a failure removes it and marks the stream as bad for whoever reads
// on.
bool CUnitServer::ReadSaved(CDataStream& stream)
{
    std::unique_ptr<SSavedHalf, SSavedHalfDeleter> saved(new SSavedHalf);
    if (!ReadHalf(stream, *saved)) {
        stream.SetOk(false);
        // Only an installed brain has to be told to forget what it read. A brain made for this
        // load belongs to the copy and is destroyed with it on return.
        if (saved->brainRead && m_BrainMade)
            if (CCombatBrain* brain = GetCombatBrain())
                brain->DropSaved();
        m_SavedHalf.reset();
        return false;
    }
    m_SavedHalf = std::move(saved);
    return true;
}

// The other way to end a successful ReadSaved: the pending copy and the installed brain's pending
// data are given up. With nothing pending it does nothing.
void CUnitServer::DropSaved()
{
    if (m_SavedHalf && m_SavedHalf->brainRead && m_BrainMade)
        if (CCombatBrain* brain = GetCombatBrain())
            brain->DropSaved();
    m_SavedHalf.reset();
}

// Second step of loading. It has no way to report failure, which is why ReadHalf checks ranges
// beforehand. Keys become objects only now, so the objects they name must already be registered; a
// key that finds nothing leaves the reference empty.
void CUnitServer::CommitSaved()
{
    if (!m_SavedHalf)
        return;
    SSavedHalf& s = *m_SavedHalf;
    auto takeOrder = [this](CUnitOrder& order, const SSavedOrder& saved) {
        order.Clear();
        order.type = static_cast<OrderType>(saved.type);
        order.param = saved.param;
        order.target.Assign(FindMapObject(m_Unit, saved.targetKey));
        for (int i = 0; i < 3; ++i)
            order.point[i] = saved.point[i];
        order.word = saved.word;
        order.run = saved.run;
        order.useSpot = saved.useSpot;
    };
    m_HoldAll = s.holdAll;
    m_HoldAction = s.holdAction;
    m_Sequence = std::move(s.sequence);
    m_Path = std::move(s.path);
    m_Plan = std::move(s.plan);
    // The indexes follow the order in which SaveFormat writes the four flags.
    m_SwitchPending = s.switches[0];
    m_RouteFailed = s.switches[1];
    m_Replan = s.switches[2];
    m_WalkAnimationSet = s.switches[3];
    m_NextSequence = std::move(s.nextSequence);
    m_ReactionRequest = s.reactionRequest;
    m_MotionState = static_cast<MotionState>(s.motionState);
    m_Posture = s.posture;
    m_WantedPosture = s.wantedPosture;
    m_NextAttackTick = s.nextAttackTick;
    m_LastPursuitTick = s.lastPursuitTick;
    m_RunBlocked = s.runBlocked;
    takeOrder(m_Current, s.current);
    takeOrder(m_Next, s.next);
    m_Params = s.params;
    m_NoiseFactor = s.factors[0];
    m_HearingFactor = s.factors[1];
    m_VisibilityFactor = s.factors[2];
    m_SightFactor = s.factors[3];
    m_TameStage = s.tameStage;
    m_SavedSide = s.savedSide;
    m_TamerSide = s.tamerSide;
    m_FootstepMask = s.footstepMask;
    m_KnownEnemies = s.knownEnemies;
    // The new brain must be installed before the next step, because GetCombatBrain has to find it
    // for its pending data to be committed.
    if (!m_BrainMade && s.brain) {
        m_Brain = std::move(s.brain);
        m_BrainMade = 1;
    }
    if (s.brainRead)
        if (CCombatBrain* brain = GetCombatBrain())
            brain->CommitSaved();
    m_Acks = s.acks;
    m_OrderFinished = s.orderFinished;
    m_DeathReported = s.deathReported;
    m_DeathSinkStep = s.deathSinkStep;
    m_CastEffect = s.castEffect;
    CUnitWorld* world = m_Unit != nullptr ? GetUnitWorld(*m_Unit) : nullptr;
    CUnitItemManager* items = world != nullptr ? world->GetItemManager() : nullptr;
    // Entries are created empty first, so one whose item cannot be found still keeps its place and
    // its countdown.
    m_ItemSpells.assign(s.itemSpells.size(), CItemSpellEntry{});
    for (size_t i = 0; i < s.itemSpells.size(); ++i) {
        const auto& [key, countdown] = s.itemSpells[i];
        if (key != -1 && items != nullptr)
            m_ItemSpells[i].item.Assign(items->FindItem(key));
        m_ItemSpells[i].countdown = countdown;
        m_ItemSpells[i].keep = 1;
    }
    m_Waiting = s.waiting;
    m_BlockingUnit.Assign(FindMapObject(m_Unit, s.blockingKey));
    m_BusyUntil = s.busyUntil;
    m_ActionStarted = s.actionStarted;
    m_ProtectionTail = s.protectionTail;
    m_IdleCount = s.idleCount;
    m_PendingDamage = s.pendingDamage;
    // Released last, because s refers to this object throughout the method. It also makes a second
    // call return at once.
    m_SavedHalf.reset();
}
