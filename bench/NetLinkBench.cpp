// Two links on the loopback: one sends a byte stream to the other, which changes records that the
// first one holds. One pass is one pump of both links (5 ms of link time at the highest rate, one
// or two datagrams each way). With loss, a relay between them drops, duplicates and holds back
// datagrams; its own system calls are then counted too.
//
// Counters: time per update datagram (sent or read, system calls included; the goal is under
// 5 us each way, which keeps the transport well under 1% of a 55 ms tick at its send budgets),
// and bytes on the wire (UDP payload plus 28 bytes of IPv4 and UDP headers) per payload byte, the
// payload being the stream's bytes and the records' encoded fields.
#include <benchmark/benchmark.h>

#include <memory>

#include "net/LinkHarness.h"
#include "net/messages/QuestMessages.h"

using namespace nettest;

namespace {

constexpr double kStep = 0.005;

class CLossyFates {
public:
    CRelay::Fate operator()(int, const Bytes&)
    {
        m_State = m_State * 1664525u + 1013904223u;
        const uint32_t roll = (m_State >> 8) % 100;
        return roll < 10 ? CRelay::kDrop : roll < 13 ? CRelay::kDuplicate : roll < 20 ? CRelay::kHold : CRelay::kPass;
    }

private:
    uint32_t m_State = 7;
};

void BM_LinkExchange(benchmark::State& state)
{
    const bool lossy = state.range(0) != 0;
    CSharedRef<CTestLink> a(NewSharedObject<CTestLink>());
    CSharedRef<CTestLink> b(NewSharedObject<CTestLink>());
    std::unique_ptr<CRelay> relay;
    CNetPeer* toB;
    CNetPeer* toA;
    if (lossy) {
        relay = std::make_unique<CRelay>(a->GetAddress(), b->GetAddress());
        relay->m_Fate = CLossyFates();
        toB = a->AddClient(relay->AddressFor(0), 1, 50000);
        toA = b->AddClient(relay->AddressFor(1), 1, 50000);
    } else {
        toB = a->AddClient(b->GetAddress(), 1, 50000);
        toA = b->AddClient(a->GetAddress(), 1, 50000);
    }
    std::vector<CQuestVariableMessage*> variables;
    for (int i = 0; i < 20; ++i) {
        variables.push_back(b->Publish<CQuestVariableMessage>(i % 11));
        variables.back()->m_Name = "variable" + std::to_string(i);
    }
    const std::vector<uint8_t> chunk(500, 0x5A);
    uint64_t streamBytes = 0;
    uint64_t recordBytes = 0;
    uint32_t roll = 1;

    for (auto _ : state) {
        if (toB->GetOutgoingWaiting() < 4000) {
            toB->m_sendBuffer.SetPosition(toB->m_sendBuffer.GetDataSize());
            toB->m_sendBuffer.WriteFast(chunk.data(), chunk.size());
        }
        roll = roll * 1103515245u + 12345u;
        CQuestVariableMessage* changed = variables[(roll >> 16) % variables.size()];
        changed->m_Value += 1.0f;
        changed->RaiseVersion();

        a->Receive(kStep);
        if (relay) {
            relay->Pump();
        }
        b->Receive(kStep);
        if (relay) {
            relay->Pump();
        }
        CMemBufferStream& incoming = toA->m_receiveBuffer;
        streamBytes += incoming.GetDataSize();
        incoming.Clear();
        // Each record read: name, zero byte, value and serial.
        recordBytes += a->m_Events.size() * (9 + 1 + 4 + 4);
        a->m_Events.clear();
    }

    const uint64_t datagrams = toA->GetDatagramsSent() + toB->GetDatagramsSent() + toA->GetDatagramsReceived() +
                               toB->GetDatagramsReceived();
    const uint64_t wire = toA->GetBytesSent() + toB->GetBytesSent() + 28 * (toA->GetDatagramsSent() + toB->GetDatagramsSent());
    state.counters["time_per_datagram"] = benchmark::Counter(static_cast<double>(datagrams), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["wire_per_payload_byte"] = static_cast<double>(wire) / static_cast<double>(std::max<uint64_t>(1, streamBytes + recordBytes));
    state.counters["stream_bytes"] = static_cast<double>(streamBytes);
    state.counters["timeouts"] = a->m_TimedOut + b->m_TimedOut;
}

} // namespace

BENCHMARK(BM_LinkExchange)->Arg(0)->ArgName("loss")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkExchange)->Arg(1)->ArgName("loss")->Unit(benchmark::kMicrosecond);
