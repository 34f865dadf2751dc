// The zone change on the client: the map a zone start may name, the zone loaded from the in-process
// description (refused ones leave the client as it was), the composed skins of the zone's units and
// the exits with the units standing in them.
#include "client/world/ClientWorldFixture.h"

#include <filesystem>

#include "client/terrain/Terrain.h"
#include "core/streams/MemoryStream.h"
#include "game/players/PartyHero.h"
#include "game/server/AppPaths.h"
#include "game/server/ZoneStartBlock.h"
#include "models/manager/FigureManager.h"
#include "models/resources/FigureResources.h"
#include "render/MMPHeader.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"
#include "platform/FileSystem.h"
#include "world/items/Item.h"
#include "world/items/ItemDatabase.h"
#include "world/units/Unit.h"

using namespace client_world_fixtures;

namespace {

namespace fs = std::filesystem;

// A zone start of the map with its exits and looks.
CMemoryStream ZoneStart(const std::string& map, const std::vector<SZoneExit>& exits = {}, int32_t cave = 0)
{
    CMemoryStream block;
    CZoneStartBlock::WriteHead(block, 100, map, "island.mob", exits, cave);
    block.WriteInt32(0);
    block.WriteInt32(0);
    block.Seek(0);
    return block;
}

SZoneExit Exit(const char* zone, float x1, float y1, float x2, float y2, float angle = 0.0f)
{
    SZoneExit exit;
    exit.zoneName = zone;
    exit.removeRect[0] = x1, exit.removeRect[1] = y1, exit.removeRect[2] = x2, exit.removeRect[3] = y2;
    exit.rectAngle = angle;
    return exit;
}

class ClientZoneTest : public ClientWorldTest {
protected:
    void SetUp() override
    {
        ClientWorldTest::SetUp();
        m_OldWork = g_appPaths.workPath;
        m_OldSettingsWork = g_settings.workPath;
        g_appPaths.workPath = g_settings.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
        // The terrain's tile textures load only onto a renderer.
        client.InitGraphics(Display());
    }
    void TearDown() override
    {
        g_appPaths.workPath = m_OldWork;
        g_settings.workPath = m_OldSettingsWork;
        ClientWorldTest::TearDown();
    }
    bool Load(const std::string& map, const std::vector<SZoneExit>& exits = {})
    {
        CMemoryStream block = ZoneStart(map, exits);
        return client.LoadZone(block);
    }
    CUnit* PlaceUnit(int32_t key, float x, float y, bool dead = false)
    {
        auto* unit = dynamic_cast<CUnit*>(client.CreateObject(static_cast<int32_t>(ClassId::CUnit), key));
        EXPECT_NE(unit, nullptr);
        if (unit == nullptr)
            return nullptr;
        unit->m_LocalPosition = {x, y, 0.0f};
        unit->dead = dead ? 1 : 0;
        client.AddObject(unit);
        unit->Release();
        return unit;
    }

private:
    std::string m_OldWork, m_OldSettingsWork;
};

TEST_F(ClientZoneTest, TheMapOfAZoneStartIsAFileOfTheGameFolder)
{
    const std::string game = std::string(BRANTOVELLE_GAME_DIR) + "/";
    std::string error;
    // The maps folder only: a map of the work folder itself is not one of the game's.
    EXPECT_EQ(client.FindZoneMap("island.mpr", error), game + "maps\\island.mpr");
    EXPECT_TRUE(error.empty());
    TempDir work;
    fs::copy_file(game + "maps/island.mpr", work.File("island.mpr"));
    g_appPaths.workPath = work.Path() + "/";
    EXPECT_EQ(client.FindZoneMap("island.mpr", error), "");
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    fs::create_directories(work.File("maps"));
    fs::copy_file(game + "maps/island.mpr", work.File("maps/island.mpr"));
    EXPECT_EQ(client.FindZoneMap("island.mpr", error), work.Path() + "/maps\\island.mpr");

    struct Case {
        const char* name;
        const char* reason;
    } refused[] = {
        {"nowhere.mpr", "does not exist"},
        {"..\\island.mpr", "outside the game folder"},
        {"maps/../../island.mpr", "outside the game folder"},
        {"/etc/passwd", "outside the game folder"},
        {"\\island.mpr", "outside the game folder"},
        {"C:\\maps\\island.mpr", "outside the game folder"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(client.FindZoneMap(c.name, error), "") << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
    }
    // A name that only looks like a step up is a name.
    EXPECT_EQ(client.FindZoneMap("..island.mpr", error), "");
    EXPECT_NE(error.find("does not exist"), std::string::npos);
}

TEST_F(ClientZoneTest, ARefusedZoneStartLeavesTheZoneInPlaceAndTheNextOneLoads)
{
    ASSERT_TRUE(Load("island.mpr", {Exit("Tz2T", 1, 1, 5, 5)}));
    const float width = client.GetTerrain()->GetWidth();
    ASSERT_EQ(client.zoneStart.exits.size(), 1u);
    for (const char* map : {"missing.mpr", "..\\..\\island.mpr"}) {
        EXPECT_FALSE(Load(map)) << map;
        EXPECT_FALSE(client.zoneError.empty());
        // Nothing of the zone in place went.
        EXPECT_TRUE(client.GetTerrain()->IsLoaded());
        EXPECT_EQ(client.GetTerrain()->GetWidth(), width);
        EXPECT_EQ(client.zoneStart.mapFile, "island.mpr");
        EXPECT_EQ(client.zoneStart.exits.size(), 1u);
    }
    // The client takes the next zone.
    ASSERT_TRUE(Load("hills.mpr"));
    EXPECT_TRUE(client.zoneError.empty());
    EXPECT_TRUE(client.GetTerrain()->IsLoaded());
    EXPECT_NE(client.GetTerrain()->GetWidth(), width);
}

TEST_F(ClientZoneTest, ExitsAreFoundByTheirTurnedAreasAndNoneLeadsNowhere)
{
    const float quarter = 3.14159265f / 2.0f;
    ASSERT_TRUE(Load("island.mpr", {Exit("none", 0, 0, 10, 10), Exit("Tz2T", 8, 0, 12, 4), Exit("None", 20, 20, 24, 24),
                                    Exit("TcampT", 30, 30, 40, 34, quarter)}));
    // One marker for each exit that leads somewhere, in any spelling of "none".
    const std::vector<CParticle*>& markers = client.GetExitMarkers();
    ASSERT_EQ(markers.size(), 4u);
    EXPECT_EQ(markers[0], nullptr);
    EXPECT_EQ(markers[2], nullptr);

    struct Case {
        float x, y;
        bool found;
        int32_t index;
    } cases[] = {
        {5, 5, false, 7},     // only in the exit named "none"
        {9, 2, true, 1},      // in both: the "none" exit does not count
        {12, 4, true, 1},     // the borders belong to the area
        {12.01f, 4, false, 7},
        {22, 22, true, 2},    // "None" is found, though it has no marker
        {35, 36, true, 3},    // the quarter turn stands the 10 by 4 area upright about its middle
        {39, 32, false, 7},   // inside the bounds, outside the turned area
    };
    for (const Case& c : cases) {
        int32_t index = 7;
        EXPECT_EQ(client.FindExitAt(c.x, c.y, &index), c.found) << c.x << "," << c.y;
        EXPECT_EQ(index, c.index) << c.x << "," << c.y;
        // The screens ask the same question and get the same answer.
        EXPECT_EQ(client.FindExitContaining({c.x, c.y, 0.0f}), c.found ? c.index : -1) << c.x << "," << c.y;
    }
    const CVector centre = client.GetExitCenter(3);
    EXPECT_FLOAT_EQ(centre.x, 35.0f);
    EXPECT_FLOAT_EQ(centre.y, 32.0f);
}

TEST_F(ClientZoneTest, TheUnitsInAnExitAreCollectedOnlyWhenEveryLivingOneStandsInIt)
{
    ASSERT_TRUE(Load("island.mpr", {Exit("Tz2T", 0, 0, 4, 4), Exit("none", 10, 10, 20, 20), Exit("TcampT", 10, 10, 20, 20)}));
    CPartyHero first, second, missing;
    first.unitKey = 5001;
    second.unitKey = 5002;
    missing.unitKey = 5009;
    std::vector<CPartyHero*> heroes{&first, &second, &missing};
    std::vector<CPartyHero*> out;

    ASSERT_NE(PlaceUnit(5001, 15, 15), nullptr);
    CUnit* other = PlaceUnit(5002, 50, 50, true);
    ASSERT_NE(other, nullptr);
    // A living unit in exit 2 (the "none" exit over it does not count) and a dead one elsewhere.
    EXPECT_EQ(client.CollectUnitsInExit(heroes, 2, out), 1);
    EXPECT_EQ(out, std::vector<CPartyHero*>{&first});
    EXPECT_EQ(client.CollectUnitsInExit(heroes, 0, out), 0);
    EXPECT_TRUE(out.empty());
    // A second living unit outside every exit.
    other->dead = 0;
    EXPECT_EQ(client.CollectUnitsInExit(heroes, 2, out), 0);
    EXPECT_EQ(out, std::vector<CPartyHero*>{&first});
    // Both in the exit.
    other->m_LocalPosition = {10, 20, 0};
    EXPECT_EQ(client.CollectUnitsInExit(heroes, 2, out), 1);
    EXPECT_EQ(out.size(), 2u);
    // Nobody alive.
    std::vector<CPartyHero*> nobody{&missing};
    EXPECT_EQ(client.CollectUnitsInExit(nobody, 2, out), 0);
}

// The skins of the zone's units, composed into the work folder's textures from the sample layers.
class ClientSkinsTest : public ClientZoneTest {
protected:
    static void SetUpTestSuite() { LoadUnitDatabases(SampleResources()); }
};

TEST_F(ClientSkinsTest, SkinsAreNamedAndLaidFromTheLooksOfTheZonesUnits)
{
    const int32_t hero = g_unitsDatabase.FindPrototypeIndex("Human Hero");
    ASSERT_GE(hero, 0);
    CUnitLook look;
    look.prototype = static_cast<uint16_t>(hero);
    look.objectKey = 7;
    EXPECT_EQ(CWorldClient::SkinTextureName(true, look), "mo7p");
    EXPECT_EQ(CWorldClient::SkinTextureName(false, look), "mo7s");
    look.objectKey = -1;
    look.prototype = 12;
    EXPECT_EQ(CWorldClient::SkinTextureName(true, look), "prot12p");
    EXPECT_EQ(CWorldClient::SkinTextureName(false, look), "prot12s");

    // Armour in every slot but 4, the shield in slot 0 and the second weapon held.
    look.prototype = static_cast<uint16_t>(hero);
    const int32_t a = 0 << 16 | 1, b = 1 << 16 | 0;
    look.equipment = {b, a, b, a, -1, b, a};
    look.weapons = {-1, 2 << 16 | 1, -1, -1};
    look.currentWeapon = 1;
    std::vector<CWorldClient::SSkinLayer> layers;
    CWorldClient::BuildSkinLayers(true, look, layers);
    ASSERT_EQ(layers.size(), 6u);
    EXPECT_EQ(layers[0].kind, 50);
    EXPECT_EQ(layers[0].itemWord, hero);
    EXPECT_EQ(layers[0].value, -1);
    for (size_t i = 1; i < layers.size(); ++i)
        EXPECT_EQ(layers[i].kind, 0x3005) << i;
    EXPECT_EQ(layers[1].itemWord, a);
    EXPECT_EQ(layers[2].value, 1);
    CWorldClient::BuildSkinLayers(false, look, layers);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].kind, 0x3005);
    EXPECT_EQ(layers[0].itemWord, b);
    EXPECT_EQ(layers[1].kind, 0x3004);
    EXPECT_EQ(layers[1].itemWord, 2 << 16 | 1);

    // The body's layers: the unit kind's skin, armour slots 3 to 6, then 1 and 2 by paint order.
    const std::vector<std::string> body = CWorldClient::SkinLayerFiles(true, look);
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body[0], "Humanskin_01.mmp");
    const std::string aName = FormatArmorFigureName(0, 1), bName = FormatArmorFigureName(1, 0);
    if (!aName.empty() && !bName.empty()) {
        ASSERT_EQ(body.size(), 6u);
        EXPECT_EQ(body[1], "Human" + aName + ".mmp");
        EXPECT_EQ(body[2], "Human" + bName + ".mmp");
        EXPECT_EQ(body[3], "Human" + aName + ".mmp");
        const bool aFirst = GetArmorPaintOrder(0) <= GetArmorPaintOrder(1);
        EXPECT_EQ(body[4], "Human" + (aFirst ? aName : bName) + ".mmp");
        EXPECT_EQ(body[5], "Human" + (aFirst ? bName : aName) + ".mmp");
    }
    // An invalid prototype takes skin 00 of no folder.
    CUnitLook stranger = look;
    stranger.prototype = 60000;
    EXPECT_EQ(CWorldClient::SkinLayerFiles(true, stranger)[0], "skin_00.mmp");
}

TEST_F(ClientSkinsTest, TheZoneLoadWritesTheComposedSkinsAtTheirSizes)
{
    // The composed skins go to the work folder, away from the installation.
    TempDir work;
    fs::create_directories(work.File("maps"));
    fs::copy_file(std::string(BRANTOVELLE_GAME_DIR) + "/maps/island.mpr", work.File("maps/island.mpr"));
    fs::create_directories(work.File("textures"));
    const std::string oldWork = g_settings.workPath;
    g_settings.workPath = work.Path() + "/";
    g_appPaths.workPath = g_settings.workPath;

    const int32_t hero = g_unitsDatabase.FindPrototypeIndex("Human Hero");
    ASSERT_GE(hero, 0);
    CUnitLook dressed;
    dressed.prototype = static_cast<uint16_t>(hero);
    dressed.equipment = {-1, -1, -1, -1, -1, -1, -1};
    dressed.weapons = {-1, -1, -1, -1};
    dressed.objectKey = 7;
    CUnitLook shared = dressed;
    shared.objectKey = -1;
    CUnitLook bare = dressed;
    bare.objectKey = 8;
    bare.equipment.clear();
    CMemoryStream block;
    CZoneStartBlock::WriteHead(block, 100, "island.mpr", "island.mob", {}, 0);
    // One figure set: the hero's figure at its morph, all of its parts.
    block.WriteUInt32(1);
    block.WriteUInt16(dressed.prototype);
    block.WriteUInt32(0);
    block.WriteUInt32(0);
    block.WriteUInt8(255);
    block.WriteInt32(-1);
    for (float morph : {0.25f, 0.5f, 0.75f})
        block.WriteFloat(morph);
    block.WriteUInt32(0);
    block.WriteUInt32(3);
    for (const CUnitLook* look : {&dressed, &shared, &bare}) {
        block.WriteUInt16(look->prototype);
        block.WriteUInt32(static_cast<uint32_t>(look->equipment.size()));
        for (int32_t word : look->equipment)
            block.WriteInt32(word);
        block.WriteUInt32(static_cast<uint32_t>(look->weapons.size()));
        for (int32_t word : look->weapons)
            block.WriteInt32(word);
        block.WriteUInt8(look->currentWeapon);
        block.WriteInt32(look->objectKey);
    }
    block.Seek(0);
    const int cached = client.GetFigureResources()->GetCachedCount();
    ASSERT_TRUE(client.LoadZone(block));
    g_settings.workPath = oldWork;
    EXPECT_EQ(client.GetFigureResources()->GetCachedCount(), cached + 1) << "the hero's figure set is cached";

    // The body skins of the two dressed looks; the secondary skins have no layer (no shield, no
    // weapon) and the bare look makes none.
    EXPECT_EQ(client.composedSkins, (std::vector<std::string>{"mo7p", "prot" + std::to_string(hero) + "p"}));
    for (const char* name : {"mo7p", "mo8p", "mo7s"}) {
        const bool written = std::string(name) == "mo7p";
        EXPECT_EQ(fs::exists(work.File(std::string("textures/") + name + ".mmp")), written) << name;
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(work.File("textures/mo7p.mmp"), bytes));
    CMMPHeader header;
    ASSERT_TRUE(header.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(header.width, 256u);
    EXPECT_EQ(header.height, 256u);
    EXPECT_EQ(header.formatTag, kMMPFormat5551);
}

} // namespace

namespace {

// The installation a world is created on is the one its settings name, whatever the process's
// settings say.
TEST(ClientWorldCreation, TheFigureArchivesComeFromTheSettingsGiven)
{
    CQuietFatalReports quiet;
    const std::string oldResources = g_settings.resourcesPath;
    TempDir elsewhere;
    g_settings.resourcesPath = elsewhere.Path() + "/";
    CSettings settings;
    settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
    settings.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
    CWorldClient world;
    const bool created = world.Create(settings);
    const bool found = created && world.GetFigures()->HasResource("Human.mod") != 0;
    world.Destroy();
    g_settings.resourcesPath = oldResources;
    EXPECT_TRUE(created);
    EXPECT_TRUE(found);
}

} // namespace
