#include "app/InterfaceHost.h"

#include "runtime/KeyBindings.h"

#include "app/Application.h"
#include "app/MainLoop.h"
#include "game/server/GameFlow.h"
#include "game/server/WorldServer.h"
#include "net/Network.h"

CAppInterfaceHost g_interfaceHost;

void CAppInterfaceHost::RenderFrame(bool flip) { ::RenderFrame(flip, true); }

void CAppInterfaceHost::PumpMessages() { ::PumpMessages(); }

bool CAppInterfaceHost::IsServerPaused() { return g_worldServer.IsPaused(); }

void CAppInterfaceHost::SetServerPaused(bool paused) { g_worldServer.SetPaused(paused); }

// The client endpoint's link: connected while it is active; connecting, idle (the server went
// away or stopped answering) and no endpoint at all are not.
bool CAppInterfaceHost::IsClientConnected()
{
    const CNetClient* client = g_clientLink.Get();
    return client != nullptr && client->GetState() == CNetClientLink::kActive;
}

void CAppInterfaceHost::EndNetworkGame()
{
    g_gameFlow.ResetClientEndpoint();
    g_gameFlow.ExitToMainMenu();
}

int CAppInterfaceHost::GetKeyAction(int scanCode)
{
    const int action = ::GetKeyAction(scanCode);
    return action != 0 ? action : -1;
}

// The chat line goes to the server, which sends it back to every player's message window.
void CAppInterfaceHost::SendChat(const std::string& text)
{
    CNetClient* client = g_clientLink.Get();
    if (client != nullptr && !client->IsClosed() && !text.empty())
        client->SendChat(text);
}

// The screens that end the game have played the exit movie already.
void CAppInterfaceHost::QuitGame() { QuitApplication(0); }

std::string CAppInterfaceHost::FindActionKeyName(int action)
{
    const char* name = ::FindActionKeyName(action);
    return name != nullptr ? name : std::string();
}
