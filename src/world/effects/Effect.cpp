/*
 * Keeps the state that effects have in common and moves it through one update channel. Init and
 * WriteUpdate encode that state by calling the derived class's WriteChannels between BeginWrite
 * and End, and ReadUpdate decodes it through ReadChannels in the same way. The small Read helpers
 * serve those overrides, which must read fields in the order they were written. World-dependent
 * answers go through GetEffectWorld and have a fallback for an effect outside any world.
 */
#include "world/effects/Effect.h"

#include "core/streams/DataStream.h"
#include "core/streams/MemoryStream.h"
#include "world/objects/MapObject.h"
#include "core/streams/ObjectStreams.h"

int CEffect::Init()
{
    // Reset clears the channel too, so it has to come before the write. Both virtual calls reach
    // the derived class, whose own fields therefore enter the first baseline.
    Reset();
    channel.BeginWrite(false);
    WriteChannels(channel);
    channel.End();
    return 1;
}

void CEffect::Reset()
{
    m_LocalPosition = {};
    channel.Reset();
    creationTick = 0;
    velocity = {};
    moving = 0;
    // An effect changed outside any world is stamped 0, so -1 stays distinct from that.
    changeTick = -1;
}

CVector CEffect::GetVisiblePosition(const CEffectViewer* viewer)
{
    (void)viewer;
    return m_LocalPosition;
}

int32_t EffectUpdateCounter(const CEffect& effect)
{
    CEffectWorld* world = effect.GetEffectWorld();
    return world != nullptr ? world->GetUpdateCounter() : 0;
}

void CEffect::SetChanged()
{
    SetState(GetState() | kChanged);
    changeTick = EffectUpdateCounter(*this);
}

void CEffect::SetShown(bool shown)
{
    // The same bit that hides a map object from its clients.
    SetState(shown ? GetState() & ~CMapObject::kNotDrawn : GetState() | CMapObject::kNotDrawn);
}

void CEffect::SetVelocity(const CVector& v)
{
    StoreVelocity(v);
    SetChanged();
}

IEffectClientWorld* CEffect::GetEffectClient() const
{
    CEffectWorld* world = GetEffectWorld();
    return world != nullptr ? world->AsEffectClientWorld() : nullptr;
}

bool CEffect::InServerWorld() const
{
    CEffectWorld* world = GetEffectWorld();
    return world != nullptr && world->IsServer();
}

void CEffect::WriteUpdate()
{
    channel.BeginWrite(true);
    WriteChannels(channel);
    channel.End();
}

int CEffect::ReadUpdate(int mode, CMemoryStream& input)
{
    // Lent to ChannelConsumed for the length of this call only, since the stream belongs to the
    // caller.
    m_ReadInput = &input;
    // False pairs with the full write of Init, true with WriteUpdate.
    channel.BeginRead(mode != kAppeared, input);
    int result = ReadChannels(mode, channel);
    bool whole = channel.End();
    m_ReadInput = nullptr;
    return result != 0 && whole ? 1 : 0;
}

bool CEffect::ChannelConsumed(int mode, CUpdateChannel& ch) const
{
    // Fields left unread leave the position short of the size, so a reader that expects fewer
    // fields than were written is refused. Outside ReadUpdate there is no input to ask, and the
    // baseline alone decides.
    CMemoryStream& baseline = mode == kAppeared ? ch.GetBaselineA() : ch.GetBaselineB();
    if (baseline.GetPosition() != baseline.GetSize())
        return false;
    return m_ReadInput == nullptr || m_ReadInput->IsOk();
}

int32_t CEffect::ReadInt(CUpdateChannel& ch)
{
    int32_t value = 0;
    ch.Read(&value, 4);
    return value;
}

uint8_t CEffect::ReadByte(CUpdateChannel& ch)
{
    uint8_t value = 0;
    ch.Read(&value, 1);
    return value;
}

CVector CEffect::ReadPosition(CUpdateChannel& ch)
{
    CVector v;
    ch.ReadPosition(v.x, v.y, v.z);
    return v;
}

CVector CEffect::ReadVectorHalf(CUpdateChannel& ch)
{
    CVector v;
    ch.ReadVectorHalf(v.x, v.y, v.z);
    return v;
}

CVector CEffect::ReadVectorRaw(CUpdateChannel& ch)
{
    CVector v;
    // Fills x, y and z in one go, which relies on CVector being exactly three packed floats.
    ch.Read(&v, 12);
    return v;
}

std::string CEffect::LoadString(CDataStream& stream)
{
    std::string text;
    if (!ReadCString(stream, text))
        return {};
    return text;
}

bool CEffect::ReadStringList(CUpdateChannel& ch, int64_t count, std::vector<std::string>& out)
{
    out.clear();
    // A count of 200 with 50 bytes left is refused here, and the list stays empty. The texts
    // themselves are not checked, so callers still need ChannelConsumed afterwards.
    if (count < 0 || count > ch.GetInputRemaining())
        return false;
    out.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        out.push_back(ch.ReadString());
    return true;
}

bool CEffect::LoadStringList(CDataStream& stream, std::vector<std::string>& out)
{
    out.clear();
    int32_t count = 0;
    if (!ReadCount(stream, 1, count))
        return false;
    // Stops at the first failed text, so a false result can leave a partly filled list.
    for (int32_t i = 0; i < count && stream.IsOk(); ++i)
        out.push_back(LoadString(stream));
    return stream.IsOk();
}
