#include "game/server/WorldServer.h"
#include "net/Network.h"

bool CWorldServer::HasLiveServerLink()
{
    // The host's own start zone is played by the host alone, whatever its session does.
    return connectionMode == kConnectionHost && IsAlive(g_serverLink.Get());
}

int32_t CWorldServer::GetFirstReadyPeerKey()
{
    return IsAlive(g_serverLink.Get()) ? g_serverLink->GetFirstReadyPeerKey() : -1;
}

void CWorldServer::AnnouncePause(int32_t peerKey)
{
    if (IsAlive(g_serverLink.Get())) {
        g_serverLink->AnnouncePause(peerKey);
    }
}
