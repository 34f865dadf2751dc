/*
 * Runs one pending command per call: the ordering operations fill the command, its argument, flag
 * and party, and ProcessCommand carries it out. There the zone being left is saved first, then the
 * world is reset and the database chosen, and only then does the new zone, save or network game
 * start. StartZone does the common work of opening a local zone or the main menu, passing the
 * visiting party from the party store through EnterZone and back. The host is optional, so every
 * call to it is guarded and the server side runs without one.
 */
#include "game/server/GameFlow.h"

#include <cmath>
#include <ctime>

#include "core/base/ReportError.h"
#include "game/players/MapList.h"
#include "game/players/PartyStore.h"
#include "game/players/SaveBlock.h"
#include "game/server/AppPaths.h"
#include "game/server/GameDatabase.h"
#include "game/server/WorldServer.h"
#include "net/Network.h"
#include "platform/FileSystem.h"
#include "platform/NoCase.h"
#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"

CGameFlow g_gameFlow;

CGameFlow::CGameFlow() = default;
CGameFlow::~CGameFlow() = default;

CWorldServer& CGameFlow::Server()
{
    return server != nullptr ? *server : g_worldServer;
}

// --- Ordering operations ---

void CGameFlow::ExitToMainMenu()
{
    // The endpoints close at once, while the menu itself waits for ProcessCommand.
    CloseNetworkEndpoints();
    command = GameCommand::MainMenu;
}

void CGameFlow::EndSession()
{
    g_partyStore.Clear();
}

void CGameFlow::NewGame()
{
    command = GameCommand::NewGame;
}

void CGameFlow::OrderLoadGame(const std::string& saveName, int autoplay)
{
    command = GameCommand::LoadGame;
    argument = saveName;
    // Any nonzero autoplay becomes 1. The same field carries the entrance of a zone order, so its
    // meaning depends on the command.
    flag = autoplay != 0 ? 1 : 0;
}

void CGameFlow::OrderGoToZone(const std::string& zone, int32_t entrance)
{
    command = GameCommand::GoToZone;
    argument = zone;
    flag = entrance;
}

void CGameFlow::OrderJoinGame(const std::string& hostAddress, const CParty& joiningParty)
{
    command = GameCommand::JoinNetworkGame;
    argument = hostAddress;
    // The party is taken over now, because the command runs later and works from this member
    // alone.
    party.Assign(joiningParty);
}

void CGameFlow::OrderHostZone(const std::string& zone, const CParty& hostParty)
{
    command = GameCommand::HostNetworkGame;
    argument = zone;
    party.Assign(hostParty);
}

// --- Running the command ---

void CGameFlow::ProcessCommand()
{
    if (command == GameCommand::None)
        return;
    CWorldServer& world = Server();
    // A save that does not read whole is refused before anything of the running game changes.
    if (command == GameCommand::LoadGame) {
        std::string error;
        if (!CheckSaveGame(argument, error)) {
            UnfilteredOut() << "Cannot load " << argument << ": " << error << "\n" << std::flush;
            command = GameCommand::None;
            // This early return skips the end of the function, so the command is cleared and the
            // network ticked here as well.
            TickNetwork();
            return;
        }
    }
    // Leaving a game or briefing zone for another zone keeps the zone's state for the return.
    if (command == GameCommand::GoToZone) {
        // Both modes must be read before ResetGameState below. Main menu, edge and end modes save
        // nothing.
        const bool playing = world.gameMode == kGameZone || world.gameMode == kGameBriefing;
        if (world.connectionMode == kConnectLocal && playing) {
            CParty visitor;
            g_partyStore.LoadNamedParty(visitor);
            SaveZoneState(visitor);
            // SaveZoneState takes the party by non-const reference, so the party goes back to the
            // store to keep what was changed in it.
            g_partyStore.StoreNamedParty(visitor);
        } else if (world.connectionMode == kConnectHost && world.gameMode == kGameZone) {
            // The host keeps the zone's file; the visit markers belong to each player's own party.
            CParty discarded;
            SaveZoneState(discarded);
        }
    }
    if (host != nullptr)
        host->ResetInterface();
    world.ResetGameState();
    // The tables must be the right ones before any zone or save loads; a live client link selects
    // the network archive.
    SelectGameDatabase(g_clientLink && IsAlive(g_clientLink.Get()));

    // The test after the switch uses this copy, so it still sees the command being run if a called
    // operation orders another.
    const GameCommand running = command;
    switch (running) {
    case GameCommand::MainMenu:
        EndSession();
        if (host != nullptr)
            host->SetServerAnswerAwaited();
        StartZone("MainMenu", kGameMainMenu);
        break;
    case GameCommand::LoadGame:
        if (host != nullptr) {
            host->ConnectToLocalServer();
            host->SetPartyUpload(0);
        }
        world.SetConnectionMode(kConnectLocal);
        // The local player's connection is taken and answered before the game loads over it.
        for (int i = 0; i < 2; ++i) {
            if (host != nullptr)
                host->RunClientSegment();
            world.Tick();
        }
        LoadGame(argument);
        if (flag != 0) {
            if (host != nullptr)
                host->StartAutoplay("autoplay.apl");
            world.autoplay = true;
        }
        break;
    case GameCommand::NewGame: {
        if (host != nullptr) {
            host->ExecuteConsoleLine("exec autoexec.cfg");
            host->SetServerAnswerAwaited();
        }
        g_partyStore.ResetSinglePlayer();
        platform::CreateDirectory(GetSavesFolder());
        // The zone states of the previous game go before StartZone, so that the new game does not
        // enter its first zone with them.
        ClearFolder(GetCurrentSavesFolder());
        CParty newcomer;
        g_partyStore.LoadNamedParty(newcomer);
        // The freshly reset party names the zone in which the new game begins.
        const std::string zone = newcomer.zone;
        StartZone(zone, 0);
        break;
    }
    case GameCommand::GoToZone:
        StartZone(argument, 0);
        break;
    case GameCommand::JoinNetworkGame:
        if (host != nullptr)
            host->AssignLocalParty(party);
        world.ResetGameState();
        // When the host cannot connect, or there is none, a client link that is still alive starts
        // the network game from this side; with no live link the player lands in the main menu.
        if (host == nullptr || !host->ConnectToNetworkServer()) {
            if (g_clientLink && IsAlive(g_clientLink.Get())) {
                StartNetworkGame();
            } else {
                if (host != nullptr)
                    host->SetServerAnswerAwaited();
                StartZone("MainMenu", kGameMainMenu);
            }
        }
        break;
    case GameCommand::HostNetworkGame:
        StartNetworkZone(argument);
        if (host != nullptr) {
            host->AssignLocalParty(party);
            host->ConnectToLocalServer();
        }
        break;
    default:
        break;
    }
    // This comes after the switch because StartZone ends by setting the flag to 0.
    if ((running == GameCommand::JoinNetworkGame || running == GameCommand::HostNetworkGame) && host != nullptr)
        host->SetPartyUpload(1);
    // Clearing comes last, so an order posted while the command ran is dropped too.
    command = GameCommand::None;
    TickNetwork();
}

// Settles the zone's type first, then prepares the world for it, and only at the end sets the
// modes and connects the client. A type other than 0 is kept as given, except that "endofgame"
// always becomes kGameEnd and needs no map record.
void CGameFlow::StartZone(const std::string& zone, int32_t type)
{
    CWorldServer& world = Server();
    if (host != nullptr) {
        host->SetCursorShape(3);
        host->SetServerAnswerAwaited();
    }
    const CMapZone* record = nullptr;
    if (platform::EqualNoCase(zone, "endofgame"))
        type = kGameEnd;
    else
        record = g_mapList.FindZone(zone);
    world.ResetGameState();
    // Only type 0 is worked out from the record: an Edge zone, for example, gives kGameEdge, which
    // is 4.
    if (type == 0 && record != nullptr) {
        switch (record->kind) {
        case ZoneKind::Game: type = kGameZone; break;
        case ZoneKind::Edge: type = kGameEdge; break;
        case ZoneKind::Briefing: type = kGameBriefing; break;
        }
    }
    if (type != kGameMainMenu && type != kGameEnd && record == nullptr) {
        // In a network game the name comes from the host: its game ends, this program goes on.
        if (IsNetworkGame()) {
            NetOut() << "Zone " << zone << " not found: the network game ends\n";
            EndNetworkGame();
            EndSession();
            // The nested call cannot come back here, since the main menu type passes without a
            // record.
            StartZone("MainMenu", kGameMainMenu);
            return;
        }
        ReportError("Zone %s not found", zone.c_str());
        return;
    }
    world.SetTimeSpeed(static_cast<float>(g_settings.defaultTimeScale));
    int32_t connection = kConnectLocal;
    if (type == kGameMainMenu) {
        world.NewZone("ZoneMainMenuNew.mpr", "ZoneMainMenuNew.mob", nullptr);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The menu shows the computer's local time as a fraction of hours: 18:30 becomes 18.5.
        world.SetTimeOfDay(static_cast<float>(local.tm_hour) + static_cast<float>(local.tm_min) * (1.0f / 60.0f));
        connection = kConnectMainMenu;
    } else if (type != kGameEnd) {
        // A zone of this program's own: the login finds the party in the store, also between the
        // hosted zones of a network game.
        world.serverMode = 1;
        CParty visitor;
        g_partyStore.LoadNamedParty(visitor);
        EnterZone(visitor);
        // EnterZone may change the party, so it is stored again before its clock is used.
        g_partyStore.StoreNamedParty(visitor);
        // The party's "gtime" keeps growing past a day; the remainder is the hour, so 50.5 gives
        // 2.5.
        world.SetTimeOfDay(std::fmod(visitor.values.Get("gtime"), 24.0f));
        if (record != nullptr) {
            world.SetWeatherKind(record->weatherKind);
            world.SetSkyKind(record->skyKind);
        }
    }
    world.gameMode = type;
    if (type == kGameZone) {
        g_settings.drawVisibleOnly = 1;
        world.drawVisibleOnly = true;
    }
    // The connection mode is set before the client connects, so the client joins a world already
    // in its final mode.
    world.SetConnectionMode(connection);
    if (host != nullptr) {
        host->ConnectToLocalServer();
        host->SetPartyUpload(0);
    }
}

void CGameFlow::TravelToZone(const std::string& zone, int32_t entrance)
{
    if (host == nullptr)
        return;
    host->SetServerAnswerAwaited();
    // Nothing changes here yet: the zone change is ordered when the server answers.
    host->SendTravel(zone, entrance);
}

void CGameFlow::ReleaseLocalPort()
{
    if (host != nullptr)
        host->ReleaseLocalPort();
}

std::string GetSavesFolder()
{
    // The closing separator is part of the result, so callers append a name directly.
    return g_appPaths.workPath + "saves\\";
}

std::string GetCurrentSavesFolder()
{
    return GetSavesFolder() + "current\\";
}
