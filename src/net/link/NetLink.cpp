/*
 * Runs one end of a datagram link. Receive advances the clock, empties the socket, sends each
 * datagram to a virtual handler chosen by its first byte, and then ticks the peers, which do the
 * regular sending. Peers are found by address, kept in m_Peers through shared references, and
 * normally leave by RemoveClient, which lets the remove handlers run before the peer is closed.
 * The class numbers registered here name a record's type on the wire and build the object again at
 * the other end. The current link, the report stream and the two buffers are shared by the whole
 * process.
 */
#include "net/link/NetLink.h"

#include <algorithm>

namespace {

// A plain global, not one per thread, so links are to be pumped from a single thread.
CNetLink* g_currentLink = nullptr;
// Borrowed, not owned: the stream must outlive its use here or be replaced by null first.
std::ostream* g_reportStream = nullptr;

// Makes a link current for the length of a scope.
class CCurrentLinkScope {
public:
    // Keeping the previous pointer lets scopes nest: a link pumped from inside another's handler
    // gives the place back when it is done.
    explicit CCurrentLinkScope(CNetLink* link) : m_Previous(g_currentLink) { g_currentLink = link; }
    ~CCurrentLinkScope() { g_currentLink = m_Previous; }

private:
    CNetLink* m_Previous;
};

} // namespace

CNetLink::CNetLink() = default;

CNetLink::~CNetLink()
{
    // The notices need an open socket, so they go out before Close.
    for (const CSharedRef<CNetPeer>& peer : m_Peers) {
        SendDisconnect(peer->GetAddress(), peer->GetLinkId());
    }
    m_Socket.Close();
    // This does not go through DropReceived as RemoveClient does, so it calls no remove handlers
    // on a link that is being destroyed.
    for (CSharedRef<CNetPeer>& peer : m_Peers) {
        peer.ReleaseAndClose();
    }
    m_Peers.clear();
}

CNetLink* CNetLink::GetCurrent()
{
    return g_currentLink;
}

void CNetLink::SetReportStream(std::ostream* stream)
{
    g_reportStream = stream;
}

void CNetLink::Report(const std::string& line)
{
    if (g_reportStream != nullptr) {
        *g_reportStream << line << std::endl;
    }
}

CMemBufferStream& CNetLink::GetSendBuffer()
{
    static CMemBufferStream buffer;
    return buffer;
}

CMemBufferStream& CNetLink::GetReceiveBuffer()
{
    // Dispatch gets a pointer into this buffer, so the content must stay untouched until the
    // datagram's handler returns.
    static CMemBufferStream buffer;
    return buffer;
}

void CNetLink::RegisterClass(int classId, NetMessageFactory factory)
{
    // The number travels as one byte, and 0 is what a null reference carries, which leaves 1 to
    // 255.
    if (classId < 1 || classId > 255 || factory == nullptr) {
        return;
    }
    // A factory pointer does not tell which type it makes, so one object is built to learn its
    // dynamic type and then released.
    CNetMessage* object = factory();
    if (object == nullptr) {
        return;
    }
    m_ClassIds[std::type_index(typeid(*object))] = classId;
    m_Factories[classId] = factory;
    object->Release();
}

int CNetLink::GetClassId(const CNetMessage* object) const
{
    if (object == nullptr) {
        return -1;
    }
    // The exact dynamic type counts: an object of a class derived from a registered one gives -1
    // unless that class is registered too.
    auto found = m_ClassIds.find(std::type_index(typeid(*object)));
    return found == m_ClassIds.end() ? -1 : found->second;
}

CNetMessage* CNetLink::CreateObject(int classId) const
{
    auto found = m_Factories.find(classId);
    return found == m_Factories.end() ? nullptr : found->second();
}

void CNetLink::RegisterHandler(NetRecordKind kind, int classId, NetHandler handler)
{
    int k = static_cast<int>(kind);
    // RegisterHandlerFor passes -1 for an unregistered class and the handler is dropped silently,
    // so classes must be registered before their handlers.
    if (k < 0 || k > 2 || classId < 0 || classId > 255) {
        return;
    }
    m_Handlers[k][classId].push_back(std::move(handler));
}

void CNetLink::CallHandlers(NetRecordKind kind, int classId, CNetMessage* object)
{
    if (classId < 0 || classId > 255) {
        return;
    }
    // A copy: a handler may register others.
    std::vector<NetHandler> handlers = m_Handlers[static_cast<int>(kind)][classId];
    for (const NetHandler& handler : handlers) {
        handler(*this, object);
    }
}

CNetPeer* CNetLink::AddClient(const CNetAddress& address, int32_t linkId, int rate)
{
    Report("ADD client " + FormatNetAddressText(address));
    // An address has at most one peer. A host that joins again gets a fresh one, with new
    // sequences and ids.
    if (CNetPeer* existing = FindClient(address)) {
        RemoveClient(existing);
    }
    CSharedRef<CNetPeer> peer(NewSharedObject<CNetPeer>(this, address, linkId));
    peer->SetRate(rate);
    m_Peers.push_back(peer);
    return peer.Get();
}

CNetPeer* CNetLink::FindClient(const CNetAddress& address) const
{
    for (const CSharedRef<CNetPeer>& peer : m_Peers) {
        if (peer->GetAddress() == address) {
            return peer.Get();
        }
    }
    return nullptr;
}

bool CNetLink::SendTo(const CNetAddress& address, const CBufferStream& stream)
{
    return m_Socket.SendTo(address, stream);
}

int CNetLink::GetRateFor(const CNetAddress& address) const
{
    return m_Socket.IsLocalAddress(address) ? g_netLocalRate : g_netRate;
}

void CNetLink::SendDisconnect(const CNetAddress& address, int32_t linkId)
{
    // A local buffer leaves the shared send buffer alone. The 5 bytes are the type and a four-byte
    // link id. Nothing acknowledges this datagram.
    CMemBufferStream datagram;
    CNetWriter writer;
    writer.Attach(datagram, 5);
    writer.WriteByte(static_cast<uint8_t>(NetDatagramType::Disconnect));
    writer.WriteInt32(linkId);
    writer.Flush();
    SendTo(address, datagram);
}

void CNetLink::RemoveClient(CNetPeer* peer)
{
    if (peer == nullptr) {
        return;
    }
    // Erasing the table entry may drop the last other reference, so this one keeps the peer valid
    // to the end of the method.
    CSharedRef<CNetPeer> held(peer);
    Report("REMOVE client " + FormatNetAddressText(peer->GetAddress()));
    peer->DropReceived();
    // Searched only now, because the remove handlers run by DropReceived may have changed m_Peers
    // and would have invalidated an earlier iterator.
    auto found = std::find_if(m_Peers.begin(), m_Peers.end(), [peer](const CSharedRef<CNetPeer>& p) { return p.Get() == peer; });
    if (found != m_Peers.end()) {
        // Ports that still hold the peer see it closed.
        CSharedRef<CNetPeer> removed = std::move(*found);
        m_Peers.erase(found);
        removed.ReleaseAndClose();
    }
}

bool CNetLink::OnUpdate(const CNetAddress& from, CNetReader& reader)
{
    CSharedRef<CNetPeer> peer(FindClient(from));
    if (!peer) {
        Report("ERROR: Update from unknown host");
        return false;
    }
    // A closed peer was already dropped by a handler during the read, so only one that is still
    // open is removed here.
    if (!peer->ReadUpdate(reader) && !peer->IsClosed()) {
        Report("ERROR: client " + FormatNetAddressText(from) + " sent incorrect update");
        OnClientTimedOut(peer.Get());
        RemoveClient(peer.Get());
    }
    return true;
}

void CNetLink::OnGetInfo(const CNetAddress&, CNetReader&)
{
    Report("ERROR: Can`t handle get info");
}

void CNetLink::OnLogin(const CNetAddress&, CNetReader&)
{
    Report("ERROR: Can`t handle login");
}

void CNetLink::OnDisconnect(const CNetAddress& from, CNetReader& reader)
{
    int32_t linkId = reader.ReadInt32();
    CSharedRef<CNetPeer> peer(FindClient(from));
    // The link id must match, so that a late notice from an earlier connection does not end a
    // newer one from the same address.
    if (reader.HasFailed() || !peer || peer->GetLinkId() != linkId) {
        return;
    }
    OnClientDisconnected(peer.Get());
    if (!peer->IsClosed()) {
        RemoveClient(peer.Get());
    }
}

void CNetLink::OnInfo(const CNetAddress&, CNetReader&)
{
    Report("ERROR: Can`t handle info");
}

void CNetLink::OnAccepted(const CNetAddress&, CNetReader&)
{
    Report("ERROR: Can`t handle accepted");
}

void CNetLink::OnRejected(const CNetAddress&, CNetReader&)
{
    Report("ERROR: Can`t handle rejected");
}

void CNetLink::OnMasterPacket(const CNetAddress&, CNetReader&)
{
    Report("ERROR: Can`t handle master packet");
}

void CNetLink::Dispatch(const CNetAddress& from, const uint8_t* datagram, size_t size)
{
    // The size must be at least 1, or size - 1 would wrap around; Receive skips empty datagrams
    // before calling this.
    CNetReader reader(datagram + 1, size - 1);
    switch (static_cast<NetDatagramType>(datagram[0])) {
    case NetDatagramType::Update:
        OnUpdate(from, reader);
        break;
    case NetDatagramType::Disconnect:
        OnDisconnect(from, reader);
        break;
    case NetDatagramType::InfoRequest:
        OnGetInfo(from, reader);
        break;
    case NetDatagramType::Login:
        OnLogin(from, reader);
        break;
    case NetDatagramType::InfoReply:
        OnInfo(from, reader);
        break;
    case NetDatagramType::Accepted:
        OnAccepted(from, reader);
        break;
    case NetDatagramType::Rejected:
        OnRejected(from, reader);
        break;
    case NetDatagramType::MasterPacket:
        OnMasterPacket(from, reader);
        break;
    default:
        break;
    }
}

void CNetLink::Receive(double seconds)
{
    CCurrentLinkScope current(this);
    m_Clock += seconds;

    CMemBufferStream& buffer = GetReceiveBuffer();
    CNetAddress from;
    // Checked before each datagram, since a handler may close the link.
    while (!IsClosed() && m_Socket.ReceiveFrom(from, buffer)) {
        if (buffer.GetDataSize() == 0) {
            Report("ZERO length packet received from " + FormatNetAddressText(from));
            continue;
        }
        Dispatch(from, buffer.GetStart(), buffer.GetDataSize());
    }

    // A copy: a peer removed while another ticks stays valid until the pass ends.
    std::vector<CSharedRef<CNetPeer>> peers = m_Peers;
    for (const CSharedRef<CNetPeer>& peer : peers) {
        if (IsClosed() || !peer.IsAlive()) {
            continue;
        }
        // Tick also returns false for a peer closed meanwhile, which needs no second removal.
        if (!peer->Tick(seconds) && !peer->IsClosed()) {
            Report("TIMEOUT client, drop " + FormatNetAddressText(peer->GetAddress()));
            OnClientTimedOut(peer.Get());
            if (!peer->IsClosed()) {
                RemoveClient(peer.Get());
            }
        }
    }
}
