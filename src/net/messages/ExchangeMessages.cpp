/*
 * Resets the records of an item exchange and carries them over the wire. The fields have no marks
 * in the datagram, so each Read must take them in exactly the order its Write puts them. Fields
 * the header calls local are left out of both, and only Reset clears them here.
 */
#include "net/messages/ExchangeMessages.h"

#include <algorithm>

#include "net/link/NetPeer.h"

void CObjectListMessage::Reset()
{
    ResetVersion();
    m_Items.clear();
    m_Money = 0;
    m_Confirmed = 0;
    m_ConfirmedSerial = 0;
    // Restarts at 1 while the confirmed serial restarts at 0, so the two differ after a reset.
    m_OfferSerial = 1;
    m_OwnerEntry.Release();
    m_TargetEntry.Release();
    m_Paired = 0;
}

void CObjectListMessage::Write(CNetWriter& writer) const
{
    writer.WriteInt32(static_cast<int32_t>(m_Items.size()));
    for (const CSharedRef<CNetMessage>& item : m_Items) {
        WriteRef(writer, item);
    }
    writer.WriteInt32(m_Money);
    writer.WriteByte(m_Confirmed);
    writer.WriteInt32(m_ConfirmedSerial);
    writer.WriteInt32(m_OfferSerial);
    WriteRef(writer, m_OwnerEntry);
    WriteRef(writer, m_TargetEntry);
}

void CObjectListMessage::Read(CNetReader& reader)
{
    int32_t count = reader.ReadInt32();
    // Every reference takes at least its class byte and 16-bit id, so a count that the rest of the
    // datagram cannot hold is refused before the list grows.
    if (count < 0 || static_cast<size_t>(count) > reader.GetRemaining() / CNetPeer::kRefKeyBytes) {
        reader.Fail();
        return;
    }
    m_Items.resize(static_cast<size_t>(count));
    for (CSharedRef<CNetMessage>& item : m_Items) {
        ReadRef(reader, item);
    }
    m_Money = reader.ReadInt32();
    m_Confirmed = reader.ReadByte();
    m_ConfirmedSerial = reader.ReadInt32();
    m_OfferSerial = reader.ReadInt32();
    ReadRef(reader, m_OwnerEntry);
    ReadRef(reader, m_TargetEntry);
}

CPacketMessage::CPacketMessage(const CPacketMessage& other) : CNetMessageOf<CPacketMessage>(other)
{
    // The cast only gives access to the stream's size and buffer; the source's content is read,
    // not changed.
    CMemoryStream& source = const_cast<CMemoryStream&>(other.m_Payload);
    m_Payload.Allocate(source.GetSize());
    if (source.GetSize() > 0) {
        std::copy_n(source.GetBuffer(), source.GetSize(), m_Payload.GetBuffer());
    }
}

void CPacketMessage::Reset()
{
    ResetVersion();
    m_Payload.Reset();
}

void CPacketMessage::Write(CNetWriter& writer) const
{
    CMemoryStream& payload = const_cast<CMemoryStream&>(m_Payload);
    // The cap keeps the length and the bytes that follow in step: uncapped, 70000 would be cut to
    // 4464 in the 16-bit field.
    const int length = std::min(payload.GetSize(), kMaxPayload);
    writer.WriteUInt16(static_cast<uint16_t>(length));
    writer.WriteBytes(payload.GetBuffer(), static_cast<size_t>(length));
}

void CPacketMessage::Read(CNetReader& reader)
{
    const uint16_t length = reader.ReadUInt16();
    const uint8_t* bytes = reader.TakeBytes(length);
    // Returning before SetSize leaves the earlier payload as it was.
    if (bytes == nullptr) {
        return;
    }
    m_Payload.SetSize(length);
    if (length > 0) {
        std::copy_n(bytes, length, m_Payload.GetBuffer());
    }
}

void CExchangeMessage::Reset()
{
    ResetVersion();
    m_FirstEntry.Release();
    m_SecondEntry.Release();
    m_State = 0;
    m_FirstSerial = 0;
    m_SecondSerial = 0;
    m_FirstOffer.Release();
    m_SecondOffer.Release();
}

void CExchangeMessage::Write(CNetWriter& writer) const
{
    WriteRef(writer, m_FirstEntry);
    WriteRef(writer, m_SecondEntry);
    writer.WriteByte(m_State);
    writer.WriteInt32(m_FirstSerial);
    writer.WriteInt32(m_SecondSerial);
}

// Replaces only what was sent; the two local offers keep their values across an update.
void CExchangeMessage::Read(CNetReader& reader)
{
    ReadRef(reader, m_FirstEntry);
    ReadRef(reader, m_SecondEntry);
    m_State = reader.ReadByte();
    m_FirstSerial = reader.ReadInt32();
    m_SecondSerial = reader.ReadInt32();
}
