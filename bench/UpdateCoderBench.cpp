// The object update coder over a zone's worth of objects: 2,000 objects with the four channels
// of a map object (24-byte hit-point summary, 12-byte shape, 1 + 12 + 16-byte placement, an
// effect count with 5 raw bytes per effect), of which 200 change one channel per tick. One pass is
// what the server and a client do per tick: delta-write and pack the changed objects, and read
// every block sent back into the client's copies. The counters give the bytes sent per tick and
// per changed object.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/streams/MemoryStream.h"
#include "net/UpdateState.h"

namespace {

constexpr int kObjectCount = 2000;
constexpr int kChangedPerTick = 200;

struct CBenchObject {
    uint8_t summary[24] = {};
    float shape[3] = {1, 1, 1};
    uint8_t invisible = 0;
    float position[3] = {};
    float orientation[4] = {1, 0, 0, 0};
    uint8_t effects[4][5] = {};
    uint8_t effectCount = 0;
    CUpdateState state;

    CBenchObject() { state.SetChannelCount(4); }

    void WriteChannels()
    {
        if (CUpdateChannel* c = state.BeginChannel(0)) {
            c->Write(summary, 24);
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(1)) {
            c->Write(shape, 12);
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(2)) {
            c->Write(&invisible, 1);
            c->Write(position, 12);
            c->Write(orientation, 16);
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(3)) {
            c->Write(&effectCount, 1);
            for (int i = 0; i < effectCount; ++i)
                c->WriteRaw(effects[i], 5);
            c->End();
        }
    }

    bool ReadChannels()
    {
        bool whole = true;
        if (CUpdateChannel* c = state.BeginChannel(0)) {
            c->Read(summary, 24);
            whole &= c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(1)) {
            c->Read(shape, 12);
            whole &= c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(2)) {
            c->Read(&invisible, 1);
            c->Read(position, 12);
            c->Read(orientation, 16);
            whole &= c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(3)) {
            c->Read(&effectCount, 1);
            effectCount = std::min<uint8_t>(effectCount, 4);
            for (int i = 0; i < effectCount; ++i)
                c->ReadRaw(effects[i], 5);
            whole &= c->End();
        }
        return whole;
    }

    void FullWrite()
    {
        state.SetDeltaMode(false);
        WriteChannels();
        state.Pack();
    }
};

// One tick's change of one channel, as the game makes them: a hit, a shape change, a step, an effect.
void Change(CBenchObject& object, int channel, std::mt19937& random)
{
    switch (channel) {
    case 0:
        object.summary[2] = static_cast<uint8_t>(random());
        break;
    case 1:
        object.shape[0] += 0.4f;
        break;
    case 2:
        object.position[0] += 0.25f;
        object.position[1] += 0.125f;
        break;
    default:
        object.effectCount = static_cast<uint8_t>((object.effectCount + 1) % 5);
        if (object.effectCount > 0)
            object.effects[object.effectCount - 1][0] = static_cast<uint8_t>(random());
        break;
    }
    object.state.Mark(channel);
}

void BM_UpdateCoderTick(benchmark::State& bench)
{
    std::vector<CBenchObject> server(kObjectCount);
    std::vector<CBenchObject> client(kObjectCount);
    for (int i = 0; i < kObjectCount; ++i) {
        server[static_cast<size_t>(i)].FullWrite();
        client[static_cast<size_t>(i)].FullWrite();
    }
    std::mt19937 random(7);
    std::vector<int> changed(kChangedPerTick);
    CMemoryStream input;
    int64_t bytes = 0;
    int64_t ticks = 0;
    int64_t failures = 0;
    for (auto _ : bench) {
        // Which objects change is the game's business, not the coder's: chosen outside the timing.
        bench.PauseTiming();
        for (int& index : changed)
            index = static_cast<int>(random() % kObjectCount);
        bench.ResumeTiming();
        for (int index : changed) {
            CBenchObject& object = server[static_cast<size_t>(index)];
            Change(object, static_cast<int>(random() % 4), random);
            object.state.SetDeltaMode(true);
            object.WriteChannels();
            object.state.Pack();
            // The client reads the block of every object sent this tick.
            CMemoryStream& packed = object.state.GetPackedB();
            input.SetSize(0);
            input.Write(packed.GetBuffer(), packed.GetSize());
            input.Seek(0);
            CBenchObject& copy = client[static_cast<size_t>(index)];
            copy.state.BeginRead(true, input);
            failures += copy.ReadChannels() ? 0 : 1;
            copy.state.Pack();
            bytes += packed.GetSize();
        }
        ++ticks;
    }
    bench.counters["bytes_per_tick"] = static_cast<double>(bytes) / static_cast<double>(ticks);
    bench.counters["bytes_per_changed_object"] =
        static_cast<double>(bytes) / static_cast<double>(ticks * kChangedPerTick);
    bench.counters["failed_reads"] = static_cast<double>(failures);
}

BENCHMARK(BM_UpdateCoderTick)->Unit(benchmark::kMicrosecond);

// The cost of each kind of change alone: the bytes a single changed channel costs on the wire.
void BM_UpdateCoderChannel(benchmark::State& bench)
{
    int channel = static_cast<int>(bench.range(0));
    CBenchObject object;
    object.FullWrite();
    std::mt19937 random(3);
    int64_t bytes = 0;
    int64_t count = 0;
    for (auto _ : bench) {
        Change(object, channel, random);
        object.state.SetDeltaMode(true);
        object.WriteChannels();
        object.state.Pack();
        bytes += object.state.GetPackedB().GetSize();
        ++count;
    }
    bench.counters["packed_bytes"] = static_cast<double>(bytes) / static_cast<double>(count);
}

BENCHMARK(BM_UpdateCoderChannel)->DenseRange(0, 3);

} // namespace
