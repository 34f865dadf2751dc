// The client world's connection to a host over the network: the local player's messages travel in
// the byte stream of the client endpoint's connection to the server.
#include "client/WorldClient.h"

#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "net/Network.h"

bool CWorldClient::JoinNetworkServer(const std::string&)
{
    CNetClient* link = g_clientLink.Get();
    if (link == nullptr || link->IsClosed() || link->CountPeerLinks() == 0)
        return false;
    if (!m_playerManager)
        CreateBase();
    CreateConnectorHub();
    CSharedRef<CNetPort> port = connectorHub->ConnectTo(link->GetPeerLink(0));
    ClearObjects();
    ReleaseEffects();
    if (m_serverPort)
        m_serverPort->Close();
    m_serverPort = port;
    if (m_localPlayer == nullptr)
        m_localPlayer = m_playerManager->CreatePlayer();
    m_localPlayer->SetPort(nullptr);
    m_localPlayer->SetPort(m_serverPort.Get());
    connectionLost = false;
    // Not in the host's world until the login and the zone: the client's segments must run.
    localPlayerInWorld = false;
    return true;
}

void CWorldClient::DisconnectLocalPlayer()
{
    if (m_localPlayer != nullptr)
        m_localPlayer->ReleasePort();
    if (m_serverPort)
        m_serverPort->Close();
    m_serverPort.Release();
}

void CWorldClient::SyncNetworkPorts() const
{
    if (connectorHub)
        SyncNetPorts(connectorHub.Get(), g_clientLink.Get());
}
