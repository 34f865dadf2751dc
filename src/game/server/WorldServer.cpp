#include "game/server/WorldServer.h"

#include "game/server/AppPaths.h"

CWorldServer g_worldServer;

bool CWorldServer::Create(const CSettings& settings)
{
    CWorld::Create();
    CopyAppPaths(settings);
    tick = 0;
    updateCounter = 0;
    paused = false;
    created = true;
    return true;
}

void CWorldServer::Destroy()
{
    localConnector.Reset();
    created = false;
}

int CWorldServer::Tick()
{
    ++tick;
    if (!paused)
        ++updateCounter;
    return 1;
}

bool CWorldServer::NewZone(const std::string&, const std::string&, int)
{
    // Zone loading comes with the map and objects files.
    return false;
}

void CWorldServer::SetStartMode(int mode)
{
    if (startMode == 0)
        startMode = mode;
}
