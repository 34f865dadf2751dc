// What the message ports use of the network transport. The transport's peer and link objects are
// built on these: a peer link is one remote peer's pair of byte streams, and a link object (the game
// server's or the game client's endpoint) lists its peer links.
#pragma once
#include <cstddef>

#include "core/streams/MemBufferStream.h"
#include "core/objects/SharedObject.h"

class CNetPeerLink : public CCloneable {
public:
    void Reset() override
    {
        m_receiveBuffer = CMemBufferStream();
        m_sendBuffer = CMemBufferStream();
    }
    CCloneable* Clone() const override { return new CNetPeerLink(*this); }

    // Bytes received from the peer that no port has taken yet.
    CMemBufferStream m_receiveBuffer;
    // Bytes for the peer that the transport has not sent yet.
    CMemBufferStream m_sendBuffer;
};

class CNetLinkPeers : public CSharedObject {
public:
    virtual size_t CountPeerLinks() const = 0;
    virtual CNetPeerLink* GetPeerLink(size_t index) const = 0;
    // True when the game server holds an accepted session (login complete) for the peer link;
    // false for a missing or dead peer link, or when no game server exists.
    virtual bool IsPeerLoggedIn(const CNetPeerLink* peerLink) const = 0;
};
