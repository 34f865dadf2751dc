// A game server's session record, as the master server receives its advertisement.
#include "FuzzTarget.h"
#include "core/streams/MemBufferStream.h"
#include "net/packets/SessionInfo.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CMemBufferStream stream;
    stream.WriteFast(data, size);
    stream.SetPosition(0);
    CSessionInfo info;
    if (info.Read(stream)) {
        CMemBufferStream again;
        info.Write(again);
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    CSessionInfo info;
    info.m_Name = "Ann's island";
    info.m_Quest = "The Well";
    info.m_Players = 2;
    info.m_MaxPlayers = 8;
    info.m_Kind = 4;
    info.m_Password = 1;
    info.m_InstallationId = 0x01020304;
    info.m_AssignedValue = 77;
    CMemBufferStream stream;
    info.Write(stream);
    seeds.Add("session", FuzzBytes(stream.GetStart(), stream.GetStart() + stream.GetDataSize()));
}

const CFuzzTarget target("SessionInfo", Run, Seeds);

} // namespace
