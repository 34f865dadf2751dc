// The facades over the real global worlds: the server world with the island loaded.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "api/AppAPI.h"
#include "api/ClientAPI.h"
#include "api/ServerAPI.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/server/GameFlow.h"
#include "net/Network.h"
#include "game/server/WorldServer.h"
#include "game/server/ZoneScript.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "world/objects/MapObject.h"

namespace {

// The facades take no world argument and work on globals, so each test gets a newly created
// g_worldServer and a closed g_clientLink. No zone is loaded here; a test that needs units calls
// LoadIsland itself.
class FacadesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadUnitDatabases(SampleResources()); }
    void SetUp() override
    {
        CSettings settings;
        settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
        settings.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
        // The resource path is a process-wide setting, so the old value is kept for TearDown to
        // put back. Without that, later tests would run with this fixture's folder.
        m_oldResources = g_settings.resourcesPath;
        g_settings.resourcesPath = settings.resourcesPath;
        g_worldServer.Create(settings);
        // An open client endpoint makes CAppAPI read the local player instead of server player
        // zero, so one left over from an earlier test would change the results.
        g_clientLink.ReleaseAndClose();
    }
    void TearDown() override
    {
        g_worldServer.Destroy();
        g_settings.resourcesPath = m_oldResources;
    }
    // A failed ASSERT leaves only this helper, not the test that called it. The callers therefore
    // check FirstUnit for null before they go on.
    void LoadIsland()
    {
        const std::string game = BRANTOVELLE_GAME_DIR;
        ASSERT_TRUE(g_worldServer.NewZone(game + "/maps/island.mpr", game + "/maps/island.mob", "island"));
    }
    // Walks the world's object map and returns the first entry whose class id is CUnit, or null
    // when there is none, as before a zone is loaded. The world keeps the object; the caller gets
    // a plain pointer.
    CMapObject* FirstUnit()
    {
        for (auto& [key, object] : g_worldServer.objects)
            if (object->GetClassId() == ClassId::CUnit)
                return object;
        return nullptr;
    }

    std::string m_oldResources;
};

TEST_F(FacadesTest, ServerTimeWeatherAndScripts)
{
    // At one hour per tick, tick 30 stands for 30 hours, and the offset makes it 32.5. The sum is
    // deliberately past 24, so the check covers the wrap into the next day as well.
    g_worldServer.tick = 30;
    g_worldServer.hoursPerTick = 1.0f;
    g_worldServer.hourOffset = 2.5f;
    EXPECT_FLOAT_EQ(8.5f, CServerAPI::GetHour()); // (30 + 2.5) mod 24

    // Game time runs in every player's "gtime"; negative hours are refused.
    CPlayer* player = g_worldServer.GetPlayerManager()->CreatePlayer();
    player->playerId = 0;
    // With the stamp equal to the current tick, no ticks lie between the two, and the checks below
    // see just the hours given to AdvanceTime.
    player->gameTimeStamp = g_worldServer.tick;
    player->party.values.Set("gtime", 5.0f);
    CServerAPI::AdvanceTime(-3.0f);
    EXPECT_FLOAT_EQ(5.0f, player->party.values.Get("gtime"));
    CServerAPI::AdvanceTime(2.0f);
    EXPECT_FLOAT_EQ(7.0f, player->party.values.Get("gtime"));

    CServerAPI::SetWeather(2, 0.75f);
    EXPECT_EQ(2, g_worldServer.precipitation);
    EXPECT_FLOAT_EQ(0.75f, g_worldServer.precipitationStrength);

    CScriptError error;
    // The unclosed call must both return false and fill in the error text. The valid script below
    // passes null for the error, which a successful run accepts.
    EXPECT_FALSE(CServerAPI::RunScript("ThisIsNoFunction( 1 ", true, &error));
    EXPECT_FALSE(error.message.empty());
    EXPECT_TRUE(CServerAPI::RunScript("WorldScript( Sleep(1) )", false, nullptr));
}

TEST_F(FacadesTest, SetUnitZMovesAndMarksOnlyOnAChange)
{
    LoadIsland();
    CMapObject* unit = FirstUnit();
    ASSERT_NE(nullptr, unit);
    const CVector before = unit->m_LocalPosition;
    // Loading may have left kChanged set. It is cleared first, because otherwise the next two
    // checks could not tell whether SetUnitZ set it.
    unit->SetState(unit->GetState() & ~CMapObject::kChanged);
    CServerAPI::SetUnitZ(unit->GetKey(), before.z);
    EXPECT_EQ(0u, unit->GetState() & CMapObject::kChanged);

    CServerAPI::SetUnitZ(unit->GetKey(), before.z + 3.0f);
    EXPECT_FLOAT_EQ(before.x, unit->m_LocalPosition.x);
    EXPECT_FLOAT_EQ(before.y, unit->m_LocalPosition.y);
    EXPECT_FLOAT_EQ(before.z + 3.0f, unit->m_LocalPosition.z);
    EXPECT_NE(0u, unit->GetState() & CMapObject::kChanged);
    CServerAPI::SetUnitZ(-12345, 1.0f); // no such unit: nothing happens
}

TEST_F(FacadesTest, EnsureZoneLoadsOnlyADifferentZone)
{
    LoadIsland();
    const std::string game = BRANTOVELLE_GAME_DIR;
    CMapObject* unit = FirstUnit();
    ASSERT_NE(nullptr, unit);
    const int32_t key = unit->GetKey();
    CServerAPI::EnsureZone(game + "/maps/island.mpr", game + "/maps/island.mob");
    // Comparing the pointer, not just the key, shows that the objects were not loaded again under
    // the same keys. After the next call the old pointer must not be used, since another zone
    // replaces the objects, so that step is checked through mapFile.
    EXPECT_EQ(unit, g_worldServer.GetObject(key)); // the same zone stays as it is
    CServerAPI::EnsureZone(game + "/maps/hills.mpr", game + "/maps/hills.mob");
    EXPECT_EQ(game + "/maps/hills.mpr", g_worldServer.mapFile);
}

TEST_F(FacadesTest, ApplicationVariablesComeFromServerPlayerZero)
{
    // The stale entry shows that CollectVariables empties the map it is given, even when there is
    // no player to read from.
    std::map<std::string, float> values{{"stale", 1.0f}};
    EXPECT_EQ(0.0f, CAppAPI::GetVariable("gtime")); // no player yet
    CAppAPI::CollectVariables("q.", values);
    EXPECT_TRUE(values.empty());

    CPlayer* player = g_worldServer.GetPlayerManager()->CreatePlayer();
    player->playerId = 0;
    player->party.values.Set("gtime", 6.0f);
    player->party.values.Set("q.elder", 2.0f);
    player->party.values.Set("q.lever", 1.0f);
    player->party.values.Set("z.cave", 1.0f);
    EXPECT_FLOAT_EQ(6.0f, CAppAPI::GetVariable("gtime"));
    EXPECT_EQ(0.0f, CAppAPI::GetVariable("missing"));
    // Names are matched by their prefix and keep it in the result: q.elder and q.lever are
    // collected, gtime and z.cave are not.
    CAppAPI::CollectVariables("q.", values);
    EXPECT_EQ((std::map<std::string, float>{{"q.elder", 2.0f}, {"q.lever", 1.0f}}), values);

    // A network game reads the local player's party, which there is none of here.
    g_clientLink.Assign(NewSharedObject<CNetClient>()); // a network game: the client endpoint is open
    // Server player zero still holds 6 here, so the 0 proves that the open endpoint alone switches
    // the source of the value.
    EXPECT_EQ(0.0f, CAppAPI::GetVariable("gtime"));
    g_clientLink.ReleaseAndClose();
    // The client side has no local player either.
    EXPECT_EQ(0.0f, CClientAPI::GetVariable("gtime"));
    EXPECT_EQ(nullptr, CClientAPI::GetPlayerState());
    EXPECT_EQ("", CClientAPI::GetZoneName());

    // The first check goes through the facade and the last one reads the world's own field, which
    // ties the two together.
    CAppAPI::SetServerPaused(true);
    EXPECT_TRUE(CAppAPI::IsServerPaused());
    CAppAPI::SetServerPaused(false);
    EXPECT_FALSE(g_worldServer.paused);
}

// The script is only built as text, so no world or fixture is needed, and the comparison is exact
// down to the spaces. The points (0,0,8) and (4,6,0) put the light at (2,3,4).
TEST(FacadesLightningTest, BoltOrThunderByTheFirstWord)
{
    // Three in four: a light at the midpoint, the strike's sound at the first point, two bolts.
    EXPECT_EQ("WorldScript(CreatePointLight(1,2.000000,3.000000,4.000000,80,255,255,255 ) CreateFX( "
              "0.000000,0.000000,8.000000,60,150,\"nature\\lightning\\3.wav\" ) "
              "CreateLightning(1,0.000000,0.000000,8.000000,4.000000,6.000000,0.000000,-7)Sleep(1) "
              "DeleteLightning(1) Sleep(1)CreateLightning(2,0.000000,0.000000,8.000000,4.000000,6.000000,"
              "0.000000,-7)Sleep(1) DeleteLightning(2) DeletePointLight(1) )",
              CAppAPI::LightningScript(1, 5, 0, 0, 8, 4, 6, 0));
    // One in four (low bits 0): only thunder, numbered by the second word's low bits.
    EXPECT_EQ("WorldScript(CreateFX( 0.000000,0.000000,8.000000,60,150,\"nature\\thunder\\4.wav\" ) )",
              CAppAPI::LightningScript(4, 7, 0, 0, 8, 4, 6, 0));
}

} // namespace
