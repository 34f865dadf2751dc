/*
 * Keeps the state that a world object shares between server and client, and moves it through
 * update channels and saves. Changes to effects and shape mark a channel through SetChanged; the
 * write methods then run WriteChannels, and ReadUpdate runs ReadChannels, which must take the same
 * fields in the same order. Shape effects are worked out afresh from baseShape, so the morph
 * parameters are a result and baseShape is the source. Loading is staged: ReadSaved fills a
 * holder, then CommitSaved takes it or DropSaved forgets the half's pending part.
 */
#include "world/objects/MapObject.h"
#include "world/objects/MapObjectManager.h"

#include <algorithm>
#include <bit>

#include "core/objects/BaseManager.h"
#include "core/streams/DataStream.h"
#include "world/objects/MapObjectServer.h"
#include "world/objects/MapObjectSpecific.h"
#include "core/streams/ObjectStreams.h"

namespace {

constexpr int32_t kHalfKindMap = 71;
constexpr float kShapeStep = 0.4f;
// Morph parameters, position and orientation travel as little-endian float images.
constexpr int kFloatSize = 4;

// The caller provides count * 4 bytes. 1.0f has the bits 0x3F800000 and goes out as 00 00 80 3F.
void PutFloats(uint8_t* out, const float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t bits = std::bit_cast<uint32_t>(values[i]);
        for (int b = 0; b < kFloatSize; ++b)
            out[i * kFloatSize + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
}

void GetFloats(const uint8_t* in, float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t bits = 0;
        for (int b = 0; b < kFloatSize; ++b)
            bits |= static_cast<uint32_t>(in[i * kFloatSize + b]) << (8 * b);
        values[i] = std::bit_cast<float>(bits);
    }
}

bool IsShapeEffect(uint8_t type)
{
    return type == CMapObject::kEffectGrow || type == CMapObject::kEffectShrink ||
           type == CMapObject::kEffectEnlarge || type == CMapObject::kEffectReduce;
}

// Grows by steps of 0.4 and never goes below 0.
float Shaped(float value, int steps)
{
    // A value of 0.5 with -2 steps comes to -0.3 and is returned as 0. A NaN also becomes 0, since
    // it fails the comparison.
    float shaped = value + kShapeStep * static_cast<float>(steps);
    return shaped > 0.0f ? shaped : 0.0f;
}

} // namespace

CMapObject::CMapObject()
{
    m_Update.Reset();
}

CMapObject::~CMapObject() = default;

int CMapObject::Init()
{
    CObject3D::Init();
    if (m_MapHalf != nullptr) {
        // The half is counted and may outlive our reference, so its pointer back to this object is
        // cleared before the reference is given up.
        m_MapHalf->SetObject(nullptr);
        ReleaseObjectRef(m_MapHalf);
    }
    summary.Clear();
    factor = 1.0f;
    m_Update.SetChannelCount(kChannelCount);
    m_Update.Reset();
    m_ChangedTick = -1;
    // Assigning a new vector gives back the storage too, which clear() would keep.
    m_Effects = std::vector<CMapObjectEffect>();
    activityCountdown = 5;
    questName.clear();
    std::fill(std::begin(baseShape), std::end(baseShape), 0.0f);
    return 1;
}

void CMapObject::Done()
{
    m_Effects = std::vector<CMapObjectEffect>();
    if (m_MapHalf != nullptr) {
        m_MapHalf->SetObject(nullptr);
        ReleaseObjectRef(m_MapHalf);
    }
    CObject3D::Done();
}

int CMapObject::Segment()
{
    if (m_MapHalf != nullptr)
        m_MapHalf->Segment();
    return 1;
}

void CMapObject::AttachHalf(CBaseObject* half)
{
    // Type 71 is claimed here for good: a half with that number that is not a CMapObjectSpecific
    // is ignored and not passed on to the 3D object.
    if (half == nullptr || half->GetType() != kHalfKindMap) {
        CObject3D::AttachHalf(half);
        return;
    }
    auto* mapHalf = dynamic_cast<CMapObjectSpecific*>(half);
    if (mapHalf == nullptr)
        return;
    // The new half is counted before the old one is released. If the same half is attached again,
    // releasing first could drop its last reference and destroy it.
    mapHalf->AddRef();
    if (m_MapHalf != nullptr) {
        m_MapHalf->SetObject(nullptr);
        m_MapHalf->Release();
    }
    m_MapHalf = mapHalf;
    // Must come after the old half was detached: when both are the same half, the step above has
    // just cleared this pointer.
    m_MapHalf->SetObject(this);
}

// Effects.

void CMapObject::AddEffect(const CMapObjectEffect& effect)
{
    // The effect joins the list first because the steps below read the list. Effects of the same
    // type are not merged; each stays as its own entry.
    m_Effects.push_back(effect);
    SetChanged(kChannelEffects);
    bool full = IsShapeEffect(effect.type);
    RecalculateParameters(full);
    if (effect.type == kEffectStun || effect.type == kEffectHold)
        SetFrozen(true);
    UpdateEffectFlags();
    // Only the four shape types can alter the morph parameters, so other effects leave channel 1
    // unmarked.
    if (full)
        UpdateEffects();
}

void CMapObject::ClearEffects()
{
    m_Effects = std::vector<CMapObjectEffect>();
    SetChanged(kChannelEffects);
    RecalculateParameters(true);
    SetFrozen(false);
    // With the list now empty, this puts the morph parameters back to baseShape and marks channel
    // 1.
    UpdateEffects();
}

void CMapObject::RemoveEffectAt(size_t index)
{
    // The type is copied out because the erase below destroys the entry. The index is not checked,
    // so the caller must pass one inside the list.
    uint8_t type = m_Effects[index].type;
    m_Effects.erase(m_Effects.begin() + static_cast<std::ptrdiff_t>(index));
    bool full = IsShapeEffect(type);
    if (full)
        UpdateEffects();
    SetChanged(kChannelEffects);
    RecalculateParameters(full);
    UpdateEffectFlags();
    // Tested after the removal, so an object under both stun and hold stays frozen until the last
    // such effect has gone.
    if (!HasHoldingEffect())
        SetFrozen(false);
}

bool CMapObject::HasHoldingEffect() const
{
    return HasEffect(kEffectStun) || HasEffect(kEffectHold);
}

int CMapObject::HasEffect(uint8_t type) const
{
    // Answers exactly 1 or 0 however many effects match, because UpdateEffects subtracts these
    // answers: two grow effects count as one step.
    return std::any_of(m_Effects.begin(), m_Effects.end(), [type](const CMapObjectEffect& e) { return e.type == type; })
               ? 1
               : 0;
}

float CMapObject::GetEffectValue(uint8_t type) const
{
    // Effects of one type do not add up: values 2 and 5 give 5. The result is 0 when there is no
    // match or no value above 0.
    float largest = 0.0f;
    for (const CMapObjectEffect& effect : m_Effects)
        if (effect.type == type && effect.value > largest)
            largest = effect.value;
    return largest;
}

void CMapObject::ApplyMorph()
{
    SetMorphParameters(baseShape[0], baseShape[1], baseShape[2]);
}

void CMapObject::UpdateEffects()
{
    // Starting again from the base shape keeps repeated calls from piling up steps.
    ApplyMorph();
    // Both a and b lie between -1 and 1, and opposite effects cancel out.
    int a = HasEffect(kEffectGrow) - HasEffect(kEffectShrink);
    int b = HasEffect(kEffectEnlarge) - HasEffect(kEffectReduce);
    const float* morph = GetMorphParameters();
    float shaped[3] = {morph[0], morph[1], morph[2]};
    // Enlarge or reduce acts on all three parameters and takes grow or shrink in with it. Enlarge
    // with grow gives s = 2 and adds 0.8 to each; enlarge with shrink gives s = 0 and leaves the
    // base shape.
    if (b != 0) {
        int s = a + b;
        if (s != 0)
            for (float& value : shaped)
                value = Shaped(value, s);
    } else if (a != 0) {
        // Grow or shrink alone moves the first parameter by 0.4 and, for kinds other than Human,
        // the third as well; the second stays as it is.
        shaped[0] = Shaped(shaped[0], a);
        if (GetType() != TypeNumber(ObjectKind::Human))
            shaped[2] = Shaped(shaped[2], a);
    }
    SetMorphParameters(shaped[0], shaped[1], shaped[2]);
    SetChanged(kChannelShape);
}

// The halves.

int CMapObject::ApplyHit(const CDamageRecord&, CMapObject*, CMapObject*)
{
    // Blows land on units alone; any other object only answers its half's query. Spells and
    // arrows damage objects through the world instead.
    return m_MapHalf != nullptr ? m_MapHalf->Query(0, 0) : 0;
}

int CMapObject::SyncSummary()
{
    // The cast yields null both for no half and for a half of another class, so either case leaves
    // the summary as it was.
    auto* server = dynamic_cast<CMapObjectServer*>(m_MapHalf);
    if (server == nullptr)
        return 0;
    server->defence.FillSummary(summary);
    return 1;
}

int CMapObject::SetDefenceRecord(const CDefenceRecord& record)
{
    auto* server = dynamic_cast<CMapObjectServer*>(m_MapHalf);
    // Without a server half the record is not kept anywhere; with no half at all the answer is 0.
    if (server == nullptr)
        return m_MapHalf != nullptr ? static_cast<int>(m_MapHalf->GetClassId()) : 0;
    server->SetDefence(record);
    return 1;
}

void CMapObject::ClearDefenceFirstValues()
{
    // Changes the server half's record only: the summary is not refilled and no channel is marked
    // here.
    if (auto* server = dynamic_cast<CMapObjectServer*>(m_MapHalf))
        for (CDefencePair& pair : server->defence.kinds)
            pair.first = 0.0f;
}

bool CMapObject::ApplyScience(const CLockRecord*, CMapObject*)
{
    return false;
}

int CMapObject::CanApplyScience(const CLockRecord*)
{
    return 0;
}

void CMapObject::GetUsePoints(std::vector<CVector>& points, float)
{
    points.clear();
}

void CMapObject::ShowQuestState(int state)
{
    if (m_MapHalf != nullptr)
        m_MapHalf->ShowQuestState(state);
}

void CMapObject::SetQuestState(float value)
{
    // Compares for exact values: 0 and 1 map to themselves and anything else, such as 0.5, to
    // state 2.
    ShowQuestState(value == 0.0f ? 0 : value == 1.0f ? 1 : 2);
}

int CMapObject::NotifyHalf()
{
    if (m_MapHalf != nullptr)
        m_MapHalf->Notify();
    return 1;
}

bool CMapObject::IsDead()
{
    return m_MapHalf != nullptr && m_MapHalf->IsDead();
}

// Placement.

CVector CMapObject::GetEyePoint()
{
    float x = m_LocalPosition.x + boundsCentre.x;
    float y = m_LocalPosition.y + boundsCentre.y;
    CObjectWorld* world = GetObjectWorld(*this);
    float ground = world != nullptr ? world->GetHeight(x, y) : 0.0f;
    return {x, y, ground + m_LocalPosition.z + boundsCentre.z};
}

void CMapObject::SetFlightHeight(float h)
{
    CObjectWorld* world = GetObjectWorld(*this);
    // The ground is taken at the current x and y, so these must be in place before the call.
    // Without a world the ground counts as 0.
    float ground = world != nullptr ? world->GetHeight(m_LocalPosition.x, m_LocalPosition.y) : 0.0f;
    m_LocalPosition.z = ground + h;
}

CVector CMapObject::GetPredictedPosition(int32_t)
{
    return m_LocalPosition;
}

// Replication.

void CMapObject::SetChanged(int n)
{
    if (n >= 0)
        m_Update.Mark(n);
    SetState(GetState() | kChanged);
    // An object without a manager or world still gets its channel and changed bit, but keeps its
    // earlier m_ChangedTick.
    if (GetManager() != nullptr)
        if (CObjectWorld* world = GetObjectWorld(*this))
            m_ChangedTick = world->GetUpdateCounter();
}

void CMapObject::WriteFullUpdate()
{
    // The mode is set before WriteChannels, which asks the update state about each channel in
    // turn. The summary is sent as it stands, since SyncSummary is not called on this path.
    m_Update.SetDeltaMode(false);
    WriteChannels();
    m_Update.Pack();
    SetState(GetState() & ~kChanged);
}

void CMapObject::WriteDeltaUpdate()
{
    // 0x11 is bits 0 and 4, and 4 is the first channel number after the four shared ones. The
    // summary must be refreshed before WriteChannels copies its bytes.
    constexpr uint32_t kSummaryChannels = 0x11; // the map object's and the unit's summaries
    if (m_Update.GetDirtyMask() & kSummaryChannels)
        SyncSummary();
    m_Update.SetDeltaMode(true);
    WriteChannels();
    m_Update.Pack();
    SetState(GetState() & ~kChanged);
}

int CMapObject::ReadUpdate(int baseline, CMemoryStream& stream)
{
    m_Update.BeginRead(baseline != 0, stream);
    // The baseline is passed on as a number, not as a flag, because the summary channel tests it
    // for exactly 1. Pack follows even when a channel was not whole.
    int result = ReadChannels(baseline);
    m_Update.Pack();
    return result;
}

void CMapObject::WriteChannels()
{
    // A null channel means that it has no part in this update. Field order and sizes in each block
    // must match the Read method for that channel, as the stream carries no field names.
    if (CUpdateChannel* channel = m_Update.BeginChannel(kChannelSummary)) {
        auto bytes = summary.ToBytes();
        channel->Write(bytes.data(), CHitPointSummary::kSize);
        channel->End();
    }
    if (CUpdateChannel* channel = m_Update.BeginChannel(kChannelShape)) {
        uint8_t bytes[12];
        PutFloats(bytes, GetMorphParameters(), 3);
        channel->Write(bytes, 12);
        channel->End();
    }
    if (CUpdateChannel* channel = m_Update.BeginChannel(kChannelPlacement)) {
        // Of the state word only the invisible bit travels, as one byte; position and orientation
        // bring the channel to 29 bytes.
        uint8_t invisible = (GetState() & kInvisible) ? 1 : 0;
        float position[3] = {m_LocalPosition.x, m_LocalPosition.y, m_LocalPosition.z};
        float orientation[4] = {m_LocalOrientation.w, m_LocalOrientation.x, m_LocalOrientation.y,
                                m_LocalOrientation.z};
        uint8_t positionBytes[12];
        uint8_t orientationBytes[16];
        PutFloats(positionBytes, position, 3);
        PutFloats(orientationBytes, orientation, 4);
        channel->Write(&invisible, 1);
        channel->Write(positionBytes, 12);
        channel->Write(orientationBytes, 16);
        channel->End();
    }
    if (CUpdateChannel* channel = m_Update.BeginChannel(kChannelEffects)) {
        uint8_t count = static_cast<uint8_t>(m_Effects.size());
        channel->Write(&count, 1);
        // Only as many effects as the count byte announces: beyond 255 the reader would otherwise
        // take the surplus records for the channels that follow.
        for (size_t i = 0; i < count; ++i) {
            const CMapObjectEffect& effect = m_Effects[i];
            // Five bytes per effect, with the remaining ticks as their low 16 bits, low byte
            // first: 300 goes out as 44, 1. The effect's value is not sent.
            uint8_t fields[5] = {effect.type, effect.power, static_cast<uint8_t>(effect.remainingTicks),
                                 static_cast<uint8_t>(effect.remainingTicks >> 8), effect.flags};
            channel->WriteRaw(fields, 5);
        }
        channel->End();
    }
}

int CMapObject::ReadChannels(int baseline)
{
    // One broken channel does not stop the later ones from being read; once whole is false, it
    // stays false.
    bool whole = true;
    ReadSummaryChannel(baseline, whole);
    ReadShapeChannel(whole);
    ReadPlacementChannel(whole);
    ReadEffectsChannel(baseline, whole);
    return whole ? 1 : 0;
}

void CMapObject::ReadSummaryChannel(int baseline, bool& whole)
{
    CUpdateChannel* channel = m_Update.BeginChannel(kChannelSummary);
    if (channel == nullptr)
        return;
    // Kept from before the read so that a change can be noticed below.
    int16_t hitPoints = summary.hitPoints;
    uint8_t bytes[CHitPointSummary::kSize];
    channel->Read(bytes, CHitPointSummary::kSize);
    summary.FromBytes(bytes);
    // End stands on the left so that it runs even when whole is already false; the other way
    // round, && would skip it.
    whole = channel->End() && whole;
    // A baseline of 1 reports the hit points even when they did not change.
    if (summary.hitPoints != hitPoints || baseline == 1)
        OnHitPointsReceived();
}

void CMapObject::ReadShapeChannel(bool& whole)
{
    CUpdateChannel* channel = m_Update.BeginChannel(kChannelShape);
    if (channel == nullptr)
        return;
    uint8_t bytes[12];
    channel->Read(bytes, 12);
    whole = channel->End() && whole;
    float morph[3];
    GetFloats(bytes, morph, 3);
    // The received parameters already include the sender's shape effects, so UpdateEffects is not
    // run on them; doing so would replace them with values worked out from the local baseShape.
    SetMorphParameters(morph[0], morph[1], morph[2]);
}

void CMapObject::ReadPlacementChannel(bool& whole)
{
    CUpdateChannel* channel = m_Update.BeginChannel(kChannelPlacement);
    if (channel == nullptr)
        return;
    uint8_t invisible = 0;
    uint8_t positionBytes[12];
    uint8_t orientationBytes[16];
    channel->Read(&invisible, 1);
    channel->Read(positionBytes, 12);
    channel->Read(orientationBytes, 16);
    whole = channel->End() && whole;
    // Replaces the one bit and leaves the rest of the local state word alone.
    SetState(invisible ? GetState() | kInvisible : GetState() & ~kInvisible);
    float position[3];
    float orientation[4];
    GetFloats(positionBytes, position, 3);
    GetFloats(orientationBytes, orientation, 4);
    m_LocalOrientation = {orientation[0], orientation[1], orientation[2], orientation[3]};
    CVector moved{position[0], position[1], position[2]};
    if (CObjectWorld* world = GetObjectWorld(*this))
        world->MoveObject(this, moved);
    else
        m_LocalPosition = moved;
    SetFlightHeight(m_LocalPosition.z);
}

void CMapObject::ReadEffectsChannel(int baseline, bool& whole)
{
    CUpdateChannel* channel = m_Update.BeginChannel(kChannelEffects);
    if (channel == nullptr)
        return;
    uint8_t count = 0;
    channel->Read(&count, 1);
    // At most 255 effects: the count is one byte.
    if (count == 0)
        m_Effects = std::vector<CMapObjectEffect>();
    else
        m_Effects.resize(count);
    for (CMapObjectEffect& effect : m_Effects) {
        uint8_t fields[5] = {};
        channel->ReadRaw(fields, 5);
        effect.type = fields[0];
        effect.power = fields[1];
        effect.remainingTicks = fields[2] | fields[3] << 8;
        effect.flags = fields[4];
    }
    whole = channel->End() && whole;
    // The half is told only after the whole list is in place, and gets true when the baseline is
    // 0. A CUnit is left out here.
    if (GetClassId() != ClassId::CUnit && m_MapHalf != nullptr)
        m_MapHalf->OnEffectsRead(baseline == 0);
}

// Save and load.

void CMapObject::Save(CDataStream& stream)
{
    // The half's part comes first, and nothing written here says whether there was one. The
    // loading object must therefore have a matching half already attached, or every later field is
    // read from the wrong place.
    if (m_MapHalf != nullptr)
        m_MapHalf->Save(stream);
    stream.WriteFloat(factor);
    stream.WriteFloat(m_LocalPosition.x);
    stream.WriteFloat(m_LocalPosition.y);
    stream.WriteFloat(m_LocalPosition.z);
    stream.WriteFloat(m_LocalOrientation.w);
    stream.WriteFloat(m_LocalOrientation.x);
    stream.WriteFloat(m_LocalOrientation.y);
    stream.WriteFloat(m_LocalOrientation.z);
    stream.WriteString(GetModelName().c_str());
    for (int i = 0; i < 3; ++i)
        stream.WriteFloat(GetMorphParameters()[i]);
    // The count goes ahead of the effects so that ReadSaved can check it against the bytes left
    // before making room.
    stream.WriteInt32(static_cast<int32_t>(m_Effects.size()));
    for (const CMapObjectEffect& effect : m_Effects)
        effect.Write(stream);
    stream.WriteUInt32(GetState());
    stream.WriteString(questName.c_str());
    for (float value : baseShape)
        stream.WriteFloat(value);
}

void CMapObject::Load(CDataStream& stream)
{
    // Everything is read into this holder first, so a stream that ends early leaves the object's
    // own fields as they were.
    SSavedMapObject saved;
    if (ReadSaved(stream, saved))
        CommitSaved(saved);
    else
        DropSaved();
}

bool CMapObject::ReadSaved(CDataStream& stream, SSavedMapObject& saved)
{
    if (m_MapHalf != nullptr && !m_MapHalf->ReadSaved(stream))
        return false;
    if (!stream.IsOk())
        return false;
    saved.factor = stream.ReadFloat();
    saved.position.x = stream.ReadFloat();
    saved.position.y = stream.ReadFloat();
    saved.position.z = stream.ReadFloat();
    saved.orientation.w = stream.ReadFloat();
    saved.orientation.x = stream.ReadFloat();
    saved.orientation.y = stream.ReadFloat();
    saved.orientation.z = stream.ReadFloat();
    ReadCString(stream, saved.model);
    for (float& value : saved.morph)
        value = stream.ReadFloat();
    int32_t count = stream.ReadInt32();
    // Checked before the resize, so a damaged count cannot ask for a huge allocation: 1000000
    // effects with 100 bytes left are refused. Dividing the bytes left also avoids a product that
    // could overflow. Marking the stream as failed lets its other readers see the error.
    if (!stream.IsOk() || count < 0 || count > stream.GetRemaining() / CMapObjectEffect::kSavedSize) {
        stream.SetOk(false);
        return false;
    }
    saved.effects.resize(static_cast<size_t>(count));
    for (CMapObjectEffect& effect : saved.effects)
        effect.Read(stream);
    saved.state = stream.ReadUInt32();
    ReadCString(stream, saved.quest);
    // Saves before format 79 hold no base shape. Starting from the current one means that
    // CommitSaved then writes back the same values.
    std::copy(std::begin(baseShape), std::end(baseShape), saved.shape);
    if (stream.GetVersion() >= kBaseShapeVersion)
        for (float& value : saved.shape)
            value = stream.ReadFloat();
    return stream.IsOk();
}

void CMapObject::CommitSaved(SSavedMapObject& saved)
{
    // The half takes the part it kept pending in ReadSaved, so this may only follow a ReadSaved
    // that returned true.
    if (m_MapHalf != nullptr)
        m_MapHalf->CommitSaved();
    factor = saved.factor;
    m_LocalPosition = saved.position;
    m_LocalOrientation = saved.orientation;
    StoreModelName(saved.model);
    // These parameters were saved with the shape effects already in them, so the shape is not
    // worked out again after a load.
    StoreMorph(saved.morph[0], saved.morph[1], saved.morph[2]);
    // The list and the quest name are moved out, so a holder can be committed only once.
    m_Effects = std::move(saved.effects);
    SetState(saved.state);
    questName = std::move(saved.quest);
    std::copy(std::begin(saved.shape), std::end(saved.shape), baseShape);
}

void CMapObject::DropSaved()
{
    // Only the half has anything pending; the object's own part lives in the caller's holder and
    // goes with it.
    if (m_MapHalf != nullptr)
        m_MapHalf->DropSaved();
}

void SaveInstanceRef(const CInstanceRef<CMapObject>& reference, CDataStream& stream)
{
    stream.WriteInt32(reference.GetKey());
}

void LoadInstanceRef(CInstanceRef<CMapObject>& reference, CDataStream& stream, CObjectWorld* world)
{
    // The key is read even when there is no world, which keeps the stream in step for the fields
    // after it.
    int32_t key = stream.ReadInt32();
    if (key == -1 || !stream.IsOk()) {
        reference.Reset();
        return;
    }
    CBaseManager* manager = world != nullptr ? world->GetMapObjectManager() : nullptr;
    // No world, no manager or an object that is not a CMapObject all come out as null, which
    // empties the reference below.
    CMapObject* object = manager != nullptr ? dynamic_cast<CMapObject*>(manager->FindInstant(key)) : nullptr;
    if (object != reference.Get())
        reference.Assign(object);
}

void CMapObject::SetSummaryFromPrototype(const char* name)
{
    auto* manager = dynamic_cast<CMapObjectManager*>(GetManager());
    // Without a map object manager the summary stays unchanged.
    if (manager == nullptr)
        return;
    CDefenceRecord defence;
    manager->GetPrototypeDefence(&defence, nullptr, name);
    // Only the summary is filled; a server half keeps its own defence record, and a later
    // SyncSummary would overwrite this from it.
    defence.FillSummary(summary);
}
