// The buffered streams of the link layer and the save writer: length blocks and raw values over a
// fixed block, a growing memory buffer and a file window.
#include "FuzzTarget.h"
#include "core/streams/ByteReader.h"
#include "core/streams/FileBufferStream.h"
#include "core/streams/FixedBufferStream.h"
#include "core/streams/MemBufferStream.h"

namespace {

// Runs the same reading loop over three kinds of stream that hold the same input: a fixed block, a
// memory buffer and a scratch file. Each round of Read takes a length block, a 4-byte value and 3
// bytes through a CByteReader. Seeds writes the "blocks" input in that order, so its two groups
// line up with two rounds.
void Read(CBufferStream& stream)
{
    std::vector<uint8_t> bytes;
    // The step limit ends the loop even if rounds use up little or nothing of the input.
    for (int steps = 0; steps < 1000 && !stream.HasError() && stream.GetRemaining() > 0; ++steps) {
        stream.ReadLengthBlock(bytes, 4096);
        uint32_t value = 0;
        stream.ReadFast(&value, sizeof value);
        CByteReader reader;
        // The 3 matches the reads below, one byte and then a pair.
        reader.Attach(stream, 3);
        reader.ReadByte();
        uint8_t pair[2];
        reader.Read(pair, sizeof pair);
        reader.Finish();
    }
}

void Run(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block(data, data + size);
    CFixedBufferStream fixed(block.data(), block.size());
    Read(fixed);

    CMemBufferStream memory;
    memory.WriteFast(data, size);
    // Writing leaves the position behind the data, so it goes back to 0 for the reading.
    memory.SetPosition(0);
    Read(memory);

    // The path is made once per process, and each input is then written to the same file.
    static const std::string path = FuzzScratchFile("buffered");
    WriteFuzzScratchFile(path, data, size);
    CFileBufferStream file;
    if (file.Open(path, "rb"))
        Read(file);
}

void Seeds(CFuzzSeeds& seeds)
{
    CMemBufferStream stream;
    stream.WriteLengthBlock({1, 2, 3});
    uint32_t value = 0x01020304;
    stream.WriteFast(&value, sizeof value);
    stream.WriteFast("abc", 3);
    stream.WriteLengthBlock(std::vector<uint8_t>(300, 0x5A));
    stream.WriteFast(&value, sizeof value);
    stream.WriteFast("def", 3);
    seeds.Add("blocks", FuzzBytes(stream.GetStart(), stream.GetStart() + stream.GetDataSize()));
    CMemBufferStream empty;
    empty.WriteLengthBlock({});
    seeds.Add("empty-block", FuzzBytes(empty.GetStart(), empty.GetStart() + empty.GetDataSize()));
    CMemBufferStream large;
    // 70000 does not fit in 16 bits and lies far above the 4096 that Read passes as its limit,
    // while the 300 bytes of the first seed stay below it.
    large.WriteLengthBlock(std::vector<uint8_t>(70000, 0xA5));
    seeds.Add("large-block", FuzzBytes(large.GetStart(), large.GetStart() + large.GetDataSize()));
}

const CFuzzTarget target("BufferStream", Run, Seeds);

} // namespace
