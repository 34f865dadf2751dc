/*
 * Resets a server-list entry and moves its sent fields to and from a datagram in one fixed order.
 * The fields inherited from the address record are never sent, so Read leaves them untouched.
 */
#include "net/messages/ServerInfoMessage.h"

void CServerInfoMessage::Reset()
{
    // Clears the local fields too, so a reused entry keeps no earlier address or ping.
    ResetAddressRecord();
    // assign(1, '?'): GCC 12 warns falsely (-Wrestrict) on a one-character literal assigned.
    m_Name.assign(1, '?');
    m_SessionKind = 4;
    m_QuestName.assign(1, '?');
    m_Players = 0;
    m_MaxPlayers = 0;
    m_PasswordRequired = 0;
}

void CServerInfoMessage::Write(CNetWriter& writer) const
{
    writer.WriteString(m_Name);
    writer.WriteInt32(m_SessionKind);
    writer.WriteString(m_QuestName);
    writer.WriteByte(m_Players);
    writer.WriteByte(m_MaxPlayers);
    writer.WriteByte(m_PasswordRequired);
}

void CServerInfoMessage::Read(CNetReader& reader)
{
    m_Name = reader.ReadString();
    m_SessionKind = reader.ReadInt32();
    m_QuestName = reader.ReadString();
    m_Players = reader.ReadByte();
    m_MaxPlayers = reader.ReadByte();
    m_PasswordRequired = reader.ReadByte();
}
