#include "game/server/GameFlow.h"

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

void CGameFlow::ResetClientEndpoint() {}
