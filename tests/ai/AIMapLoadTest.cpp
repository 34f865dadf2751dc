// Loading a zone map into the AI map: cells, heights, water, tile types, the tile table and the
// refusal of damaged files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/AIMapFixtures.h"

using namespace ai_fixtures;
using testing::HasSubstr;

namespace {

// Sets up small zones, loads them into a CAIMap and compares cells, point queries and tile records
// with fixed values. CLoadedMap loads while it is constructed, so a zone has to be complete before
// it is passed in. Damaged or incomplete files take another path: Load throws a CFatalReport,
// whose text is caught and compared. When nothing is thrown the text is "(no report)", which
// matches no expected message, so a silent load fails the test.
std::string FatalText(CAIMap& map, const std::string& path)
{
    try {
        map.Load(path.c_str());
    } catch (const CFatalReport& report) {
        return report.what();
    }
    return "(no report)";
}

} // namespace

TEST(AIMapLoad, CellRuleRoundsToEvenCells)
{
    // The samples fit rounding 2v - 0.5 to the nearest whole number, ties going to the even one:
    // 0.5 gives 0.5 and so cell 0, 1.0 gives 1.5 and so cell 2. A position just below zero lands
    // on -1, not on cell 0.
    for (auto [v, cell] : {std::pair{0.25f, 0}, {0.5f, 0}, {0.75f, 1}, {1.0f, 2}, {1.25f, 2}, {-0.1f, -1}})
        EXPECT_EQ(aimap::CellOf(v), cell) << v;
}

TEST(AIMapLoad, HeightsAreWeightedFromTheQuadCorners)
{
    CZoneMap zone = FlatMap(2, 1);
    // The raised corner counts half in its own cell, a quarter in the two beside it and nothing in
    // the opposite one. With the other corners at 1.0 and a factor of 10, cell (0, 0) is 30 / 2 +
    // 10 / 2 = 20 and cell (1, 0) is 30 / 4 + 30 / 4 = 15.
    zone.SetGround(0, 0, 3.0f);
    CLoadedMap m(zone);
    ASSERT_EQ(m.loaded, 1);
    EXPECT_EQ(m.map.GetWidth(), 128);
    EXPECT_EQ(m.map.GetHeight(), 64);
    EXPECT_FLOAT_EQ(m.map.GetHeightFactor(), 10.0f);
    EXPECT_EQ(m.map.Cell(0, 0).height, 20);
    EXPECT_EQ(m.map.Cell(1, 0).height, 15);
    EXPECT_EQ(m.map.Cell(0, 1).height, 15);
    EXPECT_EQ(m.map.Cell(1, 1).height, 10);
    EXPECT_EQ(m.map.Cell(100, 40).height, 10);
    EXPECT_FLOAT_EQ(m.map.GetCellHeight(0, 0), 2.0f);
    // A flat map is passable everywhere but in its three outermost rows and columns.
    EXPECT_EQ(m.map.Cell(3, 3).passability, 0xEEEEEEEEu);
    EXPECT_EQ(m.map.Cell(2, 10).passability, 0u);
    EXPECT_EQ(m.map.Cell(125, 10).passability, 0u);
    EXPECT_FLOAT_EQ(m.map.GetSteepness({0.25f, 0.25f, 0}), 0.0f);
    EXPECT_FLOAT_EQ(m.map.GetSteepness({0.75f, 0.75f, 0}), 0.5f);
}

TEST(AIMapLoad, WaterDepthFlagAndUnderwaterTiles)
{
    CZoneMap zone = FlatMap();
    for (int y = 0; y <= 32; ++y)
        for (int x = 0; x <= 32; ++x)
            zone.SetWater(x, y, x >= 20 ? 0.5f : 1.8f);
    zone.SetWaterMaterial(1, 1, 0); // water material: cells 4..7
    zone.SetWaterMaterial(2, 1, 1); // a material of another kind: cells 8..11
    zone.SetWaterMaterial(12, 1, 0); // water below the ground: cells 48..51
    zone.SetUnderwaterTile(1, 1, 1);
    zone.SetUnderwaterTile(2, 1, 1);
    CLoadedMap m(zone);
    ASSERT_EQ(m.loaded, 1);
    // A surface at 1.8 over ground at 1.0 is 0.8 deep, stored as 8 with ten steps to a unit; the
    // top bit is the water flag.
    EXPECT_EQ(m.map.Cell(5, 5).water, 0x80 | 8);
    EXPECT_TRUE(m.map.IsWater({2.75f, 2.75f, 0}));
    EXPECT_FLOAT_EQ(m.map.GetSurfaceHeight({2.75f, 2.75f, 0}), 1.8f);
    EXPECT_EQ(m.map.GetTileType({2.75f, 2.75f, 0}), 1);
    EXPECT_EQ(m.map.Cell(9, 5).water, 8) << "depth without the flag on a material that is not water";
    EXPECT_EQ(m.map.GetTileType({4.75f, 2.75f, 0}), 0) << "underwater tiles only where the water flag is set";
    // The surface at 0.5 lies under the ground at 1.0, so the depth is stored as 0 and the flag
    // stays off in spite of the water material.
    EXPECT_EQ(m.map.Cell(49, 5).water, 0);
    EXPECT_FALSE(m.map.IsWater({-1.0f, 2.0f, 0}));
    EXPECT_EQ(m.map.GetTileType({-1.0f, 2.0f, 0}), -1);
    EXPECT_FLOAT_EQ(m.map.GetSurfaceHeight({-1.0f, 2.0f, 0}), 0.0f);
}

TEST(AIMapLoad, TileTypesFromTheListUpToItsLimit)
{
    CZoneMap zone = FlatMap();
    zone.SetTile(1, 0, 2);
    zone.SetTile(2, 0, 64); // at the limit of 64 x 1
    zone.SetTile(3, 0, 10); // below the limit but beyond the list
    CLoadedMap m(zone);
    ASSERT_EQ(m.loaded, 1);
    EXPECT_EQ(m.map.GetTileType({2.25f, 0.25f, 0}), 2);
    // Both rejected tiles fall back to type 15. A tile is two units wide, so x = 4.25 reads tile 2
    // and x = 6.25 reads tile 3.
    EXPECT_EQ(m.map.GetTileType({4.25f, 0.25f, 0}), 15);
    EXPECT_EQ(m.map.GetTileType({6.25f, 0.25f, 0}), 15);
    EXPECT_EQ(m.map.GetTileRecord({2.25f, 0.25f, 0}).Name, "rock");
}

TEST(AIMapLoad, TileTableDefaults)
{
    CMapFiles files(FlatMap(), "[1]\nint CostMul = 4\n[2]\nstring Name = \"plain\"\nint StepSound = 40\n");
    CAIMap map;
    ASSERT_EQ(map.Load(files.MapPath().c_str()), 1);
    const STileType& costOnly = map.GetTileTypeRecord(1);
    EXPECT_EQ(costOnly.CostMul, 4);
    EXPECT_EQ(costOnly.Speed, -1);
    EXPECT_FLOAT_EQ(costOnly.StepSound, 1.0f);
    const STileType& noCost = map.GetTileTypeRecord(2);
    EXPECT_EQ(noCost.CostMul, -1);
    // The table gives StepSound in hundredths, so 40 becomes 0.4; a section without the key leaves
    // it at 1.0.
    EXPECT_FLOAT_EQ(noCost.StepSound, 0.4f);
    EXPECT_EQ(noCost.classPassability, 0xEEEEEEEEu) << "CostMul -1 counts like 1";
    EXPECT_EQ(map.GetTileTypeRecord(5).CostMul, 1) << "a tile type without a section";
    EXPECT_EQ(map.GetTileRecord({-5, -5, 0}).Name, "");
}

TEST(AIMapLoad, MissingArchiveAnswersZeroQuietly)
{
    CMapFiles files(FlatMap());
    CAIMap map;
    // A report thrown here would fail the test, so an absent archive must be answered by the
    // return value alone.
    EXPECT_EQ(map.Load(files.dir.File("absent.mpr").c_str()), 0);
    EXPECT_FALSE(map.IsLoaded());
}

TEST(AIMapLoad, DamagedFilesAreRefusedWithTheirTexts)
{
    CZoneMap zone = FlatMap(2, 1);
    std::vector<uint8_t> descriptor = zone.WriteDescriptor();
    struct SCase {
        const char* what;
        std::function<void(CResWriter&)> build;
        std::string text;
    };
    std::vector<uint8_t> longer = descriptor;
    longer.push_back(0);
    std::vector<uint8_t> huge = descriptor;
    huge[8] = 0xA0;
    huge[9] = 0x86;
    huge[10] = 0x01; // 100000 sectors in x
    std::vector<uint8_t> negative = descriptor;
    // Bytes 24 to 27 hold one of the counts; with all bits set it reads as -1.
    negative[24] = negative[25] = negative[26] = negative[27] = 0xFF;
    const std::vector<uint8_t> sector = zone.Sector(0, 0).Write();
    std::vector<uint8_t> shortSector(sector.begin(), sector.end() - 1);
    std::vector<uint8_t> badMagic = sector;
    badMagic[0] ^= 1;
    std::vector<uint8_t> flagged = sector;
    flagged[4] = 2; // an underwater block announced but missing
    std::vector<SCase> cases = {
        {"size one byte off", [&](CResWriter& a) { a.Add("zone.MP", longer); }, "Wrong file format: "},
        {"more sectors than entries", [&](CResWriter& a) { a.Add("zone.MP", huge); }, "Wrong file format: "},
        {"negative count", [&](CResWriter& a) { a.Add("zone.MP", negative); }, "Wrong file format: "},
        {"no descriptor", [&](CResWriter& a) { a.Add("other.txt", "x"); }, "Unable to open file \""},
        {"missing sector",
         [&](CResWriter& a) {
             a.Add("zone.MP", descriptor);
             a.Add("zone000000.SEC", sector);
         },
         "Unable to locate resource: zone001000.SEC"},
    };
    // The lambdas run in the loop below, after this list is gone, so each keeps its own copy of
    // the sector bytes. The second sector is intact, which leaves the first as the sole cause of
    // the report.
    for (const auto& [name, bytes] : {std::pair{"short", shortSector}, {"magic", badMagic}, {"flags", flagged}})
        cases.push_back({name,
                         [&, sectorBytes = bytes](CResWriter& a) {
                             a.Add("zone.MP", descriptor);
                             a.Add("zone000000.SEC", sectorBytes);
                             a.Add("zone001000.SEC", sector);
                         },
                         "Wrong format resource: zone000000.SEC"});
    for (const SCase& c : cases) {
        CMapFiles files(zone);
        CResWriter archive;
        c.build(archive);
        archive.Write(files.MapPath());
        CAIMap map;
        EXPECT_THAT(FatalText(map, files.MapPath()), HasSubstr(c.text)) << c.what;
        EXPECT_FALSE(map.IsLoaded()) << c.what;
    }
}

TEST(AIMapLoad, SectorSizesFollowTheFlags)
{
    CZoneSector plain;
    CZoneSector underwater;
    underwater.hasUnderwater = true;
    CZoneSector water;
    water.hasWater = true;
    water.hasUnderwater = true;
    // The flags fix the length of a sector: underwater tiles add 512 bytes and water adds 9224.
    EXPECT_EQ(plain.Write().size(), 9229u);
    EXPECT_EQ(underwater.Write().size(), 9741u);
    EXPECT_EQ(water.Write().size(), 18453u + 512u);
    CZoneMap zone = FlatMap();
    zone.SetUnderwaterTile(0, 0, 1);
    CLoadedMap m(zone);
    EXPECT_EQ(m.loaded, 1);
}

TEST(AIMapLoad, MissingAiInfoPartsAreReported)
{
    // Each step takes away one part: the whole archive, then tileDesc.reg, then normal.dat. The
    // map archive stays good, so the report must come from the AI info.
    for (int step = 0; step < 3; ++step) {
        CMapFiles files(FlatMap());
        if (step == 0)
            std::remove(files.dir.File("res/aiinfo.res").c_str());
        if (step == 1) {
            CResWriter info;
            info.Add("normal.dat", MakeNormalTable());
            info.Write(files.dir.File("res/aiinfo.res"));
        }
        if (step == 2)
            files.WriteAiInfo(kTileDesc, false);
        CAIMap map;
        const char* texts[] = {"Unable to read file aiinfo.res", "CAIMap::Load.\n Can't open file \"tileDesc.reg\"",
                               "CAIMap::Load.\n Can't open file \"normal.dat\""};
        EXPECT_THAT(FatalText(map, files.MapPath()), HasSubstr(texts[step]));
    }
}

TEST(AIMapLoad, DescriptorBytes)
{
    CZoneMap zone("m", 1, 2, 51.1f);
    zone.tileTypes = {7};
    zone.materialKinds = {3};
    zone.tileLimit = 1;
    const std::vector<uint8_t> bytes = zone.WriteDescriptor();
    // A header of 38 bytes, one material record of 44 and one tile type of 4. The material kind
    // opens its record at byte 38, and the tile type follows at 38 + 44 = 82.
    ASSERT_EQ(bytes.size(), 38u + 44u + 4u);
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 42);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x72, 0xF6, 0x4A, 0xCE, 0x66, 0x66, 0x4C, 0x42, 1, 0, 0, 0, 2, 0, 0, 0,
                                          1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(bytes[82], 7);
    EXPECT_EQ(zone.SectorName(1, 12), "m001012.SEC");
}
