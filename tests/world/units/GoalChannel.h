// Sends a path goal from a server unit to a client unit the way the object protocol does: both ends
// begin from the same creation state (a reset goal written in full), then the server's delta write
// of the goal is read by the client against its last state.
#pragma once
#include "core/streams/MemoryStream.h"
#include "net/UpdateChannel.h"
#include "world/motion/PathGoal.h"

inline CPathGoal SendGoal(const CPathGoal& goal, bool* whole = nullptr)
{
    CPathGoal creation;
    CUpdateChannel server;
    server.BeginWrite(false);
    creation.Write(server);
    server.End();
    server.BeginWrite(true);
    goal.Write(server);
    server.End();

    CMemoryStream packet;
    CMemoryStream& sent = server.GetOutputB();
    if (sent.GetSize() > 0)
        packet.Write(sent.GetBuffer(), sent.GetSize());
    packet.Seek(0);

    CPathGoal received;
    CUpdateChannel client;
    client.BeginWrite(false);
    received.Write(client);
    client.End();
    client.BeginRead(true, packet);
    received.Read(client);
    bool ok = client.End();
    if (whole != nullptr)
        *whole = ok;
    return received;
}
