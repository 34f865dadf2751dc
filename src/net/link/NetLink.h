// The common base of the two network endpoints: one non-blocking UDP socket and a table of peers,
// each served with replicated records and a reliable byte stream over plain datagrams. The link
// has no thread; Receive pumps it with the seconds elapsed.
//
// Its diagnostics go, one line each, to the link report stream, which is unset (lines dropped)
// until a network game is hosted or joined.
#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/ports/NetPeerLink.h"
#include "core/streams/MemBufferStream.h"
#include "net/link/NetPeer.h"
#include "net/sockets/UdpSocket.h"

class CNetLink;

using NetMessageFactory = CNetMessage* (*)();
using NetHandler = std::function<void(CNetLink& link, CNetMessage* object)>;

// The kind of change a handler is called for.
enum class NetRecordKind : int { Add = 0, Update = 1, Remove = 2 };

// The type byte that begins every datagram.
enum class NetDatagramType : uint8_t {
    Update = 0,
    Disconnect = 1,
    InfoRequest = 3,
    Login = 4,
    InfoReply = 5,
    Accepted = 6,
    Rejected = 7,
    MasterPacket = 0xFF,
};

// An object that the current peer is to hold, with its priority 0..10 (higher goes first).
struct CNetInterest {
    CNetMessage* object;
    int priority;
};

// Send rates in bytes per second for peers outside and on the local network; the console's
// "rate" and "localrate" change them.
inline int g_netRate = 2500;
inline int g_netLocalRate = 12500;

class CNetLink : public CNetLinkPeers {
public:
    static constexpr uint32_t kProtocolTag = 0xDEC0AD07;
    // Seconds without an update datagram before a peer is dropped.
    static constexpr int kSilenceLimit = 60;
    // The longest resend timeout, how long a lost datagram is remembered for a late
    // acknowledgement, and the first round-trip estimate of a peer.
    static constexpr int kResendCeiling = 5;
    // Seconds before a released object id may be handed out again.
    static constexpr int kQuarantinePeriod = 75;

    CNetLink();
    // Tells every peer that the link goes away, then closes the socket.
    ~CNetLink() override;

    size_t CountPeerLinks() const override { return m_Peers.size(); }
    CNetPeerLink* GetPeerLink(size_t index) const override { return m_Peers[index].Get(); }
    // The link itself holds no sessions; the game server answers this.
    bool IsPeerLoggedIn(const CNetPeerLink*) const override { return false; }

    virtual void RemoveClient(CNetPeer* peer);
    // The handlers of the datagram types; the reader stands after the type byte.
    virtual bool OnUpdate(const CNetAddress& from, CNetReader& reader);
    virtual void OnGetInfo(const CNetAddress& from, CNetReader& reader);
    virtual void OnLogin(const CNetAddress& from, CNetReader& reader);
    virtual void OnDisconnect(const CNetAddress& from, CNetReader& reader);
    virtual void OnInfo(const CNetAddress& from, CNetReader& reader);
    virtual void OnAccepted(const CNetAddress& from, CNetReader& reader);
    virtual void OnRejected(const CNetAddress& from, CNetReader& reader);
    virtual void OnMasterPacket(const CNetAddress& from, CNetReader& reader);
    virtual void OnClientTimedOut(CNetPeer*) {}
    virtual void OnClientDisconnected(CNetPeer*) {}
    // Called with the current peer set: appends the objects that peer is to hold.
    virtual void CollectInterest(std::vector<CNetInterest>&) {}
    // The pump: reads every waiting datagram, then ticks every peer.
    virtual void Receive(double seconds);

    // The seventeen record classes under their numbers 1 to 17.
    void RegisterMessageClasses();
    void RegisterClass(int classId, NetMessageFactory factory);
    // -1 for an object of an unregistered class.
    int GetClassId(const CNetMessage* object) const;
    // An empty object of the class (count 0), or null when the class has no factory.
    CNetMessage* CreateObject(int classId) const;
    void RegisterHandler(NetRecordKind kind, int classId, NetHandler handler);
    // Registers for the class of T, learnt from a prototype that is disposed of again.
    template <class T>
    void RegisterHandlerFor(NetRecordKind kind, NetHandler handler)
    {
        CSharedRef<CNetMessage> prototype;
        prototype.AssignShared(NewSharedObject<T>());
        RegisterHandler(kind, GetClassId(prototype.Get()), std::move(handler));
        prototype.ReleaseAndClose();
    }
    void CallHandlers(NetRecordKind kind, int classId, CNetMessage* object);

    CNetPeer* AddClient(const CNetAddress& address, int32_t linkId, int rate);
    CNetPeer* FindClient(const CNetAddress& address) const;
    CNetPeer* GetPeer(size_t index) const { return m_Peers[index].Get(); }
    bool SendTo(const CNetAddress& address, const CBufferStream& stream);
    int GetRateFor(const CNetAddress& address) const;
    void SendDisconnect(const CNetAddress& address, int32_t linkId);

    CUdpSocket& GetSocket() { return m_Socket; }
    double GetClock() const { return m_Clock; }
    uint32_t GetProtocolTag() const { return m_ProtocolTag; }

    // The link whose Receive is running; null outside it.
    static CNetLink* GetCurrent();
    static void SetReportStream(std::ostream* stream);
    static void Report(const std::string& line);
    // The datagram buffers, shared by every link.
    static CMemBufferStream& GetSendBuffer();
    static CMemBufferStream& GetReceiveBuffer();

protected:
    uint32_t m_ProtocolTag = 0;

private:
    friend class CNetPeer;

    void Dispatch(const CNetAddress& from, const uint8_t* datagram, size_t size);

    std::vector<CSharedRef<CNetPeer>> m_Peers;
    std::unordered_map<std::type_index, int> m_ClassIds;
    std::unordered_map<int, NetMessageFactory> m_Factories;
    std::vector<NetHandler> m_Handlers[3][256];
    std::vector<CNetInterest> m_InterestList;
    CUdpSocket m_Socket;
    double m_Clock = 0.0;
};
