/*
 * Runs two links against each other through a relay that drops, repeats and holds back datagrams,
 * and checks that a byte stream and a changing set of records still arrive whole. Each pass of the
 * main loop tops up A's stream, changes some of B's records, lets both links run for 0.01 s with
 * the relay pumped after each, and drains what B received. Handlers on A keep a picture of the
 * records, and the loop ends early once that picture, the stream and the change count are
 * complete.
 */
#include <gtest/gtest.h>

#include <map>

#include "net/LinkHarness.h"
#include "net/messages/QuestMessages.h"

using namespace nettest;

namespace {

// The same fates in every run: a small generator of our own, seeded per test.
class CFates {
public:
    explicit CFates(uint32_t seed) : m_State(seed) {}
    CRelay::Fate operator()(int, const Bytes&)
    {
        // The low bits of such a generator repeat after short periods, so the roll uses bits 8 and
        // up. Of 100 rolls, 0-9 drop, 10-14 duplicate, 15-24 hold and 25-99 pass.
        m_State = m_State * 1664525u + 1013904223u;
        const uint32_t roll = (m_State >> 8) % 100;
        if (roll < 10) {
            return CRelay::kDrop;
        }
        if (roll < 15) {
            return CRelay::kDuplicate;
        }
        if (roll < 25) {
            return CRelay::kHold;
        }
        return CRelay::kPass;
    }

private:
    uint32_t m_State;
};

} // namespace

TEST(LinkRelayTest, StreamAndRecordsSurviveLossReorderingAndDuplicates)
{
    CFixedClock clock(0xFFF0); // the sequences cross their wrap early on
    CReportCapture report;
    CSharedRef<CTestLink> a(NewSharedObject<CTestLink>());
    CSharedRef<CTestLink> b(NewSharedObject<CTestLink>());
    CRelay relay(a->GetAddress(), b->GetAddress());
    relay.m_Fate = CFates(12345);
    // Each link is given a relay address as its peer instead of the other link's, otherwise the
    // datagrams would bypass the fates.
    CNetPeer* toB = a->AddClient(relay.AddressFor(0), 1, 50000);
    CNetPeer* toA = b->AddClient(relay.AddressFor(1), 1, 50000);

    // A sends a megabyte through the stream; B publishes records and changes them 10,000 times.
    const size_t kStreamBytes = 1 << 20;
    size_t streamWritten = 0;
    Bytes streamReceived;
    // A byte depends on its position (0, 221, 187 for the first three), so lost, repeated or
    // swapped pieces show. The pattern repeats every 2048 bytes.
    auto streamByte = [](size_t i) { return static_cast<uint8_t>((i * 7919) >> 3); };

    std::vector<CQuestVariableMessage*> variables;
    for (int i = 0; i < 30; ++i) {
        variables.push_back(b->Publish<CQuestVariableMessage>(i % 11));
        variables.back()->m_Name = std::string("v") + std::to_string(i);
    }
    uint32_t roll = 99;
    int changes = 0;

    // What A holds of B's records, kept by its handlers.
    std::map<CNetMessage*, std::pair<std::string, float>> seen;
    for (NetRecordKind kind : {NetRecordKind::Add, NetRecordKind::Update}) {
        a->RegisterHandler(kind, static_cast<int>(NetMessageClass::QuestVariable), [&seen](CNetLink&, CNetMessage* object) {
            auto* variable = static_cast<CQuestVariableMessage*>(object);
            seen[object] = {variable->m_Name, variable->m_Value};
        });
    }
    a->RegisterHandler(NetRecordKind::Remove, static_cast<int>(NetMessageClass::QuestVariable),
                       [&seen](CNetLink&, CNetMessage* object) { seen.erase(object); });

    auto published = [&] {
        std::map<std::string, float> values;
        for (const auto& [object, priority] : b->m_Published) {
            auto* variable = static_cast<CQuestVariableMessage*>(object.Get());
            values[variable->m_Name] = variable->m_Value;
        }
        return values;
    };
    auto held = [&] {
        std::map<std::string, float> values;
        // The two sides hold different objects, so records are compared by name. While A still
        // holds a withdrawn record beside its replacement, both have one name and one value hides
        // the other.
        for (const auto& [object, value] : seen) {
            values[value.first] = value.second;
        }
        return values;
    };

    for (int step = 0; step < 20000; ++step) {
        // Keep the sender's stream fed without letting it grow past what a peer may queue.
        while (streamWritten < kStreamBytes && toB->GetOutgoingWaiting() < 8000) {
            uint8_t bytes[1000];
            size_t n = std::min(sizeof bytes, kStreamBytes - streamWritten);
            for (size_t i = 0; i < n; ++i) {
                bytes[i] = streamByte(streamWritten + i);
            }
            // Writing happens at the current position, so it is moved to the end to append behind
            // the bytes already there.
            toB->m_sendBuffer.SetPosition(toB->m_sendBuffer.GetDataSize());
            toB->m_sendBuffer.WriteFast(bytes, n);
            streamWritten += n;
        }
        // Three changes a step use up the 10,000 in 3334 steps; the remaining steps leave time for
        // resends.
        for (int i = 0; i < 3 && changes < 10000; ++i, ++changes) {
            roll = roll * 1103515245u + 12345u;
            size_t index = (roll >> 16) % variables.size();
            if ((roll >> 8) % 50 == 0) {
                // Now and then a record is withdrawn and a new one takes its place.
                std::string name = variables[index]->m_Name;
                b->Withdraw(variables[index]);
                variables[index] = b->Publish<CQuestVariableMessage>(static_cast<int>(index % 11));
                variables[index]->m_Name = name;
            }
            // The running count gives each change its own value, so a stale copy on A cannot pass
            // for the latest one.
            variables[index]->m_Value = static_cast<float>(changes);
            variables[index]->RaiseVersion();
        }

        a->Receive(0.01);
        relay.Pump();
        b->Receive(0.01);
        relay.Pump();

        CMemBufferStream& incoming = toA->m_receiveBuffer;
        streamReceived.insert(streamReceived.end(), incoming.GetStart(), incoming.GetStart() + incoming.GetDataSize());
        // Without clearing, the next step would append the same bytes again.
        incoming.Clear();

        if (changes == 10000 && streamReceived.size() == kStreamBytes && held() == published()) {
            break;
        }
    }

    ASSERT_EQ(streamReceived.size(), kStreamBytes);
    for (size_t i = 0; i < kStreamBytes; ++i) {
        ASSERT_EQ(streamReceived[i], streamByte(i)) << "at byte " << i;
    }
    EXPECT_EQ(changes, 10000);
    EXPECT_EQ(held(), published());
    EXPECT_EQ(a->m_TimedOut + b->m_TimedOut, 0);
    EXPECT_TRUE(report.Has("DUPLICATE update received from "));
}
