/*
 * Joins two worlds in one process through a pair of ports. Post copies a message to the back of
 * the peer's queue, and Receive takes the oldest from the front of its own. The pair has to be
 * linked in both directions before either end can post.
 */
#include "core/ports/LocalPort.h"

#include "core/ports/LocalConnector.h"

CLocalPort::CLocalPort(const CLocalPort& other) : CMessagePort(other), m_queue(other.m_queue)
{
    m_peer.Assign(other.m_peer.Get());
}

void CLocalPort::Reset()
{
    m_queue.clear();
    ResetRecording();
    m_peer.Release();
}

CCloneable* CLocalPort::Clone() const
{
    return new CLocalPort(*this);
}

bool CLocalPort::Post(CStateStream& message)
{
    if (!m_peer.IsAlive()) {
        return false;
    }
    m_peer->m_queue.emplace_back().CopyFrom(message);
    return true;
}

bool CLocalPort::Receive(CStateStream& message)
{
    if (m_queue.empty()) {
        return false;
    }
    message.CopyFrom(m_queue.front());
    m_queue.pop_front();
    Record(message);
    return true;
}

// The queue is left alone, so messages that arrived before the close can still be received.
void CLocalPort::Close()
{
    // Keeps the peer alive through its own close, which lets go of this end in turn.
    CSharedRef<CLocalPort> peer(m_peer.Get());
    m_peer.Release();
    if (peer) {
        peer->Close();
    }
}

CSharedRef<CLocalPort> CreateLocalPortPair(CLocalConnector& connector)
{
    CSharedRef<CLocalPort> a(NewSharedObject<CLocalPort>());
    CSharedRef<CLocalPort> b(NewSharedObject<CLocalPort>());
    connector.SetConnection(a.Get());
    a->SetPeer(b.Get());
    b->SetPeer(a.Get());
    return b;
}
