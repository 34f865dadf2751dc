// A game server's session record, as the master server receives its advertisement.
#include "FuzzTarget.h"
#include "core/streams/MemBufferStream.h"
#include "net/packets/SessionInfo.h"
#include "support/SampleSessionInfo.h"

namespace {

// Reads a session record from a stream and, when that succeeds, writes it to a second stream, so
// fields taken from the input also pass through the writer. Seeds are a sample record, a default
// one and a sample changed to unusual values.
void Run(const uint8_t* data, size_t size)
{
    CMemBufferStream stream;
    stream.WriteFast(data, size);
    // Writing leaves the position behind the data; reading has to start at the first byte.
    stream.SetPosition(0);
    CSessionInfo info;
    if (info.Read(stream)) {
        CMemBufferStream again;
        info.Write(again);
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    CMemBufferStream stream;
    SampleSessionInfo().Write(stream);
    seeds.Add("session", FuzzBytes(stream.GetStart(), stream.GetStart() + stream.GetDataSize()));
    CMemBufferStream plain;
    CSessionInfo().Write(plain);
    seeds.Add("default", FuzzBytes(plain.GetStart(), plain.GetStart() + plain.GetDataSize()));
    CSessionInfo full = SampleSessionInfo();
    full.m_Name = std::string(120, 'x');
    full.m_Quest.clear();
    // Both counts become 16, which makes the session full.
    full.m_Players = full.m_MaxPlayers = 16;
    CMemBufferStream fullStream;
    full.Write(fullStream);
    seeds.Add("long-name-no-quest", FuzzBytes(fullStream.GetStart(), fullStream.GetStart() + fullStream.GetDataSize()));
}

const CFuzzTarget target("SessionInfo", Run, Seeds);

} // namespace
