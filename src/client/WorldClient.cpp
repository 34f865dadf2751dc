#include "client/WorldClient.h"

#include "game/server/AppPaths.h"

CWorldClient g_worldClient;

bool CWorldClient::Create(const CSettings& settings)
{
    CopyAppPaths(settings);
    tick = 0;
    paused = false;
    created = true;
    return true;
}

void CWorldClient::Destroy()
{
    m_camera = nullptr;
    created = false;
}

int CWorldClient::Segment()
{
    if (queuedUpdates > 0)
        --queuedUpdates;
    if (!paused)
        ++tick;
    return 1;
}
