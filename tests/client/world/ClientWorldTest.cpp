// The client world's creation and destruction, the managers it owns, and its segment.
#include <gtest/gtest.h>

#include "client/WorldClient.h"
#include "client/world/ClientWorldFixture.h"
#include "client/terrain/Terrain.h"
#include "client/terrain/TerrainFixtures.h"
#include "core/objects/ClientSpecificManager.h"
#include "effects/particles/ParticleManager.h"
#include "models/figures/FigureClientSpecific.h"
#include "models/manager/FigureManager.h"
#include "render/materials/Light.h"
#include "render/materials/Material.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundManager.h"
#include "sound/MusicSystem.h"

namespace {

using namespace client_world_fixtures;

TEST_F(ClientWorldTest, CreationBuildsEveryManagerInItsOwnClass)
{
    // The weather is handed out by reference and the other managers by pointer, so its address is
    // taken to fit the same table.
    const CBaseObject* weather = &client.GetWeather();
    struct Case {
        const CBaseObject* manager;
        const char* name;
        ClassId id;
    };
    const Case cases[] = {
        {client.GetTerrain(), "CTerrain", ClassId::CTerrain},
        {client.GetSoundManager(), "CSoundManager", ClassId::CSoundManager},
        {client.GetMusicSystem(), "CMusicSystem", ClassId::CMusicSystem},
        {client.GetTextManager(), "CTextManager", ClassId::CTextManager},
        {client.GetTextureManager(), "CTextureManager", ClassId::CTextureManager},
        {client.GetMaterialManager(), "CMaterialManager", ClassId::CMaterialManager},
        {client.GetLightManager(), "CLightManager", ClassId::CLightManager},
        {client.GetParticleManager(), "CParticleManager", ClassId::CParticleManager},
        {client.GetLightningManager(), "CLightningManager", ClassId::CLightningManager},
        {client.GetVisFogManager(), "CVisFogManager", ClassId::CVisFogManager},
        {weather, "CWeather", ClassId::CWeather},
        {client.GetFigures(), "CFigureManager", ClassId::CFigureManager},
        {client.GetSpecificManager(), "CClientSpecificManager", ClassId::CClientSpecificManager},
    };
    for (const Case& c : cases) {
        // A null manager ends the test here, because the next lines call through the pointer.
        ASSERT_NE(c.manager, nullptr) << c.name;
        EXPECT_STREQ(c.manager->GetClassName(), c.name);
        EXPECT_EQ(c.manager->GetClassId(), c.id) << c.name;
    }
    // The particles and the figures answer to this world.
    EXPECT_EQ(&client.GetParticleManager()->GetParticleWorld(), static_cast<IParticleWorld*>(&client));
    // The cast gives the address of the interface part inside the world, which is the pointer the
    // manager holds.
    EXPECT_EQ(client.GetFigures()->GetFigureWorld(), static_cast<IFigureWorld*>(&client));
    EXPECT_EQ(client.GetWeather().world, &client);
    EXPECT_NE(client.GetLocalPlayer(), nullptr);

    EXPECT_EQ(client.stateWord, 0x3DC0u);
    EXPECT_EQ(client.statisticsFlags, 11u);
    EXPECT_EQ(client.islandName, "Tamskh");
    EXPECT_EQ(client.nextClientKey, -100000);
    EXPECT_EQ(client.GetTextureFolder(), settings.workPath + "textures\\");
    // Before a map is loaded both grids stand at 4 by 4; ResizeGridsToTerrain fits them to the map
    // later.
    for (CObjectGrid* grid : {&client.GetObjectGrid(), &client.GetSecondGrid()}) {
        EXPECT_EQ(grid->GetWidth(), 4);
        EXPECT_EQ(grid->GetAllocatedHeight(), 4);
    }
    // Shadows switch on a bit of the state word.
    client.Destroy();
    // Create is what turns the setting into the state bit, so the world is destroyed and created
    // again for the new value to count.
    settings.shadowQuality = 1;
    ASSERT_TRUE(client.Create(settings));
    // 0x3FC0 is 0x3DC0 with 0x200 added: the shadow setting changes that one bit and leaves the
    // others at their start values.
    EXPECT_EQ(client.stateWord, 0x3FC0u);
}

TEST_F(ClientWorldTest, DestroyIsSafeTwiceAndOnAWorldNeverCreated)
{
    CWorldClient fresh;
    fresh.Destroy();
    fresh.Destroy();
    EXPECT_EQ(fresh.GetTerrain(), nullptr);

    // The renderer may go after the world: a destroyed world keeps no hold on it.
    client.InitGraphics(Display());
    client.Destroy();
    client.Destroy();
    // Destroy clears the pointers too, so whoever still holds the world reads null from these
    // getters and not the address of a manager that is gone.
    EXPECT_FALSE(client.created);
    EXPECT_EQ(client.GetVisualizator(), nullptr);
    EXPECT_EQ(client.GetTerrain(), nullptr);
    EXPECT_EQ(client.GetSoundManager(), nullptr);
    EXPECT_EQ(client.GetMusicSystem(), nullptr);
    EXPECT_EQ(client.GetTextManager(), nullptr);
    EXPECT_EQ(client.GetTextureManager(), nullptr);
    EXPECT_EQ(client.GetMaterialManager(), nullptr);
    EXPECT_EQ(client.GetLightManager(), nullptr);
    EXPECT_EQ(client.GetParticleManager(), nullptr);
    EXPECT_EQ(client.GetLightningManager(), nullptr);
    EXPECT_EQ(client.GetVisFogManager(), nullptr);
    EXPECT_EQ(client.GetFigures(), nullptr);
    EXPECT_EQ(client.GetSpecificManager(), nullptr);
    EXPECT_EQ(client.GetFigureResources(), nullptr);
    EXPECT_EQ(client.GetLocalPlayer(), nullptr);
    // A destroyed world can be created again.
    ASSERT_TRUE(client.Create(settings));
    EXPECT_NE(client.GetParticleManager(), nullptr);
}

TEST_F(ClientWorldTest, FiguresGetTheirClientHalvesFromTheClientWorld)
{
    CFigure* figure = client.GetFigures()->CreateFigure("hero", "arm", 0, 0, 0, 0, 0);
    ASSERT_NE(figure, nullptr);
    CFigureClientSpecific* half = figure->GetClientSpecific();
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->GetClientWorld(), static_cast<IFigureClientWorld*>(&client));
    EXPECT_EQ(half->GetType(), FIGURE_TYPE_CLIENT_HALF);
    // The half is registered under its own key with the world's specific manager, so a lookup by
    // that key must give back this very object.
    EXPECT_EQ(client.GetSpecificManager()->FindInstant(half->GetKey()), half);
    // The frame textures run on the world's tick and the frame's fraction of the next one.
    client.tick = 40;
    client.interpolationFraction = 0.25f;
    // The clock is the tick plus the fraction, 40 + 0.25 = 40.25. Both were set after the half was
    // made, so the value is worked out at the call and not kept in the half.
    EXPECT_FLOAT_EQ(half->GetClientWorld()->GetFigureClock(), 40.25f);
    EXPECT_FALSE(half->GetClientWorld()->IsBoundsDisplayOn());
    // The display switch is read from the state word at each call: the same half answers false
    // before the bit is set and true right after it.
    client.stateWord |= CWorldClient::kShowBoundsBit;
    EXPECT_TRUE(half->GetClientWorld()->IsBoundsDisplayOn());
    // The mesh cache comes with the renderer, and is replaced when it comes again.
    EXPECT_TRUE(client.InitGraphics(nullptr));
    // A null renderer is accepted and the mesh cache is still built, so this test needs no
    // display.
    CFigureResources* first = client.GetFigureResources();
    ASSERT_NE(first, nullptr);
    client.InitGraphics(nullptr);
    EXPECT_NE(client.GetFigureResources(), nullptr);
}

TEST_F(ClientWorldTest, ParticlesReadTheWorldsWindAndTextures)
{
    client.SetWind({0.0f, 1.0f, 0.0f}, 3.5f);
    // The wind comes back as four floats, with the y of the direction at index 1 and the strength
    // at index 3.
    float wind[4] = {};
    static_cast<IParticleWorld&>(client).GetWind(wind);
    EXPECT_EQ(wind[1], 1.0f);
    EXPECT_EQ(wind[3], 3.5f);
    EXPECT_EQ(&client.GetTextureSource(), static_cast<ITextureSource*>(client.GetTextureManager()));
    CParticle* system = client.GetParticleManager()->CreateParticle(8192);
    ASSERT_NE(system, nullptr);
    // The new system is in the manager's index at once, without a segment having to run first.
    EXPECT_EQ(client.GetParticleManager()->GetIndexedCount(), 1);
}

TEST_F(ClientWorldTest, TheTerrainLoadsThroughTheWorldsManagersAndHeightsClampToTheMap)
{
    using namespace terrain_fixtures;
    // Height rises with x and y, so that every edge has its own height.
    CMapFile file(MakeMap(2, 1, [](int x, int y) { return 0.1f * static_cast<float>(x) + 0.3f * static_cast<float>(y); }));
    CTerrain* terrain = client.GetTerrain();
    // The tile textures are asked of the client world's texture manager, which loads them once
    // the renderer is up.
    EXPECT_EQ(terrain->LoadMap(file.path, "Oltra", false), 0);
    client.InitGraphics(Display());
    // Only the renderer has changed since the call that returned 0, so a refused load can be
    // repeated on the same terrain once InitGraphics has run.
    ASSERT_EQ(terrain->LoadMap(file.path, "Oltra", false), 1);
    EXPECT_GT(client.GetTextureManager()->GetInstanceCount(), 0);
    // Heights are clamped to 0 on the low side and to the extent less 1 on the high side: x = -5
    // reads as 0, and (500, 500) reads as (right, top).
    const float right = terrain->GetWidth() - 1.0f;
    const float top = terrain->GetHeightExtent() - 1.0f;
    EXPECT_EQ(client.GetHeight(-5.0f, 10.0f), terrain->GetHeight(0.0f, 10.0f, 0));
    EXPECT_EQ(client.GetHeight(500.0f, 500.0f), terrain->GetHeight(right, top, 0));
    EXPECT_EQ(client.GetHeight(20.5f, 7.25f), terrain->GetHeight(20.5f, 7.25f, 0));
    // The ground rises with x, so a clamp that sent both sides to the same edge would give equal
    // heights and fail here.
    EXPECT_LT(client.GetHeight(-5.0f, 10.0f), client.GetHeight(500.0f, 10.0f));
    // Without water or decks the surface is the ground.
    EXPECT_EQ(client.GetSurfaceHeight(20.5f, 7.25f), terrain->GetHeight(20.5f, 7.25f, 0));

    // The grids take the map's size; every object leaves them until it moves again.
    auto object = MakeObject(-50.0f, 3.0f);
    client.MoveInObjectGrid(object.get(), {5.0f, 5.0f, 0.0f});
    // One count is the test's own from MakeObject, the second belongs to the grid that now holds
    // the object.
    EXPECT_EQ(object->GetRefCount(), 2);
    client.ResizeGridsToTerrain();
    // The map is 2 by 1 and the grids come out at 4 by 2, twice that each way. A fresh world is 4
    // wide as well, so the width alone would not show a resize.
    EXPECT_EQ(client.GetObjectGrid().GetWidth(), 4);
    EXPECT_EQ(client.GetObjectGrid().GetHeight(), 2);
    EXPECT_EQ(client.GetSecondGrid().GetWidth(), 4);
    EXPECT_EQ(client.GetObjectGrid().CountEntries(), 0);
    // The grid has given its count back. This matters because the unique_ptr deletes the object at
    // the end of the test whatever its count, and a grid must not hold it then.
    EXPECT_EQ(object->GetRefCount(), 1);
}

// Creation starts the count just as a zone change does: the message comes at the tenth segment
// although OnZoneChanged has not been called. The eleventh adds nothing, and ten segments after
// OnZoneChanged bring the second, so the size goes 0, 1, 1, 2.
TEST_F(ClientWorldTest, TheTenthSegmentAfterAZoneChangeAutosavesOnce)
{
    // g_settings is shared by the whole process and the fixture restores only its resource path,
    // so the test puts the volume back itself.
    const int oldVolume = g_settings.audioSFX;
    g_settings.audioSFX = 37;
    ASSERT_EQ(client.GetSoundManager()->InitOutput(nullptr, 1, -1, 44100, 16), 1);
    for (int i = 1; i <= 11; ++i) {
        client.Segment();
        EXPECT_EQ(client.interfaceMessages.size(), i >= 10 ? 1u : 0u) << "segment " << i;
    }
    EXPECT_EQ(client.interfaceMessages.front(), "autosave");
    // The test never hands the manager a volume; the 37 has come from g_settings.audioSFX.
    EXPECT_EQ(client.GetSoundManager()->GetSoundVolume(), 37);
    client.OnZoneChanged(0);
    for (int i = 0; i < 10; ++i)
        client.Segment();
    EXPECT_EQ(client.interfaceMessages.size(), 2u);
    g_settings.audioSFX = oldVolume;
}

TEST_F(ClientWorldTest, TheMusicHoldsUntilTheNinetiethSegmentOrAtOnceInZoneModeTwo)
{
    struct Case {
        int32_t mode;
        int heldSegments;
    };
    for (const Case c : {Case{0, 89}, Case{1, 89}, Case{2, 0}}) {
        // Each change restarts the count of segments, which lets the three cases follow one
        // another in the same world although the case before ended with the music released.
        client.OnZoneChanged(c.mode);
        // The zone load names the region, which holds the music's choice.
        CMusicSystem* music = client.GetMusicSystem();
        music->SetZoneMode("Tamsk", 0);
        EXPECT_TRUE(music->IsHeld());
        // The hold is checked on both sides of one segment, which pins the release to it: 89 + 1 =
        // 90 for modes 0 and 1, and 0 + 1 = 1 for mode 2.
        for (int i = 0; i < c.heldSegments; ++i)
            client.Segment();
        EXPECT_TRUE(music->IsHeld()) << "mode " << c.mode;
        client.Segment();
        EXPECT_FALSE(music->IsHeld()) << "mode " << c.mode;
    }
}

TEST_F(ClientWorldTest, APausedWorldStandsStillButKeepsItsConnectionManagers)
{
    // Make leaves one count with the test, given back by the Release at the end.
    CTicker* ticker = tickers.Make();
    client.AddTicking(ticker);
    // A fog with one puff: its alpha shows the fog's segments.
    CVisibilityFog* fog = client.GetVisFogManager()->CreateFog();
    const uint8_t cell = 1;
    fog->UpdateFromGrid({4, 4, 1, 1, &cell});
    // This reads the first cell without looking whether there is one, so it relies on the one-cell
    // grid passed just above.
    auto alpha = [fog] { return fog->GetCells().begin()->second.alpha; };
    client.Segment();
    const int32_t tick = client.tick;
    EXPECT_EQ(ticker->ticks, 1);
    EXPECT_FLOAT_EQ(alpha(), 0.5f);

    client.paused = true;
    client.Segment();
    client.Segment();
    EXPECT_EQ(client.tick, tick);
    EXPECT_EQ(ticker->ticks, 1);
    EXPECT_FLOAT_EQ(alpha(), 0.5f);
    // A paused Segment still counts itself, one live call and two paused ones making 3, while the
    // tick, the ticking list and the fog stand still.
    EXPECT_EQ(client.segmentCounter, 3);

    client.paused = false;
    client.Segment();
    // The paused segments are not made up for: the tick rises by 1 and not by 3.
    EXPECT_EQ(client.tick, tick + 1);
    EXPECT_EQ(ticker->ticks, 2);
    ticker->Release();
}

TEST_F(ClientWorldTest, AnObjectThatStopsTickingLeavesOnlyTheTickingList)
{
    CTicker* short1 = tickers.Make();
    CTicker* lasting = tickers.Make();
    CTicker* short2 = tickers.Make();
    // A ticker returns 0 from the call in which its ticks reach its budget, so a budget of 1
    // leaves in the first segment and 2 in the second, while the default of 1000 outlasts the
    // three run here.
    short1->budget = 1;
    short2->budget = 2;
    // The one that stays is added between the two that leave. If a removal during the walk skipped
    // a neighbour, it would miss a tick and fall short of its 3.
    for (CTicker* ticker : {short1, lasting, short2})
        client.AddTicking(ticker);
    client.AddTicking(lasting); // once only
    EXPECT_EQ(client.GetTickingCount(), 3u);
    client.Segment();
    EXPECT_FALSE(client.IsTicking(short1->GetKey()));
    EXPECT_EQ(client.GetTickingCount(), 2u);
    client.Segment();
    client.Segment();
    EXPECT_EQ(short1->ticks, 1);
    EXPECT_EQ(short2->ticks, 2);
    EXPECT_EQ(lasting->ticks, 3);
    EXPECT_TRUE(client.IsTicking(lasting->GetKey()));
    EXPECT_FALSE(client.IsTicking(short2->GetKey()));
    // Leaving the list takes no count: the holder's count is all there is.
    EXPECT_EQ(short1->GetRefCount(), 1);
    client.RemoveTicking(lasting->GetKey());
    // The key is already gone from the list, and removing it again must change nothing.
    client.RemoveTicking(lasting->GetKey());
    EXPECT_EQ(client.GetTickingCount(), 0u);
    // Leaving the list does not end an object's life: all three still carry the count from Make,
    // which is given back here.
    for (CTicker* ticker : {short1, lasting, short2})
        ticker->Release();
}

} // namespace
