// Zone scripts as the game starts them: the world script of a zone entered through the game flow,
// and that of an objects file that a running zone's script lays over the zone, which loads behind
// the play and not behind the loading movie.
#include <gtest/gtest.h>

#include <string>

#include "NewGameFixture.h"
#include "api/ClientAPI.h"
#include "app/Application.h"
#include "sound/Movie.h"
#include "world/objects/records/MobFile.h"
#include "writers/MobText.h"

namespace {

// The landing beach's door to the elder's hut: its third exit.
constexpr int32_t kHutDoor = 2;

// An objects file for the beach: a lamp by the fire pit, and a world script that marks the party.
const char* const kAddedObjects = R"([script]
string text = """
WorldScript( GSSetVar( 0, "added.started", 1 ) )
"""

[light addedlamp]
float[] position = 172, 74, 2
float[] colour = 1, 0.8, 0.5
float radius = 6
)";

class ZoneScriptsTest : public NewGameFixture {
protected:
    ZoneScriptsTest() : NewGameFixture(0) {}
    void TearDown() override
    {
        g_worldServer.loadingProgress = nullptr;
        g_worldServer.loadingMovie = nullptr;
        g_worldServer.hideLoadingMovie = nullptr;
        g_loadingMovieName = m_LoadingMovie;
        GetMovieServices() = m_MovieServices;
        NewGameFixture::TearDown();
    }

    float PartyValue(const std::string& name) { return ServerPlayer()->party.values.Get(name); }

    // The beach's script lays "added.mob" over the beach once the party's value "add" is 1, as a
    // zone's script adds objects to a zone that is being played.
    void LetTheBeachAddObjects()
    {
        std::string error;
        CMobFile beach;
        ASSERT_TRUE(beach.Read(work.File("maps/island.mob"), error)) << error;
        ASSERT_TRUE(beach.plainScript || beach.scrambledScript);
        for (std::optional<std::string>* script : {&beach.plainScript, &beach.scrambledScript}) {
            if (!script->has_value())
                continue;
            const std::string start = "WorldScript(";
            const size_t at = (*script)->find(start);
            ASSERT_NE(at, std::string::npos);
            (*script)->insert(at + start.size(), " Expansion()");
            (*script)->insert(at, "DeclareScript Expansion()\n"
                                  "Script Expansion ( if ( IsEqual( GSGetVar( 0, \"add\" ), 1 ) ) then ( KillScript() "
                                  "AddMob( \"added.mob\" ) ) )\n");
        }
        ASSERT_TRUE(beach.Write(work.File("maps/island.mob"), error)) << error;
        CMobFile added;
        ASSERT_TRUE(ParseMobText(kAddedObjects, "added.txt", added, error)) << error;
        ASSERT_TRUE(added.Write(work.File("maps/added.mob"), error)) << error;
    }

private:
    std::string m_LoadingMovie = g_loadingMovieName;
    CMovieServices m_MovieServices = GetMovieServices();
};

TEST_F(ZoneScriptsTest, TheElderOffersHisWelcomeToThePartyThatComesThroughHisDoor)
{
    ASSERT_NE(StartNewGame(), nullptr);
    ASSERT_EQ(g_worldServer.zoneName, "Tz1T");
    EXPECT_EQ(PartyValue("b.elder.Welcome"), 0.0f);

    // The party steps onto the beach's door to the hut, as the battle screen sends it.
    CClientAPI::UseZoneExit(kHutDoor);
    for (int i = 0; i < 10 && g_worldServer.zoneName != "TbriefT"; ++i)
        Step();
    ASSERT_EQ(g_worldServer.zoneName, "TbriefT");
    ASSERT_EQ(g_worldServer.gameMode, CGameFlow::kGameBriefing);
    for (int i = 0; i < 5; ++i)
        Step();
    ASSERT_NE(ServerPlayer(), nullptr);
    EXPECT_EQ(PartyValue("b.elder.Welcome"), 1.0f);
    EXPECT_EQ(PartyValue("b.brenna.Herbs"), 1.0f);
}

TEST_F(ZoneScriptsTest, AnObjectsFileThatTheZoneScriptAddsStartsItsScriptBehindNoLoadingMovie)
{
    LetTheBeachAddObjects();
    // The zone loads show their steps as the program shows them.
    ConnectMovies(g_worldServer);
    const int steps = GetMovieRecord().loadingSteps;
    ASSERT_NE(StartNewGame(), nullptr);
    ASSERT_EQ(g_worldServer.zoneName, "Tz1T");
    Step();
    EXPECT_TRUE(g_worldServer.addedObjectFiles.empty());
    EXPECT_GT(GetMovieRecord().loadingSteps, steps) << "the beach loads behind the loading movie";
    const int playing = GetMovieRecord().loadingSteps;

    ServerEnd()->SetVariable("add", 1.0f);
    for (int i = 0; i < 3; ++i)
        Step();
    ASSERT_EQ(g_worldServer.addedObjectFiles, std::vector<std::string>{"added.mob"});
    EXPECT_EQ(PartyValue("added.started"), 1.0f);
    EXPECT_EQ(GetMovieRecord().loadingSteps, playing) << "no loading movie over the play";
    EXPECT_FALSE(g_loadingMovieSuppressed);
}

} // namespace
