// The port of a network game, one per remote peer: it frames messages into the byte stream of the
// peer's link (int32 length, then the bytes) and cuts whole messages out of the bytes received.
#pragma once
#include <cstdint>

#include "core/streams/MemoryStream.h"
#include "core/ports/MessagePort.h"
#include "core/ports/NetPeerLink.h"

class CNetPort : public CMessagePort {
public:
    // A message must be shorter than this.
    static constexpr int32_t kMessageLimit = 32765;

    explicit CNetPort(CNetPeerLink* peerLink = nullptr);

    void Reset() override;
    CCloneable* Clone() const override;
    bool IsConnected() const override { return m_peerLink.IsAlive(); }
    bool IsActive() const override { return true; }
    bool HasMessage() override;
    int CountMessages() override;
    // Refuses messages of 32765 bytes or more; a link that cannot take the frame closes the port.
    bool Post(CStateStream& message) override;
    bool Receive(CStateStream& message) override;
    // Moves everything the peer link received into this port's buffer.
    void Pull() override;
    // Gives the unread bytes back to the front of the peer link's receive buffer and lets it go.
    void Close() override;
    // Appends bytes to the peer link's outgoing buffer; false when the link is gone.
    virtual bool SendRaw(const void* bytes, size_t n);

    CNetPeerLink* GetPeerLink() const { return m_peerLink.Get(); }
    int GetBufferedSize() { return m_receiveBuffer.GetSize(); }

private:
    CNetPort(const CNetPort& other);

    // The length announced by the frame at the offset; false when its 4 bytes are not all there.
    bool FrameLength(int offset, int32_t& length);
    // A frame whose length no sender may write: the peer is not speaking this protocol.
    static bool IsBadLength(int32_t length) { return length < 0 || length >= kMessageLimit; }

    CMemoryStream m_receiveBuffer;
    CSharedRef<CNetPeerLink> m_peerLink;
};
