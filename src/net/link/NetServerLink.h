// The server side of a network game's connections: logins, the clients accepted but not yet heard
// from, and answers to the info requests of clients looking for games.
//
// A login never makes a peer by itself: it puts the client on the accept list, and the client's
// first update datagram turns the entry into a peer. A client that never sends one is forgotten
// after the accept period. The list is bounded, and a source address that floods logins from
// many ports only pushes out its own entries, so real players still get in.
#pragma once
#include <deque>
#include <map>

#include "net/link/NetLink.h"
#include "net/messages/ServerInfoMessage.h"

class CNetServerLink : public CNetLink {
public:
    static constexpr float kAcceptPeriod = 60.0f;
    // The most entries the accept list holds, all sources together.
    static constexpr size_t kMaxAcceptEntries = 64;
    // Logins answered per source address (IP): a burst, then so many per second.
    static constexpr float kLoginBurst = 10.0f;
    static constexpr float kLoginsPerSecond = 4.0f;
    static constexpr size_t kMaxLoginSources = 256;

    struct AcceptEntry {
        CNetAddress address;
        int32_t linkId = 0;
        int32_t rate = 0;
        float timer = 0.0f;
    };

    // The info record to send in info replies; null for none.
    virtual CServerInfoMessage* GetSessionInfo() { return nullptr; }
    // Whether a new login may be accepted; the reader stands after the rate. On refusal the reason
    // byte goes into the rejection.
    virtual bool CanAccept(const CNetAddress& from, CNetReader& reader, uint8_t& reason);

    bool OnUpdate(const CNetAddress& from, CNetReader& reader) override;
    void OnGetInfo(const CNetAddress& from, CNetReader& reader) override;
    void OnLogin(const CNetAddress& from, CNetReader& reader) override;
    void Receive(double seconds) override;

    void SendInfoReply(const CNetAddress& to, const uint8_t clockBits[4], const CServerInfoMessage& info);
    void SendAccepted(const CNetAddress& to, int32_t linkId);
    void SendRejected(const CNetAddress& to, int32_t linkId, uint8_t reason);

    const std::deque<AcceptEntry>& GetAcceptList() const { return m_AcceptList; }
    // The accept entries counted once per source IP: what a flood from one address can hold.
    size_t CountAcceptSources() const;

protected:
    // Whether another peer may be added now; checked when a client's first update arrives.
    virtual bool HasRoomForPeer() const { return true; }

private:
    struct LoginBudget {
        float tokens = kLoginBurst;
        double lastSeen = 0.0;
    };
    bool TakeLoginToken(const CNetAddress& from);
    // Makes room for one entry of the source: the oldest of its own entries when it holds as many as
    // any other source, else the oldest of the source holding the most.
    void MakeRoomFor(const CNetAddress& from);

    std::deque<AcceptEntry> m_AcceptList;
    std::map<uint32_t, LoginBudget> m_LoginBudgets;
};

// The IP part of a socket address as one number, for per-source bookkeeping.
uint32_t NetAddressIp(const CNetAddress& address);
