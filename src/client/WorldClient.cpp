#include "client/WorldClient.h"

#include "app/Settings.h"
#include "game/server/AppPaths.h"

CWorldClient g_worldClient;

bool CWorldClient::Create(const CSettings& settings)
{
    CWorld::Create();
    CopyAppPaths(settings);
    // The texts of the game and of the multiplayer game; a missing archive is fatal.
    m_textManager = std::make_unique<CTextManager>(settings.fontCharSet);
    m_textManager->Init();
    m_textManager->AddArchive(g_appPaths.resourcesPath + "texts.res");
    m_textManager->AddArchive(g_appPaths.resourcesPath + "textsLmp.res");
    tick = 0;
    paused = false;
    created = true;
    return true;
}

void CWorldClient::ConnectToLocalServer(CLocalConnector& connector)
{
    // A pair holds each end alive until one of them is closed.
    if (m_serverPort)
        m_serverPort->Close();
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
    if (m_textManager)
        m_textManager->Done();
    m_textManager.reset();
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
