/*
 * Writes small zone archives to disk, loads them through CTerrain and checks descriptor fields,
 * tile classes, textures, failure texts and sector data. The shared fixture joins one terrain to a
 * recording texture source and turns a thrown fatal report into a returned string, so a test can
 * tell a load that throws from one that quietly answers 0. Sectors are read after the load, when a
 * query first needs them, so broken sectors pass the load and have a test of their own. The
 * closing tests check tile texture coordinates and slots, and pin the byte layout whose offsets
 * the damaged-file tests patch.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TerrainFixtures.h"

using namespace terrain_fixtures;
using ::testing::HasSubstr;

namespace {

float Flat(int, int)
{
    return 2.0f;
}

// The terrain is given a pointer to textures, so textures is declared before it: members are
// destroyed in reverse order, and the source outlives the terrain that points to it.
struct CTerrainAt {
    CQuietFatalReports quiet;
    CRecordingTextures textures;
    CTerrain terrain;
    CTerrainAt()
    {
        terrain.Init();
        terrain.SetTextureSource(&textures);
    }
    // The fatal text of a load (empty when none) and the load's answer.
    std::string Load(const std::string& path, int& result, const std::string& island = "Oltra", bool dungeon = false)
    {
        // Set before the call because a throw skips the assignment below. Afterwards -1 means the
        // load threw, while 0 or 1 is its own answer.
        result = -1;
        try {
            result = terrain.LoadMap(path, island, dungeon);
        } catch (const CFatalReport& report) {
            return report.what();
        }
        return {};
    }
};

std::vector<uint8_t> Descriptor(const CZoneMap& map)
{
    return map.WriteDescriptor();
}

} // namespace

TEST(TerrainLoad, DescriptorFieldsTablesAndZoneKind)
{
    CZoneMap map = MakeMap(2, 1, Flat);
    // Tile 5 lies inside the class table and its frame count is read back below. Tile 200 lies
    // beyond the 80 classes, and the load must still succeed with such a pair present.
    map.framePairs = {{5, 4}, {200, 3}};
    CMapFile file(map);
    CTerrainAt t;
    t.textures.files = {"zoneL00"};
    int result = 0;
    // The island is passed in the wrong case on purpose: the match ignores case, and GetZoneKind
    // answers with the table's spelling, "Oltra".
    EXPECT_EQ(t.Load(file.path, result, "oLTRA"), "");
    ASSERT_EQ(result, 1);
    CTerrain& terrain = t.terrain;
    EXPECT_EQ(terrain.GetColumns(), 2);
    EXPECT_EQ(terrain.GetRows(), 1);
    // The width is in world units: 2 columns of 32 units make 64.
    EXPECT_EQ(terrain.GetWidth(), 64.0f);
    EXPECT_EQ(terrain.GetTilesPerRow(), 8);
    EXPECT_EQ(terrain.GetTilesPerTexture(), 64);
    EXPECT_EQ(terrain.GetBaseName(), "zone");
    EXPECT_EQ(terrain.GetArchivePath(), file.path.substr(0, file.path.size() - 4));
    EXPECT_EQ(terrain.GetZoneKind(), "Oltra");
    EXPECT_EQ(terrain.GetFlags() & 0xFFFFu, 0xFFFFu);
    // 64 classes from the descriptor, then 16 of 15.
    ASSERT_EQ(terrain.GetTileClasses().size(), 80u);
    EXPECT_EQ(terrain.GetTileClasses()[17], 1);
    EXPECT_EQ(terrain.GetTileClasses()[79], 15);
    EXPECT_EQ(terrain.GetTileFrames(5), 4);
    EXPECT_EQ(terrain.GetTileFrames(6), 0);
    // One numbered texture and the first "L" one; the second "L" texture is missing.
    EXPECT_EQ(t.textures.requested, (std::vector<std::string>{"zone000", "zoneL00"}));
    EXPECT_EQ(terrain.GetTextures().size(), 2u);
    EXPECT_EQ(terrain.GetLTextureCount(), 1);
    ASSERT_EQ(terrain.GetMaterials().size(), 1u);
    const STerrainMaterial& water = terrain.GetMaterials()[0];
    EXPECT_EQ(water.kind, 2);
    EXPECT_FLOAT_EQ(water.absorption, 2.0f);
    EXPECT_EQ(water.alpha, 127);
    EXPECT_FLOAT_EQ(water.litBlue, 1.0f);
    EXPECT_FLOAT_EQ(water.litRed, 0.4f);

    // These loads run on the terrain that already holds a map, so they also cover loading over a
    // loaded one. An island that is not recognised falls back to "Tamsk", and the dungeon flag
    // wins over a known island name.
    for (auto [island, dungeon, kind] : {std::tuple{"Kerrowind", false, "Kerrowind"}, {"Elsewhere", false, "Tamsk"},
                                         {"Oltra", true, "Dungeon"}}) {
        EXPECT_EQ(t.Load(file.path, result, island, dungeon), "");
        EXPECT_EQ(terrain.GetZoneKind(), kind) << island;
    }
}

TEST(TerrainLoad, SmallestDescriptorStillGetsTheTrailingClasses)
{
    CZoneMap map = MakeMap(1, 1, Flat);
    map.tileTypes.clear();
    map.materialKinds.clear();
    map.tileLimit = 0;
    // 38 bytes is the fixed part alone: eight 4-byte fields make 32, and the two counts after them
    // take 2 and 4 bytes. Classes, materials and frame pairs would follow, but this map has none.
    ASSERT_EQ(map.WriteDescriptor().size(), 38u);
    CMapFile file(map);
    CTerrainAt t;
    int result = 0;
    EXPECT_EQ(t.Load(file.path, result), "");
    ASSERT_EQ(result, 1);
    // With no classes in the descriptor, the table is just the 16 trailing entries of class 15.
    EXPECT_EQ(t.terrain.GetTileClasses(), std::vector<int>(16, 15));
    EXPECT_TRUE(t.terrain.GetTextures().empty());
}

TEST(TerrainLoad, BadMapsGetTheirTextsAndLeaveNothingLoaded)
{
    const CZoneMap map = MakeMap(2, 1, Flat);
    const std::vector<uint8_t> descriptor = Descriptor(map);
    // The descriptor's length must match its counts exactly, so one byte too many is refused just
    // like one too few.
    std::vector<uint8_t> longer = descriptor;
    longer.push_back(0);
    std::vector<uint8_t> shorter(descriptor.begin(), descriptor.end() - 1);
    std::vector<uint8_t> magic = descriptor;
    magic[0] ^= 1;
    std::vector<uint8_t> noTiles = descriptor;
    // Byte 28 is the low byte of the tile size, the eighth 4-byte field of the descriptor.
    noTiles[28] = 0; // a tile size of 0 cannot divide the texture
    std::vector<uint8_t> noSectors = descriptor;
    // Byte 8 is the low byte of the column count. The map has 2 columns, so clearing this one byte
    // makes the count 0.
    noSectors[8] = 0;
    const struct {
        const char* what;
        // Fills the archive in place of the default contents, so a case can store a damaged
        // descriptor or leave it out.
        std::function<void(CResWriter&)> build;
        std::string text;
    } cases[] = {
        {"one byte more", [&](CResWriter& a) { a.Add("zone.MP", longer); }, "Wrong file format: "},
        {"one byte less", [&](CResWriter& a) { a.Add("zone.MP", shorter); }, "Wrong file format: "},
        {"magic", [&](CResWriter& a) { a.Add("zone.MP", magic); }, "Wrong file format: "},
        {"tile size 0", [&](CResWriter& a) { a.Add("zone.MP", noTiles); }, "Wrong file format: "},
        {"no sectors", [&](CResWriter& a) { a.Add("zone.MP", noSectors); }, "Wrong file format: "},
        {"no descriptor", [&](CResWriter& a) { a.Add("other.txt", "x"); }, "Unable to open file \""},
    };
    for (const auto& c : cases) {
        CMapFile file(map, c.build);
        CTerrainAt t;
        // A good map first: a failed load must not leave any of it behind.
        CMapFile good(map);
        int result = 0;
        ASSERT_EQ(t.Load(good.path, result), "");
        ASSERT_EQ(result, 1);
        const std::string text = t.Load(file.path, result);
        EXPECT_THAT(text, HasSubstr(c.text)) << c.what;
        // The report must name the archive that failed, not just the kind of failure.
        EXPECT_THAT(text, HasSubstr(file.path)) << c.what;
        EXPECT_FALSE(t.terrain.IsLoaded()) << c.what;
        // An unloaded terrain has -1 columns and answers height 0 instead of failing, so queries
        // after a bad load stay harmless.
        EXPECT_EQ(t.terrain.GetColumns(), -1) << c.what;
        EXPECT_TRUE(t.terrain.GetTextures().empty()) << c.what;
        EXPECT_EQ(t.terrain.GetHeight(5.0f, 5.0f, 0), 0.0f) << c.what;
    }
    // An archive that is not there answers 0 without a word; a texture that fails unloads the map.
    CTerrainAt t;
    // The value is overwritten by Load. Checking for 0 below, together with the empty text, proves
    // that the load returned and did not throw.
    int result = -1;
    EXPECT_EQ(t.Load("/nonexistent/zone.mpr", result), "");
    EXPECT_EQ(result, 0);
    CMapFile good(map);
    // The archive itself is good here. The texture is refused after the descriptor has been
    // accepted, so the load has to undo what it had already set up.
    t.textures.failing = "zone000";
    EXPECT_EQ(t.Load(good.path, result), "");
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(t.terrain.IsLoaded());
}

TEST(TerrainLoad, BadSectorsAreReportedAndNotKept)
{
    const CZoneMap map = MakeMap(2, 1, Flat);
    CZoneMap copy = map;
    // A one-layer sector takes 9229 bytes: a 5-byte header, 33 * 33 vertices of 8 bytes (8712) and
    // 16 * 16 tiles of 2 bytes (512). One more byte gives the 9230 of the first case.
    const std::vector<uint8_t> sector = copy.Sector(0, 0).Write();
    std::vector<uint8_t> longer = sector;
    longer.push_back(0);
    std::vector<uint8_t> flagged = sector;
    // Byte 4 is the last of the 5 header bytes. The length stays right for one layer, so the flag
    // now contradicts it.
    flagged[4] = 2; // a second tile block announced but missing
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool present;
        std::string text;
    } cases[] = {
        {"9230 bytes", longer, true, "Wrong format resource: zone000000.SEC"},
        {"flags", flagged, true, "Wrong format resource: zone000000.SEC"},
        {"missing", {}, false, "Unable to locate resource: zone000000.SEC"},
    };
    for (const auto& c : cases) {
        CMapFile file(map, [&](CResWriter& a) {
            // The names carry column and row as three digits each: zone000000 is the sector under
            // test, zone001000 its neighbour in column 1.
            a.Add("zone.MP", map.WriteDescriptor());
            if (c.present)
                a.Add("zone000000.SEC", c.bytes);
            a.Add("zone001000.SEC", sector);
        });
        CTerrainAt t;
        int result = 0;
        // The load succeeds although sector (0, 0) is broken or absent, because sectors are not
        // read until something asks for them.
        ASSERT_EQ(t.Load(file.path, result), "");
        ASSERT_EQ(result, 1) << c.what;
        try {
            t.terrain.GetHeight(5.0f, 5.0f, 0);
            // Reached when GetHeight returns normally, which would mean that the broken sector was
            // accepted.
            ADD_FAILURE() << c.what << ": no report";
        } catch (const CFatalReport& report) {
            EXPECT_THAT(report.what(), HasSubstr(c.text)) << c.what;
        }
        // Asking with false looks in the cache without loading, so a null answer shows that the
        // failed sector was not left there half read.
        EXPECT_EQ(t.terrain.GetSector(0, 0, CTerrainSector::kLoaded, false), nullptr) << c.what;
        EXPECT_EQ(t.terrain.GetCachedSectorCount(), 0u) << c.what;
        // The sound neighbour still answers.
        EXPECT_FLOAT_EQ(t.terrain.GetHeight(40.0f, 5.0f, 0), Quantized(2.0f)) << c.what;
    }
}

TEST(TerrainLoad, TileTableTurnsAndSlots)
{
    // Nine u values come first, then nine v values, for a 3 x 3 grid of vertices stored row by
    // row: index 2 is the top right and 6 the bottom left, so the v of vertex k is at 9 + k.
    float uv[18];
    float turned[18];
    CTerrain::BuildTileUV(uv, 0, 1, 2, 0.125f, 0.03125f, true);
    // u of every row e, s/2, s-e plus the column; v per row plus the row.
    EXPECT_FLOAT_EQ(uv[0], 0.03125f + 0.125f);
    // The tile is at column 1, row 2, with size s = 0.125 and inset e = 0.03125. The right edge
    // has u = 0.09375 + 0.125 = 0.21875, and the bottom edge below has v = 0.09375 + 0.25 =
    // 0.34375.
    EXPECT_FLOAT_EQ(uv[2], 0.125f - 0.03125f + 0.125f);
    EXPECT_FLOAT_EQ(uv[9 + 6], 0.125f - 0.03125f + 0.25f);
    CTerrain::BuildTileUV(turned, 1, 1, 2, 0.125f, 0.03125f, true);
    // After one turn the top-left vertex carries the old top-right one.
    EXPECT_FLOAT_EQ(turned[0], uv[2]);
    EXPECT_FLOAT_EQ(turned[9], uv[9 + 2]);
    // Four quarter turns come back to the start, so a turn count of 4 must equal 0.
    CTerrain::BuildTileUV(turned, 4, 1, 2, 0.125f, 0.03125f, true);
    for (int k = 0; k < 18; ++k)
        EXPECT_FLOAT_EQ(turned[k], uv[k]);
    // An "L" tile spans the texture's height.
    CTerrain::BuildTileUV(turned, 0, 3, 0, 0.125f, 0.03125f, false);
    EXPECT_FLOAT_EQ(turned[9 + 6], 1.0f - 0.03125f);

    CTerrainAt t;
    CMapFile file(MakeMap(1, 1, Flat));
    int result = 0;
    t.Load(file.path, result);
    int slot = 0;
    int tile = 0;
    // Ids from 64 up belong to "L" textures with 8 tiles each, behind the 64 of slot 0. So 70 = 64
    // + 6 is slot 1, tile 6, and 75 = 64 + 8 + 3 is slot 2, tile 3. Two such textures end at 79,
    // and 80 is refused.
    ASSERT_TRUE(t.terrain.GetTileSlot(70, slot, tile));
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(tile, 6);
    ASSERT_TRUE(t.terrain.GetTileSlot(75, slot, tile));
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(tile, 3);
    EXPECT_FALSE(t.terrain.GetTileSlot(64 + 16, slot, tile));
}

TEST(TerrainLoad, WriterLaysOutTheDescriptorAndVertices)
{
    // The fields get mostly distinct values so that swapped fields show up in the bytes. The scale
    // 51.1 is the float 0x424C6666, stored low byte first.
    CZoneMap map("m", 1, 1, 51.1f);
    map.tileTypes = {7};
    map.materialKinds = {2};
    map.materialLooks = {CZoneMap::SLook{0.5f, 0.25f, 1.0f, 0.5f, 2.0f, 0.125f}};
    map.textureSize = 256;
    map.tileSize = 32;
    map.framePairs = {{0, 3}};
    const std::vector<uint8_t> bytes = map.WriteDescriptor();
    // The expected size is 90 bytes: the 38 fixed ones, 44 for the material, 4 for the tile class
    // and 4 for the frame pair.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{
                         0x72, 0xF6, 0x4A, 0xCE, 0x66, 0x66, 0x4C, 0x42, 1, 0, 0, 0, 1, 0, 0, 0,  // magic, scale, X, Y
                         1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0,                         // T, size, N, tile size
                         1, 0, 1, 0, 0, 0,                                                        // M, P
                         2, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F,           // kind, r, g, b
                         0, 0, 0, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0x3E,                             // opacity, bright, wave
                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          // unused
                         7, 0, 0, 0,                                                              // tile class
                         0, 0, 3, 0}));                                                           // frame pair
    CZoneSector sector;
    // Rows have 33 vertices, so index 33 + 2 is row 1, column 2. A vertex away from the origin
    // also proves the stride: its record starts at 5 + 8 * 35 = 285.
    sector.ground[33 + 2] = 0x1234;
    sector.jitterX[33 + 2] = -3;
    sector.normals[33 + 2] = CZoneSector::PackNormal(0.6f, 0.0f, 0.8f);
    const std::vector<uint8_t> s = sector.Write();
    const size_t at = 5 + 8 * (33 + 2);
    // dx -3, dy 0, height, normal: c = 800, a = 1600, b = 1000.
    const uint32_t normal = (800u << 22) | (1600u << 11) | 1000u;
    // The horizontal offsets are signed bytes, so -3 appears as 0xFD. The height and the normal
    // follow low byte first.
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at) + 8),
              (std::vector<uint8_t>{0xFD, 0, 0x34, 0x12, static_cast<uint8_t>(normal), static_cast<uint8_t>(normal >> 8),
                                    static_cast<uint8_t>(normal >> 16), static_cast<uint8_t>(normal >> 24)}));
}
