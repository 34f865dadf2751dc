// Links on the loopback for the transport's tests: a link that publishes what the test gives it
// and records what it receives, a relay between two links that loses, reorders and duplicates
// datagrams as a script or a seeded generator says, and a writer of hand-made update datagrams.
#pragma once
#include <algorithm>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"
#include "net/link/NetLink.h"
#include "net/messages/MessageClasses.h"
#include "net/messages/SessionMessages.h"
#include "platform/Time.h"

namespace nettest {

struct CReceivedEvent {
    NetRecordKind kind;
    int classId;
    CNetMessage* object;
    std::string text; // the text of chat records when the event happened
};

class CTestLink : public CNetLink {
public:
    explicit CTestLink(int port = 0)
    {
        m_ProtocolTag = kProtocolTag;
        RegisterMessageClasses();
        GetSocket().Open(port > 0 ? port : FreeUdpPort());
        for (int kind = 0; kind < 3; ++kind) {
            for (int classId = 1; classId <= 17; ++classId) {
                RegisterHandler(static_cast<NetRecordKind>(kind), classId, [this, kind, classId](CNetLink&, CNetMessage* object) {
                    auto* chat = dynamic_cast<CChatMessage*>(object);
                    m_Events.push_back({static_cast<NetRecordKind>(kind), classId, object, chat ? chat->m_Text : ""});
                });
            }
        }
    }

    int GetPort() { return GetSocket().GetLocalPort(); }
    CNetAddress GetAddress() { return Loopback(GetPort()); }

    void CollectInterest(std::vector<CNetInterest>& list) override
    {
        for (const auto& [object, priority] : m_Published) {
            list.push_back({object.Get(), priority});
        }
    }
    void OnClientTimedOut(CNetPeer*) override { ++m_TimedOut; }
    void OnClientDisconnected(CNetPeer*) override { ++m_Disconnected; }

    template <class T>
    T* Publish(int priority = 5)
    {
        T* object = NewSharedObject<T>();
        m_Published.emplace_back(CSharedRef<CNetMessage>(object), priority);
        return object;
    }
    // Drops the object from the published list and disposes of it as publishers do.
    void Withdraw(CNetMessage* object)
    {
        auto found = std::find_if(m_Published.begin(), m_Published.end(), [object](const auto& entry) { return entry.first.Get() == object; });
        if (found != m_Published.end()) {
            CSharedRef<CNetMessage> held = std::move(found->first);
            m_Published.erase(found);
            held.ReleaseAndClose();
        }
    }

    int Count(NetRecordKind kind, int classId = 0) const
    {
        return static_cast<int>(std::count_if(m_Events.begin(), m_Events.end(), [&](const CReceivedEvent& event) {
            return event.kind == kind && (classId == 0 || event.classId == classId);
        }));
    }

    std::vector<std::pair<CSharedRef<CNetMessage>, int>> m_Published;
    std::vector<CReceivedEvent> m_Events;
    int m_TimedOut = 0;
    int m_Disconnected = 0;
};

// Captures the link report lines of a test.
class CReportCapture {
public:
    CReportCapture() { CNetLink::SetReportStream(&m_Lines); }
    ~CReportCapture() { CNetLink::SetReportStream(nullptr); }
    std::string Text() const { return m_Lines.str(); }
    bool Has(const std::string& line) const { return m_Lines.str().find(line) != std::string::npos; }
    void Clear() { m_Lines.str(""); }

private:
    std::ostringstream m_Lines;
};

// Keeps the peers' sequence starts the same in every run.
class CFixedClock {
public:
    explicit CFixedClock(uint32_t now) { platform::SetTimeSource([now] { return now; }); }
    ~CFixedClock() { platform::SetTimeSource({}); }
};

// Stands between two links: each talks to one side of the relay as if it were the other link.
// A datagram is passed on, dropped, duplicated or held back for some pumps, as the fate function
// says (it is told the direction, 0 for first to second, and the datagram).
class CRelay {
public:
    enum Fate { kPass, kDrop, kDuplicate, kHold };
    using FateFunction = std::function<Fate(int direction, const Bytes& datagram)>;

    CRelay(CNetAddress first, CNetAddress second) : m_Ends{first, second}
    {
        for (CUdpSocket& side : m_Sides) {
            side.Open(FreeUdpPort());
        }
    }

    // The address that end (0 or 1) is to send to.
    CNetAddress AddressFor(int end) { return Loopback(m_Sides[end].GetLocalPort()); }

    void Pump()
    {
        for (auto it = m_Held.begin(); it != m_Held.end();) {
            if (--it->pumpsLeft <= 0) {
                Forward(it->direction, it->bytes);
                it = m_Held.erase(it);
            } else {
                ++it;
            }
        }
        CMemBufferStream buffer;
        CNetAddress from;
        for (int direction = 0; direction < 2; ++direction) {
            while (m_Sides[direction].ReceiveFrom(from, buffer)) {
                Bytes bytes = Content(buffer);
                Fate fate = m_Fate ? m_Fate(direction, bytes) : kPass;
                if (fate == kPass || fate == kDuplicate) {
                    Forward(direction, bytes);
                }
                if (fate == kDuplicate) {
                    Forward(direction, bytes);
                }
                if (fate == kHold) {
                    m_Held.push_back({direction, bytes, 1 + static_cast<int>(m_Held.size() % 4)});
                }
            }
        }
    }

    FateFunction m_Fate;

private:
    struct Held {
        int direction;
        Bytes bytes;
        int pumpsLeft;
    };

    // Datagrams from end 0 arrive at side 0 and leave through side 1 towards end 1.
    void Forward(int direction, const Bytes& bytes) { m_Sides[1 - direction].SendTo(m_Ends[1 - direction], Stream(bytes)); }

    CNetAddress m_Ends[2];
    CUdpSocket m_Sides[2];
    std::deque<Held> m_Held;
};

// One record of a hand-made update datagram.
struct CCraftedRecord {
    bool present;
    uint8_t classId;
    uint16_t id;
    Bytes payload;
};

inline Bytes ChatPayload(const std::string& text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

inline Bytes UpdateDatagram(uint16_t sequence, const std::vector<CCraftedRecord>& records, const Bytes& chunk = {},
                            uint16_t chunkOffset = 0)
{
    CMemBufferStream stream;
    CNetWriter writer;
    writer.Attach(stream, 4096);
    writer.WriteByte(0);
    writer.WriteUInt16(sequence);
    writer.WriteUInt16(0);
    writer.WriteUInt32(0);
    writer.WriteUInt16(chunkOffset);
    writer.WriteByte(static_cast<uint8_t>(chunk.size()));
    writer.WriteBytes(chunk.data(), chunk.size());
    writer.WriteByte(static_cast<uint8_t>(records.size()));
    for (const CCraftedRecord& record : records) {
        writer.WriteBit(record.present);
        writer.WriteByte(record.classId);
        writer.WriteUInt16(record.id);
        writer.WriteBytes(record.payload.data(), record.payload.size());
    }
    writer.Flush();
    return Content(stream);
}

} // namespace nettest
