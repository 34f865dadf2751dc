// A game server's session record with every field set, for the tests and the fuzz seeds of the
// master server's records.
#pragma once
#include "net/packets/SessionInfo.h"

inline CSessionInfo SampleSessionInfo()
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
    return info;
}
