/*
 * Carries one connection: replicated objects and an ordered byte stream over datagrams that may be
 * lost, doubled or reordered. Tick ages the sent datagrams and calls SendUpdate, which packs an
 * acknowledgement, one stream chunk and as many changed objects as the budget allows; ReadUpdate
 * takes the same layout apart at the other end and calls the link's handlers. A lost datagram is
 * not repeated as such: its chunk and objects are marked unsent, and later updates carry the chunk
 * again and the objects in their state at that time. Slots, versions and id pools describe what
 * goes out, m_Received what came in.
 */
#include "net/link/NetPeer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "net/link/NetLink.h"
#include "platform/Time.h"

namespace {

CNetPeer* g_currentPeer = nullptr;

// Names the peer being served for the length of a scope. Scopes nest: when a tick of one peer
// leads to DropReceived on another, the first is current again afterwards.
class CCurrentPeerScope {
public:
    explicit CCurrentPeerScope(CNetPeer* peer) : m_Previous(g_currentPeer) { g_currentPeer = peer; }
    ~CCurrentPeerScope() { g_currentPeer = m_Previous; }

private:
    CNetPeer* m_Previous;
};

// a is older than b when it lies behind b on the 16-bit circle.
bool IsOlderOffset(uint16_t a, uint16_t b)
{
    // The difference wraps, so order survives the overflow: 65530 against 10 gives 65520, which is
    // older, while 10 against 65530 gives 16, which is not.
    return static_cast<uint16_t>(a - b) > 0x8000;
}

// The sequence after the given one. 0 is skipped: a peer that has received nothing yet
// acknowledges sequence 0, which must never name a datagram that is waiting for its
// acknowledgement (its records and stream bytes would count as delivered and never be resent).
uint16_t NextSequence(uint16_t sequence)
{
    sequence = static_cast<uint16_t>(sequence + 1);
    return sequence == 0 ? 1 : sequence;
}

uint32_t MakeKey(uint8_t classId, uint16_t id)
{
    // The class sits in bits 16 to 23 and the id below it: class 3 with id 5 gives 0x030005. Bit
    // 24 stays free for the flag that ReadRefKey adds.
    return static_cast<uint32_t>(classId) << 16 | id;
}

} // namespace

// The first sequence is the low 16 bits of the time, or 1 when they are 0. A mean of 5 with a mean
// square of 25 has no spread, so the resend timeout starts at the full 5 seconds.
CNetPeer::CNetPeer(CNetLink* link, const CNetAddress& address, int32_t linkId)
    : m_Link(link), m_Address(address), m_LinkId(linkId),
      m_OutSequence(NextSequence(static_cast<uint16_t>(platform::TimeGetTime() - 1))),
      m_RoundTripMean(static_cast<float>(CNetLink::kResendCeiling)),
      m_RoundTripMeanSquare(static_cast<float>(CNetLink::kResendCeiling * CNetLink::kResendCeiling))
{
}

CNetPeer::~CNetPeer()
{
    ReleaseReceived();
}

CNetPeer* CNetPeer::GetCurrent()
{
    return g_currentPeer;
}

void CNetPeer::Reset()
{
    CNetPeerLink::Reset();
    // A null link tells UpdateInterest and SendUpdate that the peer was reset during
    // CollectInterest, and makes later calls of Tick and ReadUpdate return false.
    m_Link = nullptr;
    m_SlotIndex.clear();
    m_Interest.clear();
    for (Queue& queue : m_Queues) {
        queue.clear();
    }
    m_Waiting.clear();
    m_Lost.clear();
    ReleaseReceived();
    m_WaitingChunks.clear();
    m_KeptChunks.clear();
    m_KeptChunkBytes = 0;
    m_OutgoingTaken = 0;
}

CCloneable* CNetPeer::Clone() const
{
    // A peer is a connection, not a value: its copy is a fresh peer for the same endpoint.
    CNetPeer* copy = NewSharedObject<CNetPeer>(m_Link, m_Address, m_LinkId);
    copy->m_SendPeriod = m_SendPeriod;
    return copy;
}

void CNetPeer::SetRate(int rate)
{
    // The period shrinks as the rate grows: 2500 gives an update every 0.1 seconds. The clamp
    // keeps it between 0.005 and 0.5 seconds and rules out a division by zero.
    m_SendPeriod = 250.0f / static_cast<float>(std::clamp(rate, 500, 50000));
}

float CNetPeer::GetResendTimeout() const
{
    // This is the standard deviation from the two running means; fabs keeps a rounding error from
    // putting a negative number under the root. A mean of 0.2 and a mean square of 0.05 give a
    // spread of 0.1 and a timeout of 0.5 seconds.
    float spread = std::sqrt(std::fabs(m_RoundTripMean * m_RoundTripMean - m_RoundTripMeanSquare));
    return std::clamp(m_RoundTripMean + 3.0f * spread, 0.1f, static_cast<float>(CNetLink::kResendCeiling));
}

void CNetPeer::RestartTimers()
{
    // Time already counted no longer speaks against the peer, and each waiting datagram gets a
    // full timeout again. Its round-trip sample is then measured from here, not from the real
    // sending.
    m_Silence = 0.0f;
    m_SendAccumulator = 0.0f;
    for (SentDatagram& datagram : m_Waiting)
        datagram.sendTime = m_Clock;
}

CNetMessage* CNetPeer::FindReceived(int classId, uint16_t id) const
{
    // The result may be a placeholder made by ReadRef whose own record has not arrived. An entry
    // left only as a removal marker gives null.
    auto found = m_Received.find(MakeKey(static_cast<uint8_t>(classId), id));
    return found == m_Received.end() ? nullptr : found->second.object.Get();
}

// ---------------------------------------------------------------------------------------------
// Sending

bool CNetPeer::Tick(double seconds)
{
    if (m_Link == nullptr) {
        return false;
    }
    CCurrentPeerScope current(this);
    m_Silence += static_cast<float>(seconds);
    m_Clock += seconds;

    const float timeout = GetResendTimeout();
    // Datagrams are queued in the order they were sent, so the loop can stop at the first one that
    // is young enough.
    while (!m_Waiting.empty() && m_Clock - m_Waiting.front().sendTime > timeout) {
        MarkLost(m_Waiting.front());
        m_Lost.push_back(std::move(m_Waiting.front()));
        m_Waiting.pop_front();
    }
    // The age counts from the sending, not from the loss. While the timeout stands at its 5-second
    // ceiling, a datagram marked lost above is therefore forgotten in the same tick.
    while (!m_Lost.empty() && m_Clock - m_Lost.front().sendTime > CNetLink::kResendCeiling) {
        m_Lost.pop_front();
    }

    m_SendAccumulator += static_cast<float>(seconds);
    // Each whole period pays for one update: 0.35 seconds saved at a period of 0.1 allow three.
    // The first goes out even when nothing has changed, which carries the acknowledgement and
    // resets the silence timer at the other end.
    while (m_SendAccumulator > m_SendPeriod && !IsClosed()) {
        m_SendAccumulator -= m_SendPeriod;
        bool allFitted = SendUpdate(kUpdateBudget);
        if (allFitted && m_WaitingChunks.empty() && GetOutgoingWaiting() == 0) {
            break;
        }
    }
    // No credit is saved for periods that found nothing to send. (Only after an early stop: an
    // accumulator that has just reached one period has no whole period to drop, and dropping it
    // would starve a peer whose ticks are an exact fraction of its send period.)
    if (m_SendAccumulator > m_SendPeriod) {
        m_SendAccumulator = std::fmod(m_SendAccumulator, m_SendPeriod);
    }

    Quarantine(seconds);
    // False asks the link to drop this peer, either for its silence or because unsent stream bytes
    // have piled up to the limit.
    return m_Silence < CNetLink::kSilenceLimit && GetOutgoingWaiting() < kMaxOutgoing;
}

void CNetPeer::Quarantine(double seconds)
{
    m_QuarantineTimer += static_cast<float>(seconds);
    if (m_QuarantineTimer <= CNetLink::kQuarantinePeriod) {
        return;
    }
    // Two buckets take turns, so an id is not timed on its own: it rests for at least one period
    // and at most about two, roughly 75 to 150 seconds, before its pool gets it back.
    m_QuarantineTimer = 0.0f;
    std::vector<std::pair<uint16_t, uint8_t>>& older = m_QuarantineBuckets[1 - m_NewerBucket];
    for (const auto& [id, classId] : older) {
        m_IdPools[classId].Give(id);
    }
    older.clear();
    m_NewerBucket = 1 - m_NewerBucket;
}

bool CNetPeer::SendUpdate(int budget)
{
    // Collecting interest calls into the link, which may reset this peer, hence the test before
    // m_Link is used again.
    UpdateInterest();
    if (m_Link == nullptr) {
        return false;
    }

    CMemBufferStream& buffer = CNetLink::GetSendBuffer();
    buffer.Clear();
    CNetWriter writer;
    // A record is written first and measured afterwards, so the buffer needs room beyond the
    // budget for the one that crosses it.
    writer.Attach(buffer, static_cast<size_t>(budget) + 1024);
    writer.WriteByte(static_cast<uint8_t>(NetDatagramType::Update));
    SentDatagram datagram;
    datagram.sendTime = m_Clock;
    datagram.sequence = m_OutSequence;
    m_OutSequence = NextSequence(m_OutSequence);
    writer.WriteUInt16(datagram.sequence);
    WriteAck(writer);

    // The fields around the chunk take 13 bytes: type 1, sequence 2, acknowledgement 6, offset 2,
    // length 1 and record count 1. NextChunk leaves at least one chunk in the list, perhaps an
    // empty one, so front is valid.
    NextChunk(static_cast<size_t>(budget - 16));
    datagram.chunk = m_WaitingChunks.front();
    m_WaitingChunks.pop_front();
    writer.WriteUInt16(datagram.chunk.offset);
    writer.WriteByte(datagram.chunk.length);
    writer.WriteBytes(datagram.chunk.bytes, datagram.chunk.length);

    // The number of records is known only after the loop, so its byte is reserved here and filled
    // in then.
    uint8_t* countPlace = buffer.GetStart() + writer.GetWritten();
    writer.WriteByte(0);
    int count = 0;
    bool allFitted = true;
    size_t fitted = writer.GetWritten();
    // Lower priorities get a turn only when everything above them has fitted.
    for (int priority = CNetSlot::kPriorities - 1; priority >= 0 && allFitted; --priority) {
        for (auto& [order, slotRef] : m_Queues[priority]) {
            CNetSlot* slot = slotRef.Get();
            EntryKind kind;
            CNetMessage* object = slot->m_Object.Get();
            if (!IsAlive(object)) {
                // Without an id the other end has never heard of the object, so there is nothing
                // to remove there.
                if (slot->m_Id == 0) {
                    continue;
                }
                // The object has died since the last update. Setting the version to 0 marks its
                // removal as still to be sent; a nonzero version in a slot without an object means
                // the removal is under way.
                if (object != nullptr) {
                    m_Interest.erase(object);
                    slot->m_Object.Release();
                    slot->m_VersionSent = 0;
                }
                if (slot->m_VersionSent != 0) {
                    continue;
                }
                kind = kRemovalSent;
                writer.WriteBit(false);
                writer.WriteByte(slot->m_Class);
                writer.WriteUInt16(slot->m_Id);
            } else if (object->GetVersion() != slot->m_VersionSent) {
                // When the class has run out of ids the object stays queued and is tried again at
                // the next update.
                if (slot->m_Id == 0 && !AssignId(slot)) {
                    continue;
                }
                kind = kStateSent;
                writer.WriteBit(true);
                writer.WriteByte(slot->m_Class);
                writer.WriteUInt16(slot->m_Id);
                object->Write(writer);
            } else {
                continue;
            }
            // A record past the budget is not counted; the reader would ignore its bytes, so they
            // are cut off rather than sent.
            if (writer.GetWritten() - 1 > static_cast<size_t>(budget) || count == 255) {
                // The slot's version has not been touched, so the record that is cut off stays due
                // for the next update. The type byte is outside the budget, and 255 is the most
                // the count byte can hold.
                allFitted = false;
                break;
            }
            fitted = writer.GetWritten();
            ++count;
            if (kind == kRemovalSent) {
                slot->m_VersionSent = 1;
                datagram.entries.push_back({kind, 1, slotRef});
            } else {
                // The entry keeps the version as well, so that MarkLost can tell whether a newer
                // state has gone out since.
                slot->m_VersionSent = object->GetVersion();
                datagram.entries.push_back({kind, slot->m_VersionSent, slotRef});
            }
        }
    }
    *countPlace = static_cast<uint8_t>(count);
    writer.Flush();
    if (!allFitted) {
        // Bit bytes of the counted records were placed before their bytes, so none lies beyond.
        buffer.Clear();
        buffer.CommitWrite(fitted);
    }

    // A failed send counts as a loss at once. The datagram never enters m_Waiting, as no
    // acknowledgement can come for it.
    if (!m_Link->SendTo(m_Address, buffer)) {
        MarkLost(datagram);
        return false;
    }
    ++m_DatagramsSent;
    m_BytesSent += buffer.GetDataSize();
    m_Waiting.push_back(std::move(datagram));
    return allFitted;
}

bool CNetPeer::AssignId(CNetSlot* slot)
{
    // Ids are counted per class, and 0 means that none is free. WriteRef also comes here, so an
    // object can have an id before its own record is sent.
    uint16_t id = m_IdPools[slot->m_Class].Take();
    if (id == 0) {
        return false;
    }
    slot->m_Id = id;
    m_SlotIndex[slot->GetKey()] = slot;
    return true;
}

void CNetPeer::UpdateInterest()
{
    std::vector<CNetInterest>& list = m_Link->m_InterestList;
    list.clear();
    m_Link->CollectInterest(list);
    if (m_Link == nullptr) {
        return;
    }
    // Slots stamped with this number are still wanted; those left with an older one are cleared
    // out by the second loop.
    ++m_InterestPass;
    for (const CNetInterest& interest : list) {
        auto found = m_Interest.find(interest.object);
        if (found != m_Interest.end()) {
            // An object already held keeps the priority it came in with, whatever the list says
            // now.
            found->second->m_SeenPass = m_InterestPass;
        } else if (IsAlive(interest.object)) {
            AddInterest(interest.object, interest.priority);
        }
    }
    for (auto it = m_Interest.begin(); it != m_Interest.end();) {
        CNetSlot* slot = it->second;
        if (slot->m_SeenPass == m_InterestPass) {
            ++it;
            continue;
        }
        // The object was never named to the other end, so the slot can go without a removal
        // record.
        if (slot->m_Id == 0) {
            it = m_Interest.erase(it);
            Unqueue(slot);
            continue;
        }
        // It stays queued, so its removal is sent.
        slot->m_Object.Release();
        slot->m_VersionSent = 0;
        it = m_Interest.erase(it);
    }
}

void CNetPeer::AddInterest(CNetMessage* object, int priority)
{
    int classId = m_Link->GetClassId(object);
    // An object of an unregistered class has no number to send and is left out silently.
    if (classId < 1 || classId > 255) {
        return;
    }
    priority = std::clamp(priority, 0, CNetSlot::kPriorities - 1);
    CSharedRef<CNetSlot> slot(NewSharedObject<CNetSlot>());
    slot->m_Class = static_cast<uint8_t>(classId);
    slot->SetPriority(priority);
    slot->m_Object.Assign(object);
    // The growing order number is the slot's key in its queue. Unqueue needs the same priority and
    // order to find it, so neither may change while the slot is queued.
    slot->m_Order = m_NextOrder++;
    slot->m_SeenPass = m_InterestPass;
    slot->m_Queued = true;
    m_Interest[object] = slot.Get();
    m_Queues[priority][slot->m_Order] = slot;
}

void CNetPeer::Unqueue(CNetSlot* slot)
{
    if (!slot->m_Queued) {
        return;
    }
    slot->m_Queued = false;
    m_Queues[slot->GetPriority()].erase(slot->m_Order);
}

void CNetPeer::MarkLost(SentDatagram& datagram)
{
    if (datagram.lost) {
        return;
    }
    datagram.lost = true;
    // If version 7 is lost and the slot still says 7, it goes back to 0 and the next update sends
    // the object again. If 9 has gone out since, nothing is reset.
    for (const Entry& entry : datagram.entries) {
        // A state that changed meanwhile is on its way anyway in a newer datagram.
        if (entry.kind == kRemovalSent || entry.version == entry.slot->m_VersionSent) {
            entry.slot->m_VersionSent = 0;
        }
    }
    // The chunk is requeued with its offset and length unchanged, which ReassembleStream relies
    // on.
    if (datagram.chunk.length > 0) {
        m_WaitingChunks.push_back(datagram.chunk);
    }
}

void CNetPeer::WriteAck(CNetWriter& writer)
{
    // Bit 0 stands for the sequence just before the highest. With 100 the highest, and 99 and 97
    // also received, the mask is 1 + 4 = 5.
    uint32_t mask = 0;
    for (uint32_t sequence : m_ReceivedSequences) {
        uint32_t behind = m_HighestReceived - sequence;
        if (behind >= 1 && behind <= 32) {
            mask |= 1u << (behind - 1);
        }
    }
    writer.WriteUInt16(static_cast<uint16_t>(m_HighestReceived));
    writer.WriteUInt32(mask);
    std::erase_if(m_ReceivedSequences, [this](uint32_t sequence) { return sequence + 32 < m_HighestReceived; });
}

void CNetPeer::ReadAck(CNetReader& reader)
{
    const uint16_t sequence = reader.ReadUInt16();
    const uint32_t mask = reader.ReadUInt32();
    if (reader.HasFailed()) {
        return;
    }
    // The signed 16-bit distance is right across the wrap; it is negative when an older
    // acknowledgement arrives late.
    const int d = static_cast<int16_t>(static_cast<uint16_t>(sequence - m_LastAcked));
    uint32_t acked = m_AckedMask;
    if (d >= 1) {
        // Moves the known bits to the new base and adds the old base itself. From 10 with 9 known
        // to 12, the mask 1 becomes binary 110, which stands for 10 and 9. The 64-bit step keeps
        // the shift from overflowing before the cut to 32 bits.
        acked = d - 1 >= 32 ? 0 : static_cast<uint32_t>(((static_cast<uint64_t>(acked) << 1) | 1) << (d - 1));
    } else if (d >= -32) {
        // Going back, the bits move the other way. A shift by 32 is undefined for a 32-bit value,
        // so that distance is handled apart.
        acked = -d >= 32 ? 0 : acked >> -d;
    } else {
        acked = 0;
    }
    const uint32_t newBits = mask & ~acked;
    m_LastAcked = sequence;
    m_AckedMask = acked | newBits;
    Acknowledge(sequence);
    for (int i = 1; i <= 32; ++i) {
        if ((newBits >> (i - 1)) & 1) {
            Acknowledge(static_cast<uint16_t>(sequence - i));
        }
    }
}

void CNetPeer::Acknowledge(uint16_t sequence)
{
    // The lost list is searched too, because a late acknowledgement still proves delivery. The
    // datagram is taken out before it is handled, so it counts only once.
    for (std::deque<SentDatagram>* list : {&m_Waiting, &m_Lost}) {
        auto found = std::find_if(list->begin(), list->end(),
                                  [sequence](const SentDatagram& datagram) { return datagram.sequence == sequence; });
        if (found != list->end()) {
            SentDatagram datagram = std::move(*found);
            list->erase(found);
            OnAcknowledged(datagram);
            return;
        }
    }
}

void CNetPeer::OnAcknowledged(const SentDatagram& datagram)
{
    // Each sample moves the means by 7 percent: from a mean of 5, a sample of 0.1 seconds gives
    // 4.657.
    const float sample = static_cast<float>(m_Clock - datagram.sendTime);
    m_RoundTripMean = 0.93f * m_RoundTripMean + 0.07f * sample;
    m_RoundTripMeanSquare = 0.93f * m_RoundTripMeanSquare + 0.07f * sample * sample;
    for (const Entry& entry : datagram.entries) {
        CNetSlot* slot = entry.slot.Get();
        // States need nothing here, as their version was noted when they were sent. A slot no
        // longer queued had its removal acknowledged by an earlier datagram, and its id must not
        // be given back twice.
        if (entry.kind != kRemovalSent || !slot->m_Queued) {
            continue;
        }
        m_SlotIndex.erase(slot->GetKey());
        m_QuarantineBuckets[m_NewerBucket].emplace_back(slot->m_Id, slot->m_Class);
        Unqueue(slot);
    }
}

void CNetPeer::NextChunk(size_t n)
{
    // The oldest lost chunk goes first, since the receiver cannot pass on anything behind the gap.
    // No fresh bytes are taken while a lost chunk waits, and n does not limit a repeated one.
    if (!m_WaitingChunks.empty()) {
        auto oldest = m_WaitingChunks.begin();
        for (auto it = m_WaitingChunks.begin(); it != m_WaitingChunks.end(); ++it) {
            if (IsOlderOffset(it->offset, oldest->offset)) {
                oldest = it;
            }
        }
        if (oldest != m_WaitingChunks.begin()) {
            std::iter_swap(oldest, m_WaitingChunks.begin());
        }
        return;
    }
    Chunk chunk;
    chunk.offset = m_OutOffset;
    // The length travels in one byte, hence 255. With nothing to send this makes an empty chunk,
    // which MarkLost does not put back.
    chunk.length = static_cast<uint8_t>(std::min({n, size_t{255}, GetOutgoingWaiting()}));
    TakeOutgoing(chunk.bytes, chunk.length);
    m_OutOffset = static_cast<uint16_t>(m_OutOffset + chunk.length);
    m_WaitingChunks.push_back(chunk);
}

void CNetPeer::TakeOutgoing(uint8_t* bytes, size_t n)
{
    if (n == 0) {
        return;
    }
    std::memcpy(bytes, m_sendBuffer.GetStart() + m_OutgoingTaken, n);
    m_OutgoingTaken += n;
    const size_t size = m_sendBuffer.GetDataSize();
    // The taken bytes are dropped from the front now and then, not at every chunk.
    if (m_OutgoingTaken == size || m_OutgoingTaken >= 4096) {
        // With 4100 of 5000 bytes taken, the remaining 900 move to the front. The two ranges can
        // overlap when more is left than was taken, so this needs memmove.
        const size_t rest = size - m_OutgoingTaken;
        std::memmove(m_sendBuffer.GetStart(), m_sendBuffer.GetStart() + m_OutgoingTaken, rest);
        m_sendBuffer.Clear();
        m_sendBuffer.CommitWrite(rest);
        m_OutgoingTaken = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving

bool CNetPeer::ReadUpdate(CNetReader& reader)
{
    // False means that the data broke the format or a limit, and OnUpdate then removes the peer. A
    // stale or repeated datagram is no error and gives true.
    if (m_Link == nullptr) {
        return false;
    }
    CCurrentPeerScope current(this);
    m_Silence = 0.0f;
    ++m_DatagramsReceived;

    const uint16_t wire = reader.ReadUInt16();
    if (reader.HasFailed()) {
        return false;
    }
    // Widens the 16-bit number so that it can be compared across the wrap. With 65534 the highest,
    // a 2 lies more than half a circle behind, becomes 65538 and raises the epoch. A late 65535
    // then first reads as 131071 and is brought back to 65535.
    uint32_t sequence = wire + m_Epoch;
    if (m_HighestReceived == 0) {
        m_HighestReceived = sequence;
    }
    const int64_t d = static_cast<int64_t>(sequence) - m_HighestReceived;
    if (d > 0x8000) {
        sequence -= 0x10000;
    } else if (d < -0x8000) {
        sequence += 0x10000;
        m_Epoch += 0x10000;
    }
    if (!AcceptSequence(sequence)) {
        return true;
    }
    ReadAck(reader);

    const uint16_t offset = reader.ReadUInt16();
    const uint8_t length = reader.ReadByte();
    const uint8_t* bytes = reader.TakeBytes(length);
    if (reader.HasFailed()) {
        return false;
    }
    // A distance above half the circle means the bytes were already taken: offset 40 with 100
    // expected gives 65476, so the repeated chunk is passed over.
    if (length > 0 && static_cast<uint16_t>(offset - m_InExpected) <= 0x8000) {
        if (!KeepChunk(offset, bytes, length) || !ReassembleStream()) {
            return false;
        }
    }

    const uint8_t count = reader.ReadByte();
    for (int i = 0; i < count && !reader.HasFailed(); ++i) {
        if (!ReadRecord(reader, sequence)) {
            return false;
        }
        // A handler dropped this peer: the rest of the datagram has nobody to go to.
        if (IsClosed()) {
            return true;
        }
    }
    return !reader.HasFailed();
}

bool CNetPeer::AcceptSequence(uint32_t sequence)
{
    // With 100 the highest, 68 is still accepted and 67 is not, which matches the 32 bits of the
    // acknowledgement mask.
    if (sequence + 32 < m_HighestReceived) {
        CNetLink::Report("SKIP too old update, dif=" + std::to_string(m_HighestReceived - sequence));
        return false;
    }
    m_HighestReceived = std::max(m_HighestReceived, sequence);
    if (std::find(m_ReceivedSequences.begin(), m_ReceivedSequences.end(), sequence) != m_ReceivedSequences.end()) {
        CNetLink::Report("DUPLICATE update received from " + FormatNetAddressText(m_Address));
        return false;
    }
    // Only the 32 before the highest are ever acknowledged; a burst of datagrams between two
    // sends must not make the list grow.
    std::erase_if(m_ReceivedSequences, [this](uint32_t seen) { return seen + 32 < m_HighestReceived; });
    m_ReceivedSequences.push_back(sequence);
    return true;
}

bool CNetPeer::KeepChunk(uint16_t offset, const uint8_t* bytes, uint8_t length)
{
    // A chunk sent again carries the same bytes under the same offset, so the first copy is
    // enough.
    if (m_KeptChunks.count(offset) != 0) {
        return true;
    }
    m_KeptChunkBytes += length;
    if (m_KeptChunkBytes > kMaxPendingChunkBytes) {
        return false;
    }
    // The bytes are copied because they still lie in the datagram, whose buffer is used again for
    // the next one.
    m_KeptChunks.emplace(offset, std::vector<uint8_t>(bytes, bytes + length));
    return true;
}

bool CNetPeer::ReassembleStream()
{
    // Chunks are repeated whole, so a lookup by exact start is enough. With 100 expected, a kept
    // chunk of 50 bytes at 100 and one of 20 at 150 are both appended, and 170 is expected next.
    for (auto found = m_KeptChunks.find(m_InExpected); found != m_KeptChunks.end(); found = m_KeptChunks.find(m_InExpected)) {
        const std::vector<uint8_t>& bytes = found->second;
        if (m_receiveBuffer.GetDataSize() + bytes.size() > kMaxIncoming) {
            return false;
        }
        m_receiveBuffer.SetPosition(m_receiveBuffer.GetDataSize());
        m_receiveBuffer.WriteFast(bytes.data(), bytes.size());
        m_InExpected = static_cast<uint16_t>(m_InExpected + bytes.size());
        // Must come before the erase, because bytes refers into the entry.
        m_KeptChunkBytes -= bytes.size();
        m_KeptChunks.erase(found);
    }
    return true;
}

CNetMessage* CNetPeer::CreateReceived(uint32_t key, uint8_t classId)
{
    auto found = m_Received.find(key);
    // The limit counts removal markers as well as objects; a key already in the table may be
    // filled even when the limit is reached.
    if (found == m_Received.end() && m_Received.size() >= kMaxReceivedObjects) {
        return nullptr;
    }
    CNetMessage* object = m_Link->CreateObject(classId);
    if (object == nullptr) {
        return nullptr;
    }
    Received& received = m_Received[key];
    ForgetReceived(received);
    received.object.Assign(object);
    // Version 0 means that no record has been read into the object yet, so ReadRecord announces it
    // as added when one comes.
    received.version = 0;
    m_ReceivedKeys[object] = key;
    return object;
}

void CNetPeer::ForgetReceived(Received& received)
{
    // Only the object goes. The entry and its version stay behind as the marker of the removal.
    if (received.object) {
        m_ReceivedKeys.erase(received.object.Get());
        received.object.Release();
    }
}

bool CNetPeer::ReadRecord(CNetReader& reader, uint32_t sequence)
{
    const bool present = reader.ReadBit();
    const uint8_t classId = reader.ReadByte();
    const uint16_t id = reader.ReadUInt16();
    if (reader.HasFailed()) {
        return false;
    }
    const uint32_t key = MakeKey(classId, id);
    auto found = m_Received.find(key);

    if (!present) {
        if (found == m_Received.end()) {
            // A marker, so that a late addition older than this removal is skipped.
            if (m_Received.size() >= kMaxReceivedObjects) {
                return false;
            }
            m_Received[key].version = sequence;
        } else if (found->second.version < sequence) {
            found->second.version = sequence;
            CSharedRef<CNetMessage> object = found->second.object;
            if (object) {
                // The handlers still find the object among the received ones, so that what they
                // write about it names it; it is let go afterwards.
                m_Link->CallHandlers(NetRecordKind::Remove, classId, object.Get());
                // Looked up again, because a handler may have changed the table and made the old
                // iterator invalid.
                auto held = m_Received.find(key);
                if (held != m_Received.end() && held->second.object.Get() == object.Get()) {
                    ForgetReceived(held->second);
                }
            }
        } else {
            CNetLink::Report("SKIP remove, newer version of object is already here");
        }
        return true;
    }

    if (found != m_Received.end() && found->second.version >= sequence) {
        CNetLink::Report("SKIP update, newer version of object is already here");
        // The payload is read all the same, so that the records after it are found.
        CSharedRef<CNetMessage> scratch(m_Link->CreateObject(classId));
        // Records carry no length, so one of an unknown class cannot be stepped over and the rest
        // of the datagram is unreadable.
        if (!scratch) {
            return false;
        }
        scratch->Read(reader);
        return !reader.HasFailed();
    }

    CSharedRef<CNetMessage> object;
    uint32_t version = 0;
    // A placeholder is found here with version 0, so it is filled in place and references already
    // handed out stay good.
    if (found != m_Received.end() && found->second.object) {
        object = found->second.object;
        version = found->second.version;
    } else {
        object.Assign(CreateReceived(key, classId));
        if (!object) {
            return false;
        }
    }
    object->Read(reader);
    if (reader.HasFailed()) {
        return false;
    }
    // Read may have added placeholders through ReadRef and moved the table, so the entry is looked
    // up by key and not through the earlier iterator.
    m_Received[key].version = sequence;
    m_Link->CallHandlers(version == 0 ? NetRecordKind::Add : NetRecordKind::Update, classId, object.Get());
    return true;
}

void CNetPeer::DropReceived()
{
    if (m_Link == nullptr) {
        return;
    }
    CCurrentPeerScope current(this);
    // Every remove handler runs while the received objects are still known, so that what a handler
    // writes about one of them names it; then they are let go.
    std::vector<std::pair<uint32_t, CSharedRef<CNetMessage>>> held;
    // The references are gathered first, so that handlers may change m_Received while they run.
    for (auto& [key, entry] : m_Received) {
        if (entry.object) {
            held.emplace_back(key, entry.object);
        }
    }
    for (auto& [key, object] : held) {
        m_Link->CallHandlers(NetRecordKind::Remove, static_cast<int>(key >> 16), object.Get());
    }
    held.clear();
    std::unordered_map<uint32_t, Received> received;
    // The table is emptied before the objects are closed, so nothing reached from their closing
    // finds a half-cleared entry. ReleaseReceived later has nothing left to do.
    received.swap(m_Received);
    m_ReceivedKeys.clear();
    for (auto& entry : received) {
        entry.second.object.ReleaseAndClose();
    }
}

// Lets the received objects go without calling handlers, for Reset and the destructor. A second
// call finds an empty table.
void CNetPeer::ReleaseReceived()
{
    std::unordered_map<uint32_t, Received> received;
    received.swap(m_Received);
    m_ReceivedKeys.clear();
    for (auto& entry : received) {
        entry.second.object.ReleaseAndClose();
    }
}

// ---------------------------------------------------------------------------------------------
// References inside payloads

void CNetPeer::WriteNullRef(CNetWriter& writer)
{
    // A null reference has the same layout as any other, so the reader takes the same fields in
    // each case; the id 0 is what marks it.
    writer.WriteBit(false);
    writer.WriteByte(0);
    writer.WriteUInt16(0);
}

uint32_t CNetPeer::ReadRefKey(CNetReader& reader)
{
    const bool foreign = reader.ReadBit();
    const uint8_t classId = reader.ReadByte();
    const uint16_t id = reader.ReadUInt16();
    // The flag goes above the 24-bit key: class 3 with id 5 from the reader's own table gives
    // 0x1030005. The caller checks whether the read failed.
    return (foreign ? 1u << 24 : 0u) | MakeKey(classId, id);
}

void CNetPeer::WriteRef(CNetWriter& writer, const CNetMessage* object)
{
    if (!IsAlive(object)) {
        WriteNullRef(writer);
        return;
    }
    if (auto slot = m_Interest.find(object); slot != m_Interest.end()) {
        // The id may be given out here, ahead of the object's own record; the other end then makes
        // a placeholder for it. With no free id a null reference is written.
        if (slot->second->m_Id != 0 || AssignId(slot->second)) {
            writer.WriteBit(false);
            writer.WriteByte(slot->second->m_Class);
            writer.WriteUInt16(slot->second->m_Id);
            return;
        }
    } else if (auto key = m_ReceivedKeys.find(object); key != m_ReceivedKeys.end()) {
        // A set flag says that the number comes from the other end's own table, since this object
        // was received from there.
        writer.WriteBit(true);
        writer.WriteByte(static_cast<uint8_t>(key->second >> 16));
        writer.WriteUInt16(static_cast<uint16_t>(key->second));
        return;
    }
    WriteNullRef(writer);
}

CNetMessage* CNetPeer::ReadRef(CNetReader& reader)
{
    const uint32_t ref = ReadRefKey(reader);
    const uint32_t key = ref & 0xFFFFFF;
    if (reader.HasFailed() || (key & 0xFFFF) == 0 || m_Link == nullptr) {
        return nullptr;
    }
    if (ref >> 24) {
        // The flag is seen from the writer's side, so a set one points back at an object this peer
        // sends. The slot stays indexed until its removal is acknowledged, so its object may
        // already be gone and the result null.
        auto slot = m_SlotIndex.find(key);
        return slot == m_SlotIndex.end() ? nullptr : slot->second->m_Object.Get();
    }
    auto found = m_Received.find(key);
    if (found != m_Received.end() && IsAlive(found->second.object.Get())) {
        return found->second.object.Get();
    }
    // Not known yet: a placeholder, filled and announced when its own record arrives.
    CNetMessage* object = CreateReceived(key, static_cast<uint8_t>(key >> 16));
    // At the limit the reader is failed, which makes ReadRecord refuse the datagram. An
    // unregistered class with room left just gives null.
    if (object == nullptr && m_Received.size() >= kMaxReceivedObjects) {
        reader.Fail();
    }
    return object;
}
