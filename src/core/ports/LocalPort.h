// The port of a single-player game: the client world and the server world of the process are
// joined by a pair of local ports, each of which puts what is posted into the other's queue.
#pragma once
#include <deque>

#include "core/ports/MessagePort.h"

class CLocalConnector;

class CLocalPort : public CMessagePort {
public:
    CLocalPort() = default;

    void Reset() override;
    CCloneable* Clone() const override;
    bool IsConnected() const override { return m_peer.IsAlive(); }
    bool IsActive() const override { return !m_queue.empty() || IsConnected(); }
    bool HasMessage() override { return !m_queue.empty(); }
    int CountMessages() override { return static_cast<int>(m_queue.size()); }
    bool Post(CStateStream& message) override;
    bool Receive(CStateStream& message) override;
    // Disconnects both ends: the peer's close finds no peer here any more and stops.
    void Close() override;

    void SetPeer(CLocalPort* peer) { m_peer.Assign(peer); }

private:
    CLocalPort(const CLocalPort& other);

    std::deque<CStateStream> m_queue;
    CSharedRef<CLocalPort> m_peer;
};

// Builds ports A and B that are each other's peer (each holds a counted reference to the other
// until one is closed); the connector's connection becomes A, and B (the client world's end) is
// returned.
CSharedRef<CLocalPort> CreateLocalPortPair(CLocalConnector& connector);
