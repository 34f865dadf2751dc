#include "client/WorldClient.h"

#include "game/server/AppPaths.h"

CWorldClient g_worldClient;

bool CWorldClient::Create(const CSettings& settings)
{
    CWorld::Create();
    CopyAppPaths(settings);
    tick = 0;
    paused = false;
    created = true;
    return true;
}

void CWorldClient::ConnectToLocalServer(CLocalConnector& connector)
{
    m_serverPort = CreateLocalPortPair(connector);
    m_playerClient = std::make_unique<CPlayerClient>();
}

void CWorldClient::Destroy()
{
    m_camera = nullptr;
    if (m_serverPort)
        m_serverPort->Close();
    m_serverPort.Release();
    m_playerClient.reset();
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
