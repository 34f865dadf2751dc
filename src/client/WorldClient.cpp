#include "client/WorldClient.h"

#include <algorithm>
#include <cmath>

#include "client/Camera.h"
#include "client/Sky.h"
#include "core/base/ReportError.h"
#include "game/players/MapList.h"
#include "render/textures/TextureComposition.h"
#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "client/terrain/Terrain.h"
#include "client/terrain/TerrainTextureSource.h"
#include "core/math/IsaacRandom.h"
#include "effects/particles/ParticleManager.h"
#include "models/figures/FigureClientSpecific.h"
#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"
#include "models/resources/FigureResources.h"
#include "render/RenderTypes.h"
#include "render/Visualizator.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "render/textures/TextureManager.h"
#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"
#include "sound/SoundManager.h"
#include "sound/Movie.h"
#include "sound/MusicSystem.h"
#include "game/players/Player.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServer.h"
#include "world/objects/MapObject.h"
#include "world/objects/client/MapObjectClientSpecific.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/objects/client/TorchObjectClientSpecific.h"
#include "world/units/UnitClientSpecific.h"
#include "platform/NoCase.h"

CWorldClient g_worldClient;

namespace {

// The grids' size before any zone is loaded.
constexpr int32_t kInitialGridCells = 4;
// The sky dome: model and part of its mesh entry in the figure archives, and its figure key.
constexpr const char* kSkyModel = "nask0";
constexpr const char* kSkyPart = "sky";
constexpr int32_t kSkyFigureKey = -666;

void TakeSpellCounts(CBaseManager& manager)
{
    CBaseManagerIterator walk;
    for (CBaseObject* instance = walk.First(&manager); instance != nullptr; instance = walk.Next())
        instance->AddRef();
}

// The figure manager keeps the world's client halves only while it lives: it goes with its
// archives and model sets.
void DestroyFigureManager(std::unique_ptr<CFigureManager>& figures)
{
    if (!figures)
        return;
    figures->DestroyAll();
    figures->Done();
    figures.reset();
}

} // namespace

CWorldClient::CWorldClient() = default;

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

void CWorldClient::CreateSpecificManager()
{
    if (m_halves)
        return;
    m_halves = std::make_unique<CClientSpecificManager>();
    m_halves->GetFactories().Set(HalfKind::Figure, &MakeFigureClientSpecific);
    m_halves->GetFactories().Set(HalfKind::Object3D, &CObject3DClientSpecific::Make);
    m_halves->GetFactories().Set(HalfKind::MapObject, &CMapObjectClientSpecific::Make);
    m_halves->GetFactories().Set(HalfKind::Torch, &CTorchObjectClientSpecific::Make);
    m_halves->GetFactories().Set(HalfKind::Unit, &CUnitClientSpecific::Make);
    m_halves->Create(this);
}

bool CWorldClient::Create(const CSettings& settings)
{
    if (created)
        Destroy();
    // The world base: the player, map-object, figure, effect, spell and item managers.
    CreateBase();
    CopyAppPaths(settings);
    // The figures of the world, with the archives and menu rectangles of the installation.
    m_figureManager = std::make_unique<CFigureManager>();
    m_figureManager->SetFigureWorld(this);
    // The archives of the installation this world was given, whatever the global settings say.
    m_figureManager->SetResourcesPath(settings.resourcesPath);
    m_figureManager->Create(this);
    m_textureFolder = g_appPaths.workPath + "textures\\";
    m_soundManager = std::make_unique<CSoundManager>();
    m_textManager = std::make_unique<CTextManager>(settings.fontCharSet);
    m_terrain = std::make_unique<CTerrain>();
    // The ground's ambient sounds are the world's: a loaded outdoor zone plays its loops and calls.
    m_terrain->SetSoundHost(&m_terrainSounds);
    islandName = "Tamskh";
    CreateSpecificManager();
    m_textureManager = std::make_unique<CTextureManager>();
    m_textureManager->Create(this);
    m_materialManager = std::make_unique<CMaterialManager>();
    m_materialManager->Create(this);
    // The terrain loads its tile textures and materials through the client world's managers.
    m_terrainTextures = std::make_unique<CManagedTerrainTextures>(*m_textureManager, *m_materialManager);
    m_terrain->SetTextureSource(m_terrainTextures.get());
    m_lightManager = std::make_unique<CLightManager>();
    m_lightManager->Create(this);
    m_particleManager = std::make_unique<CParticleManager>(*this);
    m_particleManager->Create(this);
    if (m_localPlayer == nullptr)
        m_localPlayer = m_playerManager->CreatePlayer();
    m_terrain->Init();
    m_soundManager->Init();
    // The texts of the game and of the multiplayer game; a missing archive is fatal.
    m_textManager->Init();
    m_textManager->AddArchive(g_appPaths.resourcesPath + "texts.res");
    m_textManager->AddArchive(g_appPaths.resourcesPath + "textsLmp.res");
    m_lightningManager = std::make_unique<CLightningManager>(*this);
    m_lightningManager->Create(this);
    m_visFogManager = std::make_unique<CVisFogManager>(*this);
    m_visFogManager->Create(this);
    m_musicSystem = std::make_unique<CMusicSystem>(*m_soundManager, *this);
    m_musicSystem->Create(settings.resourcesPath);
    m_weather.Init();
    m_weather.world = this;
    m_weather.Create();
    // The default island's light, until a zone chooses its own; a new world keeps nothing of the
    // presets an earlier one read (a missing file leaves the world unlit, not lit as before).
    sunlightTable = {}, ambientTable = {}, skyTable = {};
    LoadLighting("LightsTamsk.ini");
    lastDaylightHour = -1.0f;
    lightingState = 0;
    stateWord = settings.shadowQuality >= 1 ? stateWord | kShadowsBit : stateWord & ~kShadowsBit;
    // A missing cursor file leaves the world without a cursor; the game draws its own anyway.
    cursor = platform::LoadCursorFromFile(g_appPaths.workPath + kCursorFile);
    // The client world keeps one count on every spell, as on every item the server names.
    TakeSpellCounts(spellManager);
    nextClientKey = kFirstClientKey;
    caveFlag = 0;
    zoneMode = 0;
    m_objectGrid.Reset(kInitialGridCells, kInitialGridCells);
    m_secondGrid.Reset(kInitialGridCells, kInitialGridCells);
    segmentCounter = 0;
    created = true;
    return true;
}

bool CWorldClient::InitGraphics(CD3DVisualizator* visualizator)
{
    m_visualizator = visualizator;
    CDXDirect3DDevice* device = visualizator != nullptr ? visualizator->GetDevice() : nullptr;
    if (m_textureManager)
        m_textureManager->SetDevice(device);
    if (!m_sky)
        CreateSky();
    // The mesh cache over the renderer replaces the previous one.
    auto* resources = new CFigureResources(device, g_appPaths.resourcesPath);
    resources->AddRef();
    if (m_figureResources != nullptr)
        m_figureResources->Release();
    m_figureResources = resources;
    return true;
}

void CWorldClient::ReleaseGraphics()
{
    if (m_visualizator != nullptr && m_sunLight != nullptr && m_visualizator->GetLight() == m_sunLight)
        m_visualizator->SetLight(nullptr);
    m_visualizator = nullptr;
}

void CWorldClient::CreateSky()
{
    m_sky = std::make_unique<CSkyHolder>(m_textureManager.get());
    if (!m_figureManager)
        return;
    // Without the dome's mesh the game goes on without a sky.
    CBoundingVolume bounds;
    if (m_figureManager->ComputeBounds(bounds, nullptr, kSkyModel, kSkyPart, 0.0f, 0.0f, 0.0f) == 0)
        return;
    auto* dome = static_cast<CSkyObject*>(m_figureManager->RegisterInstant(FIGURE_TYPE_SKY, kSkyFigureKey));
    if (dome == nullptr)
        return;
    dome->SetPrefix(kSkyModel);
    dome->SetName(kSkyPart);
    if (m_figureManager->LoadFigureFile(dome, nullptr, 0.0f, 0.0f, 0.0f) == 0 || !dome->IsMeshLoaded()) {
        m_figureManager->UnregisterInstant(dome);
        return;
    }
    // The sky's own lighting fills the colour lists; drawing keeps them.
    dome->SetState(dome->GetState() | FIGURE_COLOURS_COMPUTED);
    m_sky->SetFigure(dome);
}

CVector CWorldClient::GetSunColour()
{
    // Until a zone sets the renderer's sun, the light is plain white.
    const CLight* sun = m_visualizator != nullptr ? m_visualizator->GetLight() : nullptr;
    return sun != nullptr ? sun->colour : CVector{1.0f, 1.0f, 1.0f};
}

void CWorldClient::SetCamera(CCamera* camera)
{
    if (m_camera != nullptr && m_camera != camera && m_camera->GetWorld() == this)
        m_camera->SetWorld(nullptr);
    m_camera = camera;
    if (camera != nullptr)
        camera->SetWorld(this);
}

void CWorldClient::AddCameraShake(const CVector& point, float length, float amplitude, float decay)
{
    if (m_camera != nullptr)
        m_camera->AddShake(point, length, amplitude, decay);
}

void CWorldClient::ConnectToLocalServer(CLocalConnector& connector)
{
    if (!m_playerManager)
        CreateBase();
    // A network game's hub goes: the player is local again.
    ReleaseConnectorHub();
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
    // A new connection starts logged out: the client's segments must run to log in.
    localPlayerInWorld = false;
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
    // The effects' particle systems leave their carriers and the exit markers go first.
    ReleaseQuestCreature();
    m_effectServices.DropCarriers();
    ReleaseExitMarkers();
    // The flying numbers let go of their texture while the texture manager stands.
    ReleaseFlyingHitPoints();
    // The camera stops following: the objects go.
    if (m_camera != nullptr)
        m_camera->SetTargetId(-1);
    SetCamera(nullptr);
    // The sky lets go of its dome and texture while their managers still stand.
    m_sky.reset();
    // The prints hold their textures: they go while the texture manager stands.
    ClearPrints();
    m_weather.Destroy();
    bridges.Destroy();
    m_objectGrid.Clear();
    m_secondGrid.Clear();
    m_ticking.clear();
    m_tickingIndex.clear();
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
    // The objects go before the figures they show, the figures before their halves and their
    // mesh cache.
    if (m_objectManager)
        m_objectManager->DestroyAll();
    DestroyFigureManager(m_figureManager);
    DestroyObjectManager();
    DestroyServices();
    if (m_figureResources != nullptr)
        m_figureResources->Release();
    m_figureResources = nullptr;
    // The client's own managers, in their fixed order.
    if (m_lightningManager)
        m_lightningManager->DestroyAll();
    m_lightningManager.reset();
    if (m_visFogManager)
        m_visFogManager->DestroyAll();
    m_visFogManager.reset();
    if (m_particleManager)
        m_particleManager->DestroyAll();
    m_particleManager.reset();
    if (m_terrain)
        m_terrain->Done();
    m_terrain.reset();
    m_terrainTextures.reset();
    if (m_lightManager)
        m_lightManager->DestroyAll();
    m_lightManager.reset();
    if (m_materialManager)
        m_materialManager->Done();
    m_materialManager.reset();
    if (m_textureManager)
        m_textureManager->Done();
    m_textureManager.reset();
    m_musicSystem.reset();
    m_sky.reset();
    if (m_sunLight != nullptr) {
        if (m_visualizator != nullptr && m_visualizator->GetLight() == m_sunLight)
            m_visualizator->SetLight(nullptr);
        // The sun is no manager's instance: its owner deletes it once nothing holds it.
        m_sunLight->Release();
        if (m_sunLight->GetRefCount() == 0)
            delete m_sunLight;
    }
    m_sunLight = nullptr;
    // The renderer outlives the world: a world made again takes it anew with InitGraphics.
    m_visualizator = nullptr;
    screenRects.clear();
    lineStrips.clear();
    if (m_soundManager)
        m_soundManager->Done();
    m_soundManager.reset();
    if (m_textManager)
        m_textManager->Done();
    m_textManager.reset();
    cursor.reset();
    created = false;
    connectionLost = false;
    localPlayerInWorld = false;
    queuedUpdates = 0;
    interpolationFraction = 0.0f;
    segmentCounter = 0;
}

CTexture* CWorldClient::CreateTexture(int32_t type)
{
    return m_textureManager ? m_textureManager->RegisterTexture(type, -1) : nullptr;
}

CMaterial* CWorldClient::CreateMaterial(int32_t id)
{
    return m_materialManager ? m_materialManager->CreateMaterial(id) : nullptr;
}

float CWorldClient::GetWrappedHour() const
{
    // A clock the server set before the day's start (or a tick counter below zero) leaves a
    // negative remainder: the hour is taken back into the day.
    float hour = GetHour();
    if (!std::isfinite(hour))
        return 0.0f;
    if (hour < 0.0f)
        hour += 24.0f;
    return hour >= 24.0f ? 0.0f : hour;
}

std::string CWorldClient::GetTimeOfDayName() const
{
    return TimeOfDayName(GetWrappedHour());
}

CQuaternion CWorldClient::GetCameraOrientation()
{
    return m_camera != nullptr ? m_camera->m_LocalOrientation : CQuaternion{};
}

float CWorldClient::GetTerrainHeight(float x, float y)
{
    if (!m_terrain)
        return 0.0f;
    const float right = std::max(m_terrain->GetWidth() - 1.0f, 0.0f);
    const float top = std::max(m_terrain->GetHeightExtent() - 1.0f, 0.0f);
    return m_terrain->GetHeight(std::clamp(x, 0.0f, right), std::clamp(y, 0.0f, top), 0);
}

float CWorldClient::SampleHeight(float x, float y)
{
    if (!m_terrain)
        return 0.0f;
    float ground = 0.0f, depth = 0.0f;
    m_terrain->GetGroundAndWater(x, y, ground, depth);
    return ground + depth;
}

void CWorldClient::ResizeGridsToTerrain()
{
    const float width = m_terrain ? m_terrain->GetWidth() : 0.0f;
    const float height = m_terrain ? m_terrain->GetHeightExtent() : 0.0f;
    m_secondGrid.Clear();
    m_objectGrid.Reset(static_cast<int32_t>(CObjectGrid::CellOf(width)), static_cast<int32_t>(CObjectGrid::CellOf(height)));
    m_secondGrid.Reset(static_cast<int32_t>(CObjectGrid::CellOf(width)), static_cast<int32_t>(CObjectGrid::CellOf(height)));
}

void CWorldClient::FindObjectsInRadius(const CVector& point, float radius, std::vector<CInstanceRef<CObject3D>>& out)
{
    const float width = m_terrain ? m_terrain->GetWidth() : 0.0f;
    const float height = m_terrain ? m_terrain->GetHeightExtent() : 0.0f;
    auto cellBound = [](float value, float extent) {
        const float clamped = std::min(std::max(0.0f, value), std::max(extent - 1.0f, 0.0f));
        return static_cast<uint32_t>(static_cast<int32_t>(clamped)) >> CObjectGrid::kCellShift;
    };
    uint32_t* window = m_objectGrid.scanWindow;
    window[0] = cellBound(point.x - radius, width);
    window[1] = cellBound(point.y - radius, height);
    window[2] = cellBound(point.x + radius, width);
    window[3] = cellBound(point.y + radius, height);
    for (window[5] = window[1]; window[5] <= window[3]; ++window[5]) {
        for (window[4] = window[0]; window[4] <= window[2]; ++window[4]) {
            if (!m_objectGrid.IsUsable(window[4], window[5]))
                continue;
            for (const CInstanceRef<CObject3D>& entry : m_objectGrid.GetCell(window[4], window[5])) {
                CObject3D* object = entry.Get();
                const float cx = object->m_LocalPosition.x + object->boundsCentre.x;
                const float cy = object->m_LocalPosition.y + object->boundsCentre.y;
                const float extent = std::hypot((object->boxHigh.x - object->boxLow.x) * 0.5f,
                                                (object->boxHigh.y - object->boxLow.y) * 0.5f);
                const float dx = cx - point.x, dy = cy - point.y;
                if (dx * dx + dy * dy <= (radius + extent) * (radius + extent))
                    out.emplace_back(object);
            }
        }
    }
}

void CWorldClient::ActivateObject(CMapObject* object)
{
    AddTicking(object);
}

int CWorldClient::PlaySound3D(const std::string& name, const CVector& position, float inner, float outer)
{
    CSoundManager* sound = GetSoundManager();
    if (sound == nullptr || name.empty())
        return -1;
    return sound->PlaySound3D(name.c_str(), 0, SSoundPosition{position.x, position.y, position.z}, inner, outer, 0, 0);
}

void CWorldClient::AddTicking(CBaseObject* object)
{
    if (object == nullptr || m_tickingIndex.count(object->GetKey()) != 0)
        return;
    m_tickingIndex.emplace(object->GetKey(), m_ticking.size());
    m_ticking.push_back(object);
}

void CWorldClient::RemoveTicking(int32_t key)
{
    auto found = m_tickingIndex.find(key);
    if (found == m_tickingIndex.end())
        return;
    const size_t at = found->second;
    m_tickingIndex.erase(found);
    m_ticking.erase(m_ticking.begin() + static_cast<std::ptrdiff_t>(at));
    for (auto& [other, index] : m_tickingIndex)
        if (index > at)
            --index;
}

void CWorldClient::SegmentTicking()
{
    // An object may leave the list while it ticks; walk a copy of the keys' order.
    size_t i = 0;
    while (i < m_ticking.size()) {
        CBaseObject* object = m_ticking[i];
        if (object->Segment() == 0 && i < m_ticking.size() && m_ticking[i] == object) {
            RemoveTicking(object->GetKey());
            continue;
        }
        ++i;
    }
}

void CWorldClient::AdvanceTicking(float time)
{
    for (size_t i = 0; i < m_ticking.size(); ++i)
        if (auto* object = dynamic_cast<CMapObject*>(m_ticking[i]))
            object->Advance(time);
}

void CWorldClient::OnZoneChanged(int32_t mode)
{
    // The prints of the zone left behind go with it.
    ClearPrints();
    segmentCounter = 0;
    zoneMode = mode;
}

CBaseObject* CWorldClient::RegisterSpecificInstance(int32_t type)
{
    return m_halves ? m_halves->RegisterInstant(type, -1) : nullptr;
}

void CWorldClient::GetWind(float wind[4])
{
    wind[0] = windDirection.x;
    wind[1] = windDirection.y;
    wind[2] = windDirection.z;
    wind[3] = windForce;
}

CIsaacRandom& CWorldClient::GetRandom()
{
    return GetIsaacRandom();
}

ITextureSource& CWorldClient::GetTextureSource()
{
    if (!m_textureManager) {
        // Particles made outside a created world still get a manager to ask (with no archives).
        m_textureManager = std::make_unique<CTextureManager>();
    }
    return *m_textureManager;
}

CPlayerClient* CWorldClient::GetPlayerClient() const
{
    return m_localPlayer != nullptr ? static_cast<CPlayerClient*>(m_localPlayer->GetConnection()) : nullptr;
}

bool CWorldClient::HasServerUpdate() const
{
    SyncNetworkPorts();
    return queuedUpdates > 0 || (m_serverPort && m_serverPort->HasMessage());
}

int CWorldClient::GetQueuedUpdateCount() const
{
    SyncNetworkPorts();
    return queuedUpdates + (m_serverPort ? m_serverPort->CountMessages() : 0);
}

int CWorldClient::Segment()
{
    if (queuedUpdates > 0)
        --queuedUpdates;
    ++segmentCounter;
    if (segmentCounter == kAutosaveSegment) {
        // The zone has settled: the game is saved and the volumes are read again.
        interfaceMessages.emplace_back("autosave");
        if (interfaceListener != nullptr)
            interfaceListener->OnScriptMessage("autosave");
        if (m_soundManager) {
            m_soundManager->SetSoundVolume(g_settings.audioSFX);
            m_soundManager->SetVoiceVolume(g_settings.audioSpeech);
            m_soundManager->SetMusicVolume(g_settings.audioStreaming);
        }
    } else if (segmentCounter == kMusicReleaseSegment || (segmentCounter < kMusicReleaseSegment && zoneMode == 2)) {
        if (m_musicSystem)
            m_musicSystem->ReleaseHold();
    }
    if (m_terrain)
        m_terrain->Segment();
    if (m_musicSystem)
        m_musicSystem->Update();
    if (m_soundManager)
        m_soundManager->Update();
    if (!paused && m_visFogManager)
        m_visFogManager->Segment();
    SyncNetworkPorts();
    // The local player's client end, once it has a port to the server.
    CPlayerClient* end = m_localPlayer != nullptr && m_localPlayer->GetPort() != nullptr ? GetPlayerClient() : nullptr;
    if (end != nullptr) {
        if (!paused)
            m_localPlayer->DropMissingObjects();
        if (end->Receive() == 0) {
            // The client stops sending: its port goes. A broken server must not end the game, so
            // the segment answers 1 and the main loop leaves the game on the lost connection.
            NetOut() << "CWorldClient::Segment().\nDisconnecting client due to packet parsing error.\n" << std::flush;
            UnfilteredOut() << "The connection to the server is closed: "
                            << (end->lastFailure.empty() ? "its block could not be read" : end->lastFailure) << std::endl;
            m_localPlayer->ReleasePort();
            if (m_serverPort)
                m_serverPort->Close();
            m_serverPort.Release();
            connectionLost = true;
            localPlayerInWorld = false;
            return 1;
        }
        // The server sends the effects and loose objects near the point the camera looks at: the
        // update reports where that is now.
        if (m_camera != nullptr) {
            end->focusKnown = cameraPlaced;
            if (cameraPlaced)
                end->focus = m_camera->GetFocusPoint();
        }
        end->Update();
        localPlayerInWorld = end->state == CPlayerClient::kInWorld;
    }
    if (!paused) {
        ++tick;
        SegmentTicking();
        UpdateEffects();
    }
    if (networkGame && interfaceScreens > 1)
        AdvanceTicking(static_cast<float>(tick) + interpolationFraction);
    if (m_particleManager)
        m_particleManager->Segment(paused);
    // The prints age and fade with the world; a paused world keeps them as they are.
    if (!paused)
        UpdatePrints();
    // Every 32nd tick the textures released for reuse are trimmed to the cache's budget (again on
    // each segment while a paused world stands on such a tick).
    if (tick % 32 == 0 && m_textureManager)
        m_textureManager->PurgeReleasedTextures();
    return 1;
}

CMapObject* CWorldClient::GetObject(int32_t id)
{
    auto found = objects.find(id);
    return found != objects.end() ? found->second : nullptr;
}

namespace {

// The loading movie that the server's part of a zone load opened runs on through the client's part
// and closes when the load ends, also when the zone is refused: closing it brings the pointer back
// (every progress step hides it) and lets the next load open the movie its zone chose.
struct SLoadingMovieCloser {
    SLoadingMovieCloser() = default;
    SLoadingMovieCloser(const SLoadingMovieCloser&) = delete;
    SLoadingMovieCloser& operator=(const SLoadingMovieCloser&) = delete;
    ~SLoadingMovieCloser() { CloseLoadingMovie(); }
};

} // namespace

bool CWorldClient::LoadZone(CMemoryStream& block)
{
    const SLoadingMovieCloser closeLoadingMovie;
    cameraPlaced = false;
    // The zone description: the server's tick, the zone's files, exits and sky, and the looks of
    // its units. A damaged block changes nothing.
    CZoneStartBlock read;
    if (!read.Read(block))
        return false;
    // A map the client may not open is refused before anything of the zone in place goes.
    std::string map;
    if (!read.mapFile.empty()) {
        map = FindZoneMap(read.mapFile, zoneError);
        if (map.empty()) {
            EventOut() << zoneError << "\n";
            EventOut().flush();
            return false;
        }
    }
    zoneError.clear();
    // A network game's own player record goes from changing zones to in its zone, and the quest
    // values are built again for it.
    g_gameFlow.OnNetworkZoneLoaded();
    if (m_soundManager) {
        m_soundManager->SetSoundVolume(0);
        m_soundManager->StopAllSounds(1);
    }
    zoneMode = 0;
    zoneStart = std::move(read);
    tick = zoneStart.tick;
    // Any value but 0 makes the zone an underground one.
    caveFlag = zoneStart.skyKind != 0 ? 1 : 0;
    ++zonesLoaded;
    // The server world of this process holds the same zone (a network game's client loads it here).
    if (zoneServer != nullptr && (zoneServer->mapFile != zoneStart.mapFile || zoneServer->objectsFile != zoneStart.objectsFile))
        zoneServer->SetZoneFiles(zoneStart.mapFile, zoneStart.objectsFile);
    // The loading movie goes on from where the server's load left it.
    ShowLoadingProgress(8);
    // Everything of the previous zone goes.
    m_secondGrid.Clear();
    ReleaseEffects();
    ClearObjects();
    ReleaseItems();
    // The exit markers hold their systems: they go before the particles.
    ReleaseExitMarkers();
    if (m_particleManager)
        m_particleManager->DestroyAll();
    // The local player sees no screen of the new zone until the server names one (packet 7).
    if (m_localPlayer != nullptr)
        m_localPlayer->mode = 0;
    ShowLoadingProgress(9);
    if (m_terrain && m_terrain->IsLoaded() && !zoneStart.mapFile.empty())
        m_terrain->UnloadMap();
    DeleteCachedTextures(g_appPaths.workPath);
    // Nothing of the last zone's textures is kept for reuse.
    if (m_textureManager)
        m_textureManager->DropReleasedTextures();
    ShowLoadingProgress(10);
    // The island of the zone names its light and its music.
    // The zone is the local player's party's, as the server last sent it; before the party came,
    // the game flow's name for it, else the name of the zone this process's server plays.
    std::string current = m_localPlayer != nullptr ? m_localPlayer->party.zone : std::string();
    if (current.empty())
        current = !zoneName.empty() || zoneServer == nullptr ? zoneName : zoneServer->zoneName;
    const CMapZone* zone = g_mapList.FindZone(current);
    islandName = platform::LowerCase(zone != nullptr ? zone->tolvi : "Tamsk");
    const CSettings& settings = g_settings;
    if (m_terrain && !map.empty()) {
        // An underground zone takes its ground sounds from the dungeon's folders.
        if (m_terrain->LoadMap(map, islandName, caveFlag != 0) == 0) {
            // The name came from the server: a file that is no map drops the connection (the
            // segment leaves the game on it), never the process.
            zoneError = "Can't load terrain or map file \"" + map + "\".";
            EventOut() << zoneError << "\n";
            EventOut().flush();
            return false;
        }
        ResizeGridsToTerrain();
        uint32_t options = m_terrain->GetFlags();
        if (settings.enableWaterWaves == 0)
            options &= ~1u;
        if (caveFlag != 0)
            options |= 1u;
        if (settings.enableSelfShadowing == 0)
            options &= ~0x10u;
        m_terrain->SetFlags(options);
        m_terrain->SetLightingPeriod(settings.terrainLightingFreq / 66);
    }
    if (m_sky)
        m_sky->SetTexture(caveFlag != 0 ? "Sky01" : "Sky00", caveFlag == 0);
    LoadLighting(std::string("Lights") + (caveFlag != 0 ? "Cave" : "") + islandName + ".ini");
    if (settings.audio != 0 && settings.audioSFX != 0 && m_soundManager) {
        if (caveFlag != 0)
            m_soundManager->SetReverb(0.3f, 1.0f, 3.0f);
        else
            m_soundManager->SetReverb(0.0f, 1.0f, 3.0f);
    }
    BuildExitMarkers();
    lastDaylightHour = -1.0f;
    ApplyDaylight();
    if (settings.audio != 0 && settings.audioStreaming != 0 && m_musicSystem) {
        // The game's last zone has a theme of its own.
        if (current == "Tz20g")
            m_musicSystem->SetZoneMode("final", caveFlag);
        else
            m_musicSystem->SetZoneMode(islandName, caveFlag);
    }
    // The zone's static objects reach the client only through the block its server world made:
    // they are read after the rest of this update. They are server packets (objects appearing,
    // 64), so they join the packets being read, not those the client sends: the server would take
    // a 64 from the client for where its camera looks, and the client would never see the objects.
    CPlayerClient* end = GetPlayerClient();
    if (end != nullptr && zoneServer != nullptr && zoneServer->staticBlock.GetSize() > 0)
        end->AppendIncoming(zoneServer->staticBlock);
    OnZoneChanged(0);
    cameraOnParty = false;
    PrepareUnitSkins(zoneStart.looksWithMorph, zoneStart.looksWithoutMorph);
    if (settings.defaultWindForce != 0.0f && m_terrain)
        m_terrain->SetWindForce(settings.defaultWindForce);
    ShowLoadingProgress(11);
    if (end != nullptr)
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
    if (!IsTicking(object->GetKey()) && object->WantsTicks())
        AddTicking(object);
    EnterObject(object);
    object->AddRef();
    m_objectGrid.Insert(object);
    if (!object->questName.empty() && m_localPlayer != nullptr)
        object->SetQuestState(m_localPlayer->party.values.Get(QuestVariableName(object->questName)));
}

void CWorldClient::RemoveObject(int32_t key)
{
    m_effectServices.DropCarrier(key);
    bridges.RemoveOwner(key);
    auto found = objects.find(key);
    if (found == objects.end())
        return;
    CMapObject* object = found->second;
    LeaveObject(key, object);
    objects.erase(found);
    RemoveTicking(key);
    m_objectGrid.Remove(object);
    object->Release();
}

void CWorldClient::SetLookAt(const CVector& point, float newHeading, int32_t viewKind)
{
    lookAt = point;
    heading = newHeading;
    cameraPlaced = true;
    LookAt(point);
    if (m_camera == nullptr)
        return;
    // The camera set up for an entry looks at its point: a unit it followed before (a unit of the
    // zone or the game left, whose key the new one may give another unit) is followed no more.
    m_camera->SetTargetId(-1);
    if (m_localPlayer != nullptr && m_localPlayer->party.zone == kFixedCameraZone)
        m_camera->SetView({23.0f, CQuaternion{}, 3.14159265f * (1.0f / 180.0f) * 30.0f});
    else
        m_camera->RestoreView(viewKind == 3 ? 6 : 7);
    m_camera->SetYaw(newHeading);
}

void CWorldClient::MoveCamera(const CVector& from, const CVector& to, uint8_t mode)
{
    if (m_camera == nullptr)
        return;
    for (float value : {from.x, from.y, from.z, to.x, to.y, to.z})
        if (!std::isfinite(value)) {
            NetOut() << "The server's camera move is no pair of points; the camera stays as it was.\n";
            return;
        }
    // A fixed view is a shot of a staged scene: unlocked, the camera's next update would put the eye
    // back behind its look-at point at once. The look-at point itself does not move, so a view
    // given back to the player returns to where the player left it.
    m_camera->SetFixedView(from, to);
    m_camera->SetLocked(mode == 0);
}

void CWorldClient::SetScreen(int32_t mode, int32_t tickOfServer)
{
    screenMode = mode;
    serverTick = tickOfServer;
    if (interfaceListener != nullptr)
        interfaceListener->ShowServerScreen(mode);
}

void CWorldClient::SetStatus(bool pausedByServer, int32_t dangerLevel)
{
    paused = pausedByServer;
    danger = dangerLevel;
    // The window's caption says whether the game stands paused.
    const std::string& caption = paused ? pausedCaption : windowCaption;
    if (platform::MainWindowExists() && platform::GetMainWindowCaption() != caption)
        platform::SetMainWindowCaption(caption);
}

void CWorldClient::SetRain(int32_t kind, float strength)
{
    rainKind = kind;
    rainStrength = strength;
    // The packet's second value is the transition time in ticks.
    m_weather.SetPrecipitation(kind, strength);
}

void CWorldClient::SetClock(float hour, float rate)
{
    // The server's hour is taken into the day: the daylight's tables know the hours 0 to 23 only.
    if (!std::isfinite(hour) || !std::isfinite(rate)) {
        NetOut() << "The server's clock (hour " << hour << ", rate " << rate << ") is not a time; it is ignored.\n";
        return;
    }
    hour = std::fmod(hour, 24.0f);
    if (hour < 0.0f)
        hour += 24.0f;
    SetTimeOfDay(hour);
    SetTimeSpeed(rate);
    ApplyDaylight();
}

void CWorldClient::SetWindFromServer(const CVector& direction, float force)
{
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z) ||
        !std::isfinite(force)) {
        NetOut() << "The server's wind is no direction and strength; the wind stays as it was.\n";
        return;
    }
    SetWind(direction, force);
    // The waves of the ground's water run with the server's wind.
    if (m_terrain)
        m_terrain->SetWind(direction, force);
    m_weather.SetWind(direction, force);
}

