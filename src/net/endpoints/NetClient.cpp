/*
 * Turns the records a server publishes into held references and calls on the game, and offers the
 * player's own records in return. The constructor registers one handler per record kind and class;
 * those handlers fill the member lists that the getters expose. Receive then ages the timed
 * messages and feeds queued party operations to the game, while CollectInterest names what this
 * side publishes. An exchange runs from OpenExchange through PublishExchangeOffer and
 * ConfirmExchange to OnExchangeFinished, and is tied together by offer serials and by m_History,
 * which keeps a copy of both sides at the time of each confirmation.
 */
#include "net/endpoints/NetClient.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <map>

#include "net/messages/MessageClasses.h"
#include "net/packets/MasterServerList.h"

namespace {

// The list is swapped into a local one first, so the member is already empty while its objects are
// being closed, and code reached from a close cannot walk a half-released list.
template <class T>
void ReleaseEach(std::vector<CSharedRef<T>>& list)
{
    std::vector<CSharedRef<T>> taken;
    taken.swap(list);
    for (CSharedRef<T>& object : taken) {
        object.ReleaseAndClose();
    }
}

// Matches by pointer identity and drops just the reference. ReleaseAndClose is kept for records
// this side publishes; those that come from the server are closed there.
template <class T>
void Forget(std::vector<CSharedRef<T>>& list, const CNetMessage* object)
{
    std::erase_if(list, [object](const CSharedRef<T>& held) { return held.Get() == object; });
}

// Party operations a server may queue before the player is in play.
constexpr size_t kMaxPendingOperations = 256;

} // namespace

// The game is looked up once, here, so SetNetSessionGame must have been called before a client is
// built. A null game stays null for the client's life, which is why its uses test for it.
CNetClient::CNetClient() : m_Game(GetNetSessionGame())
{
    GetSocket().Open(0);
    m_OwnRecord.Assign(NewSharedObject<CSessionPlayerRecord>());
    m_OwnRecord->m_Status = 4;
    // The server's key searches treat -1 as no key, so this player cannot be found by key until a
    // real one is set.
    m_OwnRecord->m_Key = -1;
    m_ProtocolTag = kProtocolTag;
    RegisterMessageClasses();
    RegisterClientHandlers();
}

// Closes what this side published: the offer with its items, timed messages, file requests and the
// own record. References to the server's records go with the members.
CNetClient::~CNetClient()
{
    ClearExchange();
    for (TimedMessage& timed : m_Timed) {
        timed.message.ReleaseAndClose();
    }
    ReleaseEach(m_Replies);
    m_OwnRecord.ReleaseAndClose();
}

// Text past 20 bytes is cut, so of a 25-character password the first 20 count. The server's
// SetPassword cuts and pads in the same way, which keeps the byte by byte comparison at login
// valid.
std::vector<uint8_t> CNetClient::MakePasswordField(const std::string& password)
{
    std::vector<uint8_t> field(kPasswordSize, 0);
    std::copy_n(password.begin(), std::min(password.size(), kPasswordSize), field.begin());
    return field;
}

void CNetClient::RegisterClientHandlers()
{
    // Filters out null objects, so the handlers below may use theirs at once. They also use the
    // result of their dynamic_cast without a test, so the class number in a registration must
    // match the type its handler casts to.
    auto on = [this](NetRecordKind kind, NetMessageClass number, auto handler) {
        RegisterHandler(kind, static_cast<int>(number), [handler](CNetLink&, CNetMessage* object) {
            if (object != nullptr) {
                handler(object);
            }
        });
    };
    using K = NetRecordKind;
    using C = NetMessageClass;
    // An alias of the member, not a copy: handlers that capture it by reference still reach m_Game
    // after this function has returned.
    CNetSessionGame*& game = m_Game;

    on(K::Add, C::OwnEntry, [this](CNetMessage* o) { m_OwnEntry.Assign(dynamic_cast<COwnEntryMessage*>(o)); });
    // The identity test matters when a replacement record arrives before the old one's removal:
    // the newer reference must survive. The single records for host info, current quest and
    // exchange are guarded in the same way.
    on(K::Remove, C::OwnEntry, [this](CNetMessage* o) {
        if (m_OwnEntry.Get() == o) {
            m_OwnEntry.Release();
        }
    });
    // Adding or removing an entry calls the hook with 1, a change inside an existing entry with 0.
    on(K::Add, C::PlayerEntry, [this, &game](CNetMessage* o) {
        m_PlayerEntries.emplace_back(dynamic_cast<CPlayerEntryMessage*>(o));
        if (game != nullptr) {
            game->CallTopScreenHook(1);
        }
    });
    on(K::Update, C::PlayerEntry, [&game](CNetMessage*) {
        if (game != nullptr) {
            game->CallTopScreenHook(0);
        }
    });
    on(K::Remove, C::PlayerEntry, [this, &game](CNetMessage* o) {
        Forget(m_PlayerEntries, o);
        if (game != nullptr) {
            game->CallTopScreenHook(1);
        }
    });
    // Past 200 lines the oldest reference is dropped from the front. The game receives the text
    // whether or not the list was trimmed.
    on(K::Add, C::EventLine, [this, &game](CNetMessage* o) {
        auto* line = dynamic_cast<CEventLineMessage*>(o);
        m_EventLines.emplace_back(line);
        while (m_EventLines.size() > kMaxEventLines) {
            m_EventLines.erase(m_EventLines.begin());
        }
        if (game != nullptr) {
            game->AddChatMessage(line->m_Text, 0);
        }
    });
    on(K::Remove, C::EventLine, [this](CNetMessage* o) { Forget(m_EventLines, o); });
    on(K::Add, C::HostInfo, [this](CNetMessage* o) { m_HostInfo.Assign(dynamic_cast<CHostInfoMessage*>(o)); });
    on(K::Remove, C::HostInfo, [this](CNetMessage* o) {
        if (m_HostInfo.Get() == o) {
            m_HostInfo.Release();
        }
    });
    on(K::Add, C::String, [this, &game](CNetMessage* o) {
        auto* state = dynamic_cast<CStringMessage*>(o);
        m_QuestStates.emplace_back(state);
        if (game != nullptr) {
            game->OnQuestStateAdded(state->m_Text);
        }
    });
    // The text is read after the list has dropped its reference, so this relies on the caller
    // keeping the object alive while the handler runs.
    on(K::Remove, C::String, [this, &game](CNetMessage* o) {
        Forget(m_QuestStates, o);
        if (game != nullptr) {
            game->OnQuestStateRemoved(dynamic_cast<CStringMessage*>(o)->m_Text);
        }
    });
    on(K::Add, C::CurrentQuest, [this, &game](CNetMessage* o) {
        m_CurrentQuest.Assign(dynamic_cast<CCurrentQuestMessage*>(o));
        // The host started the quest itself; a joined player starts it on this machine.
        if (game != nullptr && !game->RunsGameServer()) {
            game->RegisterNetworkQuest(m_CurrentQuest->m_Text);
            game->StartNetworkQuest(m_CurrentQuest->m_Text);
        }
    });
    on(K::Remove, C::CurrentQuest, [this](CNetMessage* o) {
        if (m_CurrentQuest.Get() == o) {
            m_CurrentQuest.Release();
        }
    });
    // Adding, changing or removing one variable hands the whole remaining set to the game again,
    // so a removed variable shows by its absence.
    on(K::Add, C::QuestVariable, [this](CNetMessage* o) {
        m_QuestVariables.emplace_back(dynamic_cast<CQuestVariableMessage*>(o));
        InitQuestVariables();
    });
    on(K::Update, C::QuestVariable, [this](CNetMessage*) { InitQuestVariables(); });
    on(K::Remove, C::QuestVariable, [this](CNetMessage* o) {
        Forget(m_QuestVariables, o);
        InitQuestVariables();
    });
    // The file record is kept in any case, but a request is made just for a plain name of a file
    // the game lacks. Publishing the reply is the request: the server lists a file's blocks to a
    // peer while it holds that peer's reply to the file.
    on(K::Add, C::IndexedText, [this, &game](CNetMessage* o) {
        auto* file = dynamic_cast<CIndexedTextMessage*>(o);
        m_QuestFiles.emplace_back(file);
        if (game != nullptr && platform::IsPlainFileName(file->m_Name, 64) && !game->HasQuestFile(file->m_Name)) {
            CSharedRef<CReplyMessage> reply(NewSharedObject<CReplyMessage>());
            reply->m_Subject.Assign(file);
            m_Replies.push_back(reply);
        }
    });
    // A request must not outlive the file it names, so replies to the removed file are closed too.
    // The loop goes on from what erase returns, since the old iterator is no longer valid.
    on(K::Remove, C::IndexedText, [this](CNetMessage* o) {
        Forget(m_QuestFiles, o);
        for (auto it = m_Replies.begin(); it != m_Replies.end();) {
            if ((*it)->m_Subject.Get() == o) {
                it->ReleaseAndClose();
                it = m_Replies.erase(it);
            } else {
                ++it;
            }
        }
    });
    on(K::Add, C::SlotData, [this](CNetMessage* o) { OnBlockReceived(dynamic_cast<CSlotDataMessage*>(o)); });
    on(K::Remove, C::SlotData, [this](CNetMessage* o) { Forget(m_Blocks, o); });
    // Operations past the limit of 256 are dropped on arrival. There is no removal handler for
    // this class; Receive tests IsAlive before it applies an operation.
    on(K::Add, C::ValueText, [this](CNetMessage* o) {
        if (m_PartyOperations.size() < kMaxPendingOperations) {
            m_PartyOperations.emplace_back(dynamic_cast<CValueTextMessage*>(o));
        }
    });
    on(K::Add, C::ObjectList, [this](CNetMessage* o) {
        auto* offer = dynamic_cast<CObjectListMessage*>(o);
        m_ReceivedOffers.emplace_back(offer);
        if (offer == FindCounterOffer()) {
            RetractConfirmation();
            RefreshPreview();
        }
    });
    // The partner's offer has changed, so a confirmation given to its earlier content is taken
    // back before the new content is shown.
    on(K::Update, C::ObjectList, [this](CNetMessage* o) {
        if (o == FindCounterOffer()) {
            RetractConfirmation();
            RefreshPreview();
        }
    });
    on(K::Remove, C::ObjectList, [this](CNetMessage* o) { Forget(m_ReceivedOffers, o); });
    // Items are records of their own and may arrive after the offer that lists them. Each packet
    // change therefore tries the preview again, and RefreshPreview holds back until the
    // counter-offer is complete.
    auto itemChanged = [this](CNetMessage*) {
        RetractConfirmation();
        RefreshPreview();
    };
    on(K::Add, C::Packet, itemChanged);
    on(K::Update, C::Packet, itemChanged);
    on(K::Remove, C::Packet, itemChanged);
    on(K::Add, C::Exchange, [this](CNetMessage* o) {
        m_CurrentExchange.Assign(dynamic_cast<CExchangeMessage*>(o));
        m_History.clear();
        // A new exchange starts both parties over. The preview is rebuilt from the partner's offer
        // as it stands; the offer party stays what the own offer record holds, which the exchange
        // does not withdraw: emptied, a deal confirmed next would give the partner what this side
        // believes it kept.
        if (m_Game != nullptr) {
            // Blanks the preview first, so that if RefreshPreview finds no complete counter-offer,
            // nothing from an earlier exchange stays on show.
            m_Game->ShowExchangePreview(CNetTradeSide{});
        }
        RefreshPreview();
    });
    // State 1 is set by the server once both confirmations match. An update for an exchange other
    // than the current one is ignored.
    on(K::Update, C::Exchange, [this](CNetMessage* o) {
        auto* exchange = dynamic_cast<CExchangeMessage*>(o);
        if (exchange->m_State == 1 && exchange == m_CurrentExchange.Get()) {
            OnExchangeFinished(exchange);
        }
    });
    on(K::Remove, C::Exchange, [this](CNetMessage* o) {
        if (m_CurrentExchange.Get() == o) {
            ClearExchange();
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Publishing

void CNetClient::PublishTimed(CNetMessage* message, float lifetime)
{
    CSharedRef<CNetMessage> held;
    held.AssignShared(message);
    // A null message leaves the reference empty and is not queued. Anything else stays in m_Timed,
    // and so in CollectInterest, until Receive has counted its lifetime down.
    if (held) {
        m_Timed.push_back({lifetime, held});
    }
}

// The server's OnCommand reads the code and text, and acts on them only if this player is the
// administrator. The message is withdrawn after kTextLife, whether or not it had an effect.
void CNetClient::SendTextMessage(int32_t code, const std::string& text)
{
    auto* message = NewSharedObject<CTextMessage>();
    message->m_Code = code;
    message->m_Text = text;
    PublishTimed(message, kTextLife);
}

void CNetClient::SendChat(const std::string& text)
{
    auto* chat = NewSharedObject<CChatMessage>();
    chat->m_Text = text;
    PublishTimed(chat, kTextLife);
}

void CNetClient::OnConnected()
{
    if (m_Game != nullptr) {
        m_Game->OnNetworkConnected();
    }
}

CServerInfoMessage* CNetClient::CreateServerInfo()
{
    auto* info = NewSharedObject<CServerInfoMessage>();
    // assign(1, '?'): GCC 12 warns falsely (-Wrestrict) on a one-character literal assigned.
    info->m_Name.assign(1, '?');
    info->m_SessionKind = 4;
    info->m_QuestName.assign(1, '?');
    return info;
}

// The offer's items must be listed beside the offer itself: the server refuses an offer whose
// items its peer does not hold as received records.
void CNetClient::CollectInterest(std::vector<CNetInterest>& list)
{
    list.push_back({m_OwnRecord.Get(), 1});
    for (const TimedMessage& timed : m_Timed) {
        list.push_back({timed.message.Get(), 1});
    }
    for (const auto& reply : m_Replies) {
        list.push_back({reply.Get(), 1});
    }
    if (m_OwnOffer) {
        list.push_back({m_OwnOffer.Get(), 1});
        for (const auto& item : m_OwnOffer->m_Items) {
            list.push_back({item.Get(), 1});
        }
    }
}

void CNetClient::Receive(double seconds)
{
    CNetClientLink::Receive(seconds);
    for (auto it = m_Timed.begin(); it != m_Timed.end();) {
        it->life -= static_cast<float>(seconds);
        // Life must fall below zero, not just reach it: 60 seconds counted in steps of 0.5 reach 0
        // at step 120, and the message goes at step 121.
        if (it->life < 0.0f) {
            it->message.ReleaseAndClose();
            it = m_Timed.erase(it);
        } else {
            ++it;
        }
    }
    if (m_Game == nullptr) {
        return;
    }
    // Operations are applied strictly in order of arrival. When the game refuses one, it stays at
    // the front and the loop stops, so it is tried again at the next call and later ones cannot
    // overtake it. One that is no longer alive is dropped without being applied.
    while (!m_PartyOperations.empty()) {
        CValueTextMessage* operation = m_PartyOperations.front().Get();
        if (IsAlive(operation) && !m_Game->ApplyPartyOperation(operation->m_Type, operation->m_Value, operation->m_Text)) {
            break;
        }
        m_PartyOperations.erase(m_PartyOperations.begin());
    }
}

void CNetClient::InitQuestVariables()
{
    if (m_Game == nullptr) {
        return;
    }
    std::vector<std::pair<std::string, float>> variables;
    for (const auto& variable : m_QuestVariables) {
        variables.emplace_back(variable->m_Name, variable->m_Value);
    }
    m_Game->InitNetworkQuests(variables);
}

// Null until the server's own-entry record has arrived and its link leads to a player entry.
CPlayerEntryMessage* CNetClient::GetOwnEntry() const
{
    return m_OwnEntry ? dynamic_cast<CPlayerEntryMessage*>(m_OwnEntry->m_Entry.Get()) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Quest files

void CNetClient::OnBlockReceived(CSlotDataMessage* block)
{
    // The limit counts the blocks of all files together, not those of one file.
    if (m_Blocks.size() >= kMaxQuestFileBlocks) {
        return;
    }
    m_Blocks.emplace_back(block);
    auto* file = dynamic_cast<CIndexedTextMessage*>(block->m_File.Get());
    // A block whose file record is not usable yet stays in m_Blocks and is counted when a later
    // block of that file triggers the search again.
    if (!IsAlive(file) || file->m_Name.empty()) {
        return;
    }
    // One block per index: a block sent twice counts once.
    std::map<uint16_t, CSlotDataMessage*> blocks;
    for (const auto& held : m_Blocks) {
        if (held->m_File.Get() == file) {
            blocks[held->m_BlockIndex] = held.Get();
        }
    }
    if (blocks.size() != file->m_BlockCount) {
        return;
    }
    const size_t capacity = static_cast<size_t>(file->m_BlockCount) * CSlotDataMessage::kBlockSize;
    // The map holds at least the block just added, so rbegin is valid. As the number of distinct
    // indexes equals the block count, a highest index of count - 1 proves there is no gap: 0, 1, 2
    // passes for a count of 3, while 0, 1, 3 gives 4 and fails.
    if (file->m_Length < 0 || static_cast<size_t>(file->m_Length) > capacity || blocks.rbegin()->first + 1u != file->m_BlockCount) {
        return;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(capacity);
    // The map iterates in index order, so blocks that came out of order are joined correctly.
    for (const auto& [index, held] : blocks) {
        bytes.insert(bytes.end(), held->m_Data, held->m_Data + CSlotDataMessage::kBlockSize);
    }
    // The last block was appended whole; this cuts off what lies beyond the file's real length.
    bytes.resize(static_cast<size_t>(file->m_Length));
    if (m_Game != nullptr && platform::IsPlainFileName(file->m_Name, 64)) {
        m_Game->StoreQuestFile(file->m_Name, bytes);
    }
    // The file is complete, so its request is closed, which ends the server's listing of the
    // blocks to this peer.
    for (auto it = m_Replies.begin(); it != m_Replies.end();) {
        if ((*it)->m_Subject.Get() == file) {
            it->ReleaseAndClose();
            it = m_Replies.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Exchange

CObjectListMessage* CNetClient::FindCounterOffer() const
{
    if (!m_OwnOffer) {
        return nullptr;
    }
    // The counter-offer is the mirror image of the own offer: its owner is our target and its
    // target is our owner.
    for (const auto& offer : m_ReceivedOffers) {
        if (IsAlive(offer.Get()) && offer->m_OwnerEntry.Get() == m_OwnOffer->m_TargetEntry.Get() &&
            offer->m_TargetEntry.Get() == m_OwnOffer->m_OwnerEntry.Get()) {
            return offer.Get();
        }
    }
    return nullptr;
}

// Closes an earlier offer first, so there is one own offer at a time. Serials start at 1, so a
// confirmed serial of 0 matches no offer.
void CNetClient::OpenExchange(CPlayerEntryMessage* target)
{
    m_OwnOffer.ReleaseAndClose();
    auto* offer = NewSharedObject<CObjectListMessage>();
    offer->m_OwnerEntry.Assign(GetOwnEntry());
    offer->m_TargetEntry.Assign(target);
    offer->m_Money = 0;
    offer->m_OfferSerial = 1;
    offer->m_Confirmed = 0;
    offer->m_ConfirmedSerial = 0;
    m_OwnOffer.AssignShared(offer);
    m_OfferSide = {};
}

void CNetClient::PublishExchangeOffer(const CNetTradeSide& side)
{
    if (!m_OwnOffer) {
        return;
    }
    std::vector<CSharedRef<CNetMessage>> previous;
    // The old items are set aside so that each can be matched once and the rest closed afterwards.
    previous.swap(m_OwnOffer->m_Items);
    for (const std::vector<uint8_t>& data : side.items) {
        // An unchanged item keeps its record, so that it is not sent again.
        auto same = std::find_if(previous.begin(), previous.end(), [&data](const CSharedRef<CNetMessage>& held) {
            auto* packet = dynamic_cast<CPacketMessage*>(held.Get());
            return packet != nullptr && static_cast<size_t>(packet->m_Payload.GetSize()) == data.size() &&
                   std::equal(data.begin(), data.end(), packet->m_Payload.GetBuffer());
        });
        if (same != previous.end()) {
            // A matched record leaves the old list, so equal items use separate records: going
            // from two equal items to three reuses both and makes one new.
            m_OwnOffer->m_Items.push_back(std::move(*same));
            previous.erase(same);
            continue;
        }
        CSharedRef<CPacketMessage> packet(NewSharedObject<CPacketMessage>());
        if (!data.empty()) {
            packet->m_Payload.Write(data.data(), static_cast<int>(data.size()));
        }
        m_OwnOffer->m_Items.emplace_back(packet.Get());
    }
    for (CSharedRef<CNetMessage>& held : previous) {
        held.ReleaseAndClose();
    }
    m_OwnOffer->m_Money = side.money;
    m_OfferSide = side;
    // A new serial voids a confirmation the partner gave to the earlier content, because the
    // server compares the confirmed serial with this one.
    ++m_OwnOffer->m_OfferSerial;
    m_OwnOffer->m_Confirmed = 0;
    m_OwnOffer->RaiseVersion();
}

CNetTradeSide CNetClient::ReadSide(const CObjectListMessage* offer)
{
    CNetTradeSide side;
    side.money = offer->m_Money;
    for (const auto& item : offer->m_Items) {
        auto* packet = dynamic_cast<CPacketMessage*>(item.Get());
        if (packet != nullptr) {
            const uint8_t* data = packet->m_Payload.GetBuffer();
            side.items.emplace_back(data, data + packet->m_Payload.GetSize());
        }
    }
    return side;
}

void CNetClient::ConfirmExchange(const std::vector<uint8_t>& party)
{
    CObjectListMessage* counter = FindCounterOffer();
    if (counter == nullptr || !m_OwnOffer) {
        return;
    }
    m_OwnOffer->m_Confirmed = 1;
    // Names the version seen here. If the partner's offer moves from 5 to 6 meanwhile, the server
    // compares 5 with 6 and does not finish.
    m_OwnOffer->m_ConfirmedSerial = counter->m_OfferSerial;
    m_OwnOffer->RaiseVersion();
    const int32_t confirmed = counter->m_OfferSerial;
    const int32_t own = m_OwnOffer->m_OfferSerial;
    // Both sides are copied because the live offers may change before the server's answer comes.
    // Confirming the same pair of serials again adds nothing, so the party given first is the one
    // kept.
    if (std::none_of(m_History.begin(), m_History.end(), [&](const HistoryRecord& r) { return r.confirmedSerial == confirmed && r.ownSerial == own; })) {
        m_History.push_back({confirmed, own, m_OfferSide, ReadSide(counter), party});
    }
}

// Leaves m_History alone, so a deal the server had already settled can still be matched by its
// serials.
void CNetClient::RetractConfirmation()
{
    if (m_OwnOffer && m_OwnOffer->m_Confirmed != 0) {
        m_OwnOffer->m_Confirmed = 0;
        m_OwnOffer->RaiseVersion();
    }
}

void CNetClient::RefreshPreview()
{
    CObjectListMessage* counter = FindCounterOffer();
    if (counter == nullptr || !std::all_of(counter->m_Items.begin(), counter->m_Items.end(), [](const auto& i) { return IsAlive(i.Get()); })) {
        return;
    }
    if (m_Game != nullptr) {
        m_Game->ShowExchangePreview(ReadSide(counter));
    }
    // Drops confirmations of older versions: with the counter-offer at serial 6, a record for 5
    // goes and one for 6 stays.
    std::erase_if(m_History, [counter](const HistoryRecord& r) { return r.confirmedSerial < counter->m_OfferSerial; });
}

void CNetClient::OnExchangeFinished(CExchangeMessage* exchange)
{
    CPlayerEntryMessage* own = GetOwnEntry();
    // The server stores serials by first and second party, so they are mapped to own and other
    // here. As second party with serials 7 and 3, the own serial is 3 and the other 7, and just a
    // record with that pair finishes the trade.
    const bool ownIsFirst = exchange->m_FirstEntry.Get() == own;
    const int32_t ownSerial = ownIsFirst ? exchange->m_FirstSerial : exchange->m_SecondSerial;
    const int32_t otherSerial = ownIsFirst ? exchange->m_SecondSerial : exchange->m_FirstSerial;
    for (const HistoryRecord& record : m_History) {
        if (record.confirmedSerial == otherSerial && record.ownSerial == ownSerial) {
            if (m_Game != nullptr) {
                m_Game->FinishTrade(record.received, record.given, record.party);
            }
            break;
        }
    }
    ClearExchange();
}

void CNetClient::ClearExchange()
{
    // The exchange is the server's record, so it is merely let go. The own offer is closed, and
    // its items before it, while they can still be reached through it.
    m_CurrentExchange.Release();
    if (m_OwnOffer) {
        for (CSharedRef<CNetMessage>& item : m_OwnOffer->m_Items) {
            item.ReleaseAndClose();
        }
        m_OwnOffer->m_Items.clear();
    }
    m_OwnOffer.ReleaseAndClose();
    m_History.clear();
}

void CNetClient::CloseExchange()
{
    ClearExchange();
}

// ---------------------------------------------------------------------------------------------
// Master server

float CNetClient::GetMasterProgress(const CMemBufferStream& reply)
{
    const size_t received = reply.GetDataSize();
    if (received < 4) {
        return 0.0f;
    }
    const uint8_t* bytes = reply.GetStart();
    // The first four bytes give the total length, lowest byte first. The top byte is shifted as
    // unsigned to keep it out of the sign bit. With 50 bytes received of an announced 200 the
    // result is 0.25; a total of 0 becomes 1 to avoid dividing by zero.
    int32_t total = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    if (total == 0) {
        total = 1;
    }
    return static_cast<float>(received) / static_cast<float>(total);
}

void CNetClient::ReadMasterServerReply(const CMemBufferStream& reply)
{
    // Servers are gathered in a local list and added after the whole reply has been read, so an
    // unreadable reply adds no entries.
    std::vector<CSharedRef<CServerInfoMessage>> servers;
    if (!ReadServerList(reply.GetStart(), reply.GetDataSize(), servers)) {
        Report("ERROR: unreadable server list from the master server");
        return;
    }
    for (CSharedRef<CServerInfoMessage>& server : servers) {
        AddMasterEntry(server.Get());
    }
}
