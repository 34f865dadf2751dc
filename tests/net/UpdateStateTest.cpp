/*
 * Drives CUpdateState through full writes, delta writes and reads, using a small object with three
 * channels. BeginChannel hands out the channels that take part, and Pack joins their outputs into
 * two blocks, each led by a 2-byte mask of the channels in it: packed A covers what changed since
 * the full write, packed B only the latest delta. A reader with just the creation state takes A
 * once and then every B in turn, as each B builds on the one before. SetDeltaMode or BeginRead
 * comes first, then the channels in ascending order, then Pack.
 */
#include "net/UpdateState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include "support/StreamBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A small replicated thing with three channels: a coded 8-byte record, a position, and a raw name
// followed by a half float.
struct CThing {
    uint8_t record[8] = {};
    float x = 0, y = 0, z = 0;
    char name[16] = "thing";
    float scale = 1.0f;
    CUpdateState state;

    CThing() { state.SetChannelCount(3); }

    void WriteChannels()
    {
        // In a delta write the pointer is null for a channel that is not marked, which then adds
        // nothing to the block. A full write gets all three channels whatever the marks, so that
        // each baseline is filled.
        if (CUpdateChannel* c = state.BeginChannel(0)) {
            c->Write(record, 8);
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(1)) {
            c->WritePosition(x, y, z);
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(2)) {
            // The name travels whole whenever this channel is sent, while the half after it is
            // coded against the baseline.
            c->WriteString(name);
            c->WriteHalf(scale);
            c->End();
        }
    }
    bool ReadChannels()
    {
        bool whole = true;
        if (CUpdateChannel* c = state.BeginChannel(0)) {
            c->Read(record, 8);
            // End stands before whole in the condition so that it runs even after an earlier
            // channel fell short; the other way round, the short circuit would leave this
            // channel's read open.
            whole = c->End() && whole;
        }
        if (CUpdateChannel* c = state.BeginChannel(1)) {
            c->ReadPosition(x, y, z);
            whole = c->End() && whole;
        }
        if (CUpdateChannel* c = state.BeginChannel(2)) {
            c->ReadStringBuf(name, sizeof(name));
            scale = c->ReadHalf();
            whole = c->End() && whole;
        }
        return whole;
    }
    void Full()
    {
        // After this both baselines hold the current values and both packed blocks are empty. The
        // creation state itself is not packed, so a reader has to build it with a Full of its own.
        state.SetDeltaMode(false);
        WriteChannels();
        state.Pack();
    }
    void Delta()
    {
        state.SetDeltaMode(true);
        WriteChannels();
        state.Pack();
    }
    bool Read(bool againstB, const Bytes& block)
    {
        CMemoryStream input = StreamOf(block);
        // The flag must match the kind of block: false for a packed A, true for a packed B. With
        // the wrong one, kept words would be taken from the wrong baseline.
        state.BeginRead(againstB, input);
        bool whole = ReadChannels();
        state.Pack();
        return whole;
    }
    // Positions travel quantised: compare what the server's values turn into.
    void ExpectSeenAs(const CThing& server) const
    {
        EXPECT_EQ(Bytes(record, record + 8), Bytes(server.record, server.record + 8));
        EXPECT_STREQ(name, server.name);
        EXPECT_NEAR(x, server.x, 0.005f);
        EXPECT_NEAR(y, server.y, 0.005f);
        EXPECT_NEAR(z, server.z, 0.002f);
        // The server's scale goes through the same conversion to a half and back, so the two can
        // be compared exactly.
        EXPECT_EQ(scale, CUpdateChannel::HalfToFloat(CUpdateChannel::FloatToHalf(server.scale)));
    }
};

TEST(UpdateState, FullWriteLeavesNothingToSend)
{
    CThing thing;
    // Only channel 1 is marked, yet the full write covers all three and Pack clears the mark.
    thing.state.Mark(1);
    thing.Full();
    EXPECT_EQ(thing.state.GetMode(), CUpdateState::Mode::Idle);
    EXPECT_EQ(thing.state.GetPackedA().GetSize(), 0);
    EXPECT_EQ(thing.state.GetPackedB().GetSize(), 0);
    EXPECT_EQ(thing.state.GetDirtyMask(), 0u);
    EXPECT_EQ(thing.state.GetAccumulatedMask(), 0);
    // Both baselines hold the creation state.
    EXPECT_EQ(StreamBytes(thing.state.GetChannel(0).GetBaselineA()), Bytes(8, 0));
    EXPECT_EQ(thing.state.GetChannel(1).GetBaselineA().GetSize(), 6);
    // These 2 bytes are the half; the name does not enter the baseline.
    EXPECT_EQ(thing.state.GetChannel(2).GetBaselineB().GetSize(), 2);
}

TEST(UpdateState, PackOfNoChangesSendsAnEmptyMaskAndKeepsTheFirstSightBlock)
{
    CThing thing;
    thing.Full();
    thing.record[0] = 5;
    thing.state.Mark(0);
    thing.Delta();
    // Channel 0 against A: bit 0 (block), bit 0 (word 1 changed), 1 (word 2 kept).
    Bytes firstSight{0x01, 0x00, 0b100, 5, 0, 0, 0};
    EXPECT_EQ(StreamBytes(thing.state.GetPackedA()), firstSight);
    EXPECT_EQ(StreamBytes(thing.state.GetPackedB()), firstSight);

    thing.Delta();
    // Nothing was marked, so B is just the two mask bytes. A still carries the record's change for
    // a reader that comes later.
    EXPECT_EQ(StreamBytes(thing.state.GetPackedB()), (Bytes{0x00, 0x00}));
    EXPECT_EQ(StreamBytes(thing.state.GetPackedA()), firstSight);
    EXPECT_EQ(thing.state.GetLastMask(), 0);
    EXPECT_EQ(thing.state.GetAccumulatedMask(), 1);

    thing.x = 10.0f;
    thing.state.Mark(1);
    // Indexes outside 0 to 2 are ignored, so the masks checked afterwards gain channel 1 alone.
    thing.state.Mark(-1);
    thing.state.Mark(9); // no such channel
    thing.Delta();
    EXPECT_EQ(thing.state.GetLastMask(), 0b10);
    EXPECT_EQ(thing.state.GetAccumulatedMask(), 0b11);
    Bytes packedA = StreamBytes(thing.state.GetPackedA());
    EXPECT_EQ((Bytes{packedA[0], packedA[1]}), (Bytes{0x03, 0x00}));
    // The position against A: x changed (bit 0, 2 bytes), y and z kept (bits 1, 1).
    EXPECT_EQ(StreamBytes(thing.state.GetPackedB()), (Bytes{0x02, 0x00, 0b110, 0x3C, 0x0C}));

    // A full write (a load) starts over.
    thing.Full();
    EXPECT_EQ(thing.state.GetPackedA().GetSize(), 0);
    EXPECT_EQ(thing.state.GetAccumulatedMask(), 0);
}

TEST(UpdateState, ClientCopyFollowsTheServerTickByTick)
{
    CThing server;
    server.Full();
    CThing late; // comes into view later
    // The fixed seed repeats the same changes in each run, so a failing tick can be reproduced.
    std::mt19937 random(17);

    CThing client;
    // The client still has its default values, the same ones the server had at its Full, so the
    // baselines of both ends agree before the first delta.
    client.Full();
    for (int tick = 0; tick < 40; ++tick) {
        switch (tick % 4) {
        case 0:
            server.record[random() % 8] = static_cast<uint8_t>(random());
            server.state.Mark(0);
            break;
        case 1:
            // x stays below 500. With the shift of 16 and the scale of 120.46875, 16 bits reach up
            // to 528.
            server.x = static_cast<float>(random() % 500);
            server.z = static_cast<float>(random() % 150) * 0.5f;
            server.state.Mark(1);
            break;
        case 2:
            std::snprintf(server.name, sizeof(server.name), "n%u", static_cast<unsigned>(random() % 1000));
            server.scale = static_cast<float>(random() % 100) / 7.0f;
            server.state.Mark(2);
            break;
        default:
            break; // a tick without changes
        }
        server.Delta();
        ASSERT_TRUE(client.Read(true, StreamBytes(server.state.GetPackedB()))) << tick;
        client.ExpectSeenAs(server);
        if (tick == 25) {
            // Its values are still the defaults, so this Full rebuilds the server's baseline A.
            // The one packed A read next then brings it up to tick 25, and from tick 26 on it
            // follows packed B like the first client.
            late.Full();
            ASSERT_TRUE(late.Read(false, StreamBytes(server.state.GetPackedA())));
            late.ExpectSeenAs(server);
        }
        if (tick > 25) {
            ASSERT_TRUE(late.Read(true, StreamBytes(server.state.GetPackedB())));
            late.ExpectSeenAs(server);
        }
    }
}

TEST(UpdateState, BeginChannelFollowsTheMode)
{
    CUpdateState state;
    state.SetChannelCount(2);
    // No mode is set and channel 0 is not marked, so it is not handed out; channel 1 is once it
    // has its mark.
    EXPECT_EQ(state.BeginChannel(0), nullptr);
    state.Mark(1);
    // Idle: the channel comes back without a write or read begun.
    EXPECT_EQ(state.BeginChannel(1), &state.GetChannel(1));
    EXPECT_EQ(state.BeginChannel(5), nullptr);
    // Reset drops the marks but keeps the number of channels.
    state.Reset();
    EXPECT_EQ(state.GetDirtyMask(), 0u);
    EXPECT_EQ(state.GetChannelCount(), 2);
}

// Hostile and truncated blocks: whatever arrives, the reader stays inside its streams and its
// buffers, and tells when a block was not whole.
TEST(UpdateState, MutatedAndTruncatedBlocksAreReadSafely)
{
    CThing server;
    server.Full();
    std::vector<Bytes> blocks;
    for (int tick = 0; tick < 12; ++tick) {
        server.record[tick % 8] = static_cast<uint8_t>(tick * 37);
        server.x = static_cast<float>(tick * 13);
        std::snprintf(server.name, sizeof(server.name), "name%d", tick);
        // Record, x and name all change in each tick but only two channels are marked; the change
        // in the third waits until its channel is next marked.
        server.state.Mark(tick % 3);
        server.state.Mark((tick + 1) % 3);
        server.Delta();
        blocks.push_back(StreamBytes(server.state.GetPackedA()));
        blocks.push_back(StreamBytes(server.state.GetPackedB()));
    }

    std::mt19937 random(1234);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes block = blocks[random() % blocks.size()];
        int mutations = 1 + static_cast<int>(random() % 4);
        for (int m = 0; m < mutations; ++m) {
            switch (random() % 4) {
            case 0:
                // An earlier mutation may have emptied the block, and random() % 0 would be
                // undefined.
                if (!block.empty())
                    block[random() % block.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                // The + 1 allows each length from 0 to the full one and keeps the divisor above 0
                // for an empty block.
                block.resize(random() % (block.size() + 1));
                break;
            case 2:
                if (!block.empty())
                    block[random() % block.size()] = static_cast<uint8_t>(random());
                break;
            default:
                block.insert(block.begin() + static_cast<long>(random() % (block.size() + 1)),
                             static_cast<uint8_t>(random()));
                break;
            }
        }
        // A new client in each round keeps the effects of one damaged block out of the next.
        CThing client;
        if (round % 2 == 0)
            client.Full(); // sometimes without baselines at all
        if (!client.Read(round % 3 != 0, block))
            ++refused;
        // The name is always a terminated string within its buffer.
        EXPECT_LT(std::strlen(client.name), sizeof(client.name));
    }
    // A mutated block can still be well formed, so no single round is required to fail, only some
    // of them.
    EXPECT_GT(refused, 0);
}

} // namespace
