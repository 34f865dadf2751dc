/*
 * Keeps the two ends of a lightning bolt, sends them with the keys of the objects they belong to,
 * and on a client draws them through a counted bolt. ApplyState builds the bolt when the effect
 * appears; from then on Segment has FollowObjects refresh the ends and passes them on. The setters
 * mark the effect changed, while following does not: a client works out the moving ends from the
 * keys.
 */
#include "world/effects/EffectLightning.h"

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "effects/lightning/Lightning.h"
#include "world/effects/EffectPresentation.h"
#include "world/units/Unit.h"

void CEffectLightning::Reset()
{
    CEffect::Reset();
    start = {};
    end = {};
    strength = 1.0f;
    targetKey = -1;
    sourceKey = -1;
    demonStyle = 0;
    ReleaseEffectRef(bolt);
}

void CEffectLightning::ApplyState(int mode)
{
    if (mode != kAppeared)
        return;
    IEffectClientWorld* client = GetEffectClient();
    CLightningManager* bolts = client != nullptr ? client->GetEffectLightning() : nullptr;
    if (bolts == nullptr)
        return;
    ReleaseEffectRef(bolt);
    bolt = bolts->CreateBolt();
    if (bolt == nullptr)
        return;
    // Create takes the ends as they are, so they are brought up to date before it.
    FollowObjects();
    bolt->Create(start, end, strength, demonStyle != 0);
}

int CEffectLightning::Segment()
{
    // Without a bolt, as on the server, or with both keys at -1 there is nothing to follow.
    if (bolt != nullptr && (targetKey != -1 || sourceKey != -1)) {
        FollowObjects();
        bolt->SetEndPoints(start, end);
    }
    return 1;
}

void CEffectLightning::SetEndPoints(const CVector& from, const CVector& to, float value)
{
    start = from;
    end = to;
    strength = value;
    // Ends (0, 0, 4) and (10, 0, 2) give (5, 0, 3). FollowObjects later moves the ends but not
    // this point.
    m_LocalPosition = {(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f, (from.z + to.z) * 0.5f};
    SetChanged();
}

void CEffectLightning::SetObjects(int32_t source, int32_t target)
{
    sourceKey = source;
    targetKey = target;
    SetChanged();
}

void CEffectLightning::SetDemonStyle(bool flag)
{
    demonStyle = flag ? 1 : 0;
    SetChanged();
}

void CEffectLightning::FollowObjects()
{
    CEffectWorld* world = GetEffectWorld();
    if (world == nullptr)
        return;
    // A key that finds no object leaves its end at the last known point, so the bolt stays up when
    // its target vanishes.
    if (CMapObject* target = targetKey != -1 ? world->GetObject(targetKey) : nullptr) {
        end = target->m_LocalPosition;
        end.z += 1.0f;
    }
    if (world->IsServer() || sourceKey == -1)
        return;
    if (auto* unit = dynamic_cast<CUnit*>(world->GetObject(sourceKey)))
        start = world->GetHandPosition(*unit);
}

void CEffectLightning::WriteChannels(CUpdateChannel& ch)
{
    WritePosition(ch, m_LocalPosition);
    WritePosition(ch, start);
    WritePosition(ch, end);
    ch.WriteHalf(strength);
    // The channel has the style before the keys, the saved stream after them; each reader must
    // keep its own writer's order.
    WriteByte(ch, demonStyle);
    WriteInt(ch, targetKey);
    WriteInt(ch, sourceKey);
}

int CEffectLightning::ReadChannels(int mode, CUpdateChannel& ch)
{
    CVector position = ReadPosition(ch);
    CVector newStart = ReadPosition(ch);
    CVector newEnd = ReadPosition(ch);
    float newStrength = ch.ReadHalf();
    uint8_t style = ReadByte(ch);
    int32_t target = ReadInt(ch);
    int32_t source = ReadInt(ch);
    if (!ChannelConsumed(mode, ch))
        return 0;
    start = newStart;
    end = newEnd;
    strength = newStrength;
    demonStyle = style;
    targetKey = target;
    sourceKey = source;
    UpdateMoving();
    m_LocalPosition = position;
    FollowObjects();
    ApplyState(mode);
    return 1;
}

void CEffectLightning::Save(CDataStream& stream)
{
    WriteVector(stream, m_LocalPosition);
    WriteVector(stream, start);
    WriteVector(stream, end);
    stream.WriteFloat(strength);
    stream.WriteInt32(targetKey);
    stream.WriteInt32(sourceKey);
    stream.WriteUInt8(demonStyle);
}

void CEffectLightning::Load(CDataStream& stream)
{
    CVector position = ReadVector(stream);
    CVector newStart = ReadVector(stream);
    CVector newEnd = ReadVector(stream);
    float newStrength = stream.ReadFloat();
    int32_t target = stream.ReadInt32();
    int32_t source = stream.ReadInt32();
    // Streams older than version 100 have no style byte; reading one would consume a byte that is
    // not this effect's, so the current style stays.
    uint8_t style = stream.GetVersion() >= kStyleVersion ? stream.ReadUInt8() : demonStyle;
    if (!stream.IsOk())
        return;
    m_LocalPosition = position;
    start = newStart;
    end = newEnd;
    strength = newStrength;
    targetKey = target;
    sourceKey = source;
    demonStyle = style;
}
