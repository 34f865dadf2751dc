/*
 * Brings a client from login to peer in two steps, and answers info requests on the side. OnLogin
 * filters a login and puts the client on m_AcceptList; OnUpdate takes the entry off again and
 * makes the peer when the client first sends an update. Receive ages the waiting entries before
 * the base class does its own receiving. Logins from addresses without a peer or an entry also
 * draw on m_LoginBudgets, which is keyed by IP alone, as is the choice of whom to push out of a
 * full list.
 */
#include "net/link/NetServerLink.h"

#include <algorithm>

uint32_t NetAddressIp(const CNetAddress& address)
{
    const uint8_t* ip = address.GetIp();
    return static_cast<uint32_t>(ip[0]) << 24 | static_cast<uint32_t>(ip[1]) << 16 | static_cast<uint32_t>(ip[2]) << 8 | ip[3];
}

bool CNetServerLink::CanAccept(const CNetAddress&, CNetReader&, uint8_t&)
{
    // The base class takes every login and leaves the reason as OnLogin set it, at 0.
    return true;
}

size_t CNetServerLink::CountAcceptSources() const
{
    std::vector<uint32_t> sources;
    for (const AcceptEntry& entry : m_AcceptList) {
        uint32_t ip = NetAddressIp(entry.address);
        if (std::find(sources.begin(), sources.end(), ip) == sources.end()) {
            sources.push_back(ip);
        }
    }
    return sources.size();
}

// A budget of tokens per IP, refilled by elapsed time instead of by a timer. Ten logins at once
// empty a full budget and the eleventh is refused; a quarter of a second later 0.25 * 4 gives one
// token back.
bool CNetServerLink::TakeLoginToken(const CNetAddress& from)
{
    uint32_t ip = NetAddressIp(from);
    auto found = m_LoginBudgets.find(ip);
    if (found == m_LoginBudgets.end()) {
        if (m_LoginBudgets.size() >= kMaxLoginSources) {
            // Forget the source heard from longest ago; it starts again with a full budget.
            auto oldest = std::min_element(m_LoginBudgets.begin(), m_LoginBudgets.end(),
                                           [](const auto& a, const auto& b) { return a.second.lastSeen < b.second.lastSeen; });
            m_LoginBudgets.erase(oldest);
        }
        // The new budget is stamped with the current time, so the refill below adds nothing to it.
        found = m_LoginBudgets.emplace(ip, LoginBudget{kLoginBurst, GetClock()}).first;
    }
    LoginBudget& budget = found->second;
    budget.tokens = std::min(kLoginBurst, budget.tokens + static_cast<float>(GetClock() - budget.lastSeen) * kLoginsPerSecond);
    // Stamped on refusal too. The time up to now has already been turned into tokens, fractions
    // included, so it is neither lost nor counted twice.
    budget.lastSeen = GetClock();
    if (budget.tokens < 1.0f) {
        return false;
    }
    budget.tokens -= 1.0f;
    return true;
}

void CNetServerLink::MakeRoomFor(const CNetAddress& from)
{
    if (m_AcceptList.size() < kMaxAcceptEntries) {
        return;
    }
    std::map<uint32_t, size_t> counts;
    for (const AcceptEntry& entry : m_AcceptList) {
        ++counts[NetAddressIp(entry.address)];
    }
    uint32_t own = NetAddressIp(from);
    uint32_t victim = own;
    // The lookup by count keeps operator[] from adding an empty entry for a source that has none.
    // Such a source starts at 0, so any listed source outweighs it.
    size_t most = counts.count(own) != 0 ? counts[own] : 0;
    for (const auto& [ip, count] : counts) {
        // Only a strictly larger count takes over, so on a tie the newcomer's source pays with its
        // own entry. With 40 entries from A and 24 from B, a login from either one removes A's
        // oldest.
        if (count > most) {
            most = count;
            victim = ip;
        }
    }
    // Entries are only appended, and a repeated login leaves its entry in place, so the first
    // match is the oldest.
    auto oldest = std::find_if(m_AcceptList.begin(), m_AcceptList.end(),
                               [victim](const AcceptEntry& entry) { return NetAddressIp(entry.address) == victim; });
    if (oldest != m_AcceptList.end()) {
        m_AcceptList.erase(oldest);
    }
}

void CNetServerLink::OnLogin(const CNetAddress& from, CNetReader& reader)
{
    uint32_t tag = reader.ReadUInt32();
    if (reader.HasFailed() || tag != m_ProtocolTag) {
        return;
    }
    int32_t linkId = reader.ReadInt32();
    int32_t requested = reader.ReadInt32();
    if (reader.HasFailed()) {
        return;
    }
    int32_t rate = std::min(requested, GetRateFor(from));

    if (FindClient(from) != nullptr) {
        Report("ERROR: Ignoring login request for active session from " + FormatNetAddressText(from));
        return;
    }
    // A repeated login is answered again without spending a token or adding a second entry. The
    // timer is left running, so repeating a login does not prolong the accept period.
    auto entry = std::find_if(m_AcceptList.begin(), m_AcceptList.end(), [&from](const AcceptEntry& e) { return e.address == from; });
    if (entry != m_AcceptList.end()) {
        if (entry->linkId != linkId) {
            entry->linkId = linkId;
            Report("WARNING: LinkID mismatch from " + FormatNetAddressText(from));
        }
        entry->rate = rate;
        Report("Reaccepting client from " + FormatNetAddressText(from));
        SendAccepted(from, linkId);
        return;
    }
    // A source that sends logins faster than any client resends them gets no answer; its budget
    // refills within seconds, so a real player behind the same address is only delayed.
    if (!TakeLoginToken(from)) {
        return;
    }
    uint8_t reason = 0;
    if (!CanAccept(from, reader, reason)) {
        SendRejected(from, linkId, reason);
        return;
    }
    Report("Accepting client from " + FormatNetAddressText(from));
    // Done only after CanAccept has agreed, so that a refused login pushes nobody off the list.
    MakeRoomFor(from);
    m_AcceptList.push_back({from, linkId, rate, 0.0f});
    SendAccepted(from, linkId);
}

bool CNetServerLink::OnUpdate(const CNetAddress& from, CNetReader& reader)
{
    // The base handling reads the update of a known peer; for any other source it writes its error
    // line, and an accepted client's first update makes it a peer.
    if (CNetLink::OnUpdate(from, reader)) {
        return true;
    }
    auto entry = std::find_if(m_AcceptList.begin(), m_AcceptList.end(), [&from](const AcceptEntry& e) { return e.address == from; });
    if (entry == m_AcceptList.end()) {
        return false;
    }
    // Copied because the erase below ends the entry's life, while its address, link id and rate
    // are still needed.
    AcceptEntry accepted = *entry;
    m_AcceptList.erase(entry);
    // Logins are answered before a peer exists, so several may be accepted for the last place;
    // the first to speak takes it and the others are told the link is gone.
    if (!HasRoomForPeer()) {
        Report("Server full, dropping accepted client " + FormatNetAddressText(from));
        SendDisconnect(from, accepted.linkId);
        return false;
    }
    AddClient(accepted.address, accepted.linkId, accepted.rate);
    // The update that turned the client into a peer is handed on once more, so that its content
    // reaches the new peer. This needs the reader to stand where it stood before the first call.
    return CNetLink::OnUpdate(from, reader);
}

void CNetServerLink::Receive(double seconds)
{
    for (auto it = m_AcceptList.begin(); it != m_AcceptList.end();) {
        it->timer += static_cast<float>(seconds);
        if (it->timer > kAcceptPeriod) {
            Report("Accept period elapsed for " + FormatNetAddressText(it->address));
            // The erase already yields the next entry, so only the other branch steps forward.
            it = m_AcceptList.erase(it);
        } else {
            ++it;
        }
    }
    CNetLink::Receive(seconds);
}

void CNetServerLink::OnGetInfo(const CNetAddress& from, CNetReader& reader)
{
    // Kept as raw bytes and copied unchanged into the reply; their value is not looked at here.
    uint8_t clockBits[4];
    reader.ReadBytes(clockBits, 4);
    if (reader.HasFailed()) {
        return;
    }
    CSharedRef<CServerInfoMessage> info;
    info.AssignShared(GetSessionInfo());
    // Without an info record, as in the base class, the request goes unanswered.
    if (info) {
        SendInfoReply(from, clockBits, *info);
        info.ReleaseAndClose();
    }
}

void CNetServerLink::SendInfoReply(const CNetAddress& to, const uint8_t clockBits[4], const CServerInfoMessage& info)
{
    CMemBufferStream datagram;
    CNetWriter writer;
    writer.Attach(datagram, 1024);
    writer.WriteByte(static_cast<uint8_t>(NetDatagramType::InfoReply));
    writer.WriteBytes(clockBits, 4);
    writer.WriteUInt32(m_ProtocolTag);
    info.Write(writer);
    writer.Flush();
    SendTo(to, datagram);
}

void CNetServerLink::SendAccepted(const CNetAddress& to, int32_t linkId)
{
    CMemBufferStream datagram;
    CNetWriter writer;
    writer.Attach(datagram, 8);
    writer.WriteByte(static_cast<uint8_t>(NetDatagramType::Accepted));
    // The client gets back the link id from its own login.
    writer.WriteInt32(linkId);
    writer.Flush();
    SendTo(to, datagram);
}

void CNetServerLink::SendRejected(const CNetAddress& to, int32_t linkId, uint8_t reason)
{
    CMemBufferStream datagram;
    CNetWriter writer;
    writer.Attach(datagram, 8);
    writer.WriteByte(static_cast<uint8_t>(NetDatagramType::Rejected));
    writer.WriteInt32(linkId);
    writer.WriteByte(reason);
    writer.Flush();
    SendTo(to, datagram);
}
