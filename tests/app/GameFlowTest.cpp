// The game flow played headless on the sample installation: the real server world, the in-process
// client world and the application's host, frame by frame as the main loop runs them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "ai/brain/UnitBrain.h"
#include "ai/brain/WorldBrainLink.h"
#include "api/ClientAPI.h"
#include "app/GameFlowHost.h"
#include "app/ConsoleCommands.h"
#include "app/InterfaceHost.h"
#include "app/NetworkSession.h"
#include "client/Camera.h"
#include "client/WorldClient.h"
#include "core/base/ReportError.h"
#include "core/math/CrtRand.h"
#include "core/math/IsaacRandom.h"
#include "core/resources/TextManager.h"
#include "core/streams/MemoryStream.h"
#include "game/players/MapList.h"
#include "game/players/PartyStore.h"
#include "game/players/PlayerClient.h"
#include "game/players/PlayerInfo.h"
#include "game/players/PlayerServer.h"
#include "game/players/Player.h"
#include "game/players/SaveBlock.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/GameFlowFiles.h"
#include "game/server/QuestDatabase.h"
#include "game/server/WorldServer.h"
#include "net/Network.h"
#include "net/endpoints/NetSessionGame.h"
#include "platform/FileSystem.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/GameDatabases.h"
#include "support/NetworkGameEnd.h"
#include "support/TempDir.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/InterfaceScreen.h"
#include "ui/framework/MessageBoxScreen.h"
#include "world/items/Item.h"
#include "world/units/Unit.h"
#include "world/units/UnitClientSpecific.h"
#include "world/units/server/UnitServer.h"

namespace {

const std::string kFlowGame = BRANTOVELLE_GAME_DIR;

// What a saved game must bring back: the objects and units, the players' parties with their
// values, the alarms, the weather and the time.
std::string WorldDigest(CWorldServer& world)
{
    std::ostringstream out;
    out << std::setprecision(6);
    out << "zone " << world.zoneName << " mode " << world.gameMode << " tick " << world.tick << " hour "
        << world.GetHour() << "\n";
    out << "weather " << world.weatherKind << " " << world.precipitation << " " << world.precipitationStrength
        << " sky " << world.skyKind << " wind " << world.windDirection.x << "," << world.windDirection.y << " "
        << world.windForce << " night " << world.nightFactor << "\n";
    for (int i = 0; i < CWorldServer::kAlarmSlots; ++i) {
        const CWorldServer::SAlarm& alarm = world.GetAlarm(i);
        out << "alarm " << alarm.active << " " << alarm.tick << " " << alarm.x << " " << alarm.y << "\n";
    }
    for (auto& [key, object] : world.dynamicObjects) {
        out << "object " << key << " " << object->GetType() << " " << object->GetModelName() << " "
            << object->m_LocalPosition.x << "," << object->m_LocalPosition.y << "," << object->m_LocalPosition.z
            << " state " << (object->GetState() & ~CMapObject::kChanged);
        if (auto* unit = dynamic_cast<CUnit*>(object))
            out << " unit side " << unit->side << " dead " << unit->IsDead() << " owner " << unit->HasOwner();
        out << "\n";
    }
    const CScriptVariables& globals = world.zoneScriptMachine.GetScript().globals;
    for (size_t i = 0; i < globals.floats.size(); ++i)
        out << "script " << globals.floatNames[i] << " " << globals.floats[i] << "\n";
    if (CPlayerManager* players = world.GetPlayerManager()) {
        for (CPlayer* player : players->GetPlayers()) {
            const CParty& party = player->party;
            out << "party " << party.zone << " " << party.entrance << " money " << party.money << " heroes "
                << party.heroes.size() << "\n";
            for (const auto& [name, value] : party.values.GetValues())
                out << "  var " << name << " " << value << "\n";
        }
    }
    return out.str();
}

class GameFlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Saves hold parties and profiles, made by name as the game registers them.
        RegisterPlayerFactories();
        LoadInstallationDatabases(SampleResources());
        CTextManager texts;
        texts.AddArchive(kFlowGame + "/res/texts.res");
        g_mapList.Load(texts);
    }
    static void TearDownTestSuite() { g_mapList.Clear(); }

    void SetUp() override
    {
        SetFatalReportsThrow(true);
        std::filesystem::create_directories(work.File("maps"));
        for (const char* name : {"island.mpr", "island.mob", "hills.mpr", "hills.mob", "hut.mpr", "hut.mob"})
            std::filesystem::copy_file(kFlowGame + "/maps/" + name, work.File(std::string("maps/") + name));
        std::filesystem::create_directories(work.File("saves"));
        oldWork = g_appPaths.workPath;
        oldResources = g_settings.resourcesPath;
        g_appPaths.workPath = work.Path() + "/";
        g_settings.resourcesPath = kFlowGame + "/res/";
        CreateServer();
        InstallGameFlowHost();
    }
    void TearDown() override
    {
        if (m_NetworkMapList) {
            EndNetworkGameForNextTest();
            if (m_InterfaceMade)
                g_interface.Destroy();
            g_mapList = m_KeptMapList;
        }
        g_worldClient.Destroy();
        g_worldServer.Destroy();
        g_gameFlow.host = nullptr;
        g_appPaths.workPath = oldWork;
        g_settings.resourcesPath = oldResources;
        SetFatalReportsThrow(false);
    }

    void CreateServer()
    {
        CSettings settings;
        settings.resourcesPath = kFlowGame + "/res/";
        settings.workPath = work.Path() + "/";
        g_worldServer.Create(settings);
        g_worldServer.brainFactory = MakeUnitBrain;
    }
    // One frame of the main loop: the server's tick, the client's segment, then the command.
    void Frame()
    {
        g_worldServer.Tick();
        g_worldClient.Segment();
        g_gameFlow.ProcessCommand();
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    void StartNewGame()
    {
        g_gameFlow.NewGame();
        g_gameFlow.ProcessCommand();
        // The local player logs in and its party is deployed.
        Frames(5);
    }
    // Runs that must be compared start alike, also in the weather's countdown, which lives as long
    // as the program.
    static void SameStart()
    {
        SameRandomness();
        CWorldServer::SetWeatherCountdown(0);
    }
    // The same randomness from here on.
    static void SameRandomness()
    {
        static const CIsaacRandom start = [] {
            GetIsaacRandom().Init();
            return GetIsaacRandom();
        }();
        GetIsaacRandom() = start;
        CrtSrand(7);
    }
    CPlayer* LocalServerPlayer()
    {
        auto players = g_worldServer.GetPlayerManager()->GetPlayers();
        return players.empty() ? nullptr : players.front();
    }

    // The map list of a network game: the network texts join the game's. When the test ends the
    // list goes back, and the network game it played ends.
    void UseNetworkMapList()
    {
        m_KeptMapList = g_mapList;
        m_NetworkMapList = true;
        CTextManager texts;
        ASSERT_EQ(texts.AddArchive(kFlowGame + "/res/texts.res"), 1);
        ASSERT_EQ(texts.AddArchive(kFlowGame + "/res/textsLmp.res"), 1);
        g_mapList.Clear();
        g_mapList.Load(texts);
    }
    // A personage as the personage screen makes it: a party of one hero, Ada, of the prototype.
    void PersonageAda(const char* model, const char* prototype)
    {
        g_partyFileList.current.Clear(true);
        ASSERT_NE(g_partyFileList.current.AddHero(model, prototype, "Ada"), nullptr);
    }
    // The game's interface host and its answers to the endpoints, as the program installs them,
    // under a screen that only stands at the bottom of the stack; destroyed when the test ends.
    void MakeInterface();
    // The game at its main menu.
    void ToMainMenu()
    {
        for (const char* name : {"ZoneMainMenuNew.mpr", "ZoneMainMenuNew.mob"})
            std::filesystem::copy_file(kFlowGame + "/maps/" + name, work.File(std::string("maps/") + name));
        g_gameFlow.ExitToMainMenu();
        Frames(3);
    }
    // From the main menu, a network game hosted as a player hosts it (the port left to the system).
    void HostFromMainMenu(int32_t sessionKind)
    {
        ToMainMenu();
        g_gameFlow.networkPort = 0;
        g_gameFlow.HostNetworkGame("", 8, sessionKind, "", true, 0);
    }
    // A frame of a network game: the links go on by 20 ms, however fast the frames run here.
    void LinkFrame()
    {
        g_serverLink->Receive(0.02);
        g_clientLink->Receive(0.02);
        TickNetwork();
        Frame();
    }
    // The links only, until the host's own client is accepted by its server.
    static void ReceiveUntilClientActive()
    {
        for (int i = 0; i < 200 && g_clientLink->GetState() != CNetClientLink::kActive; ++i) {
            g_serverLink->Receive(0.02);
            g_clientLink->Receive(0.02);
        }
        ASSERT_EQ(g_clientLink->GetState(), CNetClientLink::kActive);
    }
    // Frames of the main loop with the network's tick.
    void NetworkFrames(int count)
    {
        for (int i = 0; i < count; ++i) {
            TickNetwork();
            Frame();
        }
    }

    TempDir work;
    std::string oldWork;
    std::string oldResources;

private:
    CMapList m_KeptMapList;
    bool m_NetworkMapList = false;
    bool m_InterfaceMade = false;
};

// A screen that only stands at the bottom of the stack.
class CStandingScreen : public CInterfaceScreen {
public:
    using CInterfaceScreen::CInterfaceScreen;
    void Create() override {}
    void Destroy() override {}
};

void GameFlowTest::MakeInterface()
{
    ASSERT_TRUE(g_interface.Create(nullptr, &g_interfaceHost));
    m_InterfaceMade = true;
    g_interface.SetScreen(new CStandingScreen(&g_interface));
}

TEST_F(GameFlowTest, ANewGameStartsOnTheBeachWithItsHeroDeployed)
{
    StartNewGame();
    EXPECT_EQ(g_gameFlow.command, GameCommand::None);
    EXPECT_EQ(g_worldServer.zoneName, "Tz1T");
    EXPECT_EQ(g_worldServer.gameMode, CGameFlow::kGameZone);
    EXPECT_EQ(g_worldServer.connectionMode, CGameFlow::kConnectLocal);
    EXPECT_EQ(g_settings.drawVisibleOnly, 1);
    ASSERT_NE(LocalServerPlayer(), nullptr);
    EXPECT_EQ(LocalServerPlayer()->party.heroes.size(), 1u);
    EXPECT_FALSE(LocalServerPlayer()->ownedUnits.empty()) << "the hero stands in the zone";
}

TEST_F(GameFlowTest, ASavedGameLoadsBackAndPlaysOnAsIfItHadNeverBeenSaved)
{
    SameStart();
    StartNewGame();
    Frames(200);
    ASSERT_TRUE(g_gameFlow.SaveGame("s1"));
    EXPECT_TRUE(platform::FileExists(g_appPaths.workPath + "saves\\s1\\scenario.sav"));
    EXPECT_TRUE(platform::FileExists(g_appPaths.workPath + "saves\\s1\\mission.sav"));
    const std::string saved = WorldDigest(g_worldServer);

    g_gameFlow.OrderLoadGame("s1", 0);
    Frame();
    EXPECT_EQ(g_worldServer.zoneName, "Tz1T");
    EXPECT_EQ(WorldDigest(g_worldServer), saved);

    SameRandomness();
    Frames(100);
    const std::string playedOn = WorldDigest(g_worldServer);

    // The same game, never saved. The set of objects that the world ticks is not saved: a load
    // ticks the units whose brains wake on alarms and, from the next tick, those near the party,
    // and lets the others rest (a villager far from the party, still walking his round when the
    // game was saved, stands still after the load). The game that was never saved lets them rest
    // too at that tick.
    g_worldClient.Destroy();
    g_worldServer.Destroy();
    CreateServer();
    SameStart();
    StartNewGame();
    Frames(200);
    std::erase_if(g_worldServer.activeObjects, [](const auto& entry) {
        auto* unit = dynamic_cast<CUnit*>(entry.second);
        auto* half = unit != nullptr ? dynamic_cast<CUnitServer*>(unit->GetHalf()) : nullptr;
        auto* brain = half != nullptr ? dynamic_cast<CWorldBrainLink*>(half->GetBrain()) : nullptr;
        return brain != nullptr && !brain->WakesOnAlarm();
    });
    SameRandomness();
    Frames(100);
    EXPECT_EQ(WorldDigest(g_worldServer), playedOn);
}

// The world tick of a zone state file: after the three names, wind, force, night and the alarms.
int32_t StoredTick(const std::string& path)
{
    CMemoryStream state;
    if (ReadBlockFile(path, kZoneStateBlockType, state, nullptr) != BlockFileResult::Read)
        return -1;
    for (int names = 0; names < 3;)
        if (state.ReadUInt8() == 0)
            ++names;
    for (int i = 0; i < 5; ++i)
        state.ReadFloat();
    state.Seek(state.GetPosition() + 5 * 16);
    return state.ReadInt32();
}

// A save changed on disk; the file's bytes are given to the change.
void ChangeFile(const std::string& path, const std::function<void(std::vector<uint8_t>&)>& change)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
    change(bytes);
    ASSERT_TRUE(platform::WriteFileAtomic(path, bytes.data(), bytes.size()));
}

// A byte of the saved state changed on disk, the file otherwise as written: its checksum no longer
// matches. The checksum cannot see every change (changes confined to the top two bits of words
// cancel in pairs, and the packer copies a changed byte wherever the same bytes come again), but a
// single change above a word's low byte always shows: that is the byte changed here.
void ChangeSavedByte(const std::string& path, std::vector<uint8_t>& bytes)
{
    constexpr size_t kChecksumAt = 8;
    CMemoryStream payload;
    ASSERT_EQ(ReadBlockFile(path, kZoneStateBlockType, payload, nullptr), BlockFileResult::Read);
    const size_t middle = static_cast<size_t>(payload.GetSize()) / 8 * 4 + 1;
    payload.GetBuffer()[middle] ^= 0x40;
    payload.Seek(0);
    ASSERT_TRUE(WriteBlockFile(path, kZoneStateBlockType, payload));
    std::vector<uint8_t> written;
    ASSERT_TRUE(platform::ReadWholeFile(path, written));
    std::copy_n(bytes.begin() + kChecksumAt, 4, written.begin() + kChecksumAt);
    bytes = written;
}

// The saved zone state cut to its first `keep` bytes and stored again as the game stores it, with
// a checksum that matches: only reading the state itself finds the damage.
void CutSavedState(const std::string& path, std::vector<uint8_t>& bytes, size_t keep)
{
    CMemoryStream payload;
    ASSERT_EQ(ReadBlockFile(path, kZoneStateBlockType, payload, nullptr), BlockFileResult::Read);
    ASSERT_LT(keep, static_cast<size_t>(payload.GetSize()));
    CMemoryStream cut;
    cut.Write(payload.GetBuffer(), static_cast<int>(keep));
    cut.Seek(0);
    cut.SetVersion(payload.GetVersion());
    ASSERT_TRUE(WriteBlockFile(path, kZoneStateBlockType, cut));
    ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
}

size_t SavedStateSize(const std::string& path)
{
    CMemoryStream payload;
    return ReadBlockFile(path, kZoneStateBlockType, payload, nullptr) == BlockFileResult::Read
               ? static_cast<size_t>(payload.GetSize())
               : 0;
}

TEST_F(GameFlowTest, ADamagedOrCutSaveIsRefusedAndTheGameBeingPlayedGoesOn)
{
    StartNewGame();
    Frames(20);
    ASSERT_TRUE(g_gameFlow.SaveGame("s1"));
    const std::string folder = g_appPaths.workPath + "saves\\s1\\";
    std::vector<uint8_t> mission;
    ASSERT_TRUE(platform::ReadWholeFile(folder + "mission.sav", mission));
    std::vector<uint8_t> scenario;
    ASSERT_TRUE(platform::ReadWholeFile(folder + "scenario.sav", scenario));
    const size_t stateSize = SavedStateSize(folder + "mission.sav");
    ASSERT_GT(stateSize, 100u);

    struct SDamage {
        const char* file;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    const SDamage damages[] = {
        {"mission.sav", [&](std::vector<uint8_t>& b) { ChangeSavedByte(folder + "mission.sav", b); }},
        {"mission.sav", [](std::vector<uint8_t>& b) { b[9] ^= 0x01; }}, // the checksum itself
        {"mission.sav", [](std::vector<uint8_t>& b) { b.resize(b.size() - 7); }},
        {"mission.sav", [](std::vector<uint8_t>& b) { b.resize(12); }},
        // Behind a checksum that matches: cut among the objects, and in the very last records,
        // which a load used to read after the objects had gone into the world.
        {"mission.sav", [&](std::vector<uint8_t>& b) { CutSavedState(folder + "mission.sav", b, stateSize / 2); }},
        {"mission.sav", [&](std::vector<uint8_t>& b) { CutSavedState(folder + "mission.sav", b, stateSize - 2); }},
        {"scenario.sav", [](std::vector<uint8_t>& b) { b.resize(b.size() / 3); }},
        {"scenario.sav", [](std::vector<uint8_t>& b) { b[4] = 200; }}, // a version no reader knows
        {"scenario.sav", [](std::vector<uint8_t>& b) { b.clear(); }},
    };
    for (const SDamage& damage : damages) {
        SCOPED_TRACE(damage.file);
        ChangeFile(folder + damage.file, damage.change);
        Frames(3);
        const int32_t tick = g_worldServer.tick;
        const std::string before = WorldDigest(g_worldServer);
        g_gameFlow.OrderLoadGame("s1", 0);
        g_gameFlow.ProcessCommand();
        EXPECT_EQ(g_gameFlow.command, GameCommand::None);
        EXPECT_EQ(g_worldServer.tick, tick);
        EXPECT_EQ(WorldDigest(g_worldServer), before) << "the game being played is unchanged";
        EXPECT_FALSE(LocalServerPlayer()->ownedUnits.empty());
        ASSERT_TRUE(platform::WriteFileAtomic(folder + "mission.sav", mission.data(), mission.size()));
        ASSERT_TRUE(platform::WriteFileAtomic(folder + "scenario.sav", scenario.data(), scenario.size()));
    }
    // Whole again, it loads.
    g_gameFlow.OrderLoadGame("s1", 0);
    Frame();
    EXPECT_EQ(StoredTick(folder + "mission.sav"), g_worldServer.tick);
}

TEST_F(GameFlowTest, ASaveThatCannotBeWrittenLeavesThePreviousSaveWhole)
{
    StartNewGame();
    Frames(10);
    ASSERT_TRUE(g_gameFlow.SaveGame("s1"));
    const std::string folder = g_appPaths.workPath + "saves\\s1\\";
    std::vector<uint8_t> first;
    ASSERT_TRUE(platform::ReadWholeFile(folder + "mission.sav", first));
    Frames(10);
    // Where the new save is built a file stands in the way: nothing of it can be written.
    const std::string blocked = g_appPaths.workPath + "saves\\s1.new";
    ASSERT_TRUE(platform::WriteFileAtomic(blocked, "x", 1));
    EXPECT_FALSE(g_gameFlow.SaveGame("s1"));
    std::vector<uint8_t> kept;
    ASSERT_TRUE(platform::ReadWholeFile(folder + "mission.sav", kept));
    EXPECT_EQ(kept, first);
    EXPECT_TRUE(platform::FileExists(folder + "scenario.sav"));
    // Names that would reach outside the saves folder are not saves.
    for (const char* name : {"", "..", "../s2", "a\\b", "current", "c:x"})
        EXPECT_FALSE(g_gameFlow.SaveGame(name)) << name;
}

TEST(GameFlowCatchUp, AHundredStepsAGameHourAtMostAThousand)
{
    EXPECT_EQ(CGameFlow::CatchUpSteps(0.004f), 0);
    EXPECT_EQ(CGameFlow::CatchUpSteps(0.05f), 5);
    EXPECT_EQ(CGameFlow::CatchUpSteps(-3.0f), 0);
    EXPECT_EQ(CGameFlow::CatchUpSteps(9.999f), 999);
    EXPECT_EQ(CGameFlow::CatchUpSteps(20.0f), 1000);
    EXPECT_EQ(CGameFlow::CatchUpSteps(500.0f), 1000);
}

TEST_F(GameFlowTest, AZoneLeftAndEnteredAgainKeepsItsStateAndCatchesUp)
{
    StartNewGame();
    Frames(50);
    auto travel = [this](const std::string& zone) {
        auto* end = dynamic_cast<CPlayerServer*>(LocalServerPlayer()->GetConnection());
        ASSERT_NE(end, nullptr);
        end->Travel(zone, 0);
        for (int i = 0; i < 5 && g_worldServer.zoneName != zone; ++i)
            Frame();
        ASSERT_EQ(g_worldServer.zoneName, zone);
    };
    // The beach's objects as the party left them (its heroes leave with it).
    std::vector<int32_t> beachObjects;
    for (auto& [key, object] : g_worldServer.dynamicObjects)
        if (!LocalServerPlayer()->OwnsUnit(key))
            beachObjects.push_back(key);

    travel("Tz2T");
    const std::string beachFile = g_appPaths.workPath + "saves\\current\\Tz1T.sav";
    ASSERT_TRUE(platform::FileExists(beachFile));
    CParty party;
    g_partyStore.LoadNamedParty(party);
    EXPECT_EQ(party.values.Get("zs.Tz1T"), 1.0f);
    const float leftAt = party.values.Get("zt.Tz1T");
    EXPECT_GT(leftAt, 6.0f);
    EXPECT_EQ(g_worldServer.mapFile, "hills.mpr");
    Frames(100);

    travel("Tz1T");
    g_partyStore.LoadNamedParty(party);
    const int steps = CGameFlow::CatchUpSteps(party.values.Get("gtime") - leftAt);
    EXPECT_GT(steps, 0);
    EXPECT_EQ(g_worldServer.tick, StoredTick(beachFile) + steps) << "the beach caught up the time away";
    for (int32_t key : beachObjects)
        EXPECT_NE(g_worldServer.GetObject(key), nullptr) << key;
    EXPECT_TRUE(platform::FileExists(g_appPaths.workPath + "saves\\current\\Tz2T.sav"));
    Frames(5);
    EXPECT_FALSE(LocalServerPlayer()->ownedUnits.empty()) << "the party came back in";
}

// A network game hosted from the main menu and played by the host's own program over the real
// worlds and the game's network session: once its client is accepted the host plays its own start
// zone alone, whose exits stay shut while no network quest runs; the zone the network orders is
// hosted through an exit, and the hosted zone's exits lead back into the start zone. The own
// player record goes 1 (starting), 3 (changing zones), 0 (zone loaded), 1 (back). A zone that the
// map list lacks ends the network game instead of the program.
TEST_F(GameFlowTest, TheHostPlaysItsStartZoneAndHostsTheNetworksZoneThroughItsExits)
{
    ASSERT_NO_FATAL_FAILURE(UseNetworkMapList());
    g_worldClient.networkGame = false;
    InstallNetworkSession();
    ASSERT_NO_FATAL_FAILURE(PersonageAda("", "unhuma Villager"));
    // The states the own player record went through, as the server's entry of it shows them.
    std::vector<int32_t> states;
    const auto networkFrames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            LinkFrame();
            const auto& entries = g_clientLink->GetPlayerEntries();
            if (!entries.empty() && (states.empty() || states.back() != entries.front()->m_Status))
                states.push_back(entries.front()->m_Status);
        }
    };
    const auto heroDeployed = [this] {
        CPlayer* player = LocalServerPlayer();
        return player != nullptr && player->party.heroes.size() == 1 && player->party.heroes[0].name == "Ada" &&
               !player->ownedUnits.empty();
    };

    // From the main menu, as a player hosts: the accepted client takes the host to its start zone.
    ToMainMenu();
    ASSERT_EQ(g_worldServer.gameMode, CGameFlow::kGameMainMenu);
    g_gameFlow.networkPort = 0;
    g_gameFlow.HostNetworkGame("", 8, 0, "", true, 0);
    networkFrames(30);
    ASSERT_EQ(g_clientLink->GetState(), CNetClientLink::kActive) << "the host's own client joins its server";
    ASSERT_EQ(g_worldServer.zoneName, "Tz1N");
    EXPECT_EQ(g_worldServer.connectionMode, CGameFlow::kConnectLocal) << "the start zone is the host's own";
    ASSERT_TRUE(heroDeployed()) << "the personage plays its start zone";
    EXPECT_EQ(g_worldClient.GetExitZoneName(0), "MPGame1");
    EXPECT_EQ(CClientAPI::GetVariable("z.MPGame1"), 1.0f) << "no network quest runs: the exits are shut";
    EXPECT_TRUE(g_gameFlow.networkZone.empty());

    // Back from a screen out of the world, the party goes in again as the personage's own: the
    // profile holds it before it is sent.
    CPlayerClient* client = g_worldClient.GetPlayerClient();
    ASSERT_NE(client, nullptr);
    client->LeaveWorld(5); // the camp
    g_partyFileList.current.Clear(true);
    client->EnterWorld();
    ASSERT_EQ(g_partyFileList.current.heroes.size(), 1u);
    EXPECT_EQ(g_partyFileList.current.heroes[0].name, "Ada");
    networkFrames(10);
    EXPECT_TRUE(heroDeployed());

    // The administrator names the network's zone ("net zone"); the flow takes the party there
    // through the start zone's exit, and the host now hosts it.
    g_clientLink->SendTextMessage(0, "Tz1N");
    networkFrames(10);
    ASSERT_EQ(g_gameFlow.networkZone, "Tz1N");
    CClientAPI::UseZoneExit(0);
    networkFrames(20);
    EXPECT_EQ(g_worldServer.zoneName, "Tz1N");
    EXPECT_EQ(g_worldServer.connectionMode, CGameFlow::kConnectHost) << "hosted";
    EXPECT_TRUE(heroDeployed());
    EXPECT_EQ(g_gameFlow.exitPending, 1);
    ASSERT_TRUE(IsAlive(g_clientLink->GetHostInfo()));
    EXPECT_EQ(g_clientLink->GetHostInfo()->m_Zone, "Tz1N");
    // Alone in its zone the host may leave it: its exits are open.
    EXPECT_NE(CClientAPI::GetVariable("z.MPGame1"), 1.0f);
    // The host's client end names its hero in its own record: the session's entry carries the key,
    // so the host is the ready player who alone pauses the hosted zone, and the scripts' leader.
    const int32_t hostedHero = LocalServerPlayer()->party.heroes[0].unitKey;
    ASSERT_EQ(g_serverLink->GetPlayerEntries().size(), 1u);
    EXPECT_EQ(g_serverLink->GetPlayerEntries().front()->m_Key, hostedHero);
    EXPECT_EQ(g_serverLink->GetFirstReadyPeerKey(), hostedHero);
    EXPECT_EQ(g_serverLink->GetAdminKey(), hostedHero);
    const auto pauseThrough = [&](bool flag) {
        g_worldClient.GetPlayerClient()->SendPause(flag);
        networkFrames(3);
        return g_worldServer.paused;
    };
    EXPECT_TRUE(pauseThrough(true));
    EXPECT_FALSE(pauseThrough(false));
    std::ostringstream scriptLines;
    g_worldServer.zoneScriptMachine.GetScript().SetOutput(&scriptLines);
    // Script numbers are floats, too coarse for a hero's key: the leader is told by where it stands.
    for (const char* axis : {"GetX", "GetY"}) {
        ASSERT_TRUE(g_worldServer.zoneScriptMachine.Load(
            std::string("WorldScript( ConsoleFloat( ") + axis + "( GetLeader( ) ) ) )", 1));
        g_worldServer.zoneScriptMachine.Run();
    }
    std::ostringstream heroPlace;
    heroPlace << g_worldServer.GetUnit(hostedHero)->m_LocalPosition.x << "\n"
              << g_worldServer.GetUnit(hostedHero)->m_LocalPosition.y << "\n";
    EXPECT_EQ(scriptLines.str(), heroPlace.str());
    g_worldServer.zoneScriptMachine.GetScript().SetOutput(nullptr);

    // Out of the hosted zone: back to the start zone, which the host plays on its own again.
    CClientAPI::UseZoneExit(0);
    networkFrames(20);
    EXPECT_TRUE(g_gameFlow.IsNetworkGame());
    EXPECT_EQ(g_worldServer.zoneName, "Tz1N");
    EXPECT_EQ(g_worldServer.connectionMode, CGameFlow::kConnectLocal);
    EXPECT_EQ(g_gameFlow.exitPending, 0);
    EXPECT_TRUE(heroDeployed());
    EXPECT_EQ(states, (std::vector<int32_t>{1, 3, 0, 1}));
    // Back in its own start zone the host is no ready player of the session, yet pauses its own zone.
    EXPECT_EQ(g_serverLink->GetPlayerEntries().front()->m_Key, LocalServerPlayer()->party.heroes[0].unitKey);
    EXPECT_EQ(g_serverLink->GetFirstReadyPeerKey(), -1);
    EXPECT_TRUE(pauseThrough(true));
    EXPECT_FALSE(pauseThrough(false));

    // The host's program sends the party to a zone of no map: the network game ends at the menu.
    g_gameFlow.OrderGoToZone("MPGame1", 0);
    EXPECT_NO_THROW(g_gameFlow.ProcessCommand());
    EXPECT_FALSE(g_gameFlow.IsNetworkGame());
    EXPECT_EQ(g_worldServer.gameMode, CGameFlow::kGameMainMenu);
}

// A network quest hosted from its offer to its rewards over the real worlds and the game's own
// network session, the host's server and its own client talking over the loopback. A session of
// start kind 3 offers the sample's quest pack "Barrow"; the host takes the quest in its town (the
// briefing zone Tz4N), carries the quest's key into the quest's zone, where the zone's script
// finishes the quest, and tells it done: the rewards wait until the host is back in town, and the
// quest's key goes back with them.
TEST_F(GameFlowTest, AHostedNetworkQuestRunsFromItsOfferToItsRewards)
{
    ASSERT_NO_FATAL_FAILURE(UseNetworkMapList());
    // The quest lists of a program that has not hosted yet.
    g_gameFlow.networkQuests.clear();
    g_gameFlow.loadedQuestFolders.clear();
    std::filesystem::copy_file(kFlowGame + "/maps/Barrow.mq", work.File("maps/Barrow.mq"));
    // The barrow's own objects, which its quest pack's zone names.
    std::filesystem::copy_file(kFlowGame + "/maps/barrowmound.mob", work.File("maps/barrowmound.mob"));
    CSettings settings;
    settings.resourcesPath = kFlowGame + "/res/";
    settings.workPath = work.Path() + "/";
    // The client world as the program makes it, drawing through a visualizator of its own.
    ASSERT_TRUE(g_worldClient.Create(settings));
    CSettings screen;
    GetVisualizator()->Create(screen);
    g_worldClient.InitGraphics(GetVisualizator());
    g_worldClient.SetCamera(&g_camera);
    g_worldClient.zoneServer = &g_worldServer;
    InstallNetworkSession();
    g_worldClient.networkGame = false;
    // A hero as the personage screen makes it, with the experience and stats of its template.
    ASSERT_NO_FATAL_FAILURE(PersonageAda("Hero", "Human Hero"));
    // The client world and its visualizator go before the fixture restores the rest.
    struct SRestore {
        ~SRestore()
        {
            g_gameFlow.EndNetworkGame();
            SetNetSessionGame(nullptr);
            g_worldClient.Destroy();
            g_worldClient.zoneServer = nullptr;
            GetVisualizator()->Release();
        }
    } restore;
    // Frames of the main loop until the condition holds (at most a few hundred).
    const auto framesUntil = [this](const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i)
            LinkFrame();
        return done();
    };
    const auto quests = [] {
        std::vector<std::string> names;
        for (const auto& state : g_clientLink->GetQuestStates())
            names.push_back(state->m_Text);
        return names;
    };
    // The quest items of the barrow's key (quest key 18) the host holds, in hand or in its party.
    const auto keys = [this] {
        CPlayer* player = LocalServerPlayer();
        int count = 0;
        if (player == nullptr)
            return count;
        auto isKey = [](const CInstanceRef<CItem>& item) {
            return item && item->GetClassId() == ClassId::CItemQuest && static_cast<CItemQuest*>(item.Get())->useValue == 18;
        };
        count += static_cast<int>(std::count_if(player->items.begin(), player->items.end(), isKey));
        count += static_cast<int>(std::count_if(player->party.inventory.begin(), player->party.inventory.end(), isKey));
        return count;
    };
    // Hit points, their maximum, mana and its maximum of the host's hero in the server world.
    const auto heroHealth = [this]() -> std::array<int, 4> {
        CPlayer* player = LocalServerPlayer();
        CMapObject* unit = player == nullptr || player->party.heroes.size() != 1
                               ? nullptr
                               : g_worldServer.GetUnit(player->party.heroes[0].unitKey);
        if (unit == nullptr)
            return {};
        return {unit->summary.hitPoints, unit->summary.maxHitPoints, unit->summary.mana, unit->summary.maxMana};
    };
    const auto inZone = [this](const char* zone, int32_t mode) {
        CPlayer* player = LocalServerPlayer();
        return g_worldServer.zoneName == zone && g_worldServer.gameMode == mode && player != nullptr &&
               !player->ownedUnits.empty() && g_gameFlow.command == GameCommand::None;
    };

    // The session starts a quest on this machine (a joined player does so when the host's quest
    // arrives): its texts, its registry and its zone join the game's. Forgetting the network quests
    // drops their texts again.
    CNetSessionGame* session = GetNetSessionGame();
    CTextManager* textBase = g_worldClient.GetTextManager();
    ASSERT_EQ(g_mapList.FindZone("Barrow"), nullptr);
    session->StartNetworkQuest("Barrow");
    EXPECT_NE(g_mapList.FindZone("Barrow"), nullptr);
    EXPECT_NE(g_questDatabase.FindBriefing("Barrow_1"), nullptr);
    EXPECT_TRUE(textBase->OpenEntry("quest Barrow"));
    textBase->CloseEntry();
    session->ForgetNetworkQuests();
    EXPECT_TRUE(g_gameFlow.addedQuestArchives.empty());
    EXPECT_FALSE(textBase->OpenEntry("quest Barrow"));
    textBase->CloseEntry();

    HostFromMainMenu(3);
    ASSERT_TRUE(framesUntil([] { return g_clientLink->GetState() == CNetClientLink::kActive; }));
    // The pack's zone lies on the map of the fourth island class: the session offers it.
    ASSERT_TRUE(framesUntil([&] { return quests() == std::vector<std::string>{"Barrow_1"}; }));

    // Accepted, the host plays its town, a briefing zone, on its own; its elder offers the quest.
    ASSERT_TRUE(framesUntil([&] { return inZone("Tz4N", CGameFlow::kGameBriefing); }));
    EXPECT_EQ(g_worldServer.connectionMode, CGameFlow::kConnectLocal);
    ASSERT_TRUE(framesUntil([] { return CClientAPI::GetVariable("b.elder.Barrow_1") == 1.0f; }));
    EXPECT_EQ(CClientAPI::GetVariable("z.MPGame1"), 1.0f) << "no quest runs yet: the town's exits are shut";

    // The elder's briefing told to its end hands the quest out: in a network game the server world
    // sends the quest with its step to the host.
    g_worldServer.CompleteBriefing(0, "b.elder.Barrow_1");
    ASSERT_TRUE(framesUntil([&] { return keys() == 1; })) << "the quest's key reaches the host in town";
    EXPECT_EQ(g_serverLink->GetCurrentQuestName(), "Barrow");
    EXPECT_EQ(g_gameFlow.GetNetworkQuestTitle(), "Barrow");
    ASSERT_NE(g_mapList.FindZone("Barrow"), nullptr) << "starting the quest brought its zone";
    EXPECT_EQ(g_gameFlow.networkZone, "Barrow");
    EXPECT_FLOAT_EQ(g_serverLink->GetQuestVariable("z.Barrow"), 1.0f);
    EXPECT_EQ(quests(), std::vector<std::string>{"Barrow_2"});
    EXPECT_NE(CClientAPI::GetVariable("z.MPGame1"), 1.0f) << "the quest runs: the town's exits open";
    // The hero as its town has it: the maximum its experience and strength give, and its mana.
    const std::array<int, 4> inTown = heroHealth();
    EXPECT_GT(inTown[1], 1);

    // Through the town's exit into the quest's zone, which the host now hosts; the key goes along.
    CClientAPI::UseZoneExit(0);
    ASSERT_TRUE(framesUntil([&] { return inZone("Barrow", CGameFlow::kGameZone); }));
    EXPECT_EQ(g_worldServer.connectionMode, CGameFlow::kConnectHost);
    EXPECT_EQ(heroHealth(), inTown) << "the hero keeps its hit points, mana and maximums in the hosted zone";
    EXPECT_EQ(keys(), 1);
    // The quest's shared values, set silently in town, are told once the zone's screen is shown.
    EXPECT_GE(g_gameFlow.nextQuestSerial, 2u) << "the quest's news told in its zone";

    // The zone's script finishes the quest; told done (here, before leaving), its rewards wait
    // while the host plays a game zone.
    ASSERT_TRUE(g_worldServer.zoneScriptMachine.Load("WorldScript( QuestComplete( 0, \"Barrow\" ) )", 1));
    ASSERT_TRUE(framesUntil([&] { return quests() == std::vector<std::string>{"Barrow_3"}; }));
    EXPECT_TRUE(g_serverLink->GetCurrentQuestName().empty());
    const int32_t money = LocalServerPlayer()->party.money;
    // The finished quest's briefing, told here before leaving.
    ASSERT_TRUE(framesUntil([] { return CClientAPI::GetVariable("b.elder.Barrow_3") == 1.0f; }));
    g_worldServer.CompleteBriefing(0, "b.elder.Barrow_3");
    ASSERT_TRUE(framesUntil([] { return g_clientLink->CountPendingPartyOperations() == 4; }));
    Frames(5);
    EXPECT_EQ(keys(), 1) << "nothing is applied outside a briefing zone";
    EXPECT_EQ(g_clientLink->CountPendingPartyOperations(), 4u);

    // Back in town the quest ends for the host's party: 150 gold, a potion, and the key goes back.
    CClientAPI::UseZoneExit(0);
    ASSERT_TRUE(framesUntil([&] { return inZone("Tz4N", CGameFlow::kGameBriefing); }));
    ASSERT_TRUE(framesUntil([] { return g_clientLink->CountPendingPartyOperations() == 0; }));
    EXPECT_EQ(keys(), 0);
    CPlayer* player = LocalServerPlayer();
    EXPECT_EQ(player->party.money, money + 150);
    EXPECT_TRUE(std::any_of(player->items.begin(), player->items.end(), [](const CInstanceRef<CItem>& item) {
        return item && item->GetClassId() == ClassId::CItemQuick;
    })) << "the healing potion";
    // An item taken back by name: the first of the player's items equal to one made of the name.
    const auto potions = [player] {
        return std::count_if(player->items.begin(), player->items.end(), [](const CInstanceRef<CItem>& item) {
            return item && item->GetClassId() == ClassId::CItemQuick;
        });
    };
    const auto before = potions();
    EXPECT_TRUE(GetNetSessionGame()->ApplyPartyOperation(3, 0, "healing potion"));
    EXPECT_EQ(potions(), before - 1);
    // The session offers its quests anew.
    EXPECT_EQ(quests(), std::vector<std::string>{"Barrow_1"});
}

// The interface watches the client's link through the game's own host: when the server under a
// joined client ends, the player is told ("disconnect") and the box's OK ends the network game at
// the main menu.
TEST_F(GameFlowTest, AClientWhoseServerEndsIsToldAndTheBoxLeadsToTheMainMenu)
{
    ASSERT_NO_FATAL_FAILURE(UseNetworkMapList());
    g_worldClient.networkGame = false;
    ASSERT_NO_FATAL_FAILURE(PersonageAda("", "unhuma Villager"));
    ASSERT_NO_FATAL_FAILURE(MakeInterface());
    InstallNetworkSession();
    CInterfaceScreen* bottom = g_interface.GetTopScreen();

    HostFromMainMenu(0);
    ASSERT_NO_FATAL_FAILURE(ReceiveUntilClientActive());
    NetworkFrames(10);
    ASSERT_TRUE(g_gameFlow.IsNetworkGame());
    EXPECT_TRUE(g_interfaceHost.IsClientConnected());
    g_interface.Update();
    EXPECT_EQ(g_interface.GetTopScreen(), bottom) << "connected: nothing to tell";

    // The server goes, as another program's would: this program's world no longer reaches it and
    // the client's link falls idle.
    if (g_worldServer.serverLink == g_serverLink.Get())
        g_worldServer.serverLink = nullptr;
    g_serverLink.ReleaseAndClose();
    for (int i = 0; i < 200 && g_clientLink->GetState() == CNetClientLink::kActive; ++i)
        g_clientLink->Receive(0.1);
    ASSERT_TRUE(g_gameFlow.IsNetworkGame());
    EXPECT_FALSE(g_interfaceHost.IsClientConnected());
    g_interface.Update();
    auto* box = dynamic_cast<CMessageBoxScreen*>(g_interface.GetTopScreen());
    ASSERT_NE(box, nullptr) << "the lost connection is shown";
    EXPECT_EQ(g_interface.GetScreenCount(), 2);
    g_interface.Update();
    EXPECT_EQ(g_interface.GetScreenCount(), 2) << "once";

    // Its OK: the network game ends and the main menu is ordered.
    g_gameFlow.command = GameCommand::None;
    g_interface.OnKeyDown(13, 1, 0);
    g_interface.Update();
    EXPECT_FALSE(g_gameFlow.IsNetworkGame());
    EXPECT_EQ(g_gameFlow.command, GameCommand::MainMenu);
    EXPECT_EQ(g_interface.GetScreenCount(), 0);
}

// In a network game the world does not wait while a screen lies over the game's own: the client's
// segment moves its units on to the client time by itself, and only then.
TEST_F(GameFlowTest, InANetworkGameTheSegmentMovesTheUnitsOnUnderAnOverlaidScreen)
{
    ASSERT_NO_FATAL_FAILURE(UseNetworkMapList());
    g_worldClient.networkGame = false;
    ASSERT_NO_FATAL_FAILURE(PersonageAda("", "unhuma Villager"));
    ASSERT_NO_FATAL_FAILURE(MakeInterface());
    InstallNetworkSession();
    HostFromMainMenu(0);
    ASSERT_NO_FATAL_FAILURE(ReceiveUntilClientActive());
    NetworkFrames(20);
    ASSERT_TRUE(g_gameFlow.IsNetworkGame());
    CPlayer* local = g_worldClient.GetLocalPlayer();
    ASSERT_NE(local, nullptr);
    ASSERT_FALSE(local->ownedUnits.empty()) << "the hero stands in the hosted zone";
    auto* hero = dynamic_cast<CUnit*>(local->ownedUnits.begin()->second);
    ASSERT_NE(hero, nullptr);
    auto* half = dynamic_cast<CUnitClientSpecific*>(hero->GetHalf());
    ASSERT_NE(half, nullptr);
    g_worldClient.interpolationFraction = 0.25f; // as the main loop leaves it after its ticks
    TickNetwork();
    Frame();
    EXPECT_NE(half->GetLastTick(), static_cast<float>(g_worldClient.tick) + 0.25f)
        << "under the game's own screen the frame's draw moves them";
    g_interface.PushScreen(new CStandingScreen(&g_interface), false, false);
    TickNetwork();
    Frame();
    EXPECT_EQ(half->GetLastTick(), static_cast<float>(g_worldClient.tick) + 0.25f);
    g_worldClient.interpolationFraction = 0.0f;
}

// The developer console's "join" and "server", typed in a fresh run: each takes a party of one
// human hero of its own into the network game, whatever party the game flow held before.
class ConsoleNetworkGameTest : public GameFlowTest {
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseNetworkMapList());
        // A fresh run: no party held by the game flow, no personage.
        g_gameFlow.party.Clear(true);
        g_partyFileList.current.Clear(true);
        g_settings.consoleUnlockKey = 0x5A;
        g_settings.consoleUnlockWord = ScrambleConsoleUnlockWord("opensesame", 0x5A);
        g_developerConsole.Lock();
        ExecuteConsoleLine("opensesame");
        ASSERT_TRUE(g_developerConsole.IsUnlocked());
        // The game starts at its main menu.
        ToMainMenu();
    }
    void TearDown() override
    {
        g_developerConsole.Lock();
        g_settings.consoleUnlockWord.clear();
        g_gameFlow.EndNetworkGame();
        g_clientLink.ReleaseAndClose();
        g_gameFlow.party.Clear(true);
        GameFlowTest::TearDown();
    }
    // The hero records of a party: prototype and name.
    static std::vector<std::string> Heroes(const CParty& party)
    {
        std::vector<std::string> heroes;
        for (const CPartyHero& hero : party.heroes)
            heroes.push_back(hero.prototype + " " + hero.name);
        return heroes;
    }
};

TEST_F(ConsoleNetworkGameTest, ServerHostsTheZoneWithAHeroOfItsOwn)
{
    ExecuteConsoleLine("server Tz1N");
    NetworkFrames(10);
    ASSERT_EQ(g_worldServer.zoneName, "Tz1N");
    EXPECT_EQ(g_worldServer.connectionMode, CGameFlow::kConnectHost);
    CPlayer* player = LocalServerPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Heroes(player->party), std::vector<std::string>{"Human Hero Serv"});
    EXPECT_FALSE(player->ownedUnits.empty()) << "the hero stands in the hosted zone";
}

// Outside a network game, which is the only time the console takes developer commands, no client
// endpoint can reach a host: the game goes back to the main menu, and the local player holds the
// joining party for its next login.
TEST_F(ConsoleNetworkGameTest, JoinGivesTheLocalPlayerAHeroOfItsOwn)
{
    ExecuteConsoleLine("join 127.0.0.1");
    Frame();
    EXPECT_EQ(g_worldServer.gameMode, CGameFlow::kGameMainMenu);
    CPlayer* local = g_worldClient.GetLocalPlayer();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(Heroes(local->party), std::vector<std::string>{"Human Hero Guest"});
    ASSERT_NE(g_worldClient.GetPlayerClient(), nullptr);
    EXPECT_EQ(g_worldClient.GetPlayerClient()->uploadParty, 1) << "the party goes with the login";
}

} // namespace
