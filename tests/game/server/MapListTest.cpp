#include <gtest/gtest.h>

#include <cmath>

#include "core/resources/TextManager.h"
#include "game/players/MapList.h"
#include "support/TempDir.h"
#include "writers/ResWriter.h"

namespace {

constexpr float kDegree = 3.14159265f / 180.0f;

class MapListTest : public ::testing::Test {
protected:
    // Texts with the two map entries, each given as it stands in its archive.
    void Load(const std::string& mapText, const std::string& lmpText = "")
    {
        CResWriter archive;
        archive.Add("map.txt", std::string_view(mapText));
        if (!lmpText.empty())
            archive.Add("map-LMP.txt", std::string_view(lmpText));
        const std::string path = m_Dir.File("texts.res");
        ASSERT_TRUE(archive.Write(path));
        ASSERT_EQ(1, m_Texts.AddArchive(path));
        m_List.Load(m_Texts);
    }

    TempDir m_Dir;
    CTextManager m_Texts;
    CMapList m_List;
};

TEST_F(MapListTest, ReadsTolvisZonesAndTheirKeywords)
{
    Load("## a comment line\n"
         "#tolvi Tamsk\npic1\npic2 extra\n\npic4\npic5\n"
         "#zone Tz1T Tamsk game\n#res\nisland isl_objects\n#maps\n2 3\nmapA mapB\n#camera\ncam1\n#figure\nfig\n"
         "#weather\nsnow\n#sky\ncave\n#cage\n#restrict\n1.5 2 30\n"
         "#exit\nTz2T 1\n#deploy\n1 2 3 4 90\n#remove\n5 6 7 8\n#passtime\n0.25\n#view\n\n#deployangle\n45\n"
         "#zone TcampT Tamsk edge\n#weather\nfog\n#zone Xz1X Nowhere brief\n#zone short line\n#tolvi\n");
    ASSERT_EQ(1u, m_List.Tolvis().size());
    const CMapTolvi* tamsk = m_List.FindTolvi("Tamsk");
    ASSERT_NE(nullptr, tamsk);
    EXPECT_EQ("pic2", tamsk->names[1]);
    EXPECT_EQ("", tamsk->names[2]);
    EXPECT_EQ("pic5", tamsk->names[4]);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), tamsk->zones);

    ASSERT_EQ(3u, m_List.Zones().size());
    const CMapZone* zone = m_List.FindZone("Tz1T");
    ASSERT_NE(nullptr, zone);
    EXPECT_EQ("island", zone->mapFile);
    EXPECT_EQ("isl_objects", zone->objectsFile);
    EXPECT_EQ(2, zone->mapWidth);
    EXPECT_EQ(3, zone->mapHeight);
    EXPECT_EQ("mapA", zone->mapPicture);
    EXPECT_EQ("mapB", zone->secondMapPicture);
    EXPECT_EQ("cam1", zone->camera);
    EXPECT_EQ("fig", zone->figure);
    EXPECT_EQ(2, zone->weatherKind);
    EXPECT_EQ(1, zone->skyKind);
    EXPECT_EQ(1, zone->caged);
    EXPECT_EQ(1, zone->restricted);
    EXPECT_FLOAT_EQ(1.5f, zone->restriction[0]);
    ASSERT_EQ(1u, zone->exits.size());
    const CMapExit& exit = zone->exits[0];
    EXPECT_EQ("Tz2T", exit.targetZone);
    EXPECT_EQ(0, exit.entrance); // numbers in the file start at 1
    EXPECT_EQ(1.0f, exit.deploy[0]);
    EXPECT_EQ(4.0f, exit.deploy[3]);
    EXPECT_EQ(5.0f, exit.remove[0]); // "#remove" after "#deploy": the rectangles differ
    EXPECT_EQ(0.0f, exit.rectangleAngle); // and it reset the angle
    EXPECT_FLOAT_EQ(0.25f, exit.passTime);
    EXPECT_EQ(0.0f, exit.viewAngle); // empty value line
    EXPECT_EQ(1, exit.deployAngleGiven);
    EXPECT_NEAR(45 * kDegree, exit.deployAngle, 1e-6);

    const CMapZone* camp = m_List.FindZone("TcampT");
    EXPECT_EQ(ZoneKind::Edge, camp->kind);
    EXPECT_EQ(1, camp->weatherKind); // any other word
    EXPECT_TRUE(camp->mapFile.empty());
    // A zone of a tolvi the list lacks is still made; no tolvi lists it.
    EXPECT_EQ(ZoneKind::Briefing, m_List.FindZone("Xz1X")->kind);
    EXPECT_EQ(nullptr, m_List.FindZone("short"));
}

TEST_F(MapListTest, SecondFileGoesOnWithTheLastZoneButNotItsExit)
{
    Load("#zone A T game\n#exit\nB 1\n",
         "#weather\nnone\n#deploy\n1 1 2 2\n#remove\n1 1 2 2 30\n#exit\nC 3\n#remove\n4 4 5 5 30\n#zone A T edge\n");
    const CMapZone* a = m_List.FindZone("A");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(ZoneKind::Game, a->kind); // the first definition wins
    EXPECT_EQ(0, a->weatherKind);
    ASSERT_EQ(2u, a->exits.size());
    EXPECT_EQ(0.0f, a->exits[0].remove[0]); // exit keywords waited for the file's first "#exit"
    EXPECT_EQ(2, a->exits[1].entrance);
    EXPECT_EQ(0.0f, a->exits[1].deploy[0]); // "#remove" alone leaves the deploy rectangle
    EXPECT_EQ(4.0f, a->exits[1].remove[0]);
    EXPECT_NEAR(30 * kDegree, a->exits[1].rectangleAngle, 1e-6);
    EXPECT_EQ(2u, m_List.Zones().size());
}

TEST_F(MapListTest, MissingEntryAndShortValueLines)
{
    CMapList list;
    EXPECT_FALSE(list.LoadFile(m_Texts, "map.txt"));
    Load("#zone A T game\n#res\nonlyone\n#maps\n7\npicA picB\n#exit\nB\n#passtime\nx\n#restrict\n1 2\n");
    const CMapZone* a = m_List.FindZone("A");
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->mapFile.empty());
    EXPECT_EQ(0, a->mapWidth);
    EXPECT_EQ("picA", a->mapPicture); // the second line is read even when the first is short
    EXPECT_EQ("", a->exits[0].targetZone);
    EXPECT_EQ(0, a->exits[0].entrance);
    EXPECT_EQ(0.0f, a->exits[0].passTime); // text that is no number reads as 0
    EXPECT_EQ(0, a->restricted);
}

#ifdef BRANTOVELLE_GAME_DIR
TEST(SampleMapList, HoldsTheIslandsZonesAndNetworkZones)
{
    CTextManager texts;
    ASSERT_EQ(1, texts.AddArchive(std::string(BRANTOVELLE_GAME_DIR) + "/res/texts.res"));
    ASSERT_EQ(1, texts.AddArchive(std::string(BRANTOVELLE_GAME_DIR) + "/res/textsLmp.res"));
    CMapList list;
    list.Load(texts);
    const CMapZone* first = list.FindZone("Tz1T");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("island", first->mapFile);
    EXPECT_NE(nullptr, list.FindZone("Tz1N"));
    // Every exit leads to a zone of the list, but those of the network start zones: they lead into
    // the network game ("MPGame1"), so that its variable "z.MPGame1" opens and closes them. The
    // elder's hut has an entrance only: its exit leads nowhere.
    for (const CMapZone& zone : list.Zones()) {
        const bool networkStart = zone.name.size() == 4 && zone.name.back() == 'N';
        for (const CMapExit& exit : zone.exits) {
            if (zone.name == "TbriefT")
                EXPECT_EQ(exit.targetZone, "none");
            else if (networkStart)
                EXPECT_EQ(exit.targetZone, "MPGame1") << zone.name;
            else
                EXPECT_NE(nullptr, list.FindZone(exit.targetZone)) << zone.name << " -> " << exit.targetZone;
        }
    }
}
#endif

} // namespace
