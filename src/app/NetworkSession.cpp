#include "app/NetworkSession.h"

#include <algorithm>
#include <fstream>

#include "app/ConsoleCommands.h"
#include "client/WorldClient.h"
#include "core/base/StringHelpers.h"
#include "game/players/Player.h"
#include "game/players/PlayerServer.h"
#include "game/server/AppPaths.h"
#include "game/server/GameFlow.h"
#include "game/server/QuestDatabase.h"
#include "game/server/WorldServer.h"
#include "net/Network.h"
#include "runtime/ConsoleStream.h"
#include "runtime/Settings.h"
#include "ui/camp/ExchangeSession.h"
#include "ui/framework/Interface3D.h"
#include "world/items/Item.h"

namespace {

// A quest file name as the network may name it: nothing that leaves the quests folder.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name.find("..") == std::string::npos &&
           std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':'; });
}

// The first of the player's items that equals an item made from the name goes.
void RemoveItemLike(CPlayer& player, const std::string& name)
{
    CInstanceRef<CItem> made(g_worldServer.CreateItemByName(name));
    if (!made)
        return;
    for (const CInstanceRef<CItem>& held : player.items) {
        if (held && held->IsSame(*made)) {
            player.RemoveItem(held->GetKey());
            return;
        }
    }
}

// A network quest that ends takes its quest items back: out of the party's inventory, then out of
// the player's items, each told to the player.
void RemoveQuestItems(CPlayer& player)
{
    player.party.RemoveQuestItems();
    std::vector<int32_t> keys;
    for (const CInstanceRef<CItem>& held : player.items)
        if (held && held->GetClassId() == ClassId::CItemQuest)
            keys.push_back(held->GetKey());
    for (int32_t key : keys)
        player.RemoveItem(key);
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
        NetOut() << "Network zone: " << (zone.empty() ? "none" : zone) << "\n";
        g_gameFlow.SetNetworkZone(zone);
    }
    // Registers the quest (its texts) and starts it here: its registry and its zone join the game's.
    void StartNetworkQuest(const std::string& name) override { g_gameFlow.LoadQuestFolder(name); }
    std::string GetNetworkQuestTitle() override { return g_gameFlow.GetNetworkQuestTitle(); }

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
    void ForgetNetworkQuests() override { g_gameFlow.RemoveQuestTexts(); }
    std::vector<std::string> ListNetworkQuests(int sessionKind, const std::string& lastTaken) override
    {
        std::vector<std::string> names;
        // The quest packs of the maps folder: one quest per map of the session's island class.
        if (!g_gameFlow.networkQuests.empty()) {
            g_gameFlow.ChooseNetworkQuests(names, sessionKind, lastTaken);
            return names;
        }
        // Without packs, the quests of the game database that have a network briefing.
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
    // On the host, adding the quest's texts also sends its pack to the players who lack it.
    void RegisterNetworkQuest(const std::string& name) override { g_gameFlow.LoadQuestTexts(name); }
    // The message window's line of a network event, in the host's texts.
    std::string FormatNetEventText(int type, const std::string& argument) override
    {
        return ::FormatNetEventText(type, argument.c_str());
    }
    std::string GetMasterServerName() override { return g_settings.masterServerName; }

    // Accepted by the server: the network game starts in this program's own start zone, whether
    // it hosts or joined. The menu's world, paused under the multiplayer screens, is let go.
    void OnNetworkConnected() override
    {
        g_gameFlow.Server().SetPaused(false);
        g_gameFlow.StartNetworkGame();
    }
    void CallTopScreenHook(int code) override { g_interface.CallTopScreenHook(code != 0); }
    void AddChatMessage(const std::string& text, int type) override { g_interface.AddChatMessage(text.c_str(), type); }
    void OnQuestStateAdded(const std::string& text) override { g_gameFlow.AddNetworkQuest(text); }
    void OnQuestStateRemoved(const std::string& text) override { g_gameFlow.RemoveNetworkQuest(text); }
    void InitNetworkQuests(const std::vector<std::pair<std::string, float>>&) override { g_gameFlow.InitNetworkQuests(); }
    bool HasQuestFile(const std::string& name) override { return QuestFileExists(name); }
    void StoreQuestFile(const std::string& name, const std::vector<uint8_t>& bytes) override { WriteQuestFile(name, bytes); }
    bool ApplyPartyOperation(int type, int32_t value, const std::string& text) override
    {
        // Only while the local player is in play in a briefing zone: the operations wait otherwise.
        CPlayer* player = g_worldServer.GetPlayer(0);
        auto* end = player != nullptr ? dynamic_cast<CPlayerServer*>(player->GetConnection()) : nullptr;
        if (g_worldServer.gameMode != CGameFlow::kGameBriefing || end == nullptr ||
            end->state != CPlayerServer::kInWorld || !g_worldServer.zoneLoaded) {
            return false;
        }
        switch (type) {
        case 0:
            g_worldServer.GiveExperience(player, static_cast<float>(value));
            break;
        case 1:
            player->party.money += value;
            // The player hears of the new money.
            player->AddItems(std::vector<CItem*>{}, 0);
            break;
        case 2:
            if (CItem* item = g_worldServer.CreateItemByName(text)) {
                player->AddItems(std::vector<CItem*>{item}, 0);
            }
            break;
        case 3:
            RemoveItemLike(*player, text);
            break;
        case 4:
            RemoveQuestItems(*player);
            break;
        default:
            NetOut() << "Ignoring party operation " << type << "\n";
            break;
        }
        return true;
    }
    // The exchange screen's parties follow the endpoint's offers.
    void ShowExchangePreview(const CNetTradeSide& offered) override { g_exchangeSession.ShowPreview(offered); }
    void FinishTrade(const CNetTradeSide& received, const CNetTradeSide& given,
                     const std::vector<uint8_t>& partyAtConfirmation) override
    {
        g_exchangeSession.FinishTrade(received, given, partyAtConfirmation);
    }
    void UpdateNetworkFlag() override { g_gameFlow.UpdateNetworkGameVariable(); }

};

CGameNetworkSession g_networkSession;

} // namespace

void InstallNetworkSession()
{
    SetNetSessionGame(&g_networkSession);
}

void InstallNetworkConsoleTargets(CConsoleTargets& targets)
{
    // Only the administrator of a session that is up may pick players to kick or ban.
    targets.canSelectForKick = [] {
        const CNetClient* client = g_clientLink.Get();
        return client != nullptr && !client->IsClosed() && client->GetState() == CNetClientLink::kActive &&
               client->GetOwnRecord()->m_Host != 0;
    };
    targets.sendTextMessage = [](int code, const std::string& text) {
        CNetClient* client = g_clientLink.Get();
        if (client == nullptr || client->IsClosed())
            return false;
        client->SendTextMessage(code, text);
        return true;
    };
    targets.disconnect = [] { g_worldClient.DisconnectLocalPlayer(); };
    targets.setClientTraffic = [](int value) {
        if (CPlayer* player = g_worldClient.GetLocalPlayer())
            player->netLog = value;
    };
    targets.setServerTraffic = [](int value) {
        if (CPlayer* player = g_worldServer.GetPlayer(0))
            player->netLog = value;
    };
}
