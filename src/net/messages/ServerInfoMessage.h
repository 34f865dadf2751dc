// An entry of the multiplayer server list: what the server list keeps about a server (local
// fields) and what a server sends about itself in its info replies (sent fields).
#pragma once
#include "net/messages/NetMessage.h"
#include "net/sockets/NetAddress.h"

class CNetAddressRecord : public CNetRecord {
public:
    static constexpr float kNoAnswer = 9.999f;

    CNetAddress m_Address;
    // 0 or less: the entry never expires.
    float m_TimeToLive = 0.0f;
    float m_Ping = kNoAnswer;
    uint8_t m_VersionDiffers = 0;
    // 0 local network, 1 address book, 2 master server.
    int32_t m_Source = 0;

protected:
    void ResetAddressRecord()
    {
        m_Address = CNetAddress();
        m_TimeToLive = 0.0f;
        m_Ping = kNoAnswer;
        m_VersionDiffers = 0;
        m_Source = 0;
    }
};

class CServerInfoMessage : public CNetMessageOf<CServerInfoMessage, CNetAddressRecord> {
public:
    void Reset() override;
    void Write(CNetWriter& writer) const override;
    void Read(CNetReader& reader) override;

    std::string m_Name = "?";
    int32_t m_SessionKind = 4;
    std::string m_QuestName = "?";
    uint8_t m_Players = 0;
    uint8_t m_MaxPlayers = 0;
    uint8_t m_PasswordRequired = 0;
};
