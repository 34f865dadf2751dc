// The network port: bytes from a peer arriving in pieces, cut into whole messages.
#include "FuzzTarget.h"
#include "core/ports/NetPort.h"

namespace {

// Feeds the input to a port the way a connection delivers it, a few bytes at a time, and takes out
// every message the port will give after each piece. The data goes through the link's receive
// buffer, which the port shares by pointer, so each piece must be in that buffer before Pull is
// called. Seeds come from the other direction: messages are posted to a port and the bytes it
// leaves in its link's send buffer become the input.
void Run(const uint8_t* data, size_t size)
{
    CSharedRef<CNetPeerLink> link(NewSharedObject<CNetPeerLink>());
    CSharedRef<CNetPort> port(NewSharedObject<CNetPort>(link.Get()));
    const size_t pieces[] = {1, 7, 64, 300, 5};
    CStateStream message;
    size_t at = 0;
    for (size_t i = 0; at < size; ++i) {
        // The sizes repeat in turn and the last piece is cut to what is left, so 10 bytes arrive
        // as 1, 7 and 2.
        size_t piece = std::min(pieces[i % std::size(pieces)], size - at);
        // Puts the position at the end of the data so that the piece is appended, wherever the
        // last round left it.
        link->m_receiveBuffer.SetPosition(link->m_receiveBuffer.GetDataSize());
        link->m_receiveBuffer.WriteFast(data + at, piece);
        at += piece;
        port->Pull();
        port->CountMessages();
        while (port->Receive(message)) {
        }
    }
    port->Close();
}

void Seeds(CFuzzSeeds& seeds)
{
    CSharedRef<CNetPeerLink> link(NewSharedObject<CNetPeerLink>());
    CSharedRef<CNetPort> port(NewSharedObject<CNetPort>(link.Get()));
    for (int length : {0, 3, 700}) {
        CStateStream message;
        for (int i = 0; i < length; ++i)
            message.WriteUInt8(static_cast<uint8_t>('a' + i % 26));
        port->Post(message);
    }
    CMemBufferStream& sent = link->m_sendBuffer;
    seeds.Add("frames", FuzzBytes(sent.GetStart(), sent.GetStart() + sent.GetDataSize()));
    for (int length : {1, 5000}) {
        // A fresh link for each length keeps the seed down to one posted message.
        CSharedRef<CNetPeerLink> other(NewSharedObject<CNetPeerLink>());
        CSharedRef<CNetPort> one(NewSharedObject<CNetPort>(other.Get()));
        CStateStream message;
        for (int i = 0; i < length; ++i)
            message.WriteUInt8(static_cast<uint8_t>(i * 7));
        one->Post(message);
        CMemBufferStream& frame = other->m_sendBuffer;
        seeds.Add("one-frame-" + std::to_string(length), FuzzBytes(frame.GetStart(), frame.GetStart() + frame.GetDataSize()));
    }
}

const CFuzzTarget target("NetPort", Run, Seeds);

} // namespace
