// The length-prefixed blocks that embed one stream in another, read one after the other.
#include "FuzzTarget.h"
#include "core/streams/MemoryStream.h"
#include "net/packets/PacketBlock.h"

namespace {

// Reads blocks from one stream until it is used up or a block fails to read, reusing the same
// target stream for each. The seeds are made by the matching writer, as several blocks in a row, a
// single empty one and a large one.
void Run(const uint8_t* data, size_t size)
{
    CMemoryStream source;
    FuzzFillStream(source, data, size);
    CMemoryStream block;
    while (source.GetRemaining() > 0 && ReadPacketBlock(source, block)) {
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    CMemoryStream target;
    // All four sizes go into one stream, so the reader must end each block exactly to find the
    // next; the first is empty.
    for (size_t size : {size_t(0), size_t(5), size_t(127), size_t(300)}) {
        CMemoryStream block;
        for (size_t i = 0; i < size; ++i)
            block.WriteUInt8(static_cast<uint8_t>(i));
        WritePacketBlock(target, block);
    }
    seeds.Add("blocks", FuzzStreamBytes(target));
    CMemoryStream one;
    CMemoryStream empty;
    WritePacketBlock(one, empty);
    seeds.Add("one-empty", FuzzStreamBytes(one));
    CMemoryStream large;
    CMemoryStream body;
    // The byte values wrap after 255, so the 40000-byte body repeats every 256 bytes.
    for (int i = 0; i < 40000; ++i)
        body.WriteUInt8(static_cast<uint8_t>(i));
    WritePacketBlock(large, body);
    seeds.Add("large", FuzzStreamBytes(large));
}

const CFuzzTarget target("PacketBlock", Run, Seeds);

} // namespace
