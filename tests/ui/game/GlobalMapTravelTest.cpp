// The journey over the global map, played on the sample installation with the real server world,
// the in-process client world, the game flow with the application's host and the interface root:
// leaving the beach for the camp brings up the map and keeps an automatic save; clicking the elder's
// hut lets the time of the way pass and starts the briefing zone.
#include <gtest/gtest.h>

#include "NewGameFixture.h"
#include "game/players/PartyStore.h"
#include "platform/FileSystem.h"
#include "ui/framework/HotRegion.h"
#include "ui/game/map/GlobalMapScreen.h"

namespace {

class GlobalMapTravelTest : public NewGameFixture {
protected:
    GlobalMapTravelTest() : NewGameFixture(1) {}

    // The edge zone has no map of its own: the party's zone and the game mode tell where it is.
    void TravelTo(const std::string& zone, int32_t mode)
    {
        ServerEnd()->Travel(zone, 0);
        for (int i = 0; i < 8 && g_worldServer.gameMode != mode; ++i)
            Frame();
        for (int i = 0; i < 4; ++i)
            Frame();
    }
};

TEST_F(GlobalMapTravelTest, TheCampShowsTheMapAndTheHutIsReachedInItsTime)
{
    g_gameFlow.NewGame();
    g_gameFlow.ProcessCommand();
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_EQ(g_worldServer.zoneName, "Tz1T");
    ASSERT_NE(ServerPlayer(), nullptr);
    // The beach is done and the elder waits in his hut.
    ServerEnd()->SetVariable("z.Tz1T", 2.0f);
    ServerEnd()->SetVariable("z.TbriefT", 2.0f);
    Frame();

    TravelTo("TcampT", CGameFlow::kGameEdge);
    ASSERT_EQ(g_worldServer.gameMode, CGameFlow::kGameEdge);
    ASSERT_EQ(ServerPlayer()->party.zone, "TcampT");
    auto* map = dynamic_cast<CGlobalMapScreen*>(harness.Root().GetBottomScreen());
    ASSERT_NE(map, nullptr) << "the edge zone brings up the global map";
    EXPECT_TRUE(platform::DirectoryExists(g_appPaths.workPath + "saves/saveb")) << "arriving from a zone saves";
    ASSERT_EQ(map->GetBriefs().size(), 1u);
    ASSERT_EQ(map->GetBriefs()[0].name, "TbriefT");

    const float before = ServerPlayer()->party.values.Get("gtime");
    const RECT hut = map->GetHotRegions()[CGlobalMapScreen::kButtonRegions]->GetRect();
    const int x = (hut.left + hut.right) / 2, y = (hut.top + hut.bottom) / 2;
    std::string error;
    ASSERT_TRUE(harness.Run("click " + std::to_string(x) + " " + std::to_string(y), error)) << error;
    for (int i = 0; i < 8 && g_worldServer.zoneName != "TbriefT"; ++i)
        Frame();
    EXPECT_EQ(g_worldServer.zoneName, "TbriefT");
    EXPECT_EQ(g_worldServer.gameMode, CGameFlow::kGameBriefing);
    CParty party;
    g_partyStore.LoadNamedParty(party);
    EXPECT_GE(party.values.Get("gtime") - before, 1.5f) << "the way through the beach takes an hour and a half";
    EXPECT_LT(party.values.Get("gtime") - before, 1.7f);
}

} // namespace
