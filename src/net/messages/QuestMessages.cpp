/*
 * Resets the quest records and moves their sent fields to and from a datagram. Nothing on the wire
 * names or delimits a field, so each Read must take the same types in the same order as its Write.
 * Local fields stay out of both.
 */
#include "net/messages/QuestMessages.h"

// The value and serial keep their old contents through a reset.
void CQuestVariableMessage::Reset()
{
    ResetVersion();
    m_Name.clear();
}

void CQuestVariableMessage::Write(CNetWriter& writer) const
{
    writer.WriteString(m_Name);
    writer.WriteFloat(m_Value);
    writer.WriteInt32(m_Serial);
}

void CQuestVariableMessage::Read(CNetReader& reader)
{
    m_Name = reader.ReadString();
    m_Value = reader.ReadFloat();
    m_Serial = reader.ReadInt32();
}

void CIndexedTextMessage::Reset()
{
    ResetVersion();
    m_Name.clear();
    m_Blocks.clear();
}

void CIndexedTextMessage::Write(CNetWriter& writer) const
{
    writer.WriteUInt16(m_BlockCount);
    writer.WriteInt32(m_Length);
    writer.WriteString(m_Name);
}

// Only the description of the file is read here; m_Blocks stays as it was.
void CIndexedTextMessage::Read(CNetReader& reader)
{
    m_BlockCount = reader.ReadUInt16();
    m_Length = reader.ReadInt32();
    m_Name = reader.ReadString();
}

void CSlotDataMessage::Reset()
{
    ResetVersion();
    m_File.Release();
}

void CSlotDataMessage::Write(CNetWriter& writer) const
{
    WriteRef(writer, m_File);
    writer.WriteUInt16(m_BlockIndex);
    // The whole array goes out whatever the file's length, so no size is sent: a 100-byte file
    // takes two blocks, the second with 28 bytes of padding.
    writer.WriteBytes(m_Data, kBlockSize);
}

void CSlotDataMessage::Read(CNetReader& reader)
{
    ReadRef(reader, m_File);
    m_BlockIndex = reader.ReadUInt16();
    reader.ReadBytes(m_Data, kBlockSize);
}

void CReplyMessage::Reset()
{
    ResetVersion();
    m_Subject.Release();
    m_Peer.Release();
}

void CReplyMessage::Write(CNetWriter& writer) const
{
    WriteRef(writer, m_Subject);
}

void CReplyMessage::Read(CNetReader& reader)
{
    ReadRef(reader, m_Subject);
}

void CValueTextMessage::Reset()
{
    ResetVersion();
    m_Text.clear();
    m_TargetPeer.Release();
}

void CValueTextMessage::Write(CNetWriter& writer) const
{
    writer.WriteInt32(m_Type);
    writer.WriteInt32(m_Value);
    writer.WriteString(m_Text);
}

void CValueTextMessage::Read(CNetReader& reader)
{
    m_Type = reader.ReadInt32();
    m_Value = reader.ReadInt32();
    m_Text = reader.ReadString();
}
