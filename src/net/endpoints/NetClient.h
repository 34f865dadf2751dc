// A player's end of a network game, also on the host, whose own client connects to its own server
// like any other. It publishes the player's own session record, chat and administrator commands,
// requests for quest files and the player's exchange offer; it keeps what the server publishes and
// hands it to the game. It also reads the master server's server list.
#pragma once
#include <string>
#include <vector>

#include "net/endpoints/NetSessionGame.h"
#include "net/link/NetClientLink.h"
#include "net/messages/ExchangeMessages.h"
#include "net/messages/QuestMessages.h"
#include "net/messages/SessionMessages.h"

class CNetClient : public CNetClientLink {
public:
    static constexpr float kTextLife = 60.0f;
    static constexpr size_t kPasswordSize = 20;
    // Bounds on what a server can make a client keep.
    static constexpr size_t kMaxEventLines = 200;
    static constexpr size_t kMaxQuestFileBlocks = 16384;

    CNetClient();
    ~CNetClient() override;

    CSessionPlayerRecord* GetOwnRecord() const { return m_OwnRecord.Get(); }
    int32_t m_SessionKind = 0;

    // The 20-byte password field of the login: the text copied and filled up with zero bytes.
    static std::vector<uint8_t> MakePasswordField(const std::string& password);

    void SendTextMessage(int32_t code, const std::string& text);
    void PublishTimed(CNetMessage* message, float lifetime);
    void SendChat(const std::string& text);

    // The exchange: the offer to a player, its content, confirmation and withdrawal.
    void OpenExchange(CPlayerEntryMessage* target);
    void PublishExchangeOffer(const CNetTradeSide& offer);
    // Confirms the offers as they stand; the party (the game's own bytes of the player's party) is
    // kept with the confirmation and handed back when the exchange finishes on it.
    void ConfirmExchange(const std::vector<uint8_t>& party);
    void RetractConfirmation();
    void RefreshPreview();
    void CloseExchange();
    CObjectListMessage* GetOwnOffer() const { return m_OwnOffer.Get(); }
    CObjectListMessage* FindCounterOffer() const;
    CExchangeMessage* GetCurrentExchange() const { return m_CurrentExchange.Get(); }
    // Other players' offers that the server passed on (those made to this player).
    const std::vector<CSharedRef<CObjectListMessage>>& GetReceivedOffers() const { return m_ReceivedOffers; }

    static float GetMasterProgress(const CMemBufferStream& reply);
    void ReadMasterServerReply(const CMemBufferStream& reply);

    void OnConnected() override;
    CServerInfoMessage* CreateServerInfo() override;
    void CollectInterest(std::vector<CNetInterest>& list) override;
    void Receive(double seconds) override;

    CPlayerEntryMessage* GetOwnEntry() const;
    const std::vector<CSharedRef<CPlayerEntryMessage>>& GetPlayerEntries() const { return m_PlayerEntries; }
    const std::vector<CSharedRef<CEventLineMessage>>& GetEventLines() const { return m_EventLines; }
    const std::vector<CSharedRef<CStringMessage>>& GetQuestStates() const { return m_QuestStates; }
    const std::vector<CSharedRef<CQuestVariableMessage>>& GetQuestVariables() const { return m_QuestVariables; }
    CHostInfoMessage* GetHostInfo() const { return m_HostInfo.Get(); }
    CCurrentQuestMessage* GetCurrentQuest() const { return m_CurrentQuest.Get(); }
    size_t CountPendingPartyOperations() const { return m_PartyOperations.size(); }

private:
    struct TimedMessage {
        float life = 0.0f;
        CSharedRef<CNetMessage> message;
    };
    struct HistoryRecord {
        int32_t confirmedSerial = 0;
        int32_t ownSerial = 0;
        CNetTradeSide given;
        CNetTradeSide received;
        std::vector<uint8_t> party;
    };

    void RegisterClientHandlers();
    void OnBlockReceived(CSlotDataMessage* block);
    void OnExchangeFinished(CExchangeMessage* exchange);
    void ClearExchange();
    void InitQuestVariables();
    static CNetTradeSide ReadSide(const CObjectListMessage* offer);

    CNetSessionGame* m_Game;
    CSharedRef<CSessionPlayerRecord> m_OwnRecord;
    std::vector<TimedMessage> m_Timed;
    std::vector<CSharedRef<CReplyMessage>> m_Replies;
    CSharedRef<CObjectListMessage> m_OwnOffer;
    CNetTradeSide m_OfferSide;
    std::vector<HistoryRecord> m_History;

    CSharedRef<COwnEntryMessage> m_OwnEntry;
    std::vector<CSharedRef<CPlayerEntryMessage>> m_PlayerEntries;
    std::vector<CSharedRef<CEventLineMessage>> m_EventLines;
    CSharedRef<CHostInfoMessage> m_HostInfo;
    std::vector<CSharedRef<CStringMessage>> m_QuestStates;
    CSharedRef<CCurrentQuestMessage> m_CurrentQuest;
    std::vector<CSharedRef<CQuestVariableMessage>> m_QuestVariables;
    std::vector<CSharedRef<CIndexedTextMessage>> m_QuestFiles;
    std::vector<CSharedRef<CSlotDataMessage>> m_Blocks;
    std::vector<CSharedRef<CValueTextMessage>> m_PartyOperations;
    std::vector<CSharedRef<CObjectListMessage>> m_ReceivedOffers;
    CSharedRef<CExchangeMessage> m_CurrentExchange;
};
