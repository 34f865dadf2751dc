// The server world loads the sample zones of the installation: map, objects, graph, relations and
// script; restarts, further objects files, and damaged or missing files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/Settings.h"
#include "core/base/ReportError.h"
#include "core/resources/TextManager.h"
#include "game/server/AppPaths.h"
#include "game/players/MapList.h"
#include "game/server/WorldServer.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "world/objects/records/MobFile.h"
#include "world/objects/records/MobObjectRecords.h"
#include "world/objects/records/MobServices.h"
#include "support/GameDatabases.h"
#include "world/units/Unit.h"

namespace {

namespace fs = std::filesystem;
const std::string kGame = BRANTOVELLE_GAME_DIR;

// A server world whose object side records the records it is asked to make.
class CRecordingZoneWorld : public CWorldServer {
public:
    int32_t CreateObjectFromRecord(CMobRecord& record) override
    {
        const bool isStatic = record.recordType == MobRecordType::Object;
        if ((isStatic && createStatic) || (!isStatic && createDynamic))
            made.push_back(static_cast<int>(record.recordType));
        return -1;
    }

    std::vector<int> made;
};

class ZoneLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFatalReportsThrow(true);
        m_Resources = g_settings.resourcesPath;
        g_settings.resourcesPath = kGame + "/res/";
        fs::create_directories(m_Work.File("maps"));
        for (const char* name : {"island.mpr", "island.mob", "hills.mpr", "hills.mob"})
            fs::copy_file(kGame + "/maps/" + name, m_Work.File(std::string("maps/") + name));
        world.Create(g_settings);
        g_appPaths.workPath = m_Work.Path() + "/";
    }
    void TearDown() override
    {
        world.Destroy();
        g_settings.resourcesPath = m_Resources;
        SetFatalReportsThrow(false);
    }
    // The text of the fatal report that the load gives; empty without one.
    std::string FatalText(const std::string& map, const std::string& objects)
    {
        try {
            world.NewZone(map, objects, nullptr);
        } catch (const CFatalReport& report) {
            return report.what();
        }
        return "";
    }
    // Writes a copy of a sample objects file, changed by the function, into the maps folder.
    template <class Change>
    void WriteChanged(const std::string& from, const std::string& to, Change change)
    {
        CMobFile file;
        std::string error;
        ASSERT_TRUE(file.Read(m_Work.File("maps/" + from), error)) << error;
        change(file);
        ASSERT_TRUE(file.Write(m_Work.File("maps/" + to), error)) << error;
    }
    void ExpectNoZone()
    {
        EXPECT_FALSE(world.zoneLoaded);
        EXPECT_TRUE(world.mapFile.empty());
        EXPECT_TRUE(world.objectsFile.empty());
        EXPECT_TRUE(world.objects.empty());
        EXPECT_FALSE(world.zoneMap.Map().IsLoaded());
    }

    TempDir m_Work;
    std::string m_Resources;
    CRecordingZoneWorld world;
};

TEST_F(ZoneLoadingTest, LoadsASampleZoneWithItsSettingsRelationsGraphAndScript)
{
    ASSERT_TRUE(world.NewZone("island.mpr", "island.mob", "Tz1T"));
    EXPECT_TRUE(world.zoneLoaded);
    EXPECT_EQ("Tz1T", world.zoneName);
    EXPECT_TRUE(world.zoneMap.Map().IsLive());
    EXPECT_FALSE(world.zoneMap.Map().IsUpdateOpen());
    // Every record kind of the file was offered to the object side: objects, lights, sounds,
    // particle sources, units, torches, magic traps and levers.
    std::vector<int> kinds = world.made;
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(SideRelation::Hostile, world.relations.GetRelation(0, 2));
    EXPECT_EQ(SideRelation::Friendly, world.relations.GetRelation(0, 1));
    EXPECT_NEAR(10.0f, world.GetHour(), 0.01f);
    EXPECT_EQ(0.3f, world.windForce);

    // The script starts with the zone's play and runs every world update.
    world.ReloadZoneScript("island.mob");
    world.StartZoneScript();
    world.Tick();
    world.Tick();
    CScriptVariables& globals = world.zoneScriptMachine.GetScript().globals;
    ASSERT_EQ(globals.floatNames, (std::vector<std::string>{"started", "ticks"}));
    EXPECT_EQ(1.0f, globals.floats[0]);
    EXPECT_GE(globals.floats[1], 1.0f);
}

TEST(ZoneLoadingMovie, ChosenByTheZonesIslandAndTwoZonesOfTheirOwn)
{
    // The sample map list: the beach and the hills lie on Tamsk, the cave in the Depths.
    CTextManager texts;
    ASSERT_EQ(1, texts.AddArchive(kGame + "/res/texts.res"));
    g_mapList.Load(texts);
    EXPECT_EQ("progres2.bik", CWorldServer::ChooseLoadingMovie("Tz2T"));
    EXPECT_EQ("progres.bik", CWorldServer::ChooseLoadingMovie("unknown"));
    EXPECT_EQ("progres.bik", CWorldServer::ChooseLoadingMovie(nullptr));
    EXPECT_EQ("progres1.bik", CWorldServer::ChooseLoadingMovie("Tz1T"));
    EXPECT_EQ("progres1.bik", CWorldServer::ChooseLoadingMovie("Dz1D"));
    g_mapList.Clear();
}

TEST_F(ZoneLoadingTest, MissingFilesAreNoZoneAndChangeNothing)
{
    ASSERT_TRUE(world.NewZone("island.mpr", "island.mob", nullptr));
    EXPECT_FALSE(world.NewZone("nowhere.mpr", "island.mob", nullptr));
    EXPECT_FALSE(world.NewZone("hills.mpr", "nowhere.mob", nullptr));
    EXPECT_TRUE(world.zoneLoaded);
    EXPECT_EQ(world.mapFile, "island.mpr");
}

TEST_F(ZoneLoadingTest, ADamagedObjectsFileIsRefusedByNameAndLeavesNoZone)
{
    ASSERT_TRUE(world.NewZone("island.mpr", "island.mob", nullptr));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(m_Work.File("maps/hills.mob"), bytes));
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(platform::WriteFileAtomic(m_Work.File("maps/broken.mob"), bytes.data(), bytes.size()));

    // The report names the file and says what is wrong with it, in which chunk.
    const std::string text = FatalText("hills.mpr", "broken.mob");
    EXPECT_EQ(text.rfind("CWorldServer::LoadMapObjects\nUnable to read file \"broken.mob\"\n", 0), 0u) << text;
    EXPECT_NE(text.find("broken.mob: a chunk of "), std::string::npos) << text;
    EXPECT_NE(text.find("reaches past the end of its parent (chunk 0xA000 at offset 0)"), std::string::npos) << text;
    // The zone in place is untouched: the broken file was refused before the world changed.
    EXPECT_TRUE(world.zoneLoaded);
    EXPECT_EQ(world.mapFile, "island.mpr");
}

TEST_F(ZoneLoadingTest, AGraphThatDoesNotFitTheMapLeavesNoZoneHalfLoaded)
{
    ASSERT_TRUE(world.NewZone("island.mpr", "island.mob", nullptr));
    // The beach's graph is smaller than the hills' map.
    WriteChanged("hills.mob", "mixed.mob", [](CMobFile& file) {
        CMobFile island;
        std::string error;
        island.Read(g_appPaths.workPath + "maps/island.mob", error);
        file.graph = island.graph;
    });
    EXPECT_EQ("CWorldServer::NewZone()\n Can't load map.\n", FatalText("hills.mpr", "mixed.mob"));
    ExpectNoZone();
}

TEST_F(ZoneLoadingTest, TheGraphComesFromTheObjectsFileElseFromTheGrpBesideTheMap)
{
    std::vector<uint8_t> graph;
    WriteChanged("island.mob", "bare.mob", [&graph](CMobFile& file) {
        graph = *file.graph;
        file.graph.reset();
    });
    EXPECT_EQ("CWorldServer::LoadMap.\n Can't load AIGraph.\n", FatalText("island.mpr", "bare.mob"));

    ASSERT_TRUE(platform::WriteFileAtomic(m_Work.File("maps/island.grp"), graph.data(), graph.size()));
    EXPECT_TRUE(world.NewZone("island.mpr", "bare.mob", nullptr));

    // A ".grp" of the wrong map is not read while the objects file holds a graph.
    std::vector<uint8_t> junk(16, 0xFF);
    ASSERT_TRUE(platform::WriteFileAtomic(m_Work.File("maps/island.grp"), junk.data(), junk.size()));
    EXPECT_TRUE(world.NewZone("island.mpr", "island.mob", nullptr));
}

TEST_F(ZoneLoadingTest, RestartingTheSameZoneKeepsTheMapAndStaticWorld)
{
    ASSERT_TRUE(world.NewZone("island.mpr", "island.mob", nullptr));
    const size_t first = world.made.size();
    // A mark laid on the map shows whether the map archive is read again.
    CCellSet mark;
    mark.AddDisc(world.zoneMap.Map(), 50.25f, 50.25f, 0.5f);
    world.zoneMap.Map().AddAreaMark(mark);
    ASSERT_TRUE(world.zoneMap.Map().HasAreaMark(100, 100));
    world.made.clear();

    ASSERT_TRUE(world.NewZone("island.mpr", "island.mob", nullptr));
    EXPECT_TRUE(world.zoneMap.Map().HasAreaMark(100, 100));
    // Only what may change is made again: no plain objects.
    EXPECT_LT(world.made.size(), first);
    EXPECT_EQ(std::count(world.made.begin(), world.made.end(), 1), 0);

    // Another objects file on the same map: the map stays, the zone is new.
    world.made.clear();
    WriteChanged("island.mob", "other.mob", [](CMobFile&) {});
    ASSERT_TRUE(world.NewZone("island.mpr", "other.mob", nullptr));
    EXPECT_TRUE(world.zoneMap.Map().HasAreaMark(100, 100));
    EXPECT_EQ(world.made.size(), first);
}

TEST_F(ZoneLoadingTest, AFurtherObjectsFileIsLaidOverTheZoneOnce)
{
    ASSERT_TRUE(world.NewZone("island.mpr", "island.mob", nullptr));
    world.ReloadZoneScript("island.mob");
    WriteChanged("island.mob", "extra.mob", [](CMobFile& file) {
        file.scrambledScript = "GlobalVars( extra : float )";
    });
    world.made.clear();
    EXPECT_TRUE(world.LoadMap("extra.mob"));
    const size_t made = world.made.size();
    EXPECT_GT(made, 0u);
    EXPECT_TRUE(world.LoadMap("EXTRA.mob"));
    EXPECT_EQ(world.made.size(), made);
    EXPECT_EQ(world.addedObjectFiles, (std::vector<std::string>{"extra.mob"}));
    // Its script joins the zone's (its names qualified as a further text's are).
    const std::vector<std::string>& names = world.zoneScriptMachine.GetScript().globals.floatNames;
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "started");
    EXPECT_NE(names[2].find("extra"), std::string::npos);

    // A file that is missing or damaged adds nothing; the zone plays on.
    std::filesystem::copy_file(m_Work.File("maps/island.mpr"), m_Work.File("maps/broken.mob"));
    for (const char* name : {"missing.mob", "broken.mob"}) {
        world.made.clear();
        EXPECT_FALSE(world.LoadMap(name)) << name;
        EXPECT_TRUE(world.made.empty());
        EXPECT_TRUE(world.zoneLoaded);
    }
    EXPECT_EQ(world.addedObjectFiles, (std::vector<std::string>{"extra.mob"}));
}

// The world's own object side on the sample zones: objects, units and their sides, the static
// block, and ticks of the live zone.
TEST_F(ZoneLoadingTest, TheSampleZonesComeAliveInThePlainServerWorld)
{
    LoadInstallationDatabases(kGame + "/res/");
    for (const char* zone : {"island", "hills"}) {
        CWorldServer plain;
        plain.Create(g_settings);
        g_appPaths.workPath = m_Work.Path() + "/";
        ASSERT_TRUE(plain.NewZone(std::string(zone) + ".mpr", std::string(zone) + ".mob", zone)) << zone;
        plain.ReloadZoneScript(std::string(zone) + ".mob");
        plain.StartZoneScript();
        int units = 0;
        for (auto& [key, object] : plain.objects)
            if (object->GetClassId() == ClassId::CUnit) {
                ++units;
                // Bandits and wolves are enemies of the party's side.
                auto* unit = static_cast<CUnit*>(object);
                if (unit->side == 2) {
                    EXPECT_TRUE(unit->hostileSides & 1u) << zone;
                }
            }
        EXPECT_GE(units, 2) << zone;
        // Plain objects that never change went to the static block; units stay dynamic.
        EXPECT_FALSE(plain.staticObjects.empty()) << zone;
        EXPECT_GT(plain.staticBlock.GetSize(), 0) << zone;
        for (auto& [key, object] : plain.staticObjects)
            EXPECT_EQ(plain.dynamicObjects.count(key), 0u);
        for (int i = 0; i < 40; ++i)
            plain.Tick();
        EXPECT_EQ(1.0f, plain.zoneScriptMachine.GetScript().globals.floats[0]) << zone;
        plain.Destroy();
    }
}

} // namespace
