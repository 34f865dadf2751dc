// The data stream that every load, save block and packet goes through: keyed records, blocks,
// headers, texts, deltas and bits, over memory and over a file.
#include "FuzzTarget.h"
#include "core/streams/FileStream.h"
#include "core/streams/MemoryStream.h"

namespace {

// Reads the input in five shapes: records, blocks and a header with values, each over a memory
// stream and, for short inputs, a file stream, then a delta against an old state, and bits. The
// three readers under Read share one stream: the first starts where it stands, the other two go
// back to the start themselves. Seeds makes one input for each shape with the stream's own
// writers.
constexpr int32_t kMagic = 0x53564146;
// Bounds every reading loop here, whatever the input makes a single read consume.
constexpr int kSteps = 1000;

void ReadRecords(CDataStream& stream)
{
    int32_t key = 0;
    CMemoryStream record;
    // The reading is done in the condition, so the body is empty and a failed read ends the loop.
    for (int steps = 0; steps < kSteps && stream.GetRemaining() > 0 && stream.ReadRecord(key, record); ++steps) {
    }
    stream.Seek(0);
    // In the "records" seed key 7 is the second record, so the search has to pass key 3 first.
    stream.FindRecordByKey(7, record);
}

void ReadBlocks(CDataStream& stream)
{
    stream.Seek(0);
    CMemoryStream block;
    for (int steps = 0; steps < kSteps && stream.GetRemaining() > 0 && stream.ReadBlock(block); ++steps) {
    }
}

void ReadValues(CDataStream& stream)
{
    stream.Seek(0);
    // Earlier reads may have left the stream marked as failed, and the loop below runs only while
    // it is OK.
    stream.SetOk(true);
    stream.ReadHeader(kMagic, 10, 1);
    // Shorter than the 32 characters of the text in the "values" seed, so that a text that does
    // not fit is read too.
    char text[16];
    for (int steps = 0; steps < kSteps && stream.IsOk() && stream.GetRemaining() > 0; ++steps) {
        stream.ReadStringBuf(text, sizeof text);
        stream.ReadFloat();
        stream.ReadUInt16();
    }
}

void Read(CDataStream& stream)
{
    ReadRecords(stream);
    ReadBlocks(stream);
    ReadValues(stream);
}

// The first byte is the old state's length, then the old state, then the delta.
void ApplyDelta(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    // The length byte is cut to what follows it: with a first byte of 200 and 11 bytes in all, the
    // old state gets 10 and the delta none. The check for an empty input must come first, or size
    // - 1 would wrap.
    size_t oldSize = std::min<size_t>(data[0], size - 1);
    CMemoryStream oldState;
    oldState.Write(data + 1, static_cast<int>(oldSize));
    oldState.Seek(0);
    CMemoryStream delta;
    delta.Write(data + 1 + oldSize, static_cast<int>(size - 1 - oldSize));
    delta.Seek(0);
    CMemoryStream newState;
    newState.ApplyDelta(oldState, delta);
}

void ReadBits(const uint8_t* data, size_t size)
{
    CMemoryStream stream;
    FuzzFillStream(stream, data, size);
    stream.BeginReadBits();
    for (int count = 0; count < kSteps && stream.GetRemaining() > 0; ++count) {
        // The widths run from 0 to 32 and start again, so both the empty and the full read occur.
        stream.ReadBits(count % 33);
        stream.ReadBit();
        // Every fifth round, from the first on, reads a whole byte among the bits.
        if (count % 5 == 0)
            stream.ReadUInt8();
    }
    stream.FlushBits();
}

void Run(const uint8_t* data, size_t size)
{
    CMemoryStream memory;
    FuzzFillStream(memory, data, size);
    Read(memory);

    // A file stream reads byte by byte from the file: short inputs are enough for its paths.
    if (size <= 4096) {
        static const std::string path = FuzzScratchFile("stream");
        WriteFuzzScratchFile(path, data, size);
        CFileStream file;
        if (file.Open(path, "rb"))
            Read(file);
    }

    ApplyDelta(data, size);
    ReadBits(data, size);
}

void Seeds(CFuzzSeeds& seeds)
{
    CMemoryStream records;
    for (int32_t key : {3, 7}) {
        records.WriteInt32(key);
        // The size counts the whole record: 8 bytes for the key and the size itself, 5 for "abcd"
        // with its end.
        records.WriteInt32(8 + 5);
        records.WriteString("abcd");
    }
    seeds.Add("records", FuzzStreamBytes(records));

    CMemoryStream blocks;
    CMemoryStream payload;
    payload.WriteString("a block");
    blocks.WriteBlock(payload);
    payload.Allocate(30001); // past the two-byte prefix
    blocks.WriteBlock(payload);
    seeds.Add("blocks", FuzzStreamBytes(blocks));

    CMemoryStream values;
    values.WriteHeader(kMagic, 5);
    values.WriteString("a text longer than sixteen bytes");
    values.WriteFloat(1.5f);
    values.WriteUInt16(0xBEEF);
    seeds.Add("values", FuzzStreamBytes(values));

    CMemoryStream oldState;
    CMemoryStream newState;
    for (int i = 0; i < 40; ++i) {
        oldState.WriteUInt8(static_cast<uint8_t>(i));
        // Six of the 40 bytes differ (0, 7, 14, 21, 28 and 35), so the delta has both equal and
        // changed stretches.
        newState.WriteUInt8(static_cast<uint8_t>(i % 7 == 0 ? 200 : i));
    }
    CMemoryStream delta;
    // The old state's length, which ApplyDelta takes from the first byte; it must equal the 40
    // bytes written above.
    delta.WriteUInt8(40);
    delta.Write(oldState.GetBuffer(), oldState.GetSize());
    oldState.Seek(0);
    newState.Seek(0);
    delta.WriteDelta(oldState, newState);
    seeds.Add("delta", FuzzStreamBytes(delta));

    CMemoryStream bits;
    bits.BeginBits();
    bits.WriteBits(0x2D, 6);
    bits.WriteUInt32(99);
    bits.WriteBits(0xFFFFF, 20);
    bits.FlushBits();
    seeds.Add("bits", FuzzStreamBytes(bits));
}

const CFuzzTarget target("DataStream", Run, Seeds);

} // namespace
