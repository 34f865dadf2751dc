#include "client/WorldClient.h"

#include "client/Camera.h"
#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"
#include "sound/SoundManager.h"
#include "game/players/Player.h"
#include "game/server/AppPaths.h"
#include "world/objects/MapObject.h"

CWorldClient g_worldClient;

CWorldClient::~CWorldClient()
{
    Destroy();
}

void CWorldClient::CreateBase()
{
    CWorld::Create(false, this);
    if (m_servicesCreated)
        return;
    effectManager.Create(this);
    spellConstructor.Init();
    spellManager.Create(this);
    itemConstructor.Init();
    itemManager.Create(this);
    m_servicesCreated = true;
}

void CWorldClient::DestroyServices()
{
    if (!m_servicesCreated)
        return;
    // The constructors let go of what they hold before the managers destroy their instances.
    itemConstructor.Done();
    spellConstructor.Done();
    itemManager.DestroyAll();
    spellManager.DestroyAll();
    effectManager.DestroyAll();
    m_servicesCreated = false;
}

bool CWorldClient::Create(const CSettings& settings)
{
    CreateBase();
    CopyAppPaths(settings);
    // The texts of the game and of the multiplayer game; a missing archive is fatal.
    m_textManager = std::make_unique<CTextManager>(settings.fontCharSet);
    m_textManager->Init();
    m_textManager->AddArchive(g_appPaths.resourcesPath + "texts.res");
    m_textManager->AddArchive(g_appPaths.resourcesPath + "textsLmp.res");
    created = true;
    return true;
}

void CWorldClient::ConnectToLocalServer(CLocalConnector& connector)
{
    if (!m_playerManager)
        CreateBase();
    ClearObjects();
    ReleaseEffects();
    // A pair holds each end alive until one of them is closed.
    if (m_serverPort)
        m_serverPort->Close();
    m_serverPort = CreateLocalPortPair(connector);
    if (m_localPlayer == nullptr)
        m_localPlayer = m_playerManager->CreatePlayer();
    m_localPlayer->SetPort(m_serverPort.Get());
    connectionLost = false;
}

void CWorldClient::ReleaseLocalPlayer()
{
    if (m_localPlayer != nullptr) {
        m_localPlayer->ReleasePort();
        m_playerManager->ReleasePlayer(m_localPlayer);
    }
    m_localPlayer = nullptr;
}

void CWorldClient::Destroy()
{
    m_camera = nullptr;
    bridges.Destroy();
    selection.clear();
    for (CMapObject* unit : namedUnits)
        unit->Release();
    namedUnits.clear();
    m_skins.clear();
    for (auto& [key, object] : objects)
        object->Release();
    objects.clear();
    ReleaseLocalPlayer();
    if (m_serverPort)
        m_serverPort->Close();
    m_serverPort.Release();
    CWorld::Destroy();
    DestroyObjectManager();
    DestroyServices();
    if (m_textManager)
        m_textManager->Done();
    m_textManager.reset();
    created = false;
    connectionLost = false;
    localPlayerInWorld = false;
    queuedUpdates = 0;
    interpolationFraction = 0.0f;
}

CPlayerClient* CWorldClient::GetPlayerClient() const
{
    return m_localPlayer != nullptr ? static_cast<CPlayerClient*>(m_localPlayer->GetConnection()) : nullptr;
}

bool CWorldClient::HasServerUpdate() const
{
    return queuedUpdates > 0 || (m_serverPort && m_serverPort->HasMessage());
}

int CWorldClient::GetQueuedUpdateCount() const
{
    return queuedUpdates + (m_serverPort ? m_serverPort->CountMessages() : 0);
}

int CWorldClient::Segment()
{
    if (queuedUpdates > 0)
        --queuedUpdates;
    g_soundManager.Update();
    if (CPlayerClient* end = GetPlayerClient()) {
        if (end->Receive() == 0) {
            NetOut() << "CWorldClient::Segment().\nDisconnecting client due to packet parsing error.\n";
            connectionLost = true;
            return 1;
        }
        end->Update();
        localPlayerInWorld = end->state == CPlayerClient::kInWorld;
    }
    if (!paused) {
        // The local player's items recharge here as on the server, until they are full or gone.
        if (m_localPlayer != nullptr)
            m_localPlayer->DropMissingObjects();
        UpdateEffects();
        ++tick;
    }
    return 1;
}

CMapObject* CWorldClient::GetObject(int32_t id)
{
    auto found = objects.find(id);
    return found != objects.end() ? found->second : nullptr;
}

bool CWorldClient::LoadZone(CMemoryStream& block)
{
    // The zone description: the server's tick, the zone's files, exits and sky, and the looks of
    // its units; the map and its objects load with the client world's own work. A damaged block
    // changes nothing.
    CZoneStartBlock read;
    if (!read.Read(block))
        return false;
    zoneStart = std::move(read);
    tick = zoneStart.tick;
    ++zonesLoaded;
    if (CPlayerClient* end = GetPlayerClient())
        end->SendReady();
    return true;
}

void CWorldClient::AddObject(CMapObject* object)
{
    if (!objects.emplace(object->GetKey(), object).second) {
        // A second object under a known key: a caller's uncounted object is disposed of.
        object->AddRef();
        object->Release();
        return;
    }
    EnterObject(object);
    object->AddRef();
    if (!object->questName.empty() && m_localPlayer != nullptr)
        object->SetQuestState(m_localPlayer->party.values.Get(QuestVariableName(object->questName)));
}

void CWorldClient::RemoveObject(int32_t key)
{
    bridges.RemoveOwner(key);
    auto found = objects.find(key);
    if (found == objects.end())
        return;
    CMapObject* object = found->second;
    LeaveObject(key, object);
    objects.erase(found);
    object->Release();
}

void CWorldClient::SetLookAt(const CVector& point, float newHeading, int32_t viewKind)
{
    lookAt = point;
    heading = newHeading;
    LookAt(point);
    if (m_camera == nullptr)
        return;
    if (m_localPlayer != nullptr && m_localPlayer->party.zone == kFixedCameraZone)
        m_camera->SetFixedView(23.0f, CQuaternion{1.0f, 0.0f, 0.0f, 0.0f}, 3.14159265f * (1.0f / 180.0f) * 30.0f);
    else
        m_camera->RestoreView(viewKind == 3 ? 6 : 7);
    m_camera->SetYaw(newHeading);
}

void CWorldClient::SetScreen(int32_t mode, int32_t tickOfServer)
{
    screenMode = mode;
    serverTick = tickOfServer;
}

void CWorldClient::SetStatus(bool pausedByServer, int32_t dangerLevel)
{
    paused = pausedByServer;
    danger = dangerLevel;
}

void CWorldClient::SetRain(int32_t kind, float strength)
{
    rainKind = kind;
    rainStrength = strength;
}

void CWorldClient::SetClock(float hour, float rate)
{
    SetTimeSpeed(rate);
    SetTimeOfDay(hour);
}

void CWorldClient::SetWindFromServer(const CVector& direction, float force)
{
    SetWind(direction, force);
}

