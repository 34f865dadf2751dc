// A link's record of one remote endpoint. It replicates the objects the endpoint names for this
// peer (additions, changes by version, removals, resends of what was lost) and carries a reliable,
// ordered byte stream each way in pieces inside the same update datagrams. The byte streams are
// those of the peer link that the message ports use.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/ports/NetPeerLink.h"
#include "net/link/NetSlot.h"
#include "net/sockets/NetAddress.h"

class CNetLink;

class CNetPeer : public CNetPeerLink {
public:
    // A reference's class byte and 16-bit id, the least any reference takes.
    static constexpr size_t kRefKeyBytes = 3;
    static constexpr int kUpdateBudget = 220;
    // Bytes of the outgoing stream above which the peer counts as lost.
    static constexpr size_t kMaxOutgoing = 32000;
    // Bounds on what a peer can make this side keep. An honest peer stays far below them; one that
    // goes past is sending something else than this protocol and is dropped.
    static constexpr size_t kMaxReceivedObjects = 16384;
    static constexpr size_t kMaxIncoming = 1 << 20;
    static constexpr size_t kMaxPendingChunkBytes = 0x8000 + 255;

    CNetPeer(CNetLink* link, const CNetAddress& address, int32_t linkId);
    ~CNetPeer() override;

    // The close operation: the peer forgets everything and its streams are emptied.
    void Reset() override;
    CCloneable* Clone() const override;

    // The peer whose tick, update or drop is running; null outside them.
    static CNetPeer* GetCurrent();

    // The connection's state on the host: 6 once the host has changed zones (its timers were
    // restarted then).
    static constexpr int32_t kPlaying = 0;
    static constexpr int32_t kWaitingForZone = 6;
    int32_t GetConnectionState() const { return m_ConnectionState; }
    void SetConnectionState(int32_t state) { m_ConnectionState = state; }
    // Counts silence and resends from now on, so that what the host spent changing zones is not
    // held against the peer.
    void RestartTimers();

    const CNetAddress& GetAddress() const { return m_Address; }
    int32_t GetLinkId() const { return m_LinkId; }
    // Send period = 250 / rate, the rate held to 500..50000 bytes per second.
    void SetRate(int rate);
    float GetSendPeriod() const { return m_SendPeriod; }

    // Advances the peer's time, marks overdue datagrams lost, sends what the budget allows and
    // returns ids from quarantine. False when the peer is to be dropped.
    bool Tick(double seconds);
    // One update datagram after its type byte; false when it cannot be read.
    bool ReadUpdate(CNetReader& reader);
    // Announces the removal of every object received from this peer and lets them go.
    void DropReceived();
    // Lets go of the received objects without announcing them. A peer chooses what its objects
    // refer to, so they may refer to each other: shared ones are closed and reset, which breaks
    // such cycles, so that none of them outlives the peer.
    void ReleaseReceived();

    void WriteRef(CNetWriter& writer, const CNetMessage* object);
    CNetMessage* ReadRef(CNetReader& reader);
    static void WriteNullRef(CNetWriter& writer);
    // Reads a reference without resolving it; answers (class << 16 | id), with the flag in bit 24.
    static uint32_t ReadRefKey(CNetReader& reader);

    // Bytes of the outgoing stream not yet cut into chunks.
    size_t GetOutgoingWaiting() const { return m_sendBuffer.GetDataSize() - m_OutgoingTaken; }
    float GetRoundTripMean() const { return m_RoundTripMean; }
    float GetResendTimeout() const;
    size_t CountWaitingDatagrams() const { return m_Waiting.size(); }
    size_t CountLostDatagrams() const { return m_Lost.size(); }
    size_t CountReceivedObjects() const { return m_Received.size(); }
    // Traffic with this peer: update datagrams sent (and their bytes) and update datagrams read.
    uint64_t GetDatagramsSent() const { return m_DatagramsSent; }
    uint64_t GetBytesSent() const { return m_BytesSent; }
    uint64_t GetDatagramsReceived() const { return m_DatagramsReceived; }
    // The object received under a class and id, or null.
    CNetMessage* FindReceived(int classId, uint16_t id) const;
    // Whether the object is one this peer sent (and not one sent to it).
    bool HoldsReceived(const CNetMessage* object) const { return m_ReceivedKeys.count(object) != 0; }

private:
    struct Chunk {
        uint16_t offset = 0;
        uint8_t length = 0;
        uint8_t bytes[255];
    };
    enum EntryKind : uint8_t { kStateSent = 0, kRemovalSent = 2 };
    struct Entry {
        EntryKind kind;
        int32_t version;
        CSharedRef<CNetSlot> slot;
    };
    struct SentDatagram {
        double sendTime = 0.0;
        uint16_t sequence = 0;
        std::vector<Entry> entries;
        Chunk chunk;
        bool lost = false;
    };
    struct Received {
        CSharedRef<CNetMessage> object;
        uint32_t version = 0;
    };
    using Queue = std::map<uint64_t, CSharedRef<CNetSlot>>;

    bool SendUpdate(int budget);
    void UpdateInterest();
    void AddInterest(CNetMessage* object, int priority);
    void Unqueue(CNetSlot* slot);
    bool AssignId(CNetSlot* slot);
    void MarkLost(SentDatagram& datagram);
    void WriteAck(CNetWriter& writer);
    void ReadAck(CNetReader& reader);
    void Acknowledge(uint16_t sequence);
    void OnAcknowledged(const SentDatagram& datagram);
    void NextChunk(size_t n);
    void TakeOutgoing(uint8_t* bytes, size_t n);
    bool AcceptSequence(uint32_t sequence);
    bool KeepChunk(uint16_t offset, const uint8_t* bytes, uint8_t length);
    bool ReassembleStream();
    bool ReadRecord(CNetReader& reader, uint32_t sequence);
    // Makes an object of the class for a key and keeps it; null when the class is unknown or the
    // peer already holds as many objects as it may.
    CNetMessage* CreateReceived(uint32_t key, uint8_t classId);
    void ForgetReceived(Received& received);
    void Quarantine(double seconds);

    CNetLink* m_Link;
    CNetAddress m_Address;
    int32_t m_LinkId;
    int32_t m_ConnectionState = kPlaying;

    uint16_t m_OutSequence;
    uint32_t m_HighestReceived = 0;
    uint32_t m_Epoch = 0x10000;
    std::vector<uint32_t> m_ReceivedSequences;
    uint16_t m_LastAcked = 0;
    uint32_t m_AckedMask = 0;

    float m_RoundTripMean;
    float m_RoundTripMeanSquare;
    float m_SendPeriod = 0.04f;
    float m_SendAccumulator = 0.0f;
    float m_Silence = 0.0f;
    double m_Clock = 0.0;

    std::array<CNetIdPool, 256> m_IdPools;
    std::vector<std::pair<uint16_t, uint8_t>> m_QuarantineBuckets[2];
    int m_NewerBucket = 0;
    float m_QuarantineTimer = 0.0f;

    std::unordered_map<uint32_t, CNetSlot*> m_SlotIndex;
    std::unordered_map<const CNetMessage*, CNetSlot*> m_Interest;
    Queue m_Queues[CNetSlot::kPriorities];
    uint64_t m_NextOrder = 0;
    uint32_t m_InterestPass = 0;

    std::deque<SentDatagram> m_Waiting;
    std::deque<SentDatagram> m_Lost;

    std::unordered_map<uint32_t, Received> m_Received;
    std::unordered_map<const CNetMessage*, uint32_t> m_ReceivedKeys;

    // The outgoing stream is m_sendBuffer; its first m_OutgoingTaken bytes are already in chunks.
    size_t m_OutgoingTaken = 0;
    uint16_t m_OutOffset = 0;
    std::deque<Chunk> m_WaitingChunks;

    // The incoming stream is m_receiveBuffer.
    uint16_t m_InExpected = 0;
    std::map<uint16_t, std::vector<uint8_t>> m_KeptChunks;
    size_t m_KeptChunkBytes = 0;

    uint64_t m_DatagramsSent = 0;
    uint64_t m_BytesSent = 0;
    uint64_t m_DatagramsReceived = 0;
};
