/*
 * Runs the client's login to one server and keeps a list of servers that can be joined. Connect
 * only arms a timer; Receive then sends the logins, and OnAccepted, OnRejected or the last timeout
 * ends the attempt. Separately, BroadcastInfoRequest asks addresses for their info, OnInfo turns
 * the answers into list entries, and Receive ages those entries. The address book is a second
 * list, matched to the first by address: its servers keep an entry even when they stop answering.
 */
#include "net/link/NetClientLink.h"

#include <algorithm>

#include "core/math/CrtRand.h"
#include "platform/Time.h"

CNetClientLink::CNetClientLink() = default;

CNetClientLink::~CNetClientLink()
{
    for (CSharedRef<CServerInfoMessage>& entry : m_ServerList) {
        entry.ReleaseAndClose();
    }
}

// Sends nothing itself: the timer starts at zero, so the next Receive sends the first login. The
// link id joins 16 generator bits with the low 16 bits of the clock, and answers must carry it
// back, which sets apart a late answer to an earlier attempt.
void CNetClientLink::Connect(const CNetAddress& address, const uint8_t* loginData, size_t size)
{
    // Asking again for the same server during an attempt keeps its link id and resend schedule;
    // the new login data is ignored too.
    if (m_State == kConnecting && m_ServerAddress == address) {
        return;
    }
    m_ServerAddress = address;
    // The game's own generator: the C library's rand() would differ from one system to another.
    m_LinkId = static_cast<int32_t>(static_cast<uint32_t>(CrtRand()) << 16 | (platform::TimeGetTime() & 0xFFFF));
    m_State = kConnecting;
    m_ResendTimer = 0.0f;
    m_ResendPeriod = kFirstResendPeriod;
    m_RejectReason = 0;
    // Login data beyond 256 bytes is cut off without a report.
    m_LoginData.assign(loginData, loginData + std::min(size, kMaxLoginData));
}

void CNetClientLink::Receive(double seconds)
{
    for (size_t i = 0; i < m_ServerList.size();) {
        CServerInfoMessage* entry = m_ServerList[i].Get();
        // An entry at zero or below does not age, so a placeholder or an entry that has already
        // run out is left alone until new info replaces it.
        if (entry->m_TimeToLive > 0.0f) {
            entry->m_TimeToLive -= static_cast<float>(seconds);
            if (entry->m_TimeToLive <= 0.0f) {
                // A server of the address book stays listed and is only marked as not answering;
                // another one is dropped.
                if (IsKnownServer(entry->m_Address)) {
                    entry->m_Ping = CNetAddressRecord::kNoAnswer;
                } else {
                    m_ServerList[i].ReleaseAndClose();
                    m_ServerList.erase(m_ServerList.begin() + static_cast<std::ptrdiff_t>(i));
                    // The next entry has moved into slot i, so the index must not advance.
                    continue;
                }
            }
        }
        ++i;
    }

    // Runs before the login timer, so an attempt that ends during this call sends no further
    // login.
    CNetLink::Receive(seconds);

    if (m_State == kConnecting) {
        m_ResendTimer -= static_cast<float>(seconds);
        if (m_ResendTimer <= 0.0f) {
            // The period doubles with each login: five go out, followed by waits of 0.2, 0.4, 0.8,
            // 1.6 and 3.2 seconds. The period is then 3.2, above the 3.0 limit, so the attempt
            // fails about 6.2 seconds after the first login. The reject reason stays 0, which
            // tells a timeout from a refusal that gives a nonzero reason.
            if (m_ResendPeriod > kLastResendPeriod) {
                Report("Connection failed");
                m_State = kIdle;
            } else {
                SendLogin();
                m_ResendPeriod *= 2.0f;
                m_ResendTimer = m_ResendPeriod;
            }
        }
    }
}

void CNetClientLink::SendLogin()
{
    CMemBufferStream datagram;
    CNetWriter writer;
    // The fields before the login data take 13 bytes: the type, then the tag, link id and rate at
    // 4 bytes each.
    writer.Attach(datagram, 16 + m_LoginData.size());
    writer.WriteByte(static_cast<uint8_t>(NetDatagramType::Login));
    writer.WriteUInt32(m_ProtocolTag);
    writer.WriteInt32(m_LinkId);
    writer.WriteInt32(GetRateFor(m_ServerAddress));
    writer.WriteBytes(m_LoginData.data(), m_LoginData.size());
    writer.Flush();
    SendTo(m_ServerAddress, datagram);
}

void CNetClientLink::SendInfoRequest(const CNetAddress& to)
{
    CMemBufferStream datagram;
    CNetWriter writer;
    writer.Attach(datagram, 8);
    writer.WriteByte(static_cast<uint8_t>(NetDatagramType::InfoRequest));
    // The server echoes this clock and OnInfo subtracts it from the current one, so no table of
    // open requests is needed. A request stamped 12.0 and answered at 12.25 gives a ping of 0.25.
    writer.WriteFloat(static_cast<float>(GetClock()));
    writer.Flush();
    SendTo(to, datagram);
}

// Sender, link id and state must all fit the current attempt. A repeated acceptance fails the
// state test, so it cannot add a second peer.
void CNetClientLink::OnAccepted(const CNetAddress& from, CNetReader& reader)
{
    int32_t linkId = reader.ReadInt32();
    if (reader.HasFailed()) {
        return;
    }
    if (!(from == m_ServerAddress)) {
        Report("ERROR: Accepted msg received from unknown host " + FormatNetAddressText(from));
    } else if (linkId != m_LinkId) {
        Report("ERROR: Accepted msg received with wrong linkID");
    } else if (m_State != kConnecting) {
        Report("ERROR: Accept for already started session from " + FormatNetAddressText(from));
    } else {
        // The state changes before OnConnected runs, so an override already sees an active link.
        m_State = kActive;
        AddClient(m_ServerAddress, m_LinkId, GetRateFor(m_ServerAddress));
        Report("Start connection");
        OnConnected();
    }
}

// Passes the same three tests as an acceptance. No peer exists yet at this point, so going idle
// and keeping the reason is enough.
void CNetClientLink::OnRejected(const CNetAddress& from, CNetReader& reader)
{
    int32_t linkId = reader.ReadInt32();
    uint8_t reason = reader.ReadByte();
    if (reader.HasFailed()) {
        return;
    }
    if (!(from == m_ServerAddress)) {
        Report("ERROR: Rejected msg received from unknown host " + FormatNetAddressText(from));
    } else if (linkId != m_LinkId) {
        Report("ERROR: Rejected msg received with wrong linkID from " + FormatNetAddressText(from));
    } else if (m_State != kConnecting) {
        Report("ERROR: Reject not during connecting from " + FormatNetAddressText(from));
    } else {
        m_RejectReason = reason;
        m_State = kIdle;
    }
}

bool CNetClientLink::OnUpdate(const CNetAddress& from, CNetReader& reader)
{
    if (m_State != kActive) {
        Report("ERROR: Normal update when not in active state");
        return false;
    }
    return CNetLink::OnUpdate(from, reader);
}

void CNetClientLink::RemoveClient(CNetPeer* peer)
{
    CNetLink::RemoveClient(peer);
    // The base call comes first so that the count no longer includes this peer. The state test
    // keeps a new attempt alive when an old link is removed during it.
    if (CountPeerLinks() == 0 && m_State == kActive) {
        Report("CONNECTION LOST server link is lost, entering idle");
        m_State = kIdle;
    }
}

// Meant to be called repeatedly: each call asks the local networks and at most one single address.
// Queued addresses go first, so 30 queued servers hold back the address book for 30 calls.
void CNetClientLink::BroadcastInfoRequest()
{
    CNetAddress broadcast;
    for (size_t i = 0; GetSocket().GetBroadcastAddress(i, kGamePort, broadcast); ++i) {
        SendInfoRequest(broadcast);
    }
    if (!m_Pending.empty()) {
        CNetAddress first = m_Pending.front();
        m_Pending.erase(m_Pending.begin());
        SendInfoRequest(first);
        return;
    }
    if (!m_KnownServers.empty()) {
        // Steps before use, so three servers starting from 0 are asked in the order 1, 2, 0.
        // Comparing with the current size also brings the index back in range after servers were
        // removed.
        m_RoundRobin = m_RoundRobin + 1 >= m_KnownServers.size() ? 0 : m_RoundRobin + 1;
        SendInfoRequest(m_KnownServers[m_RoundRobin].address);
    }
    CNetAddress none;
    // The IP of a default address means that nothing is watched. Queuing the address here, when
    // the queue is empty, makes later calls alternate between it and a known server.
    if (std::memcmp(m_WatchedAddress.GetIp(), none.GetIp(), 4) != 0) {
        AddPending(m_WatchedAddress);
    }
}

void CNetClientLink::AddPending(const CNetAddress& address)
{
    // When the queue is full the new address is dropped and the older ones keep their turn.
    // Duplicates are not filtered out.
    if (m_Pending.size() < kMaxPendingAddresses) {
        m_Pending.push_back(address);
    }
}

void CNetClientLink::OnInfo(const CNetAddress& from, CNetReader& reader)
{
    float echoedClock = reader.ReadFloat();
    uint32_t tag = reader.ReadUInt32();
    // The low byte of the tag may differ and is only noted in the entry: 0x12345601 against
    // 0x12345602 passes, while 0x12345701 is dropped.
    if (reader.HasFailed() || (tag & 0xFFFFFF00u) != (m_ProtocolTag & 0xFFFFFF00u)) {
        return;
    }
    int index = FindServerEntry(from);
    const bool known = IsKnownServer(from);
    float timeToLive;
    int32_t source;
    if (GetSocket().IsLocalAddress(from)) {
        source = known ? 1 : 0;
        timeToLive = kLocalTimeToLive;
    } else if (known) {
        source = 1;
        // Known servers are asked in turn, so a longer book needs a longer life between answers:
        // 40 servers give 20 + 0.5 * 40 = 40 seconds.
        timeToLive = kLocalTimeToLive + 0.5f * static_cast<float>(m_KnownServers.size());
    } else if (index < 0) {
        // Nobody asked this address: a stray or forged answer.
        return;
    } else {
        source = 2;
        // So large that subtracting frame times does not change the float, so the entry does not
        // expire.
        timeToLive = 1e38f;
    }
    // The limit applies to new entries only; a listed server can still be refreshed when the list
    // is full.
    if (index < 0 && m_ServerList.size() >= kMaxServerEntries) {
        return;
    }

    // The answer is read into a new object, so a truncated one leaves the old entry as it was.
    CSharedRef<CServerInfoMessage> info;
    info.AssignShared(CreateServerInfo());
    if (!info) {
        return;
    }
    info->Read(reader);
    if (reader.HasFailed()) {
        info.ReleaseAndClose();
        return;
    }
    // Set after Read, so these values come from this side whatever the record held.
    info->m_Address = from;
    info->m_VersionDiffers = (tag & 0xFFu) != (m_ProtocolTag & 0xFFu) ? 1 : 0;
    info->m_Source = source;
    info->m_TimeToLive = timeToLive;
    info->m_Ping = static_cast<float>(GetClock()) - echoedClock;

    if (index < 0) {
        m_ServerList.push_back(info);
    } else {
        // The new object takes the old slot, which keeps the order of the list, but GetServerEntry
        // then returns another pointer for that index.
        m_ServerList[static_cast<size_t>(index)].ReleaseAndClose();
        m_ServerList[static_cast<size_t>(index)] = info;
    }
    // The record is kept in the form Write gives it, and SetKnownServers later feeds it to Read,
    // so the two must stay in step.
    if (KnownServer* server = FindKnownServer(from)) {
        CMemBufferStream cache;
        CNetWriter writer;
        writer.Attach(cache, 1024);
        info->Write(writer);
        writer.Flush();
        server->cachedInfo.assign(cache.GetStart(), cache.GetStart() + cache.GetDataSize());
    }
}

int CNetClientLink::FindServerEntry(const CNetAddress& address) const
{
    for (size_t i = 0; i < m_ServerList.size(); ++i) {
        if (m_ServerList[i]->m_Address == address) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CNetClientLink::IsKnownServer(const CNetAddress& address) const
{
    return std::any_of(m_KnownServers.begin(), m_KnownServers.end(), [&](const KnownServer& s) { return s.address == address; });
}

CNetClientLink::KnownServer* CNetClientLink::FindKnownServer(const CNetAddress& address)
{
    for (KnownServer& server : m_KnownServers) {
        if (server.address == address) {
            return &server;
        }
    }
    return nullptr;
}

void CNetClientLink::AppendServerEntry(CServerInfoMessage* info)
{
    CSharedRef<CServerInfoMessage> held;
    held.AssignShared(info);
    if (held) {
        m_ServerList.push_back(held);
    }
}

// The list keeps its reference; the caller gets a plain pointer, or null past the end.
CServerInfoMessage* CNetClientLink::GetServerEntry(size_t index) const
{
    return index < m_ServerList.size() ? m_ServerList[index].Get() : nullptr;
}

void CNetClientLink::AddKnownServer(const CNetAddress& address)
{
    if (!IsKnownServer(address)) {
        m_KnownServers.push_back({address, {}});
        // Asks at once instead of waiting for the server's turn in BroadcastInfoRequest.
        SendInfoRequest(address);
    }
    int index = FindServerEntry(address);
    if (index >= 0) {
        // A server already found keeps its info and remaining life and only changes its source;
        // otherwise an entry without info stands in until an answer comes.
        m_ServerList[static_cast<size_t>(index)]->m_Source = 1;
    } else {
        CServerInfoMessage* info = CreateServerInfo();
        info->m_Address = address;
        info->m_Source = 1;
        AppendServerEntry(info);
    }
}

// Removes the server from both lists. A later answer from it is ignored, unless its address is
// local, in which case it is listed again as a found server.
void CNetClientLink::RemoveKnownServer(const CNetAddress& address)
{
    std::erase_if(m_KnownServers, [&](const KnownServer& s) { return s.address == address; });
    for (size_t i = 0; i < m_ServerList.size();) {
        if (m_ServerList[i]->m_Address == address) {
            m_ServerList[i].ReleaseAndClose();
            m_ServerList.erase(m_ServerList.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Replaces the book but only adds to the server list.
void CNetClientLink::SetKnownServers(const std::vector<KnownServer>& servers, int32_t installationId)
{
    m_KnownServers = servers;
    m_InstallationId = installationId;
    m_RoundRobin = 0;
    for (const KnownServer& server : m_KnownServers) {
        // A listed server may hold newer info than the cached record, so its entry stays. This
        // also gives an address repeated in the book a single entry.
        if (FindServerEntry(server.address) >= 0) {
            continue;
        }
        CServerInfoMessage* info = CreateServerInfo();
        if (!server.cachedInfo.empty()) {
            CNetReader reader(server.cachedInfo.data(), server.cachedInfo.size());
            info->Read(reader);
            if (reader.HasFailed()) {
                // Clears what a failed read left half filled; the server is still listed by its
                // address.
                info->Reset();
            }
        }
        info->m_Address = server.address;
        info->m_Source = 1;
        AppendServerEntry(info);
    }
}

// One method serves both directions, so chunk numbers, field numbers and their order must match in
// the two halves.
void CNetClientLink::SerializeKnownServers(CTagArchive& archive)
{
    archive.BeginChunk(1);
    if (archive.IsReading()) {
        std::vector<KnownServer> servers;
        // A book cannot make the list hold more servers than the network could.
        const int count = std::min(archive.CountChunks(1), static_cast<int>(kMaxServerEntries));
        for (int i = 1; i <= count; ++i) {
            // Entries share chunk number 1 and are told apart by occurrence, counted from 1; it is
            // set back to 1 after the loop for the reads that follow.
            archive.SetOccurrence(i);
            archive.BeginChunk(1);
            KnownServer server;
            archive.Field(1, server.address.bytes, CNetAddress::kSize);
            int32_t length = 0;
            archive.Field(2, &length, 4);
            // A length outside 1 to 4096 leaves the cached record empty but keeps the server.
            if (length > 0 && length <= 4096) {
                server.cachedInfo.resize(static_cast<size_t>(length));
                archive.Field(3, server.cachedInfo.data(), length);
            }
            archive.EndChunk();
            servers.push_back(std::move(server));
        }
        archive.SetOccurrence(1);
        archive.EndChunk();
        int32_t installationId = 0;
        archive.Field(2, &installationId, 4);
        // Applied once everything is read, which also creates the list entries.
        SetKnownServers(servers, installationId);
        return;
    }
    for (KnownServer& server : m_KnownServers) {
        archive.BeginChunk(1);
        archive.Field(1, server.address.bytes, CNetAddress::kSize);
        int32_t length = static_cast<int32_t>(server.cachedInfo.size());
        archive.Field(2, &length, 4);
        archive.Field(3, server.cachedInfo.data(), length);
        archive.EndChunk();
    }
    archive.EndChunk();
    // Written after the entries' chunk is closed, so the identifier lies beside that chunk, where
    // the reading half looks for it.
    archive.Field(2, &m_InstallationId, 4);
}

// The server is queued even when it is already listed, so its info is refreshed. Listing it first
// matters: OnInfo ignores an answer from an address that is neither local, known nor listed.
void CNetClientLink::AddMasterEntry(CServerInfoMessage* info)
{
    CSharedRef<CServerInfoMessage> held;
    held.AssignShared(info);
    if (!held) {
        return;
    }
    if (FindServerEntry(held->m_Address) < 0 && m_ServerList.size() < kMaxServerEntries) {
        held->m_Source = 2;
        held->m_TimeToLive = 1e38f;
        m_ServerList.push_back(held);
    }
    AddPending(held->m_Address);
}
