/*
 * Resets the session records and moves their sent fields to and from a datagram. Read mirrors its
 * Write field by field, since a change of type or order on one side would shift everything after
 * it. Peers and other local fields are not sent, so a received record holds whatever they had
 * before.
 */
#include "net/messages/SessionMessages.h"

// Reset returns every field that has a default to it and releases every reference; fields without
// a default keep their value (whoever fills the record sets them before publishing it).

void CPlayerEntryMessage::Reset()
{
    // The version goes back to 1, the same as in a new record. m_EventCounterAtJoin is not
    // touched.
    ResetVersion();
    m_Name.clear();
    m_SecondName.clear();
    m_Status = 1;
    m_Administrator = 0;
    m_Key = -1;
    m_JoinSerial = -1;
    m_PlayerNumber = -1;
}

// m_PlayerNumber and m_EventCounterAtJoin are left out because they are local to the publisher.
void CPlayerEntryMessage::Write(CNetWriter& writer) const
{
    writer.WriteString(m_Name);
    writer.WriteString(m_SecondName);
    writer.WriteInt32(m_Status);
    writer.WriteByte(m_Administrator);
    writer.WriteInt32(m_Key);
    writer.WriteInt32(m_JoinSerial);
}

void CPlayerEntryMessage::Read(CNetReader& reader)
{
    m_Name = reader.ReadString();
    m_SecondName = reader.ReadString();
    m_Status = reader.ReadInt32();
    m_Administrator = reader.ReadByte();
    m_Key = reader.ReadInt32();
    m_JoinSerial = reader.ReadInt32();
}

void CEventLineMessage::Reset()
{
    ResetVersion();
    m_Text.clear();
    // With the target gone the line counts as meant for every peer, so a line for one peer needs
    // its target set again after a reset.
    m_TargetPeer.Release();
}

void CEventLineMessage::Write(CNetWriter& writer) const
{
    writer.WriteInt32(m_Serial);
    writer.WriteString(m_Text);
}

void CEventLineMessage::Read(CNetReader& reader)
{
    m_Serial = reader.ReadInt32();
    m_Text = reader.ReadString();
}

void CHostInfoMessage::Reset()
{
    ResetVersion();
    m_HostAddress.clear();
    m_Zone.clear();
}

void CHostInfoMessage::Write(CNetWriter& writer) const
{
    writer.WriteString(m_HostAddress);
    writer.WriteString(m_Zone);
}

void CHostInfoMessage::Read(CNetReader& reader)
{
    m_HostAddress = reader.ReadString();
    m_Zone = reader.ReadString();
}

void COwnEntryMessage::Reset()
{
    ResetVersion();
    m_Entry.Release();
    m_Peer.Release();
}

void COwnEntryMessage::Write(CNetWriter& writer) const
{
    // Sends a reference, not the entry's contents; with no current peer it goes out as null.
    WriteRef(writer, m_Entry);
}

void COwnEntryMessage::Read(CNetReader& reader)
{
    ReadRef(reader, m_Entry);
}

void CSessionPlayerRecord::Reset()
{
    ResetVersion();
    m_Name.clear();
    m_SecondName.clear();
    m_Status = 4;
    m_Host = 0;
    m_Key = -1;
    // Drops this record's hold on the answer, so a reused record does not point at an earlier
    // player's.
    m_OwnEntry.Release();
}

void CSessionPlayerRecord::Write(CNetWriter& writer) const
{
    writer.WriteString(m_Name);
    writer.WriteString(m_SecondName);
    writer.WriteInt32(m_Status);
    writer.WriteByte(m_Host);
    writer.WriteInt32(m_Key);
}

void CSessionPlayerRecord::Read(CNetReader& reader)
{
    m_Name = reader.ReadString();
    m_SecondName = reader.ReadString();
    m_Status = reader.ReadInt32();
    m_Host = reader.ReadByte();
    m_Key = reader.ReadInt32();
}

// m_Code keeps its value, so it must be set again before a reused command is published.
void CTextMessage::Reset()
{
    ResetVersion();
    m_Text.clear();
}

void CTextMessage::Write(CNetWriter& writer) const
{
    writer.WriteInt32(m_Code);
    writer.WriteString(m_Text);
}

void CTextMessage::Read(CNetReader& reader)
{
    m_Code = reader.ReadInt32();
    m_Text = reader.ReadString();
}
