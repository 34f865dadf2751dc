// The client world with the sample island loaded through its zone start, a renderer, a camera and an
// open sound output: the ground's sounds, the particles' order along the view, what the server's
// wind, clock, camera and material levels do to it, the cave flag, the texture cache, picking by the
// figures' own hit tests, the ground beyond the map, the layer switch of the flying numbers, the
// quest creature's clock and its sight over the zone's AI map, and the moving lights' re-insertion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/FlyingHitPoints.h"
#include "client/terrain/Terrain.h"
#include "client/terrain/TerrainAmbient.h"
#include "client/terrain/LightLinkPool.h"
#include "client/terrain/TerrainSector.h"
#include "client/terrain/TerrainTextureSource.h"
#include "render/materials/Material.h"
#include "core/math/IsaacRandom.h"
#include "core/objects/ParamFader.h"
#include "core/streams/MemoryStream.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleManager.h"
#include "game/server/AppPaths.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneStartBlock.h"
#include "render/TransformPipeline.h"
#include "render/Visualizator.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManager.h"
#include "runtime/Settings.h"
#include "sound/SoundManager.h"
#include "support/GameDatabases.h"
#include "support/IslandClientView.h"
#include "support/QuietFatalReports.h"
#include "support/WorldFrame.h"
#include "world/effects/EffectMoshka.h"
#include "world/effects/EffectPointLight.h"
#include "world/items/ItemDatabase.h"
#include "world/objects/MapObject.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "client/weather/Weather.h"
#include "world/objects/UnitAppearanceRegistry.h"
#include "world/rules/UnitsDatabase.h"
#include "models/mesh/FigureMesh.h"
#include "models/resources/FigureResources.h"

namespace {

class IslandClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_settings.audio = 1;
        g_settings.audioSFX = 100;
        g_settings.audioStreaming = 0;
        g_settings.terrainLightingFreq = 0;
        ASSERT_TRUE(view.Open());
        CSoundManager& sounds = *client.GetSoundManager();
        ASSERT_EQ(sounds.InitOutput(nullptr, 1, -1, 44100, 16), 1);
        ASSERT_EQ(sounds.AddSoundArchive((g_settings.resourcesPath + "sfx.res").c_str()), 1);
    }
    bool Load(int32_t cave = 0, const std::string& map = "island.mpr") { return view.LoadZone(cave, map); }
    // The camera over the island's middle, looking north and a little down.
    void LookNorth(float pitch = 0.3f)
    {
        CTerrain& terrain = *client.GetTerrain();
        camera.SetLookAt({terrain.GetWidth() * 0.5f, terrain.GetHeightExtent() * 0.5f, 0.0f});
        camera.distance = 20.0f;
        camera.pitch = pitch;
        camera.SetYaw(0.0f);
        camera.RebuildView();
        camera.Update(1.0f);
    }
    void Segments(int n) { view.Segments(n); }

    CQuietFatalReports quiet;
    CIslandClientView view;
    CD3DVisualizator& display = view.display;
    CCamera& camera = view.camera;
    CWorldClient& client = view.client;
};

// The mix of the sound output over some milliseconds: mean absolute level per channel.
double MeanLevel(const std::vector<int16_t>& mix)
{
    double sum = 0.0;
    for (int16_t v : mix)
        sum += std::abs(static_cast<double>(v));
    return mix.empty() ? 0.0 : sum / static_cast<double>(mix.size());
}

void WriteWave(const std::string& path, const std::vector<int16_t>& mix)
{
    std::ofstream out(path, std::ios::binary);
    const auto word32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto word16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(mix.size() * 2);
    out.write("RIFF", 4);
    word32(36 + bytes);
    out.write("WAVEfmt ", 8);
    word32(16);
    word16(1);
    word16(2);
    word32(44100);
    word32(44100 * 4);
    word16(4);
    word16(16);
    out.write("data", 4);
    word32(bytes);
    out.write(reinterpret_cast<const char*>(mix.data()), bytes);
}

TEST_F(IslandClientTest, TheIslandPlaysItsGroundLoopsAndCallsAndACaveTakesTheDungeonFolders)
{
    // The calls fall by the game's one generator: the same minute whatever ran before.
    const CIsaacRandom kept = GetIsaacRandom();
    GetIsaacRandom() = CIsaacRandom();
    GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
    ASSERT_TRUE(Load(0));
    CTerrain& terrain = *client.GetTerrain();
    EXPECT_EQ(terrain.GetZoneKind(), "Tamsk");
    // By day the ground's calls come from the "day" folders.
    client.SetTimeOfDay(12.0f);
    EXPECT_EQ(client.GetTimeOfDayName(), "day");
    LookNorth();
    Segments(3);
    int loops = 0;
    for (const SAmbientLoop& loop : terrain.GetAmbientLoops())
        if (loop.kind != -1 && loop.soundId != -1)
            ++loops;
    EXPECT_GE(loops, 1);
    CSoundManager& sounds = *client.GetSoundManager();
    bool groundLoop = false;
    for (int i = 0; i < kSoundChannelCount; ++i)
        if (sounds.GetChannel(i).inUse && sounds.GetChannel(i).name.rfind("ambient\\Tamsk\\", 0) == 0)
            groundLoop = true;
    EXPECT_TRUE(groundLoop);
    // A minute of the island's ground sounds, rendered on the capture output as the ticks pass (55 ms
    // of sound after each), is never silent and never clips.
    std::vector<int16_t> minute;
    constexpr size_t kMinuteFrames = 44100 * 60;
    for (size_t tick = 0, frames = 0; frames < kMinuteFrames; ++tick) {
        Segments(1);
        const size_t until = std::min(kMinuteFrames, (tick + 1) * 44100 * 55 / 1000);
        const std::vector<int16_t> mix = sounds.GetDriver()->Render(until - frames);
        minute.insert(minute.end(), mix.begin(), mix.end());
        frames = until;
    }
    for (size_t second = 0; second < 60; ++second) {
        const std::vector<int16_t> part(minute.begin() + static_cast<long>(second * 88200),
                                        minute.begin() + static_cast<long>((second + 1) * 88200));
        EXPECT_GT(MeanLevel(part), 20.0) << "second " << second;
        EXPECT_LT(std::count_if(part.begin(), part.end(), [](int16_t v) { return v == 32767 || v == -32768; }), 10)
            << "second " << second;
    }
    if (const char* path = std::getenv("BRANTOVELLE_ISLAND_WAV"))
        WriteWave(path, minute);

    // Underground the ground sounds come from the dungeon's folders: the cave's loops play and its
    // grounds have their drips and falls of stone to call.
    ASSERT_TRUE(Load(1));
    EXPECT_EQ(client.GetTerrain()->GetZoneKind(), "Dungeon");
    EXPECT_EQ(client.caveFlag, 1);
    LookNorth();
    Segments(3);
    bool caveLoop = false;
    for (int i = 0; i < kSoundChannelCount; ++i)
        if (sounds.GetChannel(i).inUse && sounds.GetChannel(i).name.rfind("ambient\\Dungeon\\", 0) == 0)
            caveLoop = true;
    EXPECT_TRUE(caveLoop);
    for (const SAmbientLoop& loop : client.GetTerrain()->GetAmbientLoops())
        if (loop.kind != -1) {
            EXPECT_GT(AmbientKinds()[static_cast<size_t>(loop.kind)].dayCount, 0) << loop.kind;
        }
    GetIsaacRandom() = kept;
}

TEST_F(IslandClientTest, ParticlesAreDrawnBackToFrontAlongTheCamerasView)
{
    ASSERT_TRUE(Load(0));
    LookNorth(0.2f);
    CTerrain& terrain = *client.GetTerrain();
    const float cx = terrain.GetWidth() * 0.5f, cy = terrain.GetHeightExtent() * 0.5f;
    // Far to the north and low, and near the camera but high: the far one goes first.
    CParticleManager& particles = *client.GetParticleManager();
    CParticle* far = particles.CreateParticle(8192);
    CParticle* nearHigh = particles.CreateParticle(8192);
    ASSERT_NE(far, nullptr);
    ASSERT_NE(nearHigh, nullptr);
    far->m_LocalPosition = {cx, cy + 25.0f, client.GetTerrainHeight(cx, cy + 25.0f) + 0.5f};
    nearHigh->m_LocalPosition = {cx, cy - 5.0f, client.GetTerrainHeight(cx, cy - 5.0f) + 12.0f};
    Segments(1);
    DrawWorldFrame(client, display);
    const auto& order = particles.GetDrawOrder();
    const auto at = [&order](CParticle* system) {
        return std::find_if(order.begin(), order.end(), [system](const auto& e) { return e.second == system; }) -
               order.begin();
    };
    ASSERT_LT(at(far), static_cast<long>(order.size()));
    ASSERT_LT(at(nearHigh), static_cast<long>(order.size()));
    EXPECT_LT(at(far), at(nearHigh));
}

TEST_F(IslandClientTest, TheServersWindClockCameraAndMaterialLevelsReachTheZone)
{
    ASSERT_TRUE(Load(0));
    CTerrain& terrain = *client.GetTerrain();
    // Wind (114): the waves run with it.
    client.SetWindFromServer({0.0f, 1.0f, 0.0f}, 0.5f);
    EXPECT_FLOAT_EQ(terrain.GetWindForce(), 0.5f);
    EXPECT_EQ(terrain.GetWindSteps().x, 0.0f);
    EXPECT_GT(terrain.GetWindSteps().y, 0.0f);
    // A wind that is no number changes nothing.
    client.SetWindFromServer({NAN, 1.0f, 0.0f}, 0.9f);
    EXPECT_FLOAT_EQ(terrain.GetWindForce(), 0.5f);

    // Time (113): the daylight of the hour at once; an hour before the day's start is taken into it.
    client.SetClock(20.0f, 1.0f);
    EXPECT_NEAR(client.GetWrappedHour(), 20.0f, 1e-3f);
    EXPECT_EQ(client.lastDaylightHour, 20.0f);
    client.SetClock(-5.0f, 1.0f);
    EXPECT_NEAR(client.GetWrappedHour(), 19.0f, 1e-3f);
    EXPECT_EQ(client.GetTimeOfDayName(), "evening");
    client.SetClock(-29.5f, 1.0f);
    EXPECT_NEAR(client.GetWrappedHour(), 18.5f, 1e-3f);

    // Camera (4): a point far off the map is taken onto its edge, and the view is built at once.
    client.LookAt({5.0f, 1e30f, 0.0f});
    EXPECT_FLOAT_EQ(camera.lookAt.y, terrain.GetHeightExtent() - 1.0f);
    client.LookAt({NAN, 5.0f, 0.0f});
    EXPECT_FLOAT_EQ(camera.lookAt.y, terrain.GetHeightExtent() - 1.0f);

    // Material levels (115): a point under water, found on a terrain of its own so that the client's
    // sectors are built only after the levels came.
    CTerrain probe;
    probe.Init();
    CManagedTerrainTextures probeTextures(*client.GetTextureManager(), *client.GetMaterialManager());
    probe.SetTextureSource(&probeTextures);
    ASSERT_EQ(probe.LoadMap(std::string(BRANTOVELLE_GAME_DIR) + "/maps/island.mpr", "tamsk", false), 1);
    float wx = -1.0f, wy = -1.0f, water = 0.0f;
    for (float y = 2.0f; y < probe.GetHeightExtent() - 2.0f && wx < 0.0f; y += 4.0f)
        for (float x = 2.0f; x < probe.GetWidth() - 2.0f && wx < 0.0f; x += 4.0f)
            if (probe.GetHeight(x, y, 1) > probe.GetHeight(x, y, 0) + 0.1f) {
                wx = x, wy = y;
                water = probe.GetHeight(x, y, 1);
            }
    ASSERT_GE(wx, 0.0f) << "the island has water";
    CParamFader levels;
    for (size_t m = 0; m < terrain.GetMaterials().size(); ++m)
        levels.FadeTo(static_cast<int32_t>(m), terrain.GetMaterials()[m].levelOffset + 1.0f, 1);
    levels.Tick();
    CMemoryStream table;
    levels.Save(table);
    table.Seek(0);
    ASSERT_TRUE(client.ReadMaterialLevels(table));
    // A sector already built takes the levels at its next draw.
    camera.SetLookAt({wx, wy, 0.0f});
    camera.distance = 20.0f;
    camera.pitch = 0.8f;
    camera.RebuildView();
    DrawWorldFrame(client, display);
    EXPECT_NEAR(terrain.GetHeight(wx, wy, 1), water + 1.0f, 1e-3f);
    probe.Done();
}

TEST_F(IslandClientTest, TheCaveFlagOfTheZoneStartMakesTheZoneUnderground)
{
    for (const int32_t cave : {0, 1, 7}) {
        ASSERT_TRUE(Load(cave));
        EXPECT_EQ(client.caveFlag, cave != 0 ? 1 : 0) << cave;
        EXPECT_EQ(client.GetTerrain()->GetZoneKind(), cave != 0 ? "Dungeon" : "Tamsk") << cave;
        // The acknowledgements' context follows the zone: cave or open.
        EXPECT_EQ(client.GetWeather().currentMode, 0);
    }
}

TEST_F(IslandClientTest, TheSegmentTrimsReleasedTexturesEvery32TicksAndAZoneChangeFreesThemAll)
{
    ASSERT_TRUE(Load(0));
    CTextureManager& textures = *client.GetTextureManager();
    const auto releaseOne = [&textures](const char* name) {
        CTexture* texture = textures.GetTexture(6, name);
        ASSERT_NE(texture, nullptr);
        texture->AddRef();
        texture->Release();
    };
    // A texture let go goes to the released list; the segment on a tick of 32 trims the list to the
    // budget (none here).
    textures.SetPurgeLimit(0);
    releaseOne("RainSnow");
    ASSERT_GT(textures.GetReleasedCount(), 0u);
    client.tick = 62;
    client.Segment(); // tick 63
    EXPECT_GT(textures.GetReleasedCount(), 0u);
    client.Segment(); // tick 64
    EXPECT_EQ(textures.GetReleasedCount(), 0u);
    // A zone change frees every released texture, whatever the budget.
    textures.SetPurgeLimit(0x7FFFFFFF);
    releaseOne("Stun");
    ASSERT_GT(textures.GetReleasedCount(), 0u);
    ASSERT_TRUE(Load(0));
    EXPECT_EQ(textures.GetReleasedCount(), 0u);
}

TEST_F(IslandClientTest, HitPointsFloatOverUnitsOnly)
{
    ASSERT_TRUE(Load(0));
    CMapObject* unit = client.CreateObject(static_cast<int32_t>(ClassId::CUnit), 7001);
    CMapObject* stone = client.CreateObject(static_cast<int32_t>(ClassId::CBuilding), 7002);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(stone, nullptr);
    client.AddObject(unit);
    client.AddObject(stone);
    unit->Release();
    stone->Release();
    client.ShowHitPoints(7002, 12, 0);
    client.ShowHitPoints(999999, 12, 0);
    EXPECT_EQ(client.GetFlyingHitPoints().GetEntries().size(), 0u);
    client.ShowHitPoints(7001, 12, 0);
    EXPECT_EQ(client.GetFlyingHitPoints().GetEntries().size(), 1u);
}

TEST_F(IslandClientTest, PickingKeepsOnlyHitsTheFiguresThemselvesConfirm)
{
    ASSERT_TRUE(Load(0));
    CMapObject* unit = client.CreateObject(static_cast<int32_t>(ClassId::CUnit), 7101);
    ASSERT_NE(unit, nullptr);
    client.AddObject(unit);
    unit->Release();
    // Last frame's record says the unit covers the point, but its figure was not drawn there.
    client.screenRects.push_back({static_cast<int32_t>(ClassId::CUnit), 7101, {10, 10, 40, 60}});
    EXPECT_EQ(client.FindObjectAt(20, 20), nullptr);
    EXPECT_EQ(client.FindUnitAt(20, 20), nullptr);
    EXPECT_EQ(client.PickUnitAt(20, 20), nullptr);
    EXPECT_TRUE(client.hitList.empty());
    // Drawn in view over the rectangle, the figure confirms the point.
    unit->SetState(unit->GetState() | 0x20u);
    std::copy(std::begin(client.screenRects[0].rect), std::end(client.screenRects[0].rect), unit->screenRect);
    EXPECT_EQ(client.FindObjectAt(20, 20), unit);
    EXPECT_EQ(client.FindUnitAt(20, 20), unit);
    EXPECT_EQ(client.PickUnitAt(20, 20), unit);
    EXPECT_EQ(client.FindObjectAt(50, 20), nullptr);
}

TEST_F(IslandClientTest, TheQuestCreatureSeesOverTheZonesAIMapWhereTheProcessHoldsIt)
{
    LoadInstallationDatabases(g_settings.resourcesPath);
    CWorldServer server;
    server.Create(g_settings);
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "Tz1T"));
    ASSERT_TRUE(Load(0));
    CTerrain& terrain = *client.GetTerrain();
    const float cx = terrain.GetWidth() * 0.5f, cy = terrain.GetHeightExtent() * 0.5f;
    const CVector from{cx, cy, client.GetTerrainHeight(cx, cy) + 1.5f};
    const CVector up{cx + 3.0f, cy + 2.0f, from.z + 30.0f};
    // A network game's client holds no AI map: no line counts as clear.
    EXPECT_EQ(client.GetEffectServices().GetSightVisibility(from, up), 0.0f);
    client.zoneServer = &server;
    const float sight = client.GetEffectServices().GetSightVisibility(from, up);
    EXPECT_EQ(sight, server.zoneMap.Map().GetVisibility(from, up));
    EXPECT_GT(sight, 0.5f);
    // The point lights are put in afresh on the server world's 16th ticks.
    server.tick = 33;
    EXPECT_EQ(client.GetEffectServices().GetServerTick(), 33);
    client.zoneServer = nullptr;
    server.Destroy();
}

// A figure set of the zone start that names no parts wears what its prototype and items give: a
// human's body with its hair and the parts of its weapon, cached before the first frame; a
// creature's set keeps its whole figure.
TEST_F(IslandClientTest, AFigureSetWithoutPartNamesWearsItsBodyAndWeapons)
{
    LoadInstallationDatabases(g_settings.resourcesPath);
    const int32_t heroIndex = g_unitsDatabase.FindPrototypeIndex("Human Hero");
    const int32_t wolfIndex = g_unitsDatabase.FindPrototypeIndex("Wolf");
    ASSERT_GE(heroIndex, 0);
    ASSERT_GE(wolfIndex, 0);
    const CUnitPrototype* hero = g_unitsDatabase.GetPrototype(heroIndex);
    // The first weapon of the item database that has figure parts of its own.
    int32_t weapon = -1;
    std::vector<std::string> weaponParts;
    for (int i = 0; i < static_cast<int>(g_itemDatabase.weapons.Size()) && weapon == -1; ++i) {
        weaponParts = client.GetObjectServices().GetWeaponParts(i << 16);
        if (!weaponParts.empty())
            weapon = i << 16;
    }
    ASSERT_NE(weapon, -1);
    CMorphedUnitLook set;
    set.look.prototype = static_cast<uint16_t>(heroIndex);
    set.look.equipment = {-1, -1, -1, -1, -1, -1, -1};
    set.look.weapons = {weapon, -1, -1, -1};
    set.morph[0] = 0.3f, set.morph[1] = 0.6f, set.morph[2] = 0.9f;
    std::vector<std::string> expected = CWorldClient::HumanPartNames(hero->hair);
    expected.insert(expected.end(), weaponParts.begin(), weaponParts.end());
    EXPECT_EQ(client.FigureSetPartNames(set.look), expected);
    CUnitLook wolf;
    wolf.prototype = static_cast<uint16_t>(wolfIndex);
    EXPECT_TRUE(client.FigureSetPartNames(wolf).empty());

    // The zone start's set is cached with those parts and no others.
    CMemoryStream block;
    CZoneStartBlock::WriteHead(block, 100, "island.mpr", "island.mob", {}, 0);
    block.WriteUInt32(1);
    block.WriteUInt16(set.look.prototype);
    block.WriteUInt32(0);
    block.WriteUInt32(0);
    block.WriteUInt8(255);
    block.WriteInt32(-1);
    for (float morph : set.morph)
        block.WriteFloat(morph);
    block.WriteUInt32(0);
    block.WriteUInt32(0);
    block.Seek(0);
    // The figure set's record carries no items: the body alone.
    ASSERT_TRUE(client.LoadZone(block));
    const CUnitBaseRecord* base = g_unitsDatabase.GetBaseRecord(hero->baseIndex);
    ASSERT_NE(base, nullptr);
    CFigureMesh* mesh =
        client.GetFigureResources()->GetFigureParts(base->modelFolder, {}, set.morph[0], set.morph[1], set.morph[2], false);
    ASSERT_NE(mesh, nullptr);
    std::vector<std::string> cached;
    mesh->GetPartNames(cached);
    std::vector<std::string> body = CWorldClient::HumanPartNames(hero->hair);
    std::sort(cached.begin(), cached.end());
    std::sort(body.begin(), body.end());
    EXPECT_EQ(cached, body);
}

// The rain's loop takes the first id the sound output gives after a zone load, 0: it is faded up,
// and faded out and stopped when the rain ends.
TEST_F(IslandClientTest, RainWithTheFirstSoundIdOfAZoneIsFadedAndStopped)
{
    ASSERT_TRUE(Load(0));
    CSoundManager& sounds = *client.GetSoundManager();
    sounds.SetSoundVolume(100);
    ASSERT_EQ(sounds.GetNextSoundId(), 0);
    CWeather& weather = client.GetWeather();
    weather.SetPrecipitation(1, 20.0f);
    ASSERT_EQ(weather.GetRainSound(), 0);
    weather.UpdateIntensity(static_cast<float>(client.tick) + 10.0f);
    ASSERT_NE(sounds.FindChannel(0), nullptr);
    EXPECT_EQ(sounds.FindChannel(0)->volume, 50);
    weather.UpdateIntensity(static_cast<float>(client.tick) + 30.0f);
    EXPECT_EQ(sounds.FindChannel(0)->volume, 100);
    weather.SetPrecipitation(0, 20.0f);
    weather.UpdateIntensity(static_cast<float>(client.tick) + 30.0f);
    EXPECT_EQ(sounds.FindChannel(0), nullptr);
    EXPECT_EQ(weather.GetRainSound(), CWeather::kNoSound);
}

// Path names from zone scripts are plain names of the "camera\" folder.
TEST_F(IslandClientTest, CameraPathsAreFilesOfTheCameraFolderOnly)
{
    EXPECT_EQ(camera.LoadPath("MainMenu.cam", 0), 1);
    for (const char* name : {"..\\config\\ai.reg", "../MainMenu.cam", "sub\\MainMenu.cam", "C:MainMenu.cam", "..", ""})
        EXPECT_EQ(camera.LoadPath(name, 0), 0) << name;
    EXPECT_FALSE(camera.StartPath("..\\camera\\MainMenu.cam", 0, 0.0f));
}

// Shadows the settings no longer allow are freed, the others kept.
TEST_F(IslandClientTest, ShadowsTheSettingsNoLongerAllowAreFreed)
{
    g_settings.shadowQuality = 1;
    g_settings.buildingShadow = 1;
    ASSERT_TRUE(Load(0));
    CTerrain& terrain = *client.GetTerrain();
    const CVector spot{terrain.GetWidth() * 0.5f, terrain.GetHeightExtent() * 0.6f, 0.0f};
    CMapObject* hut = view.PlaceOnGround(ClassId::CBuilding, 7301, "hut", spot);
    ASSERT_NE(hut, nullptr) << "made and dressed";
    client.stateWord |= CWorldClient::kShadowsBit;
    camera.SetLookAt(spot);
    camera.distance = 16.0f;
    camera.pitch = 1.0f;
    camera.SetYaw(0.0f);
    client.SetTimeOfDay(12.0f);
    DrawWorldFrame(client, display);
    auto* half = dynamic_cast<CObject3DClientSpecific*>(hut->GetHalf3D());
    ASSERT_NE(half, nullptr);
    ASSERT_NE(half->GetShadowTexture(), nullptr) << "the hut casts its shadow";
    client.ReleaseDisabledShadows();
    EXPECT_NE(half->GetShadowTexture(), nullptr) << "still allowed";
    g_settings.buildingShadow = 0;
    client.ReleaseDisabledShadows();
    EXPECT_EQ(half->GetShadowTexture(), nullptr);
}

} // namespace

namespace {

// Where the view set by the last frame shows the point of the world (screen x, y).
std::pair<float, float> OnScreen(CD3DVisualizator& display, const CVector& p)
{
    CTransformPipeline& pipeline = *display.GetPipeline();
    pipeline.PushMatrix(STACK_SCREEN_BASE, pipeline.Top(STACK_CAMERA_VIEW));
    const float* m = pipeline.Top(STACK_SCREEN_BASE);
    const float w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
    const std::pair<float, float> at{(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3]) / w,
                                     (m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]) / w};
    pipeline.PopMatrix(STACK_SCREEN_BASE);
    return at;
}

// Beyond the map's far edges the terrain has no ground: a screen point over the sea past the north
// edge lies at height 0, not at the height of the edge the world's own query clamps to. The point
// of the edge is the one whose ground lies farthest from 0, so that the two answers differ on any
// map.
TEST_F(IslandClientTest, ScreenToTerrainFindsHeightZeroBeyondTheMap)
{
    ASSERT_TRUE(Load(0));
    CTerrain& terrain = *client.GetTerrain();
    const float w = terrain.GetWidth(), h = terrain.GetHeightExtent();
    float edgeX = w * 0.5f, edgeHeight = 0.0f;
    for (float x = 8.0f; x < w - 8.0f; x += 1.0f)
        if (std::fabs(client.GetTerrainHeight(x, h - 1.0f)) > std::fabs(edgeHeight))
            edgeX = x, edgeHeight = client.GetTerrainHeight(x, h - 1.0f);
    ASSERT_GT(std::fabs(edgeHeight), 0.3f) << "the map's north edge lies at height 0 everywhere";
    // The camera stands inside the edge and looks north over it, down at the sea beyond.
    camera.SetLookAt({edgeX, h - 4.0f, edgeHeight});
    camera.distance = 16.0f;
    camera.pitch = 0.6f;
    camera.SetYaw(0.0f);
    DrawWorldFrame(client, display);
    const CVector beyond{edgeX, h + 8.0f, 0.0f};
    const auto [sx, sy] = OnScreen(display, beyond);
    ASSERT_TRUE(sx > 0.0f && sx < 160.0f && sy > 0.0f && sy < 120.0f) << sx << "," << sy;
    const CVector p = client.ScreenToTerrain(static_cast<int32_t>(std::lround(sx)), static_cast<int32_t>(std::lround(sy)));
    EXPECT_NEAR(p.z, 0.0f, 0.01f);
    EXPECT_GT(p.y, h + 2.0f);
    EXPECT_NEAR(p.x, edgeX, 1.0f);
    // Inside the map the answer lies on the terrain's own ground.
    const CVector inside = client.ScreenToTerrain(80, 110);
    ASSERT_LT(inside.y, h - 1.0f);
    EXPECT_NEAR(inside.z, terrain.GetHeight(inside.x, inside.y, 0), 0.01f);
}

// The numbers float only while the world's layer switch for them is on: a frame that draws them
// lets a marker entry go after its one frame, a frame without them leaves it.
TEST_F(IslandClientTest, FlyingHitPointsAreDrawnOnlyWithTheirLayerSwitch)
{
    ASSERT_TRUE(Load(0));
    LookNorth();
    CMapObject* unit = client.CreateObject(static_cast<int32_t>(ClassId::CUnit), 7201);
    ASSERT_NE(unit, nullptr);
    client.AddObject(unit);
    unit->Release();
    client.ShowHitPoints(7201, 3, CFlyingHitPoints::kMarker);
    ASSERT_EQ(client.GetFlyingHitPoints().GetEntries().size(), 1u);
    client.stateWord &= ~0x2000u;
    DrawWorldFrame(client, display);
    EXPECT_EQ(client.GetFlyingHitPoints().GetEntries().size(), 1u) << "not drawn";
    client.stateWord |= 0x2000u;
    DrawWorldFrame(client, display);
    EXPECT_EQ(client.GetFlyingHitPoints().GetEntries().size(), 0u) << "drawn once";
}

// The quest bird flies by the client's clock: each frame's object pass moves it to the client
// time of that frame (tick and fraction), each segment to the new tick.
TEST_F(IslandClientTest, TheQuestBirdFollowsTheClientsTicksAndFrames)
{
    ASSERT_TRUE(Load(0));
    CTerrain& terrain = *client.GetTerrain();
    // A hero on the ground of the middle of the map.
    CMapObject* hero = client.CreateObject(static_cast<int32_t>(ClassId::CUnit), 7301);
    ASSERT_NE(hero, nullptr);
    const float cx = terrain.GetWidth() * 0.5f, cy = terrain.GetHeightExtent() * 0.5f;
    hero->m_LocalPosition = {cx, cy, client.GetTerrainHeight(cx, cy)};
    client.AddObject(hero);
    hero->Release();
    CEffectMoshka* bird = client.StartQuestCreature(7301);
    ASSERT_NE(bird, nullptr);
    ASSERT_NE(bird->figure, nullptr);
    LookNorth();
    client.tick = 40;
    client.interpolationFraction = 0.5f;
    DrawWorldFrame(client, display);
    EXPECT_FLOAT_EQ(bird->lastTime, 40.5f);
    // The segment's step takes the new tick.
    client.Segment();
    EXPECT_EQ(client.tick, 41);
    EXPECT_FLOAT_EQ(bird->lastTime, 41.0f);
}

// A moving point light is put into the terrain afresh (at the head of each vertex's light list)
// on the server world's 16th ticks, and shifted in place on the others, whatever the client's tick.
TEST_F(IslandClientTest, AMovingLightIsReinsertedOnTheServerWorldsSixteenthTicks)
{
    LoadInstallationDatabases(g_settings.resourcesPath);
    CWorldServer server;
    server.Create(g_settings);
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "Tz1T"));
    ASSERT_TRUE(Load(0));
    client.zoneServer = &server;
    CTerrain& terrain = *client.GetTerrain();
    const float cx = terrain.GetWidth() * 0.5f, cy = terrain.GetHeightExtent() * 0.5f;
    const CVector spot{cx, cy, client.GetTerrainHeight(cx, cy) + 1.0f};
    // The sectors around the spot are built by a frame over it.
    camera.SetLookAt(spot);
    camera.distance = 16.0f;
    camera.pitch = 1.0f;
    camera.SetYaw(0.0f);
    DrawWorldFrame(client, display);
    auto makeLight = [&](int32_t key, const CVector& velocity) {
        auto* effect = dynamic_cast<CEffectPointLight*>(client.CreateEffect(static_cast<int32_t>(ClassId::CEffectPointLight), key));
        EXPECT_NE(effect, nullptr);
        if (effect == nullptr)
            return effect;
        effect->m_LocalPosition = spot;
        effect->colour = {1.0f, 0.5f, 0.2f};
        effect->radius = 8.0f;
        effect->StoreVelocity(velocity);
        effect->ApplyState(CEffect::kAppeared);
        EXPECT_NE(effect->light, nullptr);
        return effect;
    };
    CEffectPointLight* moving = makeLight(9101, {0.001f, 0.0f, 0.0f});
    CEffectPointLight* still = makeLight(9102, {});
    ASSERT_TRUE(moving != nullptr && moving->light != nullptr && still != nullptr && still->light != nullptr);
    // The vertex of the spot's sector nearest the spot, lit by both.
    CTerrainSector* sector = nullptr;
    for (int row = 0; row < 64 && sector == nullptr; ++row)
        for (int column = 0; column < 64 && sector == nullptr; ++column)
            if (CTerrainSector* s = terrain.GetSector(column, row, CTerrainSector::kBuilt, false);
                s != nullptr && s->Position(0, 0, 0).x <= cx && s->Position(0, 32, 0).x > cx && s->Position(0, 0, 0).y <= cy &&
                s->Position(0, 0, 32).y > cy)
                sector = s;
    ASSERT_NE(sector, nullptr);
    int vi = 0, vj = 0;
    float nearest = 1e30f;
    for (int j = 0; j <= 32; ++j)
        for (int i = 0; i <= 32; ++i) {
            const CVector v = sector->Position(0, i, j);
            const float d = (v.x - cx) * (v.x - cx) + (v.y - cy) * (v.y - cy);
            if (d < nearest)
                nearest = d, vi = i, vj = j;
        }
    auto first = [&] {
        const SLightLink* link = sector->Record(0, vi, vj).lights;
        return link != nullptr ? link->light : nullptr;
    };
    ASSERT_EQ(first(), still->light) << "the later light stands first";
    // A client tick of 16 on a server tick that is not: shifted in place.
    server.tick = 33;
    client.tick = 32;
    moving->Segment();
    EXPECT_EQ(first(), still->light);
    // The server world's 16th tick on a client tick that is not: put in afresh.
    server.tick = 48;
    client.tick = 45;
    moving->Segment();
    EXPECT_EQ(first(), moving->light);
    client.zoneServer = nullptr;
    server.Destroy();
}

} // namespace
