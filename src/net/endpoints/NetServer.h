// The host's end of a network game: the players and their public entries, the administrator, the
// event lines of every client's message window, the quest variables and the network quest, quest
// files sent on demand, party operations for one player, the item exchanges between players, bans,
// the password and the advertisement to the master server. The game protocol itself travels in the
// peers' byte streams, not here.
//
// Everything a client sends is checked against the peer it came from: a peer has one player, speaks
// only for that player, and what it can make the server keep or send on is bounded and rate-limited.
#pragma once
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "net/endpoints/NetSessionGame.h"
#include "net/link/NetServerLink.h"
#include "net/messages/ExchangeMessages.h"
#include "net/messages/QuestMessages.h"
#include "net/messages/SessionMessages.h"

// The event types of the message window.
enum NetEventType {
    kNetEventConnected = 0,
    kNetEventDisconnected = 1,
    kNetEventKicked = 2,
    kNetEventBanned = 3,
    kNetEventLostConnection = 4,
    kNetEventQuestTaken = 5,
    kNetEventQuestCanceled = 6,
    kNetEventQuestCompleted = 7,
    kNetEventZoneEnabled = 8,
    kNetEventZoneDisabled = 9,
    kNetEventTradeRequested = 10,
    kNetEventTradeCanceled = 11,
    kNetEventPaused = 12,
};

// A bucket of tokens: a burst, refilled at a steady rate by the link clock.
struct CNetTokenBucket {
    float tokens = 0.0f;
    double last = -1.0;
    bool Take(double now, float burst, float perSecond)
    {
        if (last < 0.0) {
            tokens = burst;
        } else {
            tokens = std::min(burst, tokens + static_cast<float>(now - last) * perSecond);
        }
        last = now;
        if (tokens < 1.0f) {
            return false;
        }
        tokens -= 1.0f;
        return true;
    }
};

class CNetServer : public CNetServerLink {
public:
    static constexpr int kGamePort = 8888;
    static constexpr size_t kMaxEventLines = 50;
    static constexpr size_t kPasswordSize = 20;
    static constexpr float kPartyOperationLife = 60.0f;
    static constexpr float kFinishedExchangeLife = 60.0f;
    static constexpr float kAdvertisePeriod = 20.0f;
    // Bounds on one peer.
    static constexpr size_t kMaxChatText = 200;
    static constexpr size_t kMaxOffersPerPeer = 2;
    static constexpr size_t kMaxOfferItems = 64;
    static constexpr size_t kMaxRepliesPerPeer = 16;

    // The game port unless a test gives another (0: a port the system picks at the first send;
    // below 0: no socket, for readers fed by hand).
    CNetServer(int sessionKind, int port = kGamePort);
    ~CNetServer() override;

    void SetPassword(const std::string& text);
    bool HasPassword() const { return m_Password[0] != 0; }
    void SetAdvertise(bool on);
    void SetSessionName(const std::string& name) { m_SessionName = name; }
    void SetMaxPlayers(int count) { m_MaxPlayers = count; }
    int GetMaxPlayers() const { return m_MaxPlayers; }
    void SetInstallationId(int32_t id) { m_InstallationId = id; }
    int32_t GetAssignedValue() const { return m_AssignedValue; }
    void SetMasterAddress(const CNetAddress& address) { m_MasterAddress = address; }
    // The port of the host's own client on the loopback (0: any loopback port): only a player
    // there may claim the host's administrator flag.
    void SetHostClientPort(int port) { m_HostClientPort = port; }

    void AddEventLine(const std::string& text, CPlayerEntryMessage* target);
    void AddEventText(int type, const std::string& argument, CPlayerEntryMessage* target);
    void NotifyPlayers(int type, const std::string& argument);

    void SetQuestVariable(const std::string& name, float value);
    void RaiseQuestVariable(const std::string& name, float value);
    void RemoveQuestVariable(const std::string& name);
    float GetQuestVariable(const std::string& name) const;

    void TakeQuest(const std::string& name);
    void CancelQuest();
    void CompleteQuest(const std::string& name);
    bool QuestFinished(const std::string& name);
    void PublishQuestFile(const std::string& name, const std::vector<uint8_t>& bytes);
    void SendQuestItemsToAdmin(const std::vector<std::string>& items, bool removeQuestItems);
    void EndQuest();
    // Queues a party operation for a player's peer.
    void SendPartyOperation(CNetPeer* peer, int type, int32_t value, const std::string& text);

    // The entry that holds the administrator flag; null while nobody plays.
    CPlayerEntryMessage* FindAdminEntry() const;
    int32_t GetAdminKey() const;
    CPlayerEntryMessage* FindPeerByKey(int32_t key) const;
    CNetPeer* FindPlayerByName(const std::string& name) const;
    CNetPeer* FindPlayerBySerial(int32_t serial) const;
    bool IsAdmin(const CNetPeer* peer) const;
    bool IsPlayerInGame(const CNetPeer* peer) const;
    bool IsPeerLoggedIn(const CNetPeerLink* peerLink) const override;
    // The key of the first player, in order of joining, whose zone is loaded in the session's zone
    // (status 0) and whose leading unit stands there (its key set): the one player who may pause
    // the hosted zone. -1 when there is none.
    int32_t GetFirstReadyPeerKey() const;
    // Tells everybody that the player of that key paused the game.
    void AnnouncePause(int32_t key);
    void Kick(CNetPeer* peer);
    void Ban(CNetPeer* peer);

    // The host changes zones: every peer's connection enters state 6 with its timers restarted, so
    // that the time the host spends on the change is not held against it.
    void HoldPeersForZoneChange();

    // The host information record (the hosting code fills it in).
    CHostInfoMessage* MakeHostInfo();
    void DropHostInfo();

    CPlayerEntryMessage* GetEntryOf(const CNetPeer* peer) const;
    const std::vector<CSharedRef<CPlayerEntryMessage>>& GetPlayerEntries() const { return m_PlayerEntries; }
    const std::vector<CSharedRef<CEventLineMessage>>& GetEventLines() const { return m_EventLines; }
    const std::vector<CSharedRef<CStringMessage>>& GetQuestStates() const { return m_QuestStates; }
    size_t CountPartyOperations() const { return m_PartyOperations.size(); }
    CValueTextMessage* GetPartyOperation(size_t index) const { return m_PartyOperations[index].second.Get(); }
    const std::vector<CSharedRef<CExchangeMessage>>& GetExchanges() const { return m_Exchanges; }
    const std::vector<CSharedRef<CObjectListMessage>>& GetOffers() const { return m_Offers; }
    const std::string& GetCurrentQuestName() const { return m_CurrentQuestName; }

    // The link's slots.
    void RemoveClient(CNetPeer* peer) override;
    void OnMasterPacket(const CNetAddress& from, CNetReader& reader) override;
    void OnClientTimedOut(CNetPeer* peer) override;
    void OnClientDisconnected(CNetPeer* peer) override;
    void CollectInterest(std::vector<CNetInterest>& list) override;
    void Receive(double seconds) override;
    CServerInfoMessage* GetSessionInfo() override;
    bool CanAccept(const CNetAddress& from, CNetReader& reader, uint8_t& reason) override;

protected:
    bool HasRoomForPeer() const override { return static_cast<int>(CountPeerLinks()) < m_MaxPlayers; }

private:
    // What one peer may still do: its buckets, looked up by the peer.
    struct PeerBudget {
        const CNetPeer* peer = nullptr;
        CNetTokenBucket chat;
        CNetTokenBucket offers;
        CNetTokenBucket commands;
    };
    struct FinishedExchange {
        float life = 0.0f;
        CSharedRef<CExchangeMessage> exchange;
    };

    void OnPlayerJoins(CSessionPlayerRecord* record);
    void OnPlayerUpdates(CSessionPlayerRecord* record);
    void OnPlayerLeaves(CSessionPlayerRecord* record);
    void OnChat(CChatMessage* chat);
    void OnCommand(CTextMessage* command);
    void OnReplyAdded(CReplyMessage* reply);
    void OnReplyRemoved(CReplyMessage* reply);
    void OnOfferAdded(CObjectListMessage* offer);
    void OnOfferChanged(CObjectListMessage* offer);
    void OnOfferWithdrawn(CObjectListMessage* offer);

    PeerBudget& BudgetOf(const CNetPeer* peer);
    COwnEntryMessage* FindOwnEntry(const CNetPeer* peer) const;
    CNetPeer* PeerOfEntry(const CPlayerEntryMessage* entry) const;
    CObjectListMessage* FindCounterOffer(const CObjectListMessage* offer) const;
    CExchangeMessage* FindExchangeOf(const CObjectListMessage* offer) const;
    bool AreItemsAlive(const CObjectListMessage* offer) const;
    void InitOfferedQuests();
    void AddQuestState(const std::string& text);
    void ClearQuestStates();
    void ClearQuestVariables();
    void ClearQuestFiles();
    void DropCurrentQuest();
    void SendAdvertisement();


    CNetSessionGame* m_Game;
    std::string m_SessionName;
    int32_t m_SessionKind;
    int m_MaxPlayers = 8;
    std::array<uint8_t, kPasswordSize> m_Password{};
    int32_t m_InstallationId = 0;
    int m_HostClientPort = 0;
    int32_t m_AssignedValue = 0;
    bool m_Advertise = false;
    CNetAddress m_MasterAddress;
    float m_AdvertiseTimer = 0.0f;

    std::vector<CSharedRef<CPlayerEntryMessage>> m_PlayerEntries;
    std::vector<CSharedRef<COwnEntryMessage>> m_OwnEntries;
    std::vector<CSharedRef<CEventLineMessage>> m_EventLines;
    int32_t m_EventCounter = 0;
    std::vector<CSharedRef<CStringMessage>> m_QuestStates;
    std::vector<CSharedRef<CQuestVariableMessage>> m_QuestVariables;
    CSharedRef<CCurrentQuestMessage> m_CurrentQuest;
    std::string m_CurrentQuestName;
    std::string m_LastQuestTaken;
    CSharedRef<CHostInfoMessage> m_HostInfo;
    std::vector<CSharedRef<CIndexedTextMessage>> m_QuestFiles;
    std::vector<CSharedRef<CReplyMessage>> m_Replies;
    std::vector<std::pair<float, CSharedRef<CValueTextMessage>>> m_PartyOperations;
    std::vector<CSharedRef<CObjectListMessage>> m_Offers;
    std::vector<CSharedRef<CExchangeMessage>> m_Exchanges;
    std::vector<FinishedExchange> m_FinishedExchanges;
    std::vector<CNetAddress> m_BanList;
    std::vector<PeerBudget> m_Budgets;
};
