// The non-blocking TCP socket of one server-list request: it connects, sends its request once
// the connection completes and collects everything the master server sends until it closes.
// The screen that uses it polls it once per frame; nothing waits.
#pragma once
#include "core/streams/MemBufferStream.h"
#include "net/sockets/NetAddress.h"

class CTcpSocket {
public:
    enum State { kFailed = 0, kConnecting = 1, kConnected = 2, kFinished = 3 };
    // A reply longer than this is no server list: the request fails rather than grow without bound.
    static constexpr size_t kMaxReceived = 4 << 20;

    // Starts connecting to the address (state 1), or state 0 when no socket could be made.
    explicit CTcpSocket(const CNetAddress& address);
    ~CTcpSocket();
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;

    // One step without waiting; answers the state after it.
    int Poll();
    int GetState() const { return m_State; }

    // The request, sent whole when the connection completes.
    CMemBufferStream& GetSendBuffer() { return m_SendBuffer; }
    CMemBufferStream& GetReceiveBuffer() { return m_ReceiveBuffer; }

private:
    void Fail();

    CMemBufferStream m_SendBuffer;
    CMemBufferStream m_ReceiveBuffer;
    platform::SocketHandle m_Socket = platform::kInvalidSocket;
    int m_State = kFailed;
};
