#include "game/server/GameFlow.h"

#include "net/Network.h"

CGameFlow g_gameFlow;

void CGameFlow::ProcessCommand()
{
    if (pending == GameCommand::None)
        return;
    last = pending;
    pending = GameCommand::None;
}

void CGameFlow::ExitToMainMenu()
{
    pending = GameCommand::MainMenu;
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
