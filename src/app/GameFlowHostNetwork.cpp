// What the network game flow needs of the client world and the interface.
#include "app/GameFlowHost.h"

#include "client/WorldClient.h"
#include "ui/framework/Interface3D.h"

bool CAppGameFlowHost::ConnectToNetworkServer()
{
    return g_worldClient.JoinNetworkServer("");
}

CPlayer* CAppGameFlowHost::GetLocalPlayer()
{
    return g_worldClient.GetLocalPlayer();
}

CTextManager* CAppGameFlowHost::GetTextBase()
{
    return g_worldClient.GetTextManager();
}

void CAppGameFlowHost::OnQuestVariable(const std::string& name, float value)
{
    g_interface.OnQuestEvent(name.c_str(), value);
    g_worldClient.OnQuestVariable(name, value);
}
