#include "game/server/WorldServer.h"

#include <algorithm>
#include <cmath>

#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "game/server/ZoneScript.h"
#include "world/objects/MapObject.h"
#include "world/objects/MapObjectServer.h"
#include "world/objects/Object3DServer.h"
#include "world/objects/statics/TorchObjectSpecific.h"
#include "world/units/server/UnitServer.h"

CWorldServer g_worldServer;

CWorldServer::~CWorldServer()
{
    // A script machine handed in from outside may already be gone; the world's own goes with it.
    zoneScript = nullptr;
    Destroy();
}

bool CWorldServer::Create(const CSettings& settings)
{
    Destroy();
    CWorld::Create(true, this);
    CopyAppPaths(settings);
    // Without its message file the server still runs; the refusals it would explain go out empty.
    if (messages.Open(g_appPaths.resourcesPath + "SMessBase.reg") == 0)
        UnfilteredOut() << "CWorldServer::Create.\n Can't opent message base resource.\n";
    // The halves of the server's objects: their authority, never their drawing.
    CHalfFactories& halves = specificManager.GetFactories();
    halves.Set(HalfKind::Object3D, [] { return static_cast<CBaseObject*>(new CObject3DServer); });
    halves.Set(HalfKind::MapObject, [] { return static_cast<CBaseObject*>(new CMapObjectServer); });
    halves.Set(HalfKind::Unit, &CUnitServer::Make);
    halves.Set(HalfKind::Torch, &CTorchObjectSpecific::Make);
    specificManager.Create(this);
    // The figure archives of the installation: the server measures its units and levers on their
    // models' skeletons (their heights, and so where their eyes are), though it draws nothing; its
    // manager opens the menus archive and reads the menu rectangles as every world's does.
    serverFigures.SetResourcesPath(settings.resourcesPath);
    serverFigures.Create(this);
    effectManager.Create(this);
    itemManager.Create(this);
    spellManager.Create(this);
    itemConstructor.Init();
    spellConstructor.Init();
    windDirection = {1.0f, 0.0f, 0.0f};
    windForce = 0.4f;
    gameMode = kModeNone;
    zoneScriptRunning = false;
    zoneExits.clear();
    weatherKind = 1;
    skyKind = 0;
    createDynamic = true;
    createStatic = true;
    zoneName.clear();
    drawVisibleOnly = settings.drawVisibleOnly != 0;
    autoplay = false;
    if (zoneScript == nullptr)
        zoneScript = &zoneScriptMachine;
    zoneScriptMachine.GetScript().SetEffects(&scriptEffects);
    zoneScriptMachine.GetScript().SetWorld(&scriptWorld);
    immediateScript.SetEffects(&scriptEffects);
    immediateScript.SetWorld(&scriptWorld);
    relations.SetUnits(&sideUnits);
    // Units placed by a zone take their enemies from the zone's relations.
    if (!hostileMask)
        hostileMask = [this](int32_t side) { return relations.GetHostileMask(side); };
    created = true;
    return true;
}

void CWorldServer::Destroy()
{
    ClearZoneAndMap();
    mapFile.clear();
    relations.Reset();
    ClearObjects();
    if (m_playerManager)
        for (CPlayer* player : m_playerManager->GetPlayers())
            ForgetPlayerUnits(*player);
    CWorld::Destroy();
    if (created) {
        itemConstructor.Done();
        spellConstructor.Done();
        if (mapObjectsCreated) {
            mapObjects.DestroyAll();
            mapObjects.RemoveAllResources();
        }
        mapObjectsCreated = false;
        specificManager.DestroyAll();
        serverFigures.Done();
        effectManager.DestroyAll();
        itemManager.DestroyAll();
        spellManager.DestroyAll();
    }
    if (mapObjectManager == &mapObjects)
        mapObjectManager = nullptr;
    created = false;
    startMode = 0;
    gameMode = kModeNone;
    connectionMode = 0;
    zoneLoaded = false;
    zoneScriptRunning = false;
    for (SAlarm& alarm : alarms)
        alarm = SAlarm{};
    weatherSightFactor = 1.0f;
    nightFactor = 0.0f;
    zoneExits.clear();
}

void CWorldServer::SetStartMode(int mode)
{
    if (startMode == 0)
        startMode = mode;
}

void CWorldServer::SetConnectionMode(int32_t mode)
{
    if (connectionMode != 0)
        return;
    connectionMode = mode;
    // Network games take their players from the network's ports.
    if (mode == 2 || mode == 3)
        CreateConnectorHub();
}

void CWorldServer::MarkAllPlayers(uint32_t bits)
{
    if (m_playerManager)
        for (CPlayer* player : m_playerManager->GetPlayers())
            player->pendingUpdates |= bits;
}

std::string CWorldServer::GetServerMessage(const char* section, const char* key)
{
    char text[256] = {};
    int length = sizeof text;
    if (messages.IsOpen())
        messages.GetStringBuf(section, key, text, length, "");
    return text;
}

bool CWorldServer::IsObjectKeyUsed(int32_t key)
{
    if (objects.count(key) != 0)
        return true;
    return mapObjectManager != nullptr && mapObjectManager->FindInstant(key) != nullptr;
}

CPlayer* CWorldServer::GetPlayer(int32_t playerId)
{
    if (m_playerManager)
        for (CPlayer* player : m_playerManager->GetPlayers())
            if (player->playerId == playerId)
                return player;
    return nullptr;
}

void CWorldServer::DropPlayer(CPlayer* player)
{
    int32_t id = player->playerId;
    ForgetPlayerUnits(*player);
    player->ReleasePort();
    m_playerManager->ReleasePlayer(player);
    NetOut() << "Disconnecting player " << id << "\n";
}

int CWorldServer::Tick()
{
    if (!m_playerManager) {
        // A world that was never created has no players; it still keeps time.
        if (!paused)
            WorldUpdate(false);
        ++updateCounter;
        return 1;
    }
    // 1. Read every player's blocks; drop the dead and the broken.
    for (CPlayer* player : m_playerManager->GetPlayers()) {
        auto* end = static_cast<CPlayerServer*>(player->GetConnection());
        end->AllowRequests();
        CMessagePort* port = player->GetPort();
        if (port == nullptr || !port->IsActive() || end->Receive() == 0)
            DropPlayer(player);
        else
            ActivateAroundUnits(*player);
    }
    // 2-3. New connections: the in-process player's, and the network's once the server's link
    // has handed its accepted peers to the hub.
    AcceptConnections(localConnector);
    if (connectorHub) {
        if (serverLink != nullptr && IsAlive(serverLink))
            SyncNetPorts(connectorHub.Get(), serverLink);
        AcceptConnections(*connectorHub);
    }
    // 4. The world's own advance; the players first let go of watched items that are gone or full,
    // and of what effects showed them for the last tick.
    if (!paused) {
        for (CPlayer* player : m_playerManager->GetPlayers())
            player->DropMissingObjects();
        WorldUpdate(false);
    }
    // 5. What each player's units see; 6. the players and the zone's heroes share it.
    UpdateVisibleGroups();
    ShareHeroesView();
    // 7. The per-player updates.
    for (CPlayer* player : m_playerManager->GetPlayers())
        if (PlayerUpdate(*player) == 0)
            DropPlayer(player);
    // 8.
    ++updateCounter;
    return 1;
}

void CWorldServer::AcceptConnections(CConnector& source)
{
    if (connectionMode == 0)
        return;
    std::vector<CSharedRef<CMessagePort>> ports;
    source.CollectConnections(ports);
    for (auto& port : ports) {
        CPlayer* player = m_playerManager->CreatePlayer();
        if (player == nullptr)
            continue;
        // The in-process player is player 0, whom the scripts, the briefings and the interface name;
        // the network's players take the manager's keys, so that each has its own.
        player->playerId = &source == &localConnector ? 0 : player->GetKey();
        player->SetPort(port.Get());
        player->pendingUpdates = CPlayer::kPendingAll;
        player->mode = gameMode;
        static_cast<CPlayerServer*>(player->GetConnection())->viewPoint = {0.0f, 0.0f, 0.0f};
        NetOut() << "Accepted player " << player->playerId << "\n";
    }
}

void CWorldServer::WorldUpdate(bool scriptForced)
{
    ++tick;
    zoneMap.Map().SetWorldTick(tick);
    if (tick % 64 == 3)
        WeatherPass();
    UpdateEffects();
    // The perception events of the tick's slot go after the effects had their tick.
    zoneMap.Map().GetPerceptionContext().AdvanceSlot(tick);
    if (fader.Tick())
        MarkAllPlayers(CPlayer::kPendingFader);
    magicEffects.Update();
    if ((zoneScriptRunning || scriptForced) && zoneScript != nullptr)
        zoneScript->Run();
    immediateScript.Run();
    UpdateObjects();
}

int CWorldServer::PlayerUpdate(CPlayer& player)
{
    auto& end = *static_cast<CPlayerServer*>(player.GetConnection());
    if (end.state == CPlayerServer::kInWorld && zoneLoaded) {
        if (player.pendingUpdates & CPlayer::kPendingZone) {
            player.pendingUpdates &= ~static_cast<uint32_t>(CPlayer::kPendingZone);
            if (SendZoneStart(player, end) == 0)
                return 0;
            end.AwaitReady();
            return end.Send();
        }
        if (player.pendingUpdates & CPlayer::kPendingWeather) {
            end.SendWeather(static_cast<uint8_t>(precipitation),
                            static_cast<uint16_t>(std::lround(precipitationStrength)));
        }
        if (player.pendingUpdates & CPlayer::kPendingTime) {
            float hour = 0.0f;
            float rate = 0.0f;
            GetTime(hour, rate);
            end.SendTime(hour, rate);
        }
        if (player.pendingUpdates & CPlayer::kPendingWind)
            end.SendWind(windDirection, windForce);
        if (player.pendingUpdates & CPlayer::kPendingFader) {
            CStateStream table;
            fader.Save(table);
            end.SendFaderBytes(table);
        }
        player.pendingUpdates &= ~static_cast<uint32_t>(CPlayer::kPendingWeather | CPlayer::kPendingTime |
                                                        CPlayer::kPendingWind | CPlayer::kPendingFader);
        UpdateObjectsSent(player, end);
        end.UpdateEffects(effects, updateCounter);
        // Network games send each party again now and then, once no danger holds it back.
        if (gameMode == kModeGameZone && IsNetworkGame())
            end.StepResendCountdown();
    }
    if ((end.state == CPlayerServer::kInWorld || end.state == CPlayerServer::kOutOfWorld) && zoneLoaded)
        end.SendStatus(paused);
    if (end.state == CPlayerServer::kDropped)
        return 1;
    if ((player.pendingUpdates & CPlayer::kPendingStatus) && end.state != CPlayerServer::kNew &&
        end.state != CPlayerServer::kAwaitReady) {
        player.pendingUpdates &= ~static_cast<uint32_t>(CPlayer::kPendingStatus);
        end.SendMode(player.mode, tick);
    }
    return end.Send();
}
