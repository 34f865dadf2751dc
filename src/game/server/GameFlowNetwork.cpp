// The network game flow of the controller: the two endpoints, hosting and joining, the zones that
// the network orders, the two-call zone change of a network game and the values kept in step with
// it. The host's program runs the server world for everybody and plays through its own client,
// which joins its own server over the loopback like any other player.
#include "game/server/GameFlow.h"

#include <algorithm>

#include "core/streams/MemoryStream.h"
#include "game/players/MapList.h"
#include "game/players/Party.h"
#include "game/players/PartyStore.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerServer.h"
#include "game/players/SaveBlock.h"
#include "game/server/GameDatabase.h"
#include "game/server/GameFlowFiles.h"
#include "game/server/WorldServer.h"
#include "net/Network.h"
#include "platform/FileSystem.h"
#include "platform/Socket.h"
#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"

namespace {

// How logins find their party: the local game's stored party, or the party a player uploads.
constexpr int32_t kLocalServerMode = 1;
constexpr int32_t kHostedServerMode = 2;
// The personage's hero in a network game always has this unit key.
constexpr int32_t kPersonageHeroKey = 1000011214;
// The port that the host-information record names (informational: clients reconnect through the
// endpoint they already have).
constexpr uint16_t kHostInfoPort = 8000;
// Every exit of a hosted network zone leads to this pseudo zone.
const char* const kNetworkExitZone = "MPGame1";
const char* const kNetworkGameVariable = "z.MPGame1";
// The start zones of the four start kinds (zones of the network map list, data/README.md).
const char* const kNetworkStartZones[4] = {"Tz1N", "Tz2N", "Tz3N", "Tz4N"};
// A zone state file larger than this is not read.
constexpr uint64_t kMaxNetworkZoneStateBytes = 64u << 20;

CNetServer* OpenServer()
{
    CNetServer* server = g_serverLink.Get();
    return server != nullptr && !server->IsClosed() ? server : nullptr;
}

CNetClient* OpenClient()
{
    CNetClient* client = g_clientLink.Get();
    return client != nullptr && !client->IsClosed() ? client : nullptr;
}

void RaiseOwnState(int32_t state)
{
    if (CNetClient* client = g_clientLink.Get()) {
        client->GetOwnRecord()->m_Status = state;
        client->GetOwnRecord()->RaiseVersion();
    }
}

CHostInfoMessage* ReceivedHostInfo()
{
    CNetClient* client = OpenClient();
    CHostInfoMessage* info = client != nullptr ? client->GetHostInfo() : nullptr;
    return IsAlive(info) ? info : nullptr;
}

// A network game's party store holds the personage in the start zone: the party that the start
// zone takes whenever this program plays it.
void StoreNetworkPersonage(const std::string& startZone)
{
    g_partyStore.ResetNetworkGame();
    CParty& current = g_partyFileList.current;
    if (current.heroes.size() == 1)
        current.heroes[0].unitKey = kPersonageHeroKey;
    current.zone = startZone;
    current.values.Set(kNetworkGameVariable, 1.0f);
    g_partyStore.StoreNamedParty(current);
}

} // namespace

bool CGameFlow::IsNetworkGame() const
{
    return OpenClient() != nullptr;
}

void CGameFlow::HostNetworkGame(const std::string& serverName, int32_t serverValue, int32_t startKind,
                                const std::string& password, bool noMasterServer, int32_t secondServerValue)
{
    BuildNetworkQuestList();
    CNetLink::SetReportStream(&NetOut());
    g_serverLink.ReleaseAndClose();
    g_serverLink.Assign(NewSharedObject<CNetServer>(startKind, networkPort));
    Server().serverLink = g_serverLink.Get();
    if (!g_serverLink->GetSocket().IsOpen())
        NetOut() << "The game port " << networkPort << " cannot be opened\n";
    g_clientLink.ReleaseAndClose();
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    const uint8_t loopback[4] = {127, 0, 0, 1};
    const uint16_t port = static_cast<uint16_t>(networkPort > 0 ? networkPort : g_serverLink->GetSocket().GetLocalPort());
    const std::vector<uint8_t> field = CNetClient::MakePasswordField(password);
    g_clientLink->Connect(CNetAddress::FromIp(loopback, port), field.data(), field.size());
    // Only the host's own client, from its own loopback port, may claim the administrator flag.
    g_serverLink->SetHostClientPort(g_clientLink->GetSocket().GetLocalPort());
    g_clientLink->GetOwnRecord()->m_Host = 1;
    g_serverLink->SetSessionName(serverName.empty() ? "Server" : serverName);
    // The players of the session: the endpoint's own limit unless the value is a count within it.
    if (serverValue >= 1 && serverValue <= g_serverLink->GetMaxPlayers())
        g_serverLink->SetMaxPlayers(serverValue);
    if (!password.empty())
        g_serverLink->SetPassword(password);
    g_serverLink->SetAdvertise(!noMasterServer);
    g_clientLink->m_SessionKind = startKind;
    g_serverLink->SetInstallationId(secondServerValue);
    PrepareNetworkGame();
}

bool CGameFlow::ConnectToHost(const std::string& hostAddress, const std::string& password)
{
    CNetClient* client = OpenClient();
    CNetAddress address;
    if (client == nullptr || !address.Parse(hostAddress, CNetClientLink::kGamePort))
        return false;
    const std::vector<uint8_t> field = CNetClient::MakePasswordField(password);
    client->Connect(address, field.data(), field.size());
    return true;
}

void CGameFlow::JoinNetworkGame()
{
    CNetLink::SetReportStream(&NetOut());
    Server().serverLink = nullptr;
    g_serverLink.ReleaseAndClose();
    g_clientLink.ReleaseAndClose();
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    PrepareNetworkGame();
}

void CGameFlow::PrepareNetworkGame()
{
    SelectGameDatabase(true);
    CParty& current = g_partyFileList.current;
    current.values.Clear();
    current.RemoveQuestItems();
    if (CNetClient* client = g_clientLink.Get()) {
        CSessionPlayerRecord* record = client->GetOwnRecord();
        if (current.heroes.size() == 1) {
            record->m_Name = current.heroes[0].name;
            record->m_SecondName = current.heroes[0].prototype;
        } else {
            record->m_Name = "Bug";
            record->m_SecondName = "Human Hero";
        }
        record->m_Status = 1;
        record->RaiseVersion();
    }
}

void CGameFlow::CloseNetworkEndpoints()
{
    if (host != nullptr)
        host->SetInterfaceNetworkGame(false);
    if (Server().serverLink == g_serverLink.Get())
        Server().serverLink = nullptr;
    // Logins find their party in the store again, as in a single-player game.
    Server().serverMode = kLocalServerMode;
    g_serverLink.ReleaseAndClose();
    g_clientLink.ReleaseAndClose();
}

void CGameFlow::EndNetworkGame()
{
    CloseNetworkEndpoints();
    SelectGameDatabase(false);
}

void CGameFlow::ResetClientEndpoint()
{
    // A fresh client for the same personage: the lost one cannot connect again.
    std::string name;
    std::string secondName;
    if (g_clientLink) {
        name = g_clientLink->GetOwnRecord()->m_Name;
        secondName = g_clientLink->GetOwnRecord()->m_SecondName;
    }
    g_clientLink.ReleaseAndClose();
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    g_clientLink->GetOwnRecord()->m_Name = name;
    g_clientLink->GetOwnRecord()->m_SecondName = secondName;
    g_clientLink->GetOwnRecord()->m_Status = 1;
}

void CGameFlow::ResetNetworkEndpoints()
{
    CNetLink::SetReportStream(&NetOut());
    if (Server().serverLink == g_serverLink.Get())
        Server().serverLink = nullptr;
    g_serverLink.ReleaseAndClose();
    g_clientLink.ReleaseAndClose();
    g_clientLink.Assign(NewSharedObject<CNetClient>());
}

std::string CGameFlow::GetNetworkStartZone() const
{
    const int32_t kind = g_clientLink ? g_clientLink->m_SessionKind : 0;
    return kNetworkStartZones[kind >= 1 && kind <= 3 ? kind : 0];
}

void CGameFlow::StartNetworkGame()
{
    const std::string start = GetNetworkStartZone();
    StoreNetworkPersonage(start);
    OrderGoToZone(start, 0);
    exitPending = 0;
    RaiseOwnState(1);
    if (host != nullptr)
        host->SetInterfaceNetworkGame(true);
}

void CGameFlow::SetNetworkZone(const std::string& zone)
{
    ClearFolder(GetCurrentSavesFolder());
    networkZone = zone;
    // A host without a playing client starts the ordered zone at once.
    if (OpenServer() != nullptr && OpenClient() == nullptr && !zone.empty())
        StartNetworkZone(zone);
}

bool CGameFlow::StartNetworkZone(const std::string& zone)
{
    CWorldServer& world = Server();
    if (host != nullptr)
        host->SetServerAnswerAwaited();
    const CMapZone* record = g_mapList.FindZone(zone);
    if (record == nullptr || record->kind != ZoneKind::Game) {
        NetOut() << "No game zone " << zone << " to host\n";
        return false;
    }
    world.ResetGameState();
    const std::string stateFile = GetCurrentSavesFolder() + zone + ".sav";
    std::vector<uint8_t> bytes;
    if (platform::ReadWholeFile(stateFile, bytes, kMaxNetworkZoneStateBytes)) {
        CMemoryStream file;
        file.Write(bytes.data(), static_cast<int>(bytes.size()));
        file.Seek(0);
        CMemoryStream state;
        std::string error;
        if (!ReadSaveBlock(state, kZoneStateBlockType, kSaveBlockVersion, kOldestSaveBlockVersion, file, &error) ||
            world.LoadSave(state, nullptr, &error) == 0) {
            NetOut() << "The state of zone " << zone << " does not load: " << error << "\n";
            return false;
        }
    } else {
        if (!world.NewZone(record->mapFile + ".mpr", record->objectsFile + ".mob", zone.c_str()))
            return false;
        world.SetTimeOfDay(4.0f);
    }
    std::vector<SZoneExit> exits = ToZoneExits(record->exits);
    for (SZoneExit& exit : exits)
        exit.zoneName = kNetworkExitZone;
    world.SetZoneExits(exits);
    world.SetWeatherKind(record->weatherKind);
    world.SetSkyKind(record->skyKind);
    world.gameMode = CWorldServer::kModeGameZone;
    world.SetConnectionMode(CWorldServer::kConnectionHost);
    // Every player of a hosted zone, the host's own client too, logs in with the party it uploads.
    world.serverMode = kHostedServerMode;
    if (g_serverLink)
        world.serverLink = g_serverLink.Get();
    g_settings.drawVisibleOnly = 1;
    if (CNetServer* server = OpenServer()) {
        uint8_t ip[4] = {};
        if (platform::GetLocalHostAddress(ip)) {
            server->DropHostInfo();
            CHostInfoMessage* info = server->MakeHostInfo();
            info->m_HostAddress = FormatNetAddressText(CNetAddress::FromIp(ip, kHostInfoPort));
            info->m_Zone = zone;
            info->RaiseVersion();
            server->NotifyPlayers(kNetEventZoneEnabled, zone);
        }
        // The zone's own objects, when it has a file of them (a missing one is no fault here).
        if (!world.FindZoneFile(zone + ".mob").empty())
            world.LoadMap(zone + ".mob");
    }
    return true;
}

void CGameFlow::LeaveNetworkZone()
{
    CWorldServer& world = Server();
    CNetServer* server = OpenServer();
    if (exitPending == 0) {
        // The players in the zone wait for the host's next one, however long the change takes.
        if (server != nullptr)
            server->HoldPeersForZoneChange();
        // The party to carry: the live one when it stands in the world, else the personage's. The
        // main menu's zone has a player without heroes: from there the personage goes.
        CParty carried;
        CPlayer* player = world.GetPlayer(0);
        auto* end = player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr;
        if (end != nullptr && end->deployed && !player->party.heroes.empty()) {
            world.UpdatePartyFromUnits(*player);
            carried.Assign(player->party);
            world.EmptyPartyInventory(*player);
        } else {
            carried.Assign(g_partyFileList.current);
        }
        carried.zone = networkZone;
        RaiseOwnState(3);
        if (server != nullptr) {
            OrderHostZone(networkZone, carried);
        } else if (CHostInfoMessage* info = ReceivedHostInfo()) {
            carried.zone = info->m_Zone;
            OrderJoinGame(info->m_HostAddress, carried);
        }
        exitPending = 1;
        return;
    }
    RaiseOwnState(1);
    if (host != nullptr)
        host->SetServerAnswerAwaited();
    TravelToZone(GetNetworkStartZone(), 0);
    if (server != nullptr) {
        CHostInfoMessage* info = server->MakeHostInfo();
        if (IsAlive(info) && !info->m_Zone.empty())
            server->NotifyPlayers(kNetEventZoneDisabled, info->m_Zone);
        server->DropHostInfo();
    }
    exitPending = 0;
}

void CGameFlow::SaveNetworkProfile()
{
    if (!IsNetworkGame() || host == nullptr)
        return;
    // The main menu's player has no heroes: its party is no personage and must not replace one.
    CPlayer* local = host->GetLocalPlayer();
    if (local == nullptr || local->party.heroes.empty())
        return;
    g_partyFileList.current.Assign(local->party);
    g_partyStore.StoreNamedParty(local->party);
    if (!g_partyFileList.further.empty() && !g_partyFileList.folder.empty())
        g_partyFileList.current.SaveFile(g_partyFileList.folder, g_partyFileList.further);
    InitNetworkQuests();
}

void CGameFlow::OnNetworkZoneLoaded()
{
    if (!IsNetworkGame())
        return;
    InitNetworkQuests();
    if (CNetClient* client = g_clientLink.Get(); client != nullptr && client->GetOwnRecord()->m_Status == 3)
        RaiseOwnState(0);
}

void CGameFlow::UpdateNetworkGameVariable()
{
    CPlayer* local = host != nullptr ? host->GetLocalPlayer() : nullptr;
    if (local == nullptr)
        return;
    CVarMap& values = local->party.values;
    const bool clientOpen = OpenClient() != nullptr;
    CNetServer* server = OpenServer();
    if (!clientOpen)
        return;
    bool set = false;
    if (server == nullptr) {
        set = ReceivedHostInfo() == nullptr;
    } else if (exitPending != 0) {
        set = Server().GetPlayerManager()->GetInstanceCount() > 1;
    } else {
        CNetClient* client = g_clientLink.Get();
        set = !IsAlive(client->GetCurrentQuest());
    }
    if (set)
        values.Set(kNetworkGameVariable, 1.0f);
    else
        values.Remove(kNetworkGameVariable);
}
