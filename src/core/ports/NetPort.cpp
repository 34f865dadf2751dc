/*
 * Carries messages over a byte stream by putting a length before each. Pull moves the link's bytes
 * into the port's own buffer, from which Receive cuts one frame at a time; Post goes the other
 * way, into the link's send buffer. A frame may arrive in pieces, so an incomplete one waits for
 * the next Pull.
 */
#include "core/ports/NetPort.h"

#include <cstring>

CNetPort::CNetPort(CNetPeerLink* peerLink)
{
    m_peerLink.Assign(peerLink);
}

CNetPort::CNetPort(const CNetPort& other) : CMessagePort(other), m_receiveBuffer(other.m_receiveBuffer)
{
    m_peerLink.Assign(other.m_peerLink.Get());
}

void CNetPort::Reset()
{
    // Must come before the buffer is cleared: Close returns the unread bytes to a live link.
    Close();
    m_peerLink.Release();
    m_receiveBuffer.Reset();
    ResetRecording();
}

CCloneable* CNetPort::Clone() const
{
    return new CNetPort(*this);
}

bool CNetPort::FrameLength(int offset, int32_t& length)
{
    const int size = m_receiveBuffer.GetSize();
    if (size - offset < 4) {
        return false;
    }
    const uint8_t* at = m_receiveBuffer.GetBuffer() + offset;
    // The lowest byte comes first: 10 1 0 0 gives 10 + 256 = 266.
    length = static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                  static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
    return true;
}

bool CNetPort::HasMessage()
{
    return CountMessages() > 0;
}

int CNetPort::CountMessages()
{
    const int size = m_receiveBuffer.GetSize();
    int count = 0;
    int offset = 0;
    for (;;) {
        int32_t length = 0;
        // Stops at the first frame that is cut short or broken. With 20 bytes buffered and a first
        // length of 6, the next frame starts at 10; if it announces 8, only 6 bytes follow it and
        // the count is 1.
        if (!FrameLength(offset, length) || IsBadLength(length) || size - offset - 4 < length) {
            return count;
        }
        ++count;
        offset += 4 + length;
    }
}

bool CNetPort::Post(CStateStream& message)
{
    const int size = message.GetSize();
    if (size >= kMessageLimit) {
        return false;
    }
    // Length and body go out in one SendRaw call, so the send buffer gets the frame as a unit.
    CMemoryStream frame;
    frame.WriteInt32(size);
    frame.CDataStream::CopyFrom(message); // appends

    if (!SendRaw(frame.GetBuffer(), static_cast<size_t>(frame.GetSize()))) {
        Close();
        return false;
    }
    return true;
}

bool CNetPort::Receive(CStateStream& message)
{
    const int size = m_receiveBuffer.GetSize();
    int32_t length = 0;
    bool whole = FrameLength(0, length);
    if (whole && IsBadLength(length)) {
        // Nothing after a broken frame can be trusted, and waiting for its end would let the
        // buffer grow without bound: drop the bytes and the link.
        m_receiveBuffer.Reset();
        m_peerLink.Release();
        return false;
    }
    if (!whole || size - 4 < length) {
        return false;
    }
    message.Reset();
    message.Write(m_receiveBuffer.GetBuffer() + 4, length);
    message.Seek(0);
    const int rest = size - 4 - length;
    uint8_t* buffer = m_receiveBuffer.GetBuffer();
    // Source and target can overlap, hence memmove. With 20 bytes and a length of 6, the 10 bytes
    // from offset 10 move to the front.
    std::memmove(buffer, buffer + 4 + length, static_cast<size_t>(rest));
    m_receiveBuffer.SetSize(rest);
    m_receiveBuffer.Seek(rest);
    // The base call records the message if recording is on.
    return CMessagePort::Receive(message);
}

void CNetPort::Pull()
{
    if (!m_peerLink.IsAlive()) {
        return;
    }
    CMemBufferStream& received = m_peerLink->m_receiveBuffer;
    m_receiveBuffer.Seek(m_receiveBuffer.GetSize());
    m_receiveBuffer.Write(received.GetStart(), static_cast<int>(received.GetDataSize()));
    // Without this the next Pull would take the same bytes again.
    received.Clear();
}

void CNetPort::Close()
{
    const int unread = m_receiveBuffer.GetSize();
    if (unread > 0 && m_peerLink.IsAlive()) {
        // Whatever the link received meanwhile stays behind the bytes given back.
        CMemBufferStream& received = m_peerLink->m_receiveBuffer;
        CMemBufferStream meanwhile = received;
        received.Clear();
        received.WriteFast(m_receiveBuffer.GetBuffer(), static_cast<size_t>(unread));
        received.WriteFast(meanwhile.GetStart(), meanwhile.GetDataSize());
    }
    // The unread bytes leave the port whether or not a live link took them back.
    m_receiveBuffer.Reset();
    m_peerLink.Release();
}

bool CNetPort::SendRaw(const void* bytes, size_t n)
{
    if (!m_peerLink.IsAlive()) {
        return false;
    }
    CMemBufferStream& outgoing = m_peerLink->m_sendBuffer;
    // Moves to the end first, so the bytes follow those the transport has not sent yet.
    outgoing.SetPosition(outgoing.GetDataSize());
    outgoing.WriteFast(bytes, n);
    return true;
}
