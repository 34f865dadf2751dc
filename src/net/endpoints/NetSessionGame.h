// What the network endpoints ask of the game: the game flow's quests and zones, the interface's
// message window and hooks, and the local party. The game implements it once; the endpoints reach
// it through the pointer set at start-up, and do nothing of the game's while none is set.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One side of an item exchange: the money and each item's data as the exchange screen wrote it.
struct CNetTradeSide {
    int32_t money = 0;
    std::vector<std::vector<uint8_t>> items;
};

// The network's view of a quest record: its start variables, its items and its two rewards.
struct CNetQuestRecord {
    std::vector<std::string> variables;
    std::vector<std::string> items;
    float rewards[2] = {0.0f, 0.0f};
};

class CNetSessionGame {
public:
    virtual ~CNetSessionGame() = default;

    // --- the host's side
    // Whether this process also runs a game client (not a dedicated server).
    virtual bool RunsGameClient() = 0;
    virtual void SetNetworkZone(const std::string& zone) = 0;
    virtual void StartNetworkQuest(const std::string& name) = 0;
    virtual std::string GetNetworkQuestTitle() = 0;
    // The record of a quest record name (a quest name followed by "_1" or "_3"); false when none.
    virtual bool FindNetworkQuestRecord(const std::string& name, CNetQuestRecord& record) = 0;
    virtual void ForgetNetworkQuests() = 0;
    // The network quests of a session kind, the quest taken last left out when others exist.
    virtual std::vector<std::string> ListNetworkQuests(int sessionKind, const std::string& lastTaken) = 0;
    // Registers the quest; on the host this also publishes its quest file.
    virtual void RegisterNetworkQuest(const std::string& name) = 0;
    // The message window's text of a network event with its argument.
    virtual std::string FormatNetEventText(int type, const std::string& argument) = 0;
    // The master server's "host[:port]"; empty when none is set.
    virtual std::string GetMasterServerName() = 0;

    // --- the player's side
    // Whether this process also hosts the game (its server started the quest itself).
    virtual bool RunsGameServer() = 0;
    virtual void OnNetworkConnected() = 0;
    // The top screen's network hook (1: the players changed, 0: a player's entry changed).
    virtual void CallTopScreenHook(int code) = 0;
    virtual void AddChatMessage(const std::string& text, int type) = 0;
    virtual void OnQuestStateAdded(const std::string& text) = 0;
    virtual void OnQuestStateRemoved(const std::string& text) = 0;
    // Rebuilds the local quest variables from the ones the server published.
    virtual void InitNetworkQuests(const std::vector<std::pair<std::string, float>>& variables) = 0;
    virtual bool HasQuestFile(const std::string& name) = 0;
    virtual void StoreQuestFile(const std::string& name, const std::vector<uint8_t>& bytes) = 0;
    // Applies a party operation to the local player; false (it waits) while the player is not in
    // play in a loaded zone.
    virtual bool ApplyPartyOperation(int type, int32_t value, const std::string& text) = 0;
    // The other player's offer as it now stands, for the exchange screen's preview.
    virtual void ShowExchangePreview(const CNetTradeSide& offered) = 0;
    // Both players confirmed these two offers: the screen applies the trade, from the player's party
    // as it was given at that confirmation (the bytes the game handed to the confirmation).
    virtual void FinishTrade(const CNetTradeSide& received, const CNetTradeSide& given,
                             const std::vector<uint8_t>& partyAtConfirmation) = 0;
    // Refreshes the game flow's network-game flag; called after every network pump.
    virtual void UpdateNetworkFlag() = 0;
};

void SetNetSessionGame(CNetSessionGame* game);
CNetSessionGame* GetNetSessionGame();
