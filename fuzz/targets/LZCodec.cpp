// The LZ codec: compressed forms one after the other through one codec (as packets arrive), and
// the input itself compressed and decompressed again, which must give it back.
#include <cstdlib>
#include <cstring>

#include "FuzzTarget.h"
#include "core/streams/FixedBufferStream.h"
#include "core/streams/LZCodec.h"
#include "core/streams/MemBufferStream.h"
#include "support/GameLikeData.h"

namespace {

constexpr int kMaxBytes = 1 << 16;

void Run(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> input(data, data + size);
    CFixedBufferStream source(input.data(), input.size());
    CLZCodec codec;
    CMemBufferStream output;
    while (source.GetRemaining() > 0 && codec.Decompress(source, output, kMaxBytes))
        output.Clear();

    CFixedBufferStream plain(input.data(), input.size());
    CMemBufferStream packed;
    CLZCodec compressor;
    compressor.Compress(plain, packed);
    CFixedBufferStream packedSource(packed.GetStart(), packed.GetDataSize());
    CMemBufferStream unpacked;
    CLZCodec decompressor;
    if (!decompressor.Decompress(packedSource, unpacked, static_cast<int>(size)) || unpacked.GetDataSize() != size ||
        (size > 0 && std::memcmp(unpacked.GetStart(), data, size) != 0))
        std::abort(); // the codec does not give back what it compressed
}

FuzzBytes Compressed(const std::vector<FuzzBytes>& buffers)
{
    CLZCodec codec;
    CMemBufferStream packed;
    for (FuzzBytes buffer : buffers) {
        CFixedBufferStream source(buffer.data(), buffer.size());
        codec.Compress(source, packed);
    }
    return FuzzBytes(packed.GetStart(), packed.GetStart() + packed.GetDataSize());
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("empty", Compressed({{}}));
    seeds.Add("game-like", Compressed({GameLikeData(3000, 7)}));
    // The second buffer refers back into the first.
    FuzzBytes first = GameLikeData(700, 3);
    seeds.Add("two-buffers", Compressed({first, first}));
    seeds.Add("texts", Compressed({seeds.GameFile("res/sysmsg.txt")}));
}

const CFuzzTarget target("LZCodec", Run, Seeds);

} // namespace
