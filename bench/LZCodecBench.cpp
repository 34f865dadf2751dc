// Our LZ codec against zlib at level 1, side by side on the same data: a 1 MiB buffer of game-like
// records and a stream of 200-byte packets compressed with a history that persists between them.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "core/streams/FixedBufferStream.h"
#include "core/streams/LZCodec.h"
#include "core/streams/MemBufferStream.h"
#include "support/GameLikeData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The large buffer is 1,048,576 bytes; the 512 packets of 200 bytes come to 102,400, so one packet
// pass handles about a tenth of the data of one large pass.
constexpr size_t kLargeSize = 1 << 20;
constexpr size_t kPacketSize = 200;
constexpr size_t kPacketCount = 512;


// Cuts one generated buffer into consecutive packets, so later packets continue the data of
// earlier ones. Both codecs' packet benchmarks call this, with the same generator arguments.
std::vector<Bytes> Packets()
{
    Bytes all = GameLikeData(kPacketSize * kPacketCount, 7);
    std::vector<Bytes> packets;
    for (size_t i = 0; i < kPacketCount; ++i) {
        // Packet i covers bytes i * 200 up to but excluding (i + 1) * 200: packet 1 is bytes 200
        // to 399. The cast is there because iterator offsets are signed.
        packets.emplace_back(all.begin() + static_cast<ptrdiff_t>(i * kPacketSize),
                             all.begin() + static_cast<ptrdiff_t>((i + 1) * kPacketSize));
    }
    return packets;
}

// The codec comes in by reference, so a caller that passes the same one again carries its history
// into the next block. The destination is new on each call, so its data size is the size of this
// block alone.
Bytes LZCompress(CLZCodec& codec, Bytes& input)
{
    CFixedBufferStream source(input.data(), input.size());
    CMemBufferStream destination;
    codec.Compress(source, destination);
    return Bytes(destination.GetStart(), destination.GetStart() + destination.GetDataSize());
}

// --- our codec ---

void BM_LZ_Compress_1MiB(benchmark::State& state)
{
    Bytes input = GameLikeData(kLargeSize, 1);
    CMemBufferStream destination;
    size_t compressed = 0;
    for (auto _ : state) {
        // A new codec for each pass keeps the previous pass over the same input out of its
        // history; its construction is part of the measured time.
        CLZCodec codec;
        CFixedBufferStream source(input.data(), input.size());
        destination.SetPosition(0);
        codec.Compress(source, destination);
        // After the rewind above, the offset counts just the bytes this pass wrote, whatever an
        // earlier pass left in the stream.
        compressed = destination.GetOffset();
        benchmark::DoNotOptimize(destination.GetStart());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    // Compressed size over input size, so lower is better: 0.25 would mean 262,144 bytes for the 1
    // MiB input.
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(input.size());
}

void BM_LZ_Decompress_1MiB(benchmark::State& state)
{
    Bytes input = GameLikeData(kLargeSize, 1);
    CLZCodec encoder;
    Bytes compressed = LZCompress(encoder, input);
    CMemBufferStream destination;
    // Room for the whole output is reserved before timing starts, so growing the buffer does not
    // count as decompression time.
    destination.Reserve(input.size());
    for (auto _ : state) {
        // The block was made by a codec with no history, so each pass must decode it with a fresh
        // one too.
        CLZCodec codec;
        CFixedBufferStream source(compressed.data(), compressed.size());
        destination.SetPosition(0);
        codec.Decompress(source, destination, static_cast<int>(input.size()));
        benchmark::DoNotOptimize(destination.GetStart());
    }
    // Throughput counts decompressed bytes, which makes it comparable with the compression
    // figures.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_LZ_Compress_Packets(benchmark::State& state)
{
    std::vector<Bytes> packets = Packets();
    CMemBufferStream destination;
    size_t compressed = 0;
    for (auto _ : state) {
        // One codec serves all 512 packets, so each can draw on those before it; the next pass
        // starts again without history.
        CLZCodec codec;
        // Reset for each pass, so the ratio describes one pass and not a sum over all iterations.
        compressed = 0;
        for (Bytes& packet : packets) {
            CFixedBufferStream source(packet.data(), packet.size());
            destination.SetPosition(0);
            codec.Compress(source, destination);
            compressed += destination.GetOffset();
        }
        benchmark::DoNotOptimize(destination.GetStart());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacketCount * kPacketSize));
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(kPacketCount * kPacketSize);
}

void BM_LZ_Decompress_Packets(benchmark::State& state)
{
    std::vector<Bytes> packets = Packets();
    std::vector<Bytes> compressed;
    CLZCodec encoder;
    for (Bytes& packet : packets) {
        compressed.push_back(LZCompress(encoder, packet));
    }
    CMemBufferStream destination;
    for (auto _ : state) {
        // The decoder starts empty, as the encoder did, and takes the blocks in the order they
        // were made. Skipping or reordering one would leave its history different from the
        // encoder's.
        CLZCodec codec;
        for (Bytes& block : compressed) {
            CFixedBufferStream source(block.data(), block.size());
            destination.SetPosition(0);
            codec.Decompress(source, destination, static_cast<int>(kPacketSize));
        }
        benchmark::DoNotOptimize(destination.GetStart());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacketCount * kPacketSize));
}

// --- zlib level 1 ---

Bytes ZlibCompress(const Bytes& input)
{
    // The bound is the worst case for this input length, so incompressible data fits as well. The
    // call then replaces size with the actual length, to which the output is cut.
    uLongf size = compressBound(input.size());
    Bytes output(size);
    compress2(output.data(), &size, input.data(), input.size(), 1);
    output.resize(size);
    return output;
}

void BM_Zlib1_Compress_1MiB(benchmark::State& state)
{
    Bytes input = GameLikeData(kLargeSize, 1);
    Bytes output(compressBound(input.size()));
    uLongf size = 0;
    for (auto _ : state) {
        // Size is the capacity on entry and the compressed length on return, so it must be set
        // again before each call.
        size = output.size();
        compress2(output.data(), &size, input.data(), input.size(), 1);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(input.size());
}

void BM_Zlib1_Decompress_1MiB(benchmark::State& state)
{
    Bytes input = GameLikeData(kLargeSize, 1);
    Bytes compressed = ZlibCompress(input);
    Bytes output(input.size());
    for (auto _ : state) {
        uLongf size = output.size();
        uncompress(output.data(), &size, compressed.data(), compressed.size());
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

// Each packet ends with a sync flush, so the peer can inflate it at once while the history persists.
void BM_Zlib1_Compress_Packets(benchmark::State& state)
{
    std::vector<Bytes> packets = Packets();
    Bytes output(2 * kPacketSize + 64);
    size_t compressed = 0;
    for (auto _ : state) {
        // Zeroed allocator fields make zlib use its default allocation functions. Setting up and
        // ending the stream inside the loop counts towards the measured time.
        z_stream stream{};
        deflateInit(&stream, 1);
        compressed = 0;
        for (Bytes& packet : packets) {
            stream.next_in = packet.data();
            stream.avail_in = static_cast<uInt>(packet.size());
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            deflate(&stream, Z_SYNC_FLUSH);
            // What was written is the capacity less the space left: with 464 bytes of room and 364
            // still free, the packet took 100.
            compressed += output.size() - stream.avail_out;
        }
        deflateEnd(&stream);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacketCount * kPacketSize));
    state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(kPacketCount * kPacketSize);
}

void BM_Zlib1_Decompress_Packets(benchmark::State& state)
{
    std::vector<Bytes> packets = Packets();
    std::vector<Bytes> compressed;
    {
        z_stream stream{};
        deflateInit(&stream, 1);
        Bytes output(2 * kPacketSize + 64);
        for (Bytes& packet : packets) {
            stream.next_in = packet.data();
            stream.avail_in = static_cast<uInt>(packet.size());
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            deflate(&stream, Z_SYNC_FLUSH);
            compressed.emplace_back(output.begin(), output.end() - stream.avail_out);
        }
        deflateEnd(&stream);
    }
    Bytes output(kPacketSize);
    for (auto _ : state) {
        z_stream stream{};
        // One inflate stream reads all blocks in order: only the first carries the zlib header,
        // and later ones may refer back to earlier packets.
        inflateInit(&stream);
        for (Bytes& block : compressed) {
            stream.next_in = block.data();
            stream.avail_in = static_cast<uInt>(block.size());
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            inflate(&stream, Z_SYNC_FLUSH);
        }
        inflateEnd(&stream);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacketCount * kPacketSize));
}

} // namespace

// Registered in pairs, so each of our results is listed next to zlib's for the same work.
BENCHMARK(BM_LZ_Compress_1MiB);
BENCHMARK(BM_Zlib1_Compress_1MiB);
BENCHMARK(BM_LZ_Decompress_1MiB);
BENCHMARK(BM_Zlib1_Decompress_1MiB);
BENCHMARK(BM_LZ_Compress_Packets);
BENCHMARK(BM_Zlib1_Compress_Packets);
BENCHMARK(BM_LZ_Decompress_Packets);
BENCHMARK(BM_Zlib1_Decompress_Packets);
