// Records of the session: the players and their public entries, the host, chat, event lines and
// administrator commands.
#pragma once
#include "net/messages/NetMessage.h"

// The server's public entry of one player (class 1).
class CPlayerEntryMessage : public CNetMessageOf<CPlayerEntryMessage> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    std::string m_Name;
    std::string m_SecondName;
    int32_t m_Status = 1;
    uint8_t m_Administrator = 0;
    int32_t m_Key = -1;
    int32_t m_JoinSerial = -1;
    // Local: the smallest number no other entry uses, and the event counter when the player
    // joined (so that only later event lines go to the player).
    int32_t m_PlayerNumber = -1;
    int32_t m_EventCounterAtJoin = 0;
};

// One line of the session's event log, for one peer or for all (class 2).
class CEventLineMessage : public CNetMessageOf<CEventLineMessage> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    int32_t m_Serial = 0;
    std::string m_Text;
    // Local: none means every peer.
    CSharedRef<CSharedObject> m_TargetPeer;
};

// The host's address text and the zone played (class 3).
class CHostInfoMessage : public CNetMessageOf<CHostInfoMessage> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    std::string m_HostAddress;
    std::string m_Zone;
};

// Points one client, and only that client, at its own player entry (class 4).
class COwnEntryMessage : public CNetMessageOf<COwnEntryMessage> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    CSharedRef<CNetMessage> m_Entry;
    // Local.
    CSharedRef<CSharedObject> m_Peer;
};

// What a client publishes about itself (class 5).
class CSessionPlayerRecord : public CNetMessageOf<CSessionPlayerRecord> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    std::string m_Name;
    std::string m_SecondName;
    int32_t m_Status = 4;
    uint8_t m_Host = 0;
    int32_t m_Key = -1;
    // Local: the server's answer for this record.
    CSharedRef<CNetMessage> m_OwnEntry;
};

// A client's chat line (class 6).
class CChatMessage : public CTextOnlyMessage<CChatMessage> {};

// An administrator command: code and text (class 7).
class CTextMessage : public CNetMessageOf<CTextMessage> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    int32_t m_Code = 0;
    std::string m_Text;
};

// A quest name with its state suffix (class 8).
class CStringMessage : public CTextOnlyMessage<CStringMessage> {};
