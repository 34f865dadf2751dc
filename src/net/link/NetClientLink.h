// The client side of a network game's connections: the connect state machine with its login
// resends, acceptance, rejection and loss of the server, and the list of servers found on the local
// network, in the address book and through the master server.
#pragma once
#include <vector>

#include "core/streams/TagArchive.h"
#include "net/link/NetLink.h"
#include "net/messages/ServerInfoMessage.h"

class CNetClientLink : public CNetLink {
public:
    enum State { kIdle = 0, kConnecting = 1, kActive = 2 };
    static constexpr int kGamePort = 8888;
    static constexpr float kFirstResendPeriod = 0.1f;
    static constexpr float kLastResendPeriod = 3.0f;
    static constexpr float kLocalTimeToLive = 20.0f;
    // The longest login data kept: the password field and room to spare.
    static constexpr size_t kMaxLoginData = 256;
    // Bounds on what answers from the network can make the list hold.
    static constexpr size_t kMaxServerEntries = 512;
    static constexpr size_t kMaxPendingAddresses = 512;

    struct KnownServer {
        CNetAddress address;
        std::vector<uint8_t> cachedInfo;
    };

    CNetClientLink();
    ~CNetClientLink() override;

    virtual void OnConnected() {}
    virtual CServerInfoMessage* CreateServerInfo() { return NewSharedObject<CServerInfoMessage>(); }

    void Connect(const CNetAddress& address, const uint8_t* loginData, size_t size);
    int GetState() const { return m_State; }
    uint8_t GetRejectReason() const { return m_RejectReason; }
    const CNetAddress& GetServerAddress() const { return m_ServerAddress; }
    int32_t GetLinkId() const { return m_LinkId; }

    void BroadcastInfoRequest();
    void AddKnownServer(const CNetAddress& address);
    void RemoveKnownServer(const CNetAddress& address);
    void SetKnownServers(const std::vector<KnownServer>& servers, int32_t installationId);
    void SerializeKnownServers(CTagArchive& archive);
    void SetWatchedAddress(const CNetAddress& address) { m_WatchedAddress = address; }
    const std::vector<KnownServer>& GetKnownServers() const { return m_KnownServers; }
    int32_t GetInstallationId() const { return m_InstallationId; }
    CServerInfoMessage* GetServerEntry(size_t index) const;
    size_t CountServerEntries() const { return m_ServerList.size(); }
    void AddMasterEntry(CServerInfoMessage* info);

    void RemoveClient(CNetPeer* peer) override;
    bool OnUpdate(const CNetAddress& from, CNetReader& reader) override;
    void OnInfo(const CNetAddress& from, CNetReader& reader) override;
    void OnAccepted(const CNetAddress& from, CNetReader& reader) override;
    void OnRejected(const CNetAddress& from, CNetReader& reader) override;
    void Receive(double seconds) override;

    void SendLogin();
    void SendInfoRequest(const CNetAddress& to);

private:
    int FindServerEntry(const CNetAddress& address) const;
    bool IsKnownServer(const CNetAddress& address) const;
    KnownServer* FindKnownServer(const CNetAddress& address);
    void AppendServerEntry(CServerInfoMessage* info);
    void AddPending(const CNetAddress& address);

    CNetAddress m_ServerAddress;
    int32_t m_LinkId = 0;
    std::vector<uint8_t> m_LoginData;
    int m_State = kIdle;
    uint8_t m_RejectReason = 0;
    float m_ResendTimer = 0.0f;
    float m_ResendPeriod = 0.0f;
    std::vector<CSharedRef<CServerInfoMessage>> m_ServerList;
    std::vector<KnownServer> m_KnownServers;
    int32_t m_InstallationId = 0;
    std::vector<CNetAddress> m_Pending;
    CNetAddress m_WatchedAddress;
    size_t m_RoundRobin = 0;
};
