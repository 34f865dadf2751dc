// A network session game that asks nothing of any world: the endpoints of network and interface
// tests run their protocol over it. The master server's name is the test's to set; a test that
// needs one answer of its own overrides it.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "net/endpoints/NetSessionGame.h"

class CQuietSessionGame : public CNetSessionGame {
public:
    bool RunsGameClient() override { return true; }
    void SetNetworkZone(const std::string&) override {}
    void StartNetworkQuest(const std::string&) override {}
    std::string GetNetworkQuestTitle() override { return "The crypt"; }
    bool FindNetworkQuestRecord(const std::string&, CNetQuestRecord&) override { return false; }
    void ForgetNetworkQuests() override {}
    std::vector<std::string> ListNetworkQuests(int, const std::string&) override { return {}; }
    void RegisterNetworkQuest(const std::string&) override {}
    std::string FormatNetEventText(int, const std::string& argument) override { return argument; }
    std::string GetMasterServerName() override { return master; }
    bool RunsGameServer() override { return false; }
    void OnNetworkConnected() override {}
    void CallTopScreenHook(int) override {}
    void AddChatMessage(const std::string&, int) override {}
    void OnQuestStateAdded(const std::string&) override {}
    void OnQuestStateRemoved(const std::string&) override {}
    void InitNetworkQuests(const std::vector<std::pair<std::string, float>>&) override {}
    bool HasQuestFile(const std::string&) override { return true; }
    void StoreQuestFile(const std::string&, const std::vector<uint8_t>&) override {}
    bool ApplyPartyOperation(int, int32_t, const std::string&) override { return true; }
    void ShowExchangePreview(const CNetTradeSide&) override {}
    void FinishTrade(const CNetTradeSide&, const CNetTradeSide&, const std::vector<uint8_t>&) override {}
    void UpdateNetworkFlag() override {}

    std::string master;
};
