#include "app/GameFlowHost.h"

#include "app/ConsoleCommands.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "game/server/AppPaths.h"
#include "game/players/Player.h"
#include "game/players/PlayerClient.h"
#include "game/server/WorldServer.h"
#include "sound/Movie.h"
#include "sound/SoundManager.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/MouseCursor.h"

CAppGameFlowHost g_gameFlowHost;

void InstallGameFlowHost()
{
    g_gameFlow.host = &g_gameFlowHost;
}

void CAppGameFlowHost::ResetInterface()
{
    g_mouseCursor.SetCursor(3);
    // Every screen above the bottom one goes now (a close only asked for would wait for the next
    // interface update).
    g_interface.DropScreensAboveBottom();
    g_interface.FlushCloseAll();
}

void CAppGameFlowHost::SetCursorShape(int shape)
{
    g_mouseCursor.SetCursor(shape);
}

void CAppGameFlowHost::SetServerAnswerAwaited()
{
    serverAnswerAwaited = true;
}

void CAppGameFlowHost::SetInterfaceNetworkGame(bool on)
{
    // The interface asks the game flow whether a network game is on (the client endpoint is open);
    // the client world keeps its own flag. The interface watches the link while the game lasts.
    g_worldClient.networkGame = on;
    g_interface.SetConnectionWatch(on);
}

void CAppGameFlowHost::ConnectToLocalServer()
{
    g_worldClient.ConnectToLocalServer(g_worldServer.localConnector);
}

void CAppGameFlowHost::SetPartyUpload(int32_t value)
{
    if (CPlayerClient* player = g_worldClient.GetPlayerClient())
        player->uploadParty = static_cast<uint8_t>(value);
}

void CAppGameFlowHost::RunClientSegment()
{
    g_worldClient.Segment();
}

// The local player client's playback of recorded orders is not part of the game yet.
void CAppGameFlowHost::StartAutoplay(const std::string&) {}

void CAppGameFlowHost::ReleaseLocalPort()
{
    if (CPlayer* player = g_worldClient.GetLocalPlayer())
        player->ReleasePort();
}

void CAppGameFlowHost::SendTravel(const std::string& zone, int32_t entrance)
{
    if (CPlayerClient* player = g_worldClient.GetPlayerClient())
        player->Travel(zone, entrance);
}

void CAppGameFlowHost::StoreCameraView(int bookmark)
{
    g_camera.StoreView(static_cast<uint32_t>(bookmark));
}

void CAppGameFlowHost::SaveCamera(CDataStream& stream)
{
    g_camera.Save(stream);
}

bool CAppGameFlowHost::LoadCamera(CDataStream& stream, bool apply)
{
    if (apply) {
        g_camera.Load(stream);
        return stream.IsOk();
    }
    CCamera scratch;
    scratch.Load(stream);
    return stream.IsOk();
}

void CAppGameFlowHost::SaveInterfaceState(CDataStream& stream)
{
    g_interface.SaveState(stream);
}

bool CAppGameFlowHost::LoadInterfaceState(CDataStream& stream, bool apply)
{
    if (apply) {
        g_interface.LoadState(stream);
        return stream.IsOk();
    }
    CInterface3D scratch;
    scratch.LoadState(stream);
    return stream.IsOk();
}

void CAppGameFlowHost::FillInterfaceRecords()
{
    // The bottom screen (the battle screen while a zone is played) writes what it keeps between loads.
    g_interface.SaveBottomScreenState();
}

void CAppGameFlowHost::PlayMovie(const std::string& path)
{
    ::PlayMovie(g_appPaths.cdromPath + path, 0, 1, 0, 0, true, true);
}

void CAppGameFlowHost::StopAllSounds()
{
    if (CSoundManager* sound = g_worldClient.GetSoundManager())
        sound->StopAllSounds(1);
}

void CAppGameFlowHost::ExecuteConsoleLine(const std::string& line)
{
    ::ExecuteConsoleLine(line);
}

void CAppGameFlowHost::AssignLocalParty(const CParty& party)
{
    if (CPlayer* player = g_worldClient.GetLocalPlayer())
        player->AssignParty(party);
}

// The network game flow's operations are in GameFlowHostNetwork.cpp.
