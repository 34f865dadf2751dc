/*
 * Flies an arrow on the shared missile steering and adds its effect on both sides: the server
 * delivers the carried damage on arrival, a client shows a figure that copies the arrow's position
 * and velocity. The figure is made when the effect appears, moved by ClientTick and removed by
 * Reset. Channel and stream reads go into locals first, so a failed read changes no flight field.
 */
#include "world/effects/EffectArrowFigure.h"

#include "core/streams/DataStream.h"
#include "core/streams/ObjectStreams.h"
#include "world/effects/EffectPresentation.h"
#include "world/objects/MapObject.h"

void CEffectArrowFigure::Reset()
{
    CEffectArrowBase::Reset();
    damage = MakeEmptyDamageRecord();
    figureKey = -1;
    // The figure has to leave the client world before the counted reference to it is given up.
    if (figure != nullptr)
        if (IEffectClientWorld* client = GetEffectClient())
            client->RemoveClientFigure(*figure);
    ReleaseEffectRef(figure);
}

void CEffectArrowFigure::ApplyState(int mode)
{
    if (mode != kAppeared) {
        ClientTick();
        return;
    }
    IEffectClientWorld* client = GetEffectClient();
    // A figure already held is kept; a second one would overwrite the pointer through which Reset
    // removes the first.
    if (client == nullptr || figure != nullptr)
        return;
    figure = client->CreateClientFigure(kModel, kTexture, m_LocalPosition);
    figureKey = figure != nullptr ? figure->GetKey() : -1;
}

void CEffectArrowFigure::ClientTick()
{
    if (figure == nullptr)
        return;
    if (IEffectClientWorld* client = GetEffectClient())
        client->MoveClientFigure(*figure, m_LocalPosition, velocity);
}

void CEffectArrowFigure::SetShot(int32_t shooter, int32_t target, const CDamageRecord& record)
{
    shooterKey = shooter;
    SetTarget(target);
    fromHand = 1;
    damage = record;
}

int CEffectArrowFigure::Segment()
{
    CEffectArrowBase::Segment();
    CEffectWorld* world = GetEffectWorld();
    // stopped is also set when the target is lost; the lookup then gives null and no damage is
    // delivered. A shooter that is not found or is not a CUnit is passed as null, but the blow
    // still lands.
    if (stopped != 0 && world != nullptr && world->IsServer()) {
        CMapObject* target = targetKey != -1 ? world->GetObject(targetKey) : nullptr;
        CMapObject* shooter = shooterKey != -1 ? world->GetObject(shooterKey) : nullptr;
        if (shooter != nullptr && shooter->GetClassId() != ClassId::CUnit)
            shooter = nullptr;
        if (target != nullptr)
            world->DeliverDamage(*target, damage, shooter, shooter);
    }
    return stopped != 0 ? 0 : 1;
}

void CEffectArrowFigure::WriteChannels(CUpdateChannel& ch)
{
    // SetShot gives no velocity, so an arrow written before its first tick gets one here; later
    // writes refresh it towards where the target stands now.
    Steer();
    WriteInt(ch, targetKey);
    WriteInt(ch, shooterKey);
    WritePosition(ch, m_LocalPosition);
    WriteVectorHalf(ch, velocity);
    WriteByte(ch, fromHand);
}

int CEffectArrowFigure::ReadChannels(int mode, CUpdateChannel& ch)
{
    int32_t target = ReadInt(ch);
    int32_t shooter = ReadInt(ch);
    CVector position = ReadPosition(ch);
    CVector newVelocity = ReadVectorHalf(ch);
    uint8_t hand = ReadByte(ch);
    if (!ChannelConsumed(mode, ch))
        return 0;
    TakeFlight(target, shooter, position, newVelocity, hand);
    ApplyState(mode);
    return 1;
}

void CEffectArrowFigure::Save(CDataStream& stream)
{
    WriteVector(stream, m_LocalPosition);
    stream.WriteInt32(targetKey);
    stream.WriteInt32(shooterKey);
    WriteVector(stream, velocity);
    stream.WriteInt32(stopped);
    stream.WriteInt32(figureKey);
    SaveDamageRecord(stream, damage);
    stream.WriteUInt8(fromHand);
}

void CEffectArrowFigure::Load(CDataStream& stream)
{
    CVector position = ReadVector(stream);
    int32_t target = stream.ReadInt32();
    int32_t shooter = stream.ReadInt32();
    CVector newVelocity = ReadVector(stream);
    int32_t newStopped = stream.ReadInt32();
    stream.ReadInt32(); // the client's figure: re-made by the client, never by a load
    CDamageRecord record = LoadDamageRecord(stream);
    uint8_t hand = stream.ReadUInt8();
    if (!stream.IsOk())
        return;
    m_LocalPosition = position;
    targetKey = target;
    shooterKey = shooter;
    StoreVelocity(newVelocity);
    stopped = newStopped;
    damage = record;
    fromHand = hand;
}
