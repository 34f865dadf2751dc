/*
 * Keeps the shared state of a session and decides, for each connected peer, which records it gets
 * to see. Handlers registered in the constructor react to records that clients add, change or
 * remove, and find the sender through CNetPeer::GetCurrent. An own-entry record joins a peer to
 * its public player entry, and nearly every permission check goes through that link. Quest, event
 * and exchange methods change the held records, and CollectInterest then picks those meant for the
 * current peer. Receive ages what has a limited life and sends the advertisement to the master
 * server.
 */
#include "net/endpoints/NetServer.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "net/messages/MessageClasses.h"
#include "net/packets/MasterServerList.h"
#include "platform/NoCase.h"

namespace {

// Read by the constructors of server and client, which keep their own copy. Setting another game
// later does not reach objects that already exist.
CNetSessionGame* g_sessionGame = nullptr;
// Both counters belong to the process, not to a server object, so a second server goes on counting
// where the first one stopped. They are raised before use, so the first serial given out is 1.
int32_t g_joinSerial = 0;
int32_t g_variableSerial = 0;

// Chat: a burst of lines, then one every two seconds. Offers: a few, then one a second.
// Administrator commands: the administrator is trusted, but a stuck key must not flood the log.
constexpr float kChatBurst = 5.0f;
constexpr float kChatPerSecond = 0.5f;
constexpr float kOfferBurst = 4.0f;
constexpr float kOffersPerSecond = 1.0f;
constexpr float kCommandBurst = 10.0f;
constexpr float kCommandsPerSecond = 2.0f;

// A join serial written as decimal text; false for anything else.
bool ParseSerial(const std::string& text, int32_t& serial)
{
    // Ten characters hold the largest value, 2147483647, and keep the parsed text short. A
    // negative number has to fit its sign into the same ten.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // Where long has 64 bits, 9999999999 parses without an error, so the range must be tested as
    // well as errno. The test on the end pointer refuses trailing text such as "12x".
    if (errno != 0 || end == nullptr || *end != 0 || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    serial = static_cast<int32_t>(value);
    return true;
}

// Empties the member before closing anything, so code reached from a close finds an empty list
// rather than one being walked.
template <class T>
void ReleaseAll(std::vector<CSharedRef<T>>& list)
{
    std::vector<CSharedRef<T>> taken;
    taken.swap(list);
    for (CSharedRef<T>& object : taken) {
        object.ReleaseAndClose();
    }
}

template <class T>
bool RemoveFrom(std::vector<CSharedRef<T>>& list, const CNetMessage* object)
{
    auto found = std::find_if(list.begin(), list.end(), [object](const CSharedRef<T>& held) { return held.Get() == object; });
    if (found == list.end()) {
        return false;
    }
    // The reference is moved out before the erase, so the object outlives its place in the list
    // and is closed when the list is consistent again. Iterators and references into the list are
    // invalid after a successful call.
    CSharedRef<T> held = std::move(*found);
    list.erase(found);
    held.ReleaseAndClose();
    return true;
}

} // namespace

void SetNetSessionGame(CNetSessionGame* game)
{
    g_sessionGame = game;
}

CNetSessionGame* GetNetSessionGame()
{
    return g_sessionGame;
}

CNetServer::CNetServer(int sessionKind, int port) : m_Game(g_sessionGame), m_SessionKind(sessionKind)
{
    // A negative port leaves the socket unopened.
    if (port >= 0) {
        GetSocket().Open(port);
    }
    m_ProtocolTag = kProtocolTag;
    RegisterMessageClasses();

    // Passes the object on even when it is null, so the methods registered here have to cope with
    // null themselves.
    auto on = [this](NetRecordKind kind, NetMessageClass number, auto method) {
        RegisterHandler(kind, static_cast<int>(number), [this, method](CNetLink&, CNetMessage* object) { method(this, object); });
    };
    on(NetRecordKind::Add, NetMessageClass::SessionPlayer,
       [](CNetServer* s, CNetMessage* o) { s->OnPlayerJoins(dynamic_cast<CSessionPlayerRecord*>(o)); });
    on(NetRecordKind::Update, NetMessageClass::SessionPlayer,
       [](CNetServer* s, CNetMessage* o) { s->OnPlayerUpdates(dynamic_cast<CSessionPlayerRecord*>(o)); });
    on(NetRecordKind::Remove, NetMessageClass::SessionPlayer,
       [](CNetServer* s, CNetMessage* o) { s->OnPlayerLeaves(dynamic_cast<CSessionPlayerRecord*>(o)); });
    on(NetRecordKind::Add, NetMessageClass::Chat, [](CNetServer* s, CNetMessage* o) { s->OnChat(dynamic_cast<CChatMessage*>(o)); });
    on(NetRecordKind::Add, NetMessageClass::Text, [](CNetServer* s, CNetMessage* o) { s->OnCommand(dynamic_cast<CTextMessage*>(o)); });
    on(NetRecordKind::Add, NetMessageClass::Reply, [](CNetServer* s, CNetMessage* o) { s->OnReplyAdded(dynamic_cast<CReplyMessage*>(o)); });
    on(NetRecordKind::Remove, NetMessageClass::Reply,
       [](CNetServer* s, CNetMessage* o) { s->OnReplyRemoved(dynamic_cast<CReplyMessage*>(o)); });
    on(NetRecordKind::Add, NetMessageClass::ObjectList,
       [](CNetServer* s, CNetMessage* o) { s->OnOfferAdded(dynamic_cast<CObjectListMessage*>(o)); });
    on(NetRecordKind::Update, NetMessageClass::ObjectList,
       [](CNetServer* s, CNetMessage* o) { s->OnOfferChanged(dynamic_cast<CObjectListMessage*>(o)); });
    on(NetRecordKind::Remove, NetMessageClass::ObjectList,
       [](CNetServer* s, CNetMessage* o) { s->OnOfferWithdrawn(dynamic_cast<CObjectListMessage*>(o)); });
    // An item record that changes is passed on to the other party of the exchange.
    auto raise = [](CNetServer*, CNetMessage* o) {
        if (o != nullptr) {
            o->RaiseVersion();
        }
    };
    on(NetRecordKind::Add, NetMessageClass::Packet, raise);
    on(NetRecordKind::Update, NetMessageClass::Packet, raise);

    // Needs the game and the session kind, both set in the initializer list, and gives the
    // administrator quests to choose from as soon as one joins.
    InitOfferedQuests();
}

CNetServer::~CNetServer()
{
    ReleaseAll(m_PlayerEntries);
    ReleaseAll(m_OwnEntries);
    ReleaseAll(m_EventLines);
    ReleaseAll(m_QuestStates);
    ReleaseAll(m_QuestVariables);
    m_CurrentQuest.ReleaseAndClose();
    m_HostInfo.ReleaseAndClose();
    // Goes through ClearQuestFiles because the blocks are held by their files and must be closed
    // before them.
    ClearQuestFiles();
    ReleaseAll(m_Replies);
    for (auto& [life, operation] : m_PartyOperations) {
        operation.ReleaseAndClose();
    }
    ReleaseAll(m_Offers);
    ReleaseAll(m_Exchanges);
    for (FinishedExchange& finished : m_FinishedExchanges) {
        finished.exchange.ReleaseAndClose();
    }
}

// ---------------------------------------------------------------------------------------------
// Settings

void CNetServer::SetPassword(const std::string& text)
{
    // Zeroing first removes the tail of a longer old password: after "abcdef", setting "xy" must
    // leave two letters and zeros. Login compares the whole field, so a leftover byte would refuse
    // the right password.
    m_Password.fill(0);
    std::copy_n(text.begin(), std::min(text.size(), kPasswordSize), m_Password.begin());
}

void CNetServer::SetAdvertise(bool on)
{
    m_Advertise = on;
    if (on && m_Game != nullptr) {
        // The name is resolved when advertising is switched on, not at each sending, so a changed
        // master server name takes effect at the next call with true.
        std::string name = m_Game->GetMasterServerName();
        if (!name.empty() && !m_MasterAddress.Parse(name, kMasterServerPort)) {
            Report("ERROR: cannot find master server " + name);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Players

COwnEntryMessage* CNetServer::FindOwnEntry(const CNetPeer* peer) const
{
    // Own entries are the link between a peer and its player. Null is refused at once, or it would
    // match an own entry whose peer reference is empty.
    if (peer == nullptr) {
        return nullptr;
    }
    for (const CSharedRef<COwnEntryMessage>& own : m_OwnEntries) {
        if (own->m_Peer.Get() == peer) {
            return own.Get();
        }
    }
    return nullptr;
}

CPlayerEntryMessage* CNetServer::GetEntryOf(const CNetPeer* peer) const
{
    COwnEntryMessage* own = FindOwnEntry(peer);
    return own == nullptr ? nullptr : dynamic_cast<CPlayerEntryMessage*>(own->m_Entry.Get());
}

CNetPeer* CNetServer::PeerOfEntry(const CPlayerEntryMessage* entry) const
{
    if (entry == nullptr) {
        return nullptr;
    }
    // The reverse of GetEntryOf. A peer that is no longer alive is reported as none, so callers
    // get a usable peer or null.
    for (const CSharedRef<COwnEntryMessage>& own : m_OwnEntries) {
        if (own->m_Entry.Get() == entry) {
            auto* peer = dynamic_cast<CNetPeer*>(own->m_Peer.Get());
            return IsAlive(peer) ? peer : nullptr;
        }
    }
    return nullptr;
}

// Builds the two records of a player: the entry that everybody sees, and the own entry that tells
// one peer which player it is. The order matters, as the own entry points to the finished player
// entry and the event line comes last.
void CNetServer::OnPlayerJoins(CSessionPlayerRecord* record)
{
    CNetPeer* peer = CNetPeer::GetCurrent();
    // A peer is one player: a second record from it is not another player.
    if (record == nullptr || peer == nullptr || FindOwnEntry(peer) != nullptr) {
        return;
    }
    CSharedRef<CPlayerEntryMessage> entry(NewSharedObject<CPlayerEntryMessage>());
    entry->m_Name = record->m_Name;
    entry->m_SecondName = record->m_SecondName;
    entry->m_Status = record->m_Status;
    entry->m_Key = record->m_Key;
    // Takes the lowest free number, so with players 1 and 3 present the newcomer becomes 2.
    // Numbers are reused after a player leaves.
    int number = 1;
    while (std::any_of(m_PlayerEntries.begin(), m_PlayerEntries.end(), [number](const auto& e) { return e->m_PlayerNumber == number; })) {
        ++number;
    }
    entry->m_PlayerNumber = number;
    // Unlike the player number, this serial is not given out again while the process runs, so a
    // command that names it cannot hit a later player by mistake.
    entry->m_JoinSerial = ++g_joinSerial;
    // CollectInterest shows a player just the untargeted or own lines with a higher serial.
    // Joining at counter 10 hides lines up to 10, while the connection line added below gets 11
    // and is seen by the newcomer too.
    entry->m_EventCounterAtJoin = m_EventCounter;
    // The host flag is the record's own claim: only the host's own client, on this machine's
    // loopback, may make it, or any player could make itself administrator.
    const CNetAddress& address = peer->GetAddress();
    // A host client port of 0 means that it is not known, and then the loopback address alone
    // decides.
    const bool hostClient = address.GetIp()[0] == 127 && (m_HostClientPort == 0 || address.GetPort() == m_HostClientPort);
    // When the game runs no client of its own, nobody can claim to be the host, so the first
    // player to join becomes administrator. Otherwise, and also without a game, the claim and the
    // address must both hold.
    bool administrator = (m_Game != nullptr && !m_Game->RunsGameClient()) ? m_PlayerEntries.empty() : (record->m_Host != 0 && hostClient);
    // Keeps the session to one administrator: a second valid claim joins as an ordinary player.
    if (administrator && std::any_of(m_PlayerEntries.begin(), m_PlayerEntries.end(), [](const auto& e) { return e->m_Administrator != 0; })) {
        administrator = false;
    }
    entry->m_Administrator = administrator ? 1 : 0;
    m_PlayerEntries.push_back(entry);

    CSharedRef<COwnEntryMessage> own(NewSharedObject<COwnEntryMessage>());
    own->m_Entry.Assign(entry.Get());
    own->m_Peer.Assign(peer);
    m_OwnEntries.push_back(own);
    // Lets later updates and the departure find the player through the record itself, without
    // looking up the current peer.
    record->m_OwnEntry.Assign(own.Get());

    // One line for everybody, the host included.
    AddEventText(kNetEventConnected, entry->m_Name, nullptr);
}

// Copies status and key and nothing else. Names stay as they were at joining, and a host claim
// raised later has no effect.
void CNetServer::OnPlayerUpdates(CSessionPlayerRecord* record)
{
    auto* own = record == nullptr ? nullptr : dynamic_cast<COwnEntryMessage*>(record->m_OwnEntry.Get());
    auto* entry = own == nullptr ? nullptr : dynamic_cast<CPlayerEntryMessage*>(own->m_Entry.Get());
    if (!IsAlive(entry)) {
        return;
    }
    entry->m_Status = record->m_Status;
    entry->m_Key = record->m_Key;
    entry->RaiseVersion();
}

void CNetServer::HoldPeersForZoneChange()
{
    for (size_t i = 0; i < CountPeerLinks(); ++i) {
        CNetPeer* peer = GetPeer(i);
        peer->SetConnectionState(CNetPeer::kWaitingForZone);
        peer->RestartTimers();
    }
}

void CNetServer::OnPlayerLeaves(CSessionPlayerRecord* record)
{
    auto* own = record == nullptr ? nullptr : dynamic_cast<COwnEntryMessage*>(record->m_OwnEntry.Get());
    if (own == nullptr) {
        return;
    }
    // Keeps the own entry alive to the end of the method, since the record's reference and the
    // list's reference are both dropped on the way.
    CSharedRef<COwnEntryMessage> heldOwn(own);
    record->m_OwnEntry.Release();
    CSharedRef<CNetMessage> entryHeld = own->m_Entry;
    auto* entry = dynamic_cast<CPlayerEntryMessage*>(entryHeld.Get());
    // Read before the entry is removed and closed, because the decision to pass on the role
    // depends on it.
    const bool wasAdministrator = entry != nullptr && entry->m_Administrator != 0;
    RemoveFrom(m_PlayerEntries, entry);
    // The leaver is already out of the list, so the front is the player who joined earliest among
    // those left. The new version is what carries the changed role to the clients.
    if (wasAdministrator && !m_PlayerEntries.empty()) {
        m_PlayerEntries.front()->m_Administrator = 1;
        m_PlayerEntries.front()->RaiseVersion();
    }
    RemoveFrom(m_OwnEntries, own);
}

CPlayerEntryMessage* CNetServer::FindAdminEntry() const
{
    for (const auto& entry : m_PlayerEntries) {
        if (entry->m_Administrator != 0) {
            return entry.Get();
        }
    }
    return nullptr;
}

// Returns -1 both when there is no administrator and when the administrator has not set a key yet,
// so callers cannot tell the two apart.
int32_t CNetServer::GetAdminKey() const
{
    const CPlayerEntryMessage* admin = FindAdminEntry();
    return admin != nullptr ? admin->m_Key : -1;
}

CPlayerEntryMessage* CNetServer::FindPeerByKey(int32_t key) const
{
    // -1 is no key: entries of players who have not named their leading unit carry it.
    if (key == -1) {
        return nullptr;
    }
    for (const auto& entry : m_PlayerEntries) {
        if (entry->m_Key == key) {
            return entry.Get();
        }
    }
    return nullptr;
}

CNetPeer* CNetServer::FindPlayerByName(const std::string& name) const
{
    for (const auto& entry : m_PlayerEntries) {
        // The administrator is passed over, so a name shared with one cannot shield the others. If
        // a matching entry has no living peer, the search goes on to the next player of that name.
        if (entry->m_Administrator == 0 && platform::EqualNoCase(entry->m_Name, name)) {
            if (CNetPeer* peer = PeerOfEntry(entry.Get())) {
                return peer;
            }
        }
    }
    return nullptr;
}

CNetPeer* CNetServer::FindPlayerBySerial(int32_t serial) const
{
    for (const auto& entry : m_PlayerEntries) {
        if (entry->m_JoinSerial == serial) {
            return PeerOfEntry(entry.Get());
        }
    }
    return nullptr;
}

bool CNetServer::IsAdmin(const CNetPeer* peer) const
{
    CPlayerEntryMessage* entry = GetEntryOf(peer);
    return entry != nullptr && entry->m_Administrator != 0;
}

bool CNetServer::IsPlayerInGame(const CNetPeer* peer) const
{
    if (!IsAlive(peer)) {
        return false;
    }
    // Status 3: the player is on its way into the session's zone. Its port, once made, stays.
    CPlayerEntryMessage* entry = GetEntryOf(peer);
    return entry != nullptr && entry->m_Status == 3;
}

bool CNetServer::IsPeerLoggedIn(const CNetPeerLink* peerLink) const
{
    return IsPlayerInGame(dynamic_cast<const CNetPeer*>(peerLink));
}

// Goes by joining order and needs status 0 together with a real key; -1 means that no entry has
// both.
int32_t CNetServer::GetFirstReadyPeerKey() const
{
    for (const auto& entry : m_PlayerEntries) {
        if (entry->m_Status == 0 && entry->m_Key != -1) {
            return entry->m_Key;
        }
    }
    return -1;
}

void CNetServer::AnnouncePause(int32_t key)
{
    if (CPlayerEntryMessage* entry = FindPeerByKey(key)) {
        AddEventText(kNetEventPaused, entry->m_Name, nullptr);
    }
}

// The administrator cannot be kicked. The event line is written before RemoveClient, while the
// peer's entry can still supply the name.
void CNetServer::Kick(CNetPeer* peer)
{
    if (!IsAlive(peer) || IsAdmin(peer)) {
        return;
    }
    // Holds the peer through the removal, as it is still used after the links that kept it may be
    // gone.
    CSharedRef<CNetPeer> held(peer);
    CPlayerEntryMessage* entry = GetEntryOf(peer);
    AddEventText(kNetEventKicked, entry != nullptr ? entry->m_Name : std::string(), nullptr);
    SendDisconnect(peer->GetAddress(), peer->GetLinkId());
    RemoveClient(peer);
}

void CNetServer::Ban(CNetPeer* peer)
{
    if (!IsAlive(peer) || IsAdmin(peer)) {
        return;
    }
    CSharedRef<CNetPeer> held(peer);
    CNetAddress address = peer->GetAddress();
    // A banned player's next login comes from a new port: the ban holds for the whole IP.
    address.SetPort(0);
    // An address already on the list is not added twice. CanAccept clears the port in the same way
    // before it searches, so logins from ports 4000 and 5000 of one machine meet the same ban.
    if (std::find(m_BanList.begin(), m_BanList.end(), address) == m_BanList.end()) {
        m_BanList.push_back(address);
    }
    CPlayerEntryMessage* entry = GetEntryOf(peer);
    AddEventText(kNetEventBanned, entry != nullptr ? entry->m_Name : std::string(), nullptr);
    SendDisconnect(peer->GetAddress(), peer->GetLinkId());
    RemoveClient(peer);
}

void CNetServer::RemoveClient(CNetPeer* peer)
{
    CNetServerLink::RemoveClient(peer);
    // Budgets are found by pointer, so one left behind could be picked up by a later peer that is
    // created at the same memory address.
    std::erase_if(m_Budgets, [peer](const PeerBudget& budget) { return budget.peer == peer; });
    // Operations still waiting for this peer have no one left to receive them, so they are closed
    // now instead of running out their life.
    for (auto it = m_PartyOperations.begin(); it != m_PartyOperations.end();) {
        if (it->second->m_TargetPeer.Get() == peer) {
            it->second.ReleaseAndClose();
            it = m_PartyOperations.erase(it);
        } else {
            ++it;
        }
    }
    // Lines kept for that peer alone go with it.
    for (auto it = m_EventLines.begin(); it != m_EventLines.end();) {
        if ((*it)->m_TargetPeer.Get() == peer) {
            it->ReleaseAndClose();
            it = m_EventLines.erase(it);
        } else {
            ++it;
        }
    }
}

void CNetServer::OnClientTimedOut(CNetPeer* peer)
{
    CPlayerEntryMessage* entry = GetEntryOf(peer);
    // The name is empty for a peer that has no player entry, for instance one that never sent its
    // player record.
    AddEventText(kNetEventLostConnection, entry != nullptr ? entry->m_Name : std::string(), nullptr);
}

void CNetServer::OnClientDisconnected(CNetPeer* peer)
{
    CPlayerEntryMessage* entry = GetEntryOf(peer);
    AddEventText(kNetEventDisconnected, entry != nullptr ? entry->m_Name : std::string(), nullptr);
}

// Creates a budget at a peer's first use, so callers must have checked that the peer counts before
// asking. The reference is meant for immediate use, as adding or removing other budgets may
// invalidate it.
CNetServer::PeerBudget& CNetServer::BudgetOf(const CNetPeer* peer)
{
    for (PeerBudget& budget : m_Budgets) {
        if (budget.peer == peer) {
            return budget;
        }
    }
    m_Budgets.push_back({});
    m_Budgets.back().peer = peer;
    return m_Budgets.back();
}

// ---------------------------------------------------------------------------------------------
// Event lines, chat and commands

void CNetServer::AddEventLine(const std::string& text, CPlayerEntryMessage* target)
{
    CSharedRef<CEventLineMessage> line(NewSharedObject<CEventLineMessage>());
    // The serial rises with each line and is what CollectInterest compares with a player's counter
    // at joining. Without a target the line is meant for everybody.
    line->m_Serial = ++m_EventCounter;
    line->m_Text = text;
    if (target != nullptr) {
        line->m_TargetPeer.Assign(PeerOfEntry(target));
    }
    m_EventLines.push_back(line);
    // The oldest lines are closed, not just dropped, because the server owns them.
    while (m_EventLines.size() > kMaxEventLines) {
        m_EventLines.front().ReleaseAndClose();
        m_EventLines.erase(m_EventLines.begin());
    }
}

void CNetServer::AddEventText(int type, const std::string& argument, CPlayerEntryMessage* target)
{
    // Without a game there is nothing to format the text, so the bare argument, usually a player
    // name, becomes the line.
    std::string text = m_Game != nullptr ? m_Game->FormatNetEventText(type, argument) : argument;
    AddEventLine(text, target);
}

void CNetServer::NotifyPlayers(int type, const std::string& argument)
{
    // A copy: a player may leave while the lines are written.
    std::vector<CSharedRef<CPlayerEntryMessage>> entries = m_PlayerEntries;
    // The administrator gets no line. The others each get their own targeted copy, so one call can
    // use up several places in the limited line list.
    for (const auto& entry : entries) {
        if (entry->m_Administrator == 0) {
            AddEventText(type, argument, entry.Get());
        }
    }
}

void CNetServer::OnChat(CChatMessage* chat)
{
    CNetPeer* peer = CNetPeer::GetCurrent();
    CPlayerEntryMessage* entry = GetEntryOf(peer);
    // The budget comes last in the condition, so a message without a valid player costs nothing
    // and creates no budget entry.
    if (chat == nullptr || entry == nullptr || !BudgetOf(peer).chat.Take(GetClock(), kChatBurst, kChatPerSecond)) {
        return;
    }
    std::string text = chat->m_Text.substr(0, kMaxChatText);
    char number[16];
    std::snprintf(number, sizeof number, "%i", entry->m_PlayerNumber);
    // Number and name come from the server's entry, not from the message, so a client cannot speak
    // as someone else. Player 2 named Ada saying "hi" gives "^2Ada^7: hi".
    AddEventLine(std::string("^") + number + entry->m_Name + "^7: " + text, nullptr);
}

void CNetServer::OnCommand(CTextMessage* command)
{
    CNetPeer* peer = CNetPeer::GetCurrent();
    // Anyone but the administrator is ignored without an answer, and the rate budget is touched
    // just for the administrator.
    if (command == nullptr || !IsAdmin(peer) || !BudgetOf(peer).commands.Take(GetClock(), kCommandBurst, kCommandsPerSecond)) {
        return;
    }
    const std::string& text = command->m_Text;
    int32_t serial = 0;
    switch (command->m_Code) {
    case 0:
        if (m_Game != nullptr) {
            m_Game->SetNetworkZone(text);
        }
        break;
    case 1: {
        // The text must equal a state that is published at this moment, so a late or repeated
        // command for a state already replaced does nothing. The length test keeps the two substr
        // calls below within the string.
        const bool stated = std::any_of(m_QuestStates.begin(), m_QuestStates.end(), [&text](const auto& s) { return s->m_Text == text; });
        if (!stated || text.size() < 2) {
            break;
        }
        // The last two characters choose the action and the rest is the quest name: "mine_1" takes
        // the quest "mine", "mine_2" cancels it and "mine_3" completes it.
        std::string name = text.substr(0, text.size() - 2);
        std::string suffix = text.substr(text.size() - 2);
        if (suffix == "_1") {
            TakeQuest(name);
        } else if (suffix == "_2") {
            CancelQuest();
        } else if (suffix == "_3") {
            CompleteQuest(name);
        }
        break;
    }
    case 2:
    case 3:
        // One after the other: each kick removes the one found, and the next search finds the next.
        for (size_t guard = 0; guard <= kMaxAcceptEntries; ++guard) {
            CNetPeer* victim = FindPlayerByName(text);
            if (victim == nullptr) {
                break;
            }
            if (command->m_Code == 2) {
                Kick(victim);
            } else {
                Ban(victim);
            }
        }
        break;
    case 4:
    case 5:
        if (ParseSerial(text, serial)) {
            CNetPeer* victim = FindPlayerBySerial(serial);
            if (command->m_Code == 4) {
                Kick(victim);
            } else {
                Ban(victim);
            }
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Quests

void CNetServer::AddQuestState(const std::string& text)
{
    // A state is the quest name with a suffix: "_1" while offered, "_2" while taken and "_3" once
    // finished. The administrator's client sends the same text back as a command, so the suffixes
    // here and in OnCommand must agree.
    CSharedRef<CStringMessage> state(NewSharedObject<CStringMessage>());
    state->m_Text = text;
    m_QuestStates.push_back(state);
}

void CNetServer::ClearQuestStates()
{
    ReleaseAll(m_QuestStates);
}

void CNetServer::ClearQuestVariables()
{
    ReleaseAll(m_QuestVariables);
}

void CNetServer::ClearQuestFiles()
{
    // Blocks are reached through their file, so they are closed before the files are released.
    for (CSharedRef<CIndexedTextMessage>& file : m_QuestFiles) {
        ReleaseAll(file->m_Blocks);
    }
    ReleaseAll(m_QuestFiles);
}

void CNetServer::DropCurrentQuest()
{
    m_CurrentQuest.ReleaseAndClose();
    m_CurrentQuestName.clear();
}

void CNetServer::SetQuestVariable(const std::string& name, float value)
{
    // Zero and absent are one and the same: storing 0 removes the variable, and GetQuestVariable
    // answers 0 for a name it does not find.
    if (value == 0.0f) {
        RemoveQuestVariable(name);
        return;
    }
    for (const auto& variable : m_QuestVariables) {
        if (variable->m_Name == name) {
            // An unchanged value keeps its serial and version, so setting it again causes no new
            // sending.
            if (variable->m_Value != value) {
                variable->m_Value = value;
                variable->m_Serial = ++g_variableSerial;
                variable->RaiseVersion();
            }
            return;
        }
    }
    CSharedRef<CQuestVariableMessage> variable(NewSharedObject<CQuestVariableMessage>());
    variable->m_Name = name;
    variable->m_Value = value;
    variable->m_Serial = ++g_variableSerial;
    m_QuestVariables.push_back(variable);
}

void CNetServer::RaiseQuestVariable(const std::string& name, float value)
{
    // Can raise a value but not lower it: with 2 stored, 1 leaves it at 2 and 3 makes it 3. A
    // negative value for an absent variable is compared with 0 and stores nothing.
    SetQuestVariable(name, std::max(value, GetQuestVariable(name)));
}

void CNetServer::RemoveQuestVariable(const std::string& name)
{
    for (const auto& variable : m_QuestVariables) {
        if (variable->m_Name == name) {
            RemoveFrom(m_QuestVariables, variable.Get());
            // The removal invalidates the loop and the reference it uses, so the method has to
            // return at once.
            return;
        }
    }
}

float CNetServer::GetQuestVariable(const std::string& name) const
{
    for (const auto& variable : m_QuestVariables) {
        if (variable->m_Name == name) {
            return variable->m_Value;
        }
    }
    return 0.0f;
}

void CNetServer::SendPartyOperation(CNetPeer* peer, int type, int32_t value, const std::string& text)
{
    if (!IsAlive(peer)) {
        return;
    }
    CSharedRef<CValueTextMessage> operation(NewSharedObject<CValueTextMessage>());
    operation->m_Type = type;
    operation->m_Value = value;
    operation->m_Text = text;
    operation->m_TargetPeer.Assign(peer);
    // The operation is listed to its target peer alone and stays listed until Receive has counted
    // its life down; nothing here waits for the client to report it as done.
    m_PartyOperations.emplace_back(kPartyOperationLife, operation);
}

void CNetServer::InitOfferedQuests()
{
    if (m_Game == nullptr) {
        return;
    }
    // Earlier registrations are cleared first, so the game knows exactly the quests offered now.
    // The last quest taken is passed along and can influence which ones the game lists.
    m_Game->ForgetNetworkQuests();
    for (const std::string& name : m_Game->ListNetworkQuests(m_SessionKind, m_LastQuestTaken)) {
        AddQuestState(name + "_1");
        m_Game->RegisterNetworkQuest(name);
    }
}

// Replaces the offers with the one quest taken. Clearing the states first withdraws the other "_1"
// texts, so a second take command no longer matches a published state.
void CNetServer::TakeQuest(const std::string& name)
{
    ClearQuestStates();
    ClearQuestVariables();
    AddQuestState(name + "_2");
    m_CurrentQuest.ReleaseAndClose();
    // A new object is made instead of changing the old one, because clients start a quest when
    // such a record is added, and they have no handler for its update.
    m_CurrentQuest.Assign(NewSharedObject<CCurrentQuestMessage>());
    m_CurrentQuest->m_Text = name;
    m_CurrentQuestName = name;
    m_LastQuestTaken = name;
    if (m_Game == nullptr) {
        return;
    }
    m_Game->StartNetworkQuest(name);
    m_Game->SetNetworkZone(name);
    // The title is asked for after the quest has been started, since the call names no quest and
    // depends on the game's current one.
    AddEventText(kNetEventQuestTaken, m_Game->GetNetworkQuestTitle(), nullptr);
    CNetQuestRecord record;
    if (m_Game->FindNetworkQuestRecord(name + "_1", record)) {
        // The quest's own variables start at 1, followed by two built from its name: for "mine"
        // these are "q.mine.mine" and "q.mine.mine.1". This comes after ClearQuestVariables, which
        // would otherwise wipe them.
        for (const std::string& variable : record.variables) {
            SetQuestVariable(variable, 1.0f);
        }
        SetQuestVariable("q." + name + "." + name, 1.0f);
        SetQuestVariable("q." + name + "." + name + ".1", 1.0f);
        SendQuestItemsToAdmin(record.items, false);
    }
}

// The administrator's party is told of the quest's items (operation 2 each) and, when the quest
// ends, to remove its quest items (operation 4).
void CNetServer::SendQuestItemsToAdmin(const std::vector<std::string>& items, bool removeQuestItems)
{
    // By the entry's flag, not its key: a player's key is unset until its leading unit is in the
    // zone, and an unset key would name whichever entry came first.
    CNetPeer* admin = PeerOfEntry(FindAdminEntry());
    for (const std::string& item : items) {
        SendPartyOperation(admin, 2, 0, item);
    }
    if (removeQuestItems) {
        SendPartyOperation(admin, 4, 0, std::string());
    }
}

// What a cancelled or completed quest leaves: no current quest, states, variables or files, and the
// offered quests anew.
void CNetServer::EndQuest()
{
    // The offers come last, because InitOfferedQuests adds states that ClearQuestStates would
    // remove again.
    DropCurrentQuest();
    ClearQuestStates();
    ClearQuestVariables();
    ClearQuestFiles();
    InitOfferedQuests();
}

void CNetServer::CancelQuest()
{
    // Title, name and record are read before EndQuest, which clears the current quest and its
    // name. Without a current quest the event and the item messages are skipped, but the reset and
    // the zone change still happen.
    if (m_CurrentQuest && m_Game != nullptr) {
        AddEventText(kNetEventQuestCanceled, m_Game->GetNetworkQuestTitle(), nullptr);
        CNetQuestRecord record;
        if (m_Game->FindNetworkQuestRecord(m_CurrentQuestName + "_1", record)) {
            SendQuestItemsToAdmin(record.items, true);
        }
    }
    EndQuest();
    if (m_Game != nullptr) {
        m_Game->SetNetworkZone(std::string());
    }
}

// Moves the current quest from "_2" to "_3", which lets the administrator complete it. Variables
// and files stay until CompleteQuest ends the quest. False means that the named quest is not the
// current one and nothing has changed.
bool CNetServer::QuestFinished(const std::string& name)
{
    if (!m_CurrentQuest || m_CurrentQuestName != name) {
        return false;
    }
    DropCurrentQuest();
    ClearQuestStates();
    AddQuestState(name + "_3");
    return true;
}

void CNetServer::CompleteQuest(const std::string& name)
{
    if (m_CurrentQuest && m_Game != nullptr) {
        AddEventText(kNetEventQuestCompleted, m_Game->GetNetworkQuestTitle(), nullptr);
    }
    CNetQuestRecord record;
    if (m_Game != nullptr && m_Game->FindNetworkQuestRecord(name + "_3", record)) {
        // Rewards are shared equally among the connected peers, and the cast drops the fraction:
        // 100 experience for 3 peers gives 33 each. The lower bound of 1 avoids dividing by zero
        // when nobody is connected.
        const float peers = static_cast<float>(std::max<size_t>(1, CountPeerLinks()));
        const float experience = record.rewards[0] / peers;
        const float money = record.rewards[1] / peers;
        for (size_t i = 0; i < CountPeerLinks(); ++i) {
            // Operation 0 carries the experience and operation 1 the money, one of each per peer.
            SendPartyOperation(GetPeer(i), 0, static_cast<int32_t>(experience), std::string());
            SendPartyOperation(GetPeer(i), 1, static_cast<int32_t>(money), std::string());
        }
        SendQuestItemsToAdmin(record.items, true);
    }
    EndQuest();
}

void CNetServer::PublishQuestFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // A name is published once. A second call with other bytes changes nothing until
    // ClearQuestFiles has run.
    if (std::any_of(m_QuestFiles.begin(), m_QuestFiles.end(), [&name](const auto& f) { return f->m_Name == name; })) {
        return;
    }
    const size_t blockSize = CSlotDataMessage::kBlockSize;
    // Rounds up so that a partial last block counts. With a block size of 1000, 2500 bytes would
    // give (2500 + 999) / 1000 = 3 blocks, the last holding 500 bytes.
    const size_t blocks = (bytes.size() + blockSize - 1) / blockSize;
    // Count and index are stored in 16 bits, and a larger number would wrap and make the client
    // assemble the wrong file.
    if (blocks > UINT16_MAX) {
        Report("ERROR: quest file " + name + " is too long to send");
        return;
    }
    CSharedRef<CIndexedTextMessage> file(NewSharedObject<CIndexedTextMessage>());
    file->m_Name = name;
    file->m_Length = static_cast<int32_t>(bytes.size());
    file->m_BlockCount = static_cast<uint16_t>(blocks);
    for (size_t i = 0; i < blocks; ++i) {
        CSharedRef<CSlotDataMessage> block(NewSharedObject<CSlotDataMessage>());
        block->m_File.Assign(file.Get());
        block->m_BlockIndex = static_cast<uint16_t>(i);
        const size_t n = std::min(blockSize, bytes.size() - i * blockSize);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * blockSize), n, block->m_Data);
        file->m_Blocks.emplace_back(block.Get());
    }
    // Adding the file announces it to the peers, while its blocks are listed just to those who
    // have asked for it with a reply.
    m_QuestFiles.push_back(file);
}

void CNetServer::OnReplyAdded(CReplyMessage* reply)
{
    CNetPeer* peer = CNetPeer::GetCurrent();
    if (reply == nullptr || peer == nullptr) {
        return;
    }
    // Counts the requests this peer already has. One past the limit is ignored, so a single client
    // cannot make the list grow without bound.
    const size_t held = static_cast<size_t>(std::count_if(m_Replies.begin(), m_Replies.end(), [peer](const auto& r) { return r->m_Peer.Get() == peer; }));
    if (held >= kMaxRepliesPerPeer) {
        return;
    }
    // The peer is set from the connection being served, so a client cannot have blocks sent to
    // another by what it writes in the request.
    reply->m_Peer.Assign(peer);
    m_Replies.emplace_back(reply);
}

void CNetServer::OnReplyRemoved(CReplyMessage* reply)
{
    auto found = std::find_if(m_Replies.begin(), m_Replies.end(), [reply](const auto& r) { return r.Get() == reply; });
    if (found != m_Replies.end()) {
        // Drops the reference without closing, since the record belongs to the client that
        // withdrew it. CollectInterest then stops listing the blocks for it.
        m_Replies.erase(found);
    }
}

// Creates the record at first use and returns the same one afterwards, until DropHostInfo closes
// it. The caller fills it in.
CHostInfoMessage* CNetServer::MakeHostInfo()
{
    if (!m_HostInfo) {
        m_HostInfo.Assign(NewSharedObject<CHostInfoMessage>());
    }
    return m_HostInfo.Get();
}

void CNetServer::DropHostInfo()
{
    m_HostInfo.ReleaseAndClose();
}

// ---------------------------------------------------------------------------------------------
// Exchanges

CObjectListMessage* CNetServer::FindCounterOffer(const CObjectListMessage* offer) const
{
    // Two offers match when each one's owner is the other's target. The offer itself is excluded,
    // and so is one that is no longer alive.
    for (const auto& other : m_Offers) {
        if (other.Get() != offer && IsAlive(other.Get()) && other->m_OwnerEntry.Get() == offer->m_TargetEntry.Get() &&
            other->m_TargetEntry.Get() == offer->m_OwnerEntry.Get()) {
            return other.Get();
        }
    }
    return nullptr;
}

CExchangeMessage* CNetServer::FindExchangeOf(const CObjectListMessage* offer) const
{
    for (const auto& exchange : m_Exchanges) {
        if (exchange->m_FirstOffer.Get() == offer || exchange->m_SecondOffer.Get() == offer) {
            return exchange.Get();
        }
    }
    return nullptr;
}

bool CNetServer::AreItemsAlive(const CObjectListMessage* offer) const
{
    return std::all_of(offer->m_Items.begin(), offer->m_Items.end(), [](const auto& item) { return IsAlive(item.Get()); });
}

void CNetServer::OnOfferAdded(CObjectListMessage* offer)
{
    CNetPeer* peer = CNetPeer::GetCurrent();
    CPlayerEntryMessage* own = GetEntryOf(peer);
    if (offer == nullptr || own == nullptr) {
        return;
    }
    // An offer speaks for its owner: only the owner's peer may make it, to another player, with
    // item records of its own.
    auto* target = dynamic_cast<CPlayerEntryMessage*>(offer->m_TargetEntry.Get());
    // Each item must be empty or a packet record that this same peer has sent, so nobody can offer
    // a record that belongs to another player.
    const bool itemsOwn = offer->m_Items.size() <= kMaxOfferItems &&
                          std::all_of(offer->m_Items.begin(), offer->m_Items.end(), [peer](const auto& item) {
                              return item.Get() == nullptr || (dynamic_cast<CPacketMessage*>(item.Get()) != nullptr && peer->HoldsReceived(item.Get()));
                          });
    const size_t held = static_cast<size_t>(std::count_if(m_Offers.begin(), m_Offers.end(), [own](const auto& o) { return o->m_OwnerEntry.Get() == own; }));
    // The budget is the last test, so an offer refused for another reason does not use it up. The
    // target must have a living peer, or there would be no one to answer.
    if (offer->m_OwnerEntry.Get() != own || target == nullptr || target == own || PeerOfEntry(target) == nullptr || !itemsOwn ||
        held >= kMaxOffersPerPeer || !BudgetOf(peer).offers.Take(GetClock(), kOfferBurst, kOffersPerSecond)) {
        Report("Ignoring exchange offer from " + FormatNetAddressText(peer->GetAddress()));
        return;
    }
    m_Offers.emplace_back(offer);
    // The second of two matching offers makes the exchange, so the first party in it is the one
    // whose offer came later. An offer without a counterpart tells its target that a trade is
    // wanted.
    if (CObjectListMessage* counter = FindCounterOffer(offer)) {
        CSharedRef<CExchangeMessage> exchange(NewSharedObject<CExchangeMessage>());
        exchange->m_FirstOffer.Assign(offer);
        exchange->m_SecondOffer.Assign(counter);
        exchange->m_FirstEntry = offer->m_OwnerEntry;
        exchange->m_SecondEntry = offer->m_TargetEntry;
        m_Exchanges.push_back(exchange);
        // The mark keeps OnOfferWithdrawn from announcing a cancelled request for an offer that
        // was already answered.
        offer->m_Paired = 1;
        counter->m_Paired = 1;
    } else {
        AddEventText(kNetEventTradeRequested, own->m_Name, target);
    }
}

void CNetServer::OnOfferChanged(CObjectListMessage* offer)
{
    // An offer refused in OnOfferAdded is not in the list, so its later changes are ignored here
    // as well.
    if (offer == nullptr || std::none_of(m_Offers.begin(), m_Offers.end(), [offer](const auto& o) { return o.Get() == offer; })) {
        return;
    }
    // The owner and target were checked when the offer came; a change may not move them.
    CPlayerEntryMessage* own = GetEntryOf(CNetPeer::GetCurrent());
    // A change that breaks the rules ends the offer as if its owner had withdrawn it, which also
    // ends an open exchange.
    if (offer->m_OwnerEntry.Get() != own || offer->m_Items.size() > kMaxOfferItems) {
        OnOfferWithdrawn(offer);
        return;
    }
    // The new version passes the change on to the other party, whose client takes back its
    // confirmation when it arrives.
    offer->RaiseVersion();
    CObjectListMessage* counter = FindCounterOffer(offer);
    CExchangeMessage* exchange = FindExchangeOf(offer);
    if (counter == nullptr || exchange == nullptr) {
        return;
    }
    // Each side must have confirmed the version the other has now: with serials 4 and 7, the first
    // must confirm 7 and the second 4. If either offer changed meanwhile, its serial has moved on
    // and the test fails. The state test lets an exchange finish once.
    if (offer->m_Confirmed != 0 && counter->m_Confirmed != 0 && offer->m_ConfirmedSerial == counter->m_OfferSerial &&
        counter->m_ConfirmedSerial == offer->m_OfferSerial && exchange->m_State == 0) {
        // The changed offer may be either party, so the serials are taken in the exchange's own
        // order. The clients use them to find the confirmation they stored for exactly this pair.
        auto* first = dynamic_cast<CObjectListMessage*>(exchange->m_FirstOffer.Get());
        auto* second = dynamic_cast<CObjectListMessage*>(exchange->m_SecondOffer.Get());
        if (first == nullptr || second == nullptr) {
            return;
        }
        exchange->m_State = 1;
        exchange->m_FirstSerial = first->m_OfferSerial;
        exchange->m_SecondSerial = second->m_OfferSerial;
        exchange->RaiseVersion();
    }
}

void CNetServer::OnOfferWithdrawn(CObjectListMessage* offer)
{
    auto found = std::find_if(m_Offers.begin(), m_Offers.end(), [offer](const auto& o) { return o.Get() == offer; });
    if (found == m_Offers.end()) {
        return;
    }
    // Taken out of the list before the erase, because the offer is still read below and this may
    // be the last reference to it.
    CSharedRef<CObjectListMessage> held = std::move(*found);
    m_Offers.erase(found);
    if (offer->m_Paired == 0) {
        auto* owner = dynamic_cast<CPlayerEntryMessage*>(offer->m_OwnerEntry.Get());
        auto* target = dynamic_cast<CPlayerEntryMessage*>(offer->m_TargetEntry.Get());
        if (owner != nullptr && IsAlive(target)) {
            AddEventText(kNetEventTradeCanceled, owner->m_Name, target);
        }
    }
    // The exchange falls with either of its offers, so the partner cannot go on trading against
    // one that is gone.
    if (CExchangeMessage* exchange = FindExchangeOf(offer)) {
        CSharedRef<CExchangeMessage> exchangeHeld(exchange);
        std::erase_if(m_Exchanges, [exchange](const auto& e) { return e.Get() == exchange; });
        // A finishing client withdraws its offer at once, perhaps before the partner has heard of
        // the result. The finished exchange is therefore kept listed for a while, whereas an
        // unfinished one is closed immediately.
        if (exchange->m_State == 1) {
            m_FinishedExchanges.push_back({kFinishedExchangeLife, exchangeHeld});
        } else {
            exchangeHeld.ReleaseAndClose();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The link's slots

CServerInfoMessage* CNetServer::GetSessionInfo()
{
    auto* info = NewSharedObject<CServerInfoMessage>();
    info->m_Name = m_SessionName;
    info->m_SessionKind = m_SessionKind;
    info->m_QuestName = (m_CurrentQuest && m_Game != nullptr) ? m_Game->GetNetworkQuestTitle() : std::string();
    // The count travels in one byte, so it is capped instead of wrapping: 300 peers are reported
    // as 255, not 44.
    info->m_Players = static_cast<uint8_t>(std::min<size_t>(255, CountPeerLinks()));
    info->m_MaxPlayers = static_cast<uint8_t>(std::clamp(m_MaxPlayers, 0, 255));
    info->m_PasswordRequired = HasPassword() ? 1 : 0;
    return info;
}

// Tests ban, password and free places in that order, and the reason tells which one failed: 2, 3
// or 1. The port is cleared because bans are stored without one.
bool CNetServer::CanAccept(const CNetAddress& from, CNetReader& reader, uint8_t& reason)
{
    CNetAddress ip = from;
    ip.SetPort(0);
    if (std::find(m_BanList.begin(), m_BanList.end(), ip) != m_BanList.end()) {
        reason = 2;
        return false;
    }
    if (HasPassword()) {
        // Read only when a password is set. A login too short to hold the field marks the reader
        // as failed, which counts as a difference even if the bytes read so far agree.
        uint8_t given[kPasswordSize] = {};
        reader.ReadBytes(given, kPasswordSize);
        // Compared in full whatever differs first, so the answer's timing tells nothing.
        uint8_t difference = reader.HasFailed() ? 1 : 0;
        for (size_t i = 0; i < kPasswordSize; ++i) {
            difference |= static_cast<uint8_t>(given[i] ^ m_Password[i]);
        }
        if (difference != 0) {
            reason = 3;
            return false;
        }
    }
    // Stands if the test for free places below fails. With 8 places, 6 connected peers and 2
    // accepted ones still silent, 8 is not below 8 and the login is refused.
    reason = 1;
    // Accepted clients that have not spoken yet hold a place each: a login past the last place is
    // refused here rather than accepted and dropped at its first update. A flood from one address
    // is held back by the login rate per address.
    return CountPeerLinks() + GetAcceptList().size() < static_cast<size_t>(std::max(0, m_MaxPlayers));
}

// Runs for the current peer and names what that peer may see. A record left out here does not
// reach it, so this list, and not the client, keeps private lines, offers and operations private.
void CNetServer::CollectInterest(std::vector<CNetInterest>& list)
{
    CNetPeer* peer = CNetPeer::GetCurrent();
    for (const auto& entry : m_PlayerEntries) {
        list.push_back({entry.Get(), 2});
    }
    for (const auto& variable : m_QuestVariables) {
        list.push_back({variable.Get(), 2});
    }
    COwnEntryMessage* own = FindOwnEntry(peer);
    if (own != nullptr) {
        list.push_back({own, 2});
    }
    auto* entry = own == nullptr ? nullptr : dynamic_cast<CPlayerEntryMessage*>(own->m_Entry.Get());
    if (entry != nullptr) {
        for (const auto& line : m_EventLines) {
            CSharedObject* target = line->m_TargetPeer.Get();
            if ((target == nullptr || target == peer) && line->m_Serial > entry->m_EventCounterAtJoin) {
                list.push_back({line.Get(), 2});
            }
        }
    }
    for (const auto& file : m_QuestFiles) {
        list.push_back({file.Get(), 2});
    }
    // Blocks are added just for files this peer has asked for. A reply whose file has since been
    // cleared matches nothing and adds nothing.
    for (const auto& reply : m_Replies) {
        if (reply->m_Peer.Get() != peer) {
            continue;
        }
        for (const auto& file : m_QuestFiles) {
            if (reply->m_Subject.Get() == file.Get()) {
                for (const auto& block : file->m_Blocks) {
                    list.push_back({block.Get(), 1});
                }
            }
        }
    }
    // Quest states double as the administrator's commands, so other players do not get them.
    if (entry != nullptr && entry->m_Administrator != 0) {
        for (const auto& state : m_QuestStates) {
            list.push_back({state.Get(), 2});
        }
    }
    if (m_HostInfo) {
        list.push_back({m_HostInfo.Get(), 2});
    }
    if (m_CurrentQuest) {
        list.push_back({m_CurrentQuest.Get(), 2});
    }
    for (const auto& [life, operation] : m_PartyOperations) {
        if (operation->m_TargetPeer.Get() == peer) {
            list.push_back({operation.Get(), 2});
        }
    }
    if (entry == nullptr) {
        return;
    }
    for (const auto& offer : m_Offers) {
        // An offer goes to its target alone, and not before its items are all alive, so the
        // partner is not shown half an offer. The items follow it, as they are records of their
        // own.
        if (offer->m_TargetEntry.Get() == entry && AreItemsAlive(offer.Get())) {
            list.push_back({offer.Get(), 2});
            for (const auto& item : offer->m_Items) {
                if (item) {
                    list.push_back({item.Get(), 2});
                }
            }
        }
    }
    for (const auto& exchange : m_Exchanges) {
        if (exchange->m_FirstEntry.Get() == entry || exchange->m_SecondEntry.Get() == entry) {
            list.push_back({exchange.Get(), 2});
        }
    }
    // Both parties still get a finished exchange after its offers are gone, until its remaining
    // life has run out in Receive.
    for (const FinishedExchange& finished : m_FinishedExchanges) {
        if (finished.exchange->m_FirstEntry.Get() == entry || finished.exchange->m_SecondEntry.Get() == entry) {
            list.push_back({finished.exchange.Get(), 2});
        }
    }
}

void CNetServer::Receive(double seconds)
{
    CNetServerLink::Receive(seconds);
    for (auto it = m_PartyOperations.begin(); it != m_PartyOperations.end();) {
        it->first -= static_cast<float>(seconds);
        // The operation is closed once its life falls below zero, whether or not the client has
        // applied it.
        if (it->first < 0.0f) {
            it->second.ReleaseAndClose();
            it = m_PartyOperations.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_FinishedExchanges.begin(); it != m_FinishedExchanges.end();) {
        it->life -= static_cast<float>(seconds);
        if (it->life < 0.0f) {
            it->exchange.ReleaseAndClose();
            it = m_FinishedExchanges.erase(it);
        } else {
            ++it;
        }
    }
    // The timer runs just while advertising is on, and it restarts at the full period, so a long
    // gap between calls leads to one advertisement and not to several at once.
    if (m_Advertise) {
        m_AdvertiseTimer -= static_cast<float>(seconds);
        if (m_AdvertiseTimer < 0.0f) {
            m_AdvertiseTimer = kAdvertisePeriod;
            if (m_Game != nullptr && !m_Game->GetMasterServerName().empty()) {
                SendAdvertisement();
            }
        }
    }
}

void CNetServer::SendAdvertisement()
{
    CSessionInfo info;
    info.m_InstallationId = m_InstallationId;
    // The value the master server last gave this installation is sent back with each
    // advertisement; OnMasterPacket stores it.
    info.m_AssignedValue = m_AssignedValue;
    info.m_Name = m_SessionName;
    info.m_Quest = (m_CurrentQuest && m_Game != nullptr) ? m_Game->GetNetworkQuestTitle() : std::string();
    info.m_Players = static_cast<uint8_t>(std::min<size_t>(255, CountPeerLinks()));
    info.m_MaxPlayers = static_cast<uint8_t>(std::clamp(m_MaxPlayers, 0, 255));
    info.m_Password = HasPassword() ? 1 : 0;
    info.m_Kind = static_cast<uint8_t>(m_SessionKind);
    info.m_Tag = m_ProtocolTag;
    CMemBufferStream datagram;
    WriteAdvertisement(info, datagram);
    SendTo(m_MasterAddress, datagram);
}

void CNetServer::OnMasterPacket(const CNetAddress& from, CNetReader& reader)
{
    // Accepts a packet only from the master server's address, and then only if it carries this
    // installation's id, so an answer meant for another installation is ignored.
    if (!(from == m_MasterAddress)) {
        return;
    }
    int32_t id = reader.ReadInt32();
    if (reader.HasFailed() || id != m_InstallationId) {
        return;
    }
    // Read into a local first, so a packet that ends too early leaves the earlier value in place.
    int32_t value = reader.ReadInt32();
    if (!reader.HasFailed()) {
        m_AssignedValue = value;
    }
}
