// The object update coder: an update block read against the creation state and against the state
// last sent, by an object whose channels use every kind of value.
#include <cstring>

#include "FuzzTarget.h"
#include "net/UpdateState.h"

namespace {

// An object with five update channels that between them carry raw bytes, strings, blocks,
// positions, halves and ranged values. Write and Read pass the same fields through the same
// channels; Full, Delta and ReadUpdate choose the mode, run one of them and pack the result. Run
// gives a thing its creation state and then reads the input into it twice, while Seeds records the
// packed bytes of two delta updates.
struct CThing {
    uint8_t record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float x = 1, y = 2, z = 3;
    char name[16] = "thing";
    float scale = 1.0f;
    CMemoryStream block;
    uint32_t raw = 0xCAFE;
    std::string label = "label";
    float ranged = 0.5f;
    CUpdateState state;

    CThing()
    {
        // Must come before any channel is begun; the count covers indices 0 to 4 as used in Write
        // and Read.
        state.SetChannelCount(5);
        block.WriteString("in a block");
    }

    // A channel for which BeginChannel gives null is skipped, and each one begun is ended. The
    // order of values within a channel is the format, so a change here needs the same change in
    // Read.
    void Write()
    {
        if (CUpdateChannel* c = state.BeginChannel(0)) {
            c->Write(record, sizeof record);
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(1)) {
            c->WritePosition(x, y, z);
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(2)) {
            c->WriteString(name);
            c->WriteHalf(scale);
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(3)) {
            c->WriteBlock(block);
            c->WriteRaw(&raw, sizeof raw);
            c->WriteString(label.c_str());
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(4)) {
            // The limits must equal those in Read, as a ranged value has meaning only relative to
            // them.
            c->WriteRanged(ranged, -1.0f, 1.0f);
            c->WritePosition2D(x, y);
            c->WriteVectorHalf(x, y, z);
            c->End();
        }
    }

    // Mirrors Write value by value, storing straight into the fields, so a channel that is skipped
    // leaves its fields as they were.
    void Read()
    {
        if (CUpdateChannel* c = state.BeginChannel(0)) {
            c->Read(record, sizeof record);
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(1)) {
            c->ReadPosition(x, y, z);
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(2)) {
            // The size bounds the name to its 16-byte array, however long the string in the input
            // is.
            c->ReadStringBuf(name, sizeof name);
            scale = c->ReadHalf();
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(3)) {
            c->ReadBlock(block);
            c->ReadRaw(&raw, sizeof raw);
            label = c->ReadString();
            c->End();
        }
        if (CUpdateChannel* c = state.BeginChannel(4)) {
            ranged = c->ReadRanged(-1.0f, 1.0f);
            c->ReadPosition2D(x, y);
            // x and y also arrive in channel 1 and just above; when this channel is read, these
            // values are the ones that stay.
            c->ReadVectorHalf(x, y, z);
            c->End();
        }
    }

    void Full()
    {
        // The mode is set before Write, because it has to be in force when the channels are begun.
        state.SetDeltaMode(false);
        Write();
        state.Pack();
    }
    void Delta()
    {
        state.SetDeltaMode(true);
        Write();
        state.Pack();
    }
    void ReadUpdate(bool againstB, CMemoryStream& input)
    {
        // Picks the state to read against and attaches the input; Read then draws on it through
        // the channels.
        state.BeginRead(againstB, input);
        Read();
        state.Pack();
    }
};

void Run(const uint8_t* data, size_t size)
{
    CThing thing;
    // Creates the state that the first read is made against.
    thing.Full();
    // The stream is filled anew for each pass, as the first read has consumed it, but the thing is
    // kept, so the second pass starts from the values the first one left.
    for (bool againstB : {false, true}) {
        CMemoryStream input;
        FuzzFillStream(input, data, size);
        thing.ReadUpdate(againstB, input);
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    CThing thing;
    thing.Full();
    // Marks all five channels, so that the next delta covers each of them.
    for (int n = 0; n < 5; ++n)
        thing.state.Mark(n);
    thing.record[3] = 99;
    thing.x = 40.5f;
    std::strcpy(thing.name, "renamed");
    thing.block.WriteString(" and more");
    thing.label = "a longer label";
    thing.ranged = -0.25f;
    thing.Delta();
    seeds.Add("every-channel-first", FuzzStreamBytes(thing.state.GetPackedA()));
    // Only the position channel is marked this time, although y is a value of channel 4 too.
    thing.state.Mark(1);
    thing.y = -7.0f;
    thing.Delta();
    seeds.Add("position-later", FuzzStreamBytes(thing.state.GetPackedB()));
}

const CFuzzTarget target("UpdateState", Run, Seeds);

} // namespace
