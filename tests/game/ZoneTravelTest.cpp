// Zone travel between the two sample zones, with the real server and client worlds of one process:
// the server starts a zone of the map list, the client follows its zone start (map, exits, static
// objects), the party comes in at its entrance and the camera on it; the party leaves by packet 6
// and the other zone is started and followed the same way. Also the server's zone loads that a
// game must survive: a zone's script compiled with it, a missing objects file laid over a zone.
#include <gtest/gtest.h>

#include <cmath>

#include "client/Camera.h"
#include "client/WorldClient.h"
#include "client/terrain/Terrain.h"
#include "core/base/ReportError.h"
#include "game/players/MapList.h"
#include "game/players/PartyStore.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/WorldServer.h"
#include "render/Visualizator.h"
#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "world/units/Unit.h"

namespace {

class ZoneTravelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadInstallationDatabases(SampleResources()); }
    void SetUp() override
    {
        SetFatalReportsThrow(true);
        m_Old = g_settings;
        const std::string game = std::string(BRANTOVELLE_GAME_DIR) + "/";
        g_settings.resourcesPath = game + "res/";
        g_settings.workPath = game;
        g_settings.audio = 0;
        ASSERT_TRUE(client.Create(g_settings));
        // The terrain's tile textures load only onto a renderer.
        CSettings video;
        video.videoWidth = 64;
        video.videoHeight = 48;
        ASSERT_TRUE(display.Create(video));
        client.InitGraphics(&display);
        g_mapList.Clear();
        g_mapList.Load(*client.GetTextManager());
        g_partyStore.ResetSinglePlayer();
        server.Create(g_settings);
        client.zoneServer = &server;
        client.SetCamera(&camera);
    }
    void TearDown() override
    {
        client.SetCamera(nullptr);
        client.Destroy();
        server.Destroy();
        display.Release();
        g_mapList.Clear();
        g_settings = m_Old;
        SetFatalReportsThrow(false);
    }

    // What the game flow does to start a zone for a single-player party: the server's game starts
    // afresh with the zone, and the client world connects to it.
    void StartZone(const std::string& zone)
    {
        server.ResetGameState();
        ASSERT_TRUE(server.StartMapZone(zone));
        server.SetStartMode(1);
        server.gameMode = CWorldServer::kModeGameZone;
        server.SetConnectionMode(1);
        client.ConnectToLocalServer(server.localConnector);
        client.GetPlayerClient()->uploadParty = 0;
        for (int i = 0; i < 12 && !(client.IsLocalPlayerInWorld() && Hero() != nullptr); ++i)
            Step();
        ASSERT_TRUE(client.IsLocalPlayerInWorld()) << client.zoneError;
    }
    void Step()
    {
        server.Tick();
        while (client.HasServerUpdate())
            client.Segment();
        client.Segment();
    }
    CPlayer* ServerPlayer() { return server.GetPlayerManager()->GetPlayers().front(); }
    // The party's hero in the server world.
    CMapObject* Hero()
    {
        if (server.GetPlayerManager()->GetPlayers().empty())
            return nullptr;
        const CParty& party = ServerPlayer()->party;
        return party.heroes.empty() ? nullptr : server.GetUnit(party.heroes[0].unitKey);
    }
    // The hero stands near the middle of the entrance's deploy area, and so does the camera.
    void ExpectArrivedAt(float x, float y)
    {
        CMapObject* hero = Hero();
        ASSERT_NE(hero, nullptr);
        EXPECT_NEAR(hero->m_LocalPosition.x, x, 2.0f);
        EXPECT_NEAR(hero->m_LocalPosition.y, y, 2.0f);
        ASSERT_NE(client.GetObject(hero->GetKey()), nullptr) << "the client shows the hero";
        EXPECT_NEAR(camera.lookAt.x, x, 2.0f);
        EXPECT_NEAR(camera.lookAt.y, y, 2.0f);
    }

    // The hero arrives at the middle of the deploy area of the zone's first exit, as its zone start
    // gives it (the beach's first exit is where a new game lands).
    void ExpectArrivedAtFirstEntrance()
    {
        ASSERT_FALSE(client.zoneStart.exits.empty());
        const float* deploy = client.zoneStart.exits[0].deployRect;
        ExpectArrivedAt((deploy[0] + deploy[2]) / 2.0f, (deploy[1] + deploy[3]) / 2.0f);
    }

    CSettings m_Old;
    CD3DVisualizator display;
    CCamera camera;
    CWorldServer server;
    CWorldClient client;
};

TEST_F(ZoneTravelTest, ThePartyTravelsFromTheBeachToTheHillsAndTheClientFollows)
{
    StartZone("Tz1T");
    // The beach: the island's map, its three exits, and the static objects of its server world.
    EXPECT_EQ(client.zonesLoaded, 1);
    EXPECT_EQ(client.zoneStart.mapFile, "island.mpr");
    ASSERT_TRUE(client.GetTerrain()->IsLoaded());
    EXPECT_FLOAT_EQ(client.GetTerrain()->GetWidth(), 320.0f);
    ASSERT_EQ(client.zoneStart.exits.size(), 3u);
    EXPECT_EQ(client.zoneStart.exits[0].zoneName, "Tz2T");
    EXPECT_EQ(client.islandName, "tamsk");
    ASSERT_FALSE(server.staticObjects.empty());
    for (const auto& [key, object] : server.staticObjects)
        EXPECT_NE(client.GetObject(key), nullptr) << "static object " << key;
    // Entrance 1 of the beach, on the sand at the top of the south beach.
    ExpectArrivedAtFirstEntrance();
    const float* landing = client.zoneStart.exits[0].deployRect;
    EXPECT_GT(landing[1], 32.0f) << "out of the border fog";
    EXPECT_LT(landing[3], client.GetTerrain()->GetHeightExtent() / 2.0f) << "on the south coast";

    // The party leaves for the hills; the server answers with the zone to go to.
    client.GetPlayerClient()->Travel("Tz2T", 0);
    Step();
    Step();
    EXPECT_EQ(client.goToZone, "Tz2T");
    EXPECT_EQ(client.goToEntrance, 0);

    StartZone("Tz2T");
    EXPECT_EQ(client.zonesLoaded, 2);
    EXPECT_EQ(server.mapFile, "hills.mpr");
    EXPECT_EQ(client.zoneStart.mapFile, "hills.mpr");
    EXPECT_FLOAT_EQ(client.GetTerrain()->GetWidth(), 256.0f);
    ASSERT_EQ(client.zoneStart.exits.size(), 2u);
    EXPECT_EQ(client.zoneStart.exits[1].zoneName, "Dz1D");
    // Nothing of the beach is left on the client but what the hills' server describes.
    for (const auto& [key, object] : client.objects)
        if (key > 0) {
            EXPECT_NE(server.GetObject(key), nullptr) << key;
        }
    // Entrance 1 of the hills: the middle of its deploy area (96 62 104 70), on the road up from
    // the south wood.
    ExpectArrivedAt(100.0f, 66.0f);
    EXPECT_EQ(client.caveFlag, 0);

    // On to the cave under the hills: the zone of another region, underground.
    client.GetPlayerClient()->Travel("Dz1D", 0);
    Step();
    Step();
    EXPECT_EQ(client.goToZone, "Dz1D");
    StartZone("Dz1D");
    EXPECT_EQ(client.zoneStart.mapFile, "island.mpr");
    EXPECT_EQ(client.caveFlag, 1);
    EXPECT_EQ(client.islandName, "depths");
    EXPECT_NE(client.GetTerrain()->GetFlags() & 1u, 0u);
    ExpectArrivedAtFirstEntrance();
}

TEST_F(ZoneTravelTest, TheHutsEntranceIsTheMiddleOfItsMap)
{
    CParty party;
    g_partyStore.LoadNamedParty(party);
    party.zone = "TbriefT";
    party.entrance = 0;
    g_partyStore.StoreNamedParty(party);
    StartZone("TbriefT");
    ExpectArrivedAt(32.0f, 32.0f);
}

std::vector<std::string>* g_deployLines = nullptr;

TEST_F(ZoneTravelTest, AnEntranceTheZoneLacksLandsThePartyAtTheOriginWithALine)
{
    std::vector<std::string> lines;
    g_deployLines = &lines;
    SetConsoleTextSink([](const std::string& text) { g_deployLines->push_back(text); });
    CParty party;
    g_partyStore.LoadNamedParty(party);
    party.zone = "Tz1T";
    party.entrance = 9;
    g_partyStore.StoreNamedParty(party);
    StartZone("Tz1T");
    SetConsoleTextSink(nullptr);
    g_deployLines = nullptr;
    // The camera looks at the origin; the hero stands on the free ground nearest to it.
    EXPECT_NEAR(camera.lookAt.x, 0.0f, 0.01f);
    EXPECT_NEAR(camera.lookAt.y, 0.0f, 0.01f);
    ASSERT_NE(Hero(), nullptr);
    const float* first = client.zoneStart.exits[0].deployRect;
    EXPECT_LT(Hero()->m_LocalPosition.x + Hero()->m_LocalPosition.y, (first[0] + first[1]) / 2.0f);
    std::string all;
    for (const std::string& line : lines)
        all += line;
    EXPECT_NE(all.find("Zone \"Tz1T\" has no entrance 9"), std::string::npos) << all;
}

TEST_F(ZoneTravelTest, AZoneTheMapListLacksOrWithoutFilesIsNotStarted)
{
    ASSERT_TRUE(server.StartMapZone("Tz1T"));
    for (const char* zone : {"Nowhere", "TcampT"}) {
        EXPECT_FALSE(server.StartMapZone(zone)) << zone;
        EXPECT_EQ(server.zoneName, "Tz1T");
        EXPECT_EQ(server.mapFile, "island.mpr");
    }
}

TEST_F(ZoneTravelTest, TheZonesScriptIsCompiledWithItAndAMissingObjectsFileIsNoFatalError)
{
    ASSERT_TRUE(server.StartMapZone("Tz1T"));
    // The island's script declares its globals when it is compiled, before anyone reloads it.
    EXPECT_FALSE(server.zoneScriptMachine.GetScript().globals.floatNames.empty());

    const size_t objects = server.objects.size();
    EXPECT_FALSE(server.LoadMap("missing.mob"));
    EXPECT_TRUE(server.zoneLoaded);
    EXPECT_EQ(server.objects.size(), objects);
}

} // namespace
