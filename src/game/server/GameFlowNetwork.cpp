// The network game flow of the controller: the endpoints, hosting and joining, the zones that the
// network orders.
#include "game/server/GameFlow.h"

#include "net/Network.h"

void CGameFlow::CloseNetworkEndpoints()
{
    if (host != nullptr)
        host->SetInterfaceNetworkGame(false);
    g_serverLink.ReleaseAndClose();
    g_clientLink.ReleaseAndClose();
}

void CGameFlow::ResetClientEndpoint()
{
    // A fresh client for the same personage: the lost one cannot connect again.
    std::string name;
    std::string secondName;
    if (g_clientLink) {
        name = g_clientLink->GetOwnRecord()->m_Name;
        secondName = g_clientLink->GetOwnRecord()->m_SecondName;
    }
    g_clientLink.ReleaseAndClose();
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    g_clientLink->GetOwnRecord()->m_Name = name;
    g_clientLink->GetOwnRecord()->m_SecondName = secondName;
    g_clientLink->GetOwnRecord()->m_Status = 1;
}

// Not yet built: the network game's start and its zones. The controller's commands reach them.
void CGameFlow::StartNetworkGame() {}

bool CGameFlow::StartNetworkZone(const std::string&)
{
    return false;
}
