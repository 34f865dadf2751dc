#include "app/NetworkSession.h"

#include <algorithm>
#include <fstream>

#include "core/base/StringHelpers.h"
#include "game/players/Player.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/QuestDatabase.h"
#include "game/server/WorldServer.h"
#include "net/Network.h"
#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"
#include "world/items/Item.h"

namespace {

// The text keys of the message window's network events, by event type.
const char* const kEventKeys[] = {
    "lmp_player_connected", "lmp_player_disconnected", "lmp_player_kicked",   "lmp_player_banned",
    "lmp_player_lost_connection", "lmp_quest_taken",    "lmp_quest_canceled", "lmp_quest_completed",
    "lmp_zone_enabled",     "lmp_zone_disabled",        "lmp_trade_requested", "lmp_trade_canceled",
    "reserved_02",
};

// A quest file name as the network may name it: nothing that leaves the quests folder.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name.find("..") == std::string::npos &&
           std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':'; });
}

class CGameNetworkSession : public CNetSessionGame {
public:
    bool RunsGameClient() override { return IsAlive(g_clientLink.Get()); }
    bool RunsGameServer() override { return IsAlive(g_serverLink.Get()); }

    void SetNetworkZone(const std::string& zone) override
    {
        // The name comes from a peer (the administrator's command): a zone of the installation,
        // never a path.
        if (!zone.empty() && !IsPlainName(zone)) {
            NetOut() << "Ignoring the network zone " << zone << "\n";
            return;
        }
        m_Zone = zone;
        NetOut() << "Network zone: " << (zone.empty() ? "none" : zone) << "\n";
    }
    void StartNetworkQuest(const std::string& name) override { m_Quest = name; }
    std::string GetNetworkQuestTitle() override { return m_Quest; }

    bool FindNetworkQuestRecord(const std::string& name, CNetQuestRecord& record) override
    {
        const CBriefingRecord* briefing = g_questDatabase.FindBriefing(name);
        if (briefing == nullptr) {
            return false;
        }
        record.variables.assign(briefing->giveQuests.begin(), briefing->giveQuests.end());
        record.items.assign(briefing->giveItems.begin(), briefing->giveItems.end());
        record.rewards[0] = briefing->experience;
        record.rewards[1] = briefing->money;
        return true;
    }
    void ForgetNetworkQuests() override { m_Registered.clear(); }
    std::vector<std::string> ListNetworkQuests(int, const std::string& lastTaken) override
    {
        std::vector<std::string> names;
        for (const CQuestRecord& quest : g_questDatabase.Quests()) {
            if (g_questDatabase.FindBriefing(quest.name + "_1") != nullptr) {
                names.push_back(quest.name);
            }
        }
        if (names.size() > 1) {
            std::erase(names, lastTaken);
        }
        return names;
    }
    void RegisterNetworkQuest(const std::string& name) override
    {
        m_Registered.push_back(name);
        // The host sends the quest's file to players who lack it.
        if (!IsAlive(g_serverLink.Get()) || !IsPlainName(name)) {
            return;
        }
        std::ifstream file(QuestFilePath(name + ".qst"), std::ios::binary);
        if (file) {
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            g_serverLink->PublishQuestFile(name + ".qst", bytes);
        }
    }
    std::string FormatNetEventText(int type, const std::string& argument) override
    {
        const int count = static_cast<int>(sizeof kEventKeys / sizeof kEventKeys[0]);
        const std::string key = type >= 0 && type < count ? kEventKeys[type] : "reserved_02";
        return argument.empty() ? key : key + " " + argument;
    }
    std::string GetMasterServerName() override { return g_settings.masterServerName; }

    void OnNetworkConnected() override
    {
        if (CNetClient* client = g_clientLink.Get()) {
            client->GetOwnRecord()->m_Status = 1;
            client->GetOwnRecord()->RaiseVersion();
        }
        g_gameFlow.SetNetworkGame(true);
    }
    void CallTopScreenHook(int) override {}
    void AddChatMessage(const std::string& text, int) override { NetOut() << text << "\n"; }
    void OnQuestStateAdded(const std::string& text) override { m_QuestStates.push_back(text); }
    void OnQuestStateRemoved(const std::string& text) override { std::erase(m_QuestStates, text); }
    void InitNetworkQuests(const std::vector<std::pair<std::string, float>>& variables) override { m_Variables = variables; }
    bool HasQuestFile(const std::string& name) override
    {
        return IsPlainName(name) && std::ifstream(QuestFilePath(name)).good();
    }
    void StoreQuestFile(const std::string& name, const std::vector<uint8_t>& bytes) override
    {
        if (!IsPlainName(name)) {
            return;
        }
        std::ofstream file(QuestFilePath(name), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    bool ApplyPartyOperation(int type, int32_t value, const std::string& text) override
    {
        CPlayer* player = g_worldServer.GetPlayer(0);
        if (player == nullptr || !g_worldServer.zoneLoaded) {
            return false;
        }
        switch (type) {
        case 0:
            g_worldServer.GiveExperience(player, static_cast<float>(value));
            break;
        case 1:
            player->party.money += value;
            break;
        case 2:
            if (CItem* item = g_worldServer.CreateItemByName(text)) {
                player->AddItems(std::vector<CItem*>{item}, 0);
            }
            break;
        default:
            // Removing items by name and the quest items waits for the party's item rules.
            NetOut() << "Party operation " << type << " is not applied\n";
            break;
        }
        return true;
    }
    void ShowExchangePreview(const CNetTradeSide&) override {}
    void FinishTrade(const CNetTradeSide&, const CNetTradeSide&) override {}
    void UpdateNetworkFlag() override { g_gameFlow.SetNetworkGame(IsAlive(g_clientLink.Get())); }

private:
    static std::string QuestFilePath(const std::string& name) { return g_appPaths.workPath + "quests/" + name; }

    std::string m_Zone;
    std::string m_Quest;
    std::vector<std::string> m_Registered;
    std::vector<std::string> m_QuestStates;
    std::vector<std::pair<std::string, float>> m_Variables;
};

CGameNetworkSession g_networkSession;

} // namespace

void InstallNetworkSession()
{
    SetNetSessionGame(&g_networkSession);
}

bool HostNetworkGame(int sessionKind, const std::string& sessionName, int maxPlayers, const std::string& password,
                     bool advertise, int32_t installationId)
{
    CNetLink::SetReportStream(&NetOut());
    g_serverLink.ReleaseAndClose();
    g_serverLink.Assign(NewSharedObject<CNetServer>(sessionKind));
    if (!g_serverLink->GetSocket().IsOpen()) {
        g_serverLink.ReleaseAndClose();
        return false;
    }
    g_worldServer.serverLink = g_serverLink.Get();
    g_clientLink.ReleaseAndClose();
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    g_clientLink->m_SessionKind = sessionKind;
    g_clientLink->GetOwnRecord()->m_Host = 1;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    const std::vector<uint8_t> field = CNetClient::MakePasswordField(password);
    g_clientLink->Connect(CNetAddress::FromIp(loopback, CNetServer::kGamePort), field.data(), field.size());
    g_serverLink->SetHostClientPort(g_clientLink->GetSocket().GetLocalPort());
    g_serverLink->SetSessionName(sessionName.empty() ? "Server" : sessionName);
    g_serverLink->SetMaxPlayers(maxPlayers);
    g_serverLink->SetPassword(password);
    g_serverLink->SetAdvertise(advertise);
    g_serverLink->SetInstallationId(installationId);
    return true;
}

void JoinNetworkGame(const CNetAddress& address, const std::string& password)
{
    if (!g_clientLink) {
        g_clientLink.Assign(NewSharedObject<CNetClient>());
    }
    const std::vector<uint8_t> field = CNetClient::MakePasswordField(password);
    g_clientLink->Connect(address, field.data(), field.size());
}

void PrepareNetworkClient(const std::string& name, const std::string& secondName)
{
    CNetLink::SetReportStream(&NetOut());
    g_worldServer.serverLink = nullptr;
    g_serverLink.ReleaseAndClose();
    g_clientLink.ReleaseAndClose();
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    CSessionPlayerRecord* record = g_clientLink->GetOwnRecord();
    record->m_Name = name.empty() ? "Bug" : name;
    record->m_SecondName = secondName.empty() ? "Human Hero" : secondName;
    record->m_Status = 1;
}
