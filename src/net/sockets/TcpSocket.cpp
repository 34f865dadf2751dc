/*
 * Runs one request as a small state machine. The constructor starts the connection, and each Poll
 * takes at most one step: it completes the connection and sends, or reads one piece of the reply.
 * The send buffer must be filled before the Poll that sees the connection complete. Failed and
 * finished are end states that Poll no longer leaves.
 */
#include "net/sockets/TcpSocket.h"

CTcpSocket::CTcpSocket(const CNetAddress& address)
{
    m_Socket = platform::OpenTcpSocket();
    if (m_Socket == platform::kInvalidSocket) {
        return;
    }
    // Non-blocking mode must be set before the connect, which could otherwise hold up the caller.
    if (!platform::BindSocket(m_Socket, 0) || !platform::SetNonBlocking(m_Socket)) {
        Fail();
        return;
    }
    platform::StartConnect(m_Socket, address.ToSocket());
    m_State = kConnecting;
}

CTcpSocket::~CTcpSocket()
{
    platform::CloseSocket(m_Socket);
}

void CTcpSocket::Fail()
{
    platform::CloseSocket(m_Socket);
    m_Socket = platform::kInvalidSocket;
    m_State = kFailed;
}

int CTcpSocket::Poll()
{
    if (m_State == kConnecting) {
        platform::ConnectProgress progress = platform::PollConnect(m_Socket);
        if (progress == platform::ConnectProgress::Connected) {
            m_State = kConnected;
            // One send call, as the request is a few bytes; its result is not needed.
            (void)platform::SendStream(m_Socket, m_SendBuffer.GetStart(), m_SendBuffer.GetDataSize());
        } else if (progress == platform::ConnectProgress::Failed) {
            Fail();
        }
    } else if (m_State == kConnected && platform::IsReadable(m_Socket)) {
        uint8_t buffer[2048];
        long received = platform::ReceiveStream(m_Socket, buffer, sizeof buffer);
        if (received > 0) {
            // Checked before the append, so the buffer never passes the limit; a total of exactly
            // 4194304 bytes is still accepted.
            if (m_ReceiveBuffer.GetDataSize() + static_cast<size_t>(received) > kMaxReceived) {
                Fail();
                return m_State;
            }
            // Moves to the data end first, so that this piece follows the earlier ones wherever
            // the position was left.
            m_ReceiveBuffer.SetPosition(m_ReceiveBuffer.GetDataSize());
            m_ReceiveBuffer.WriteFast(buffer, static_cast<size_t>(received));
        } else if (received == 0) {
            // Zero bytes from a readable stream mean that the peer has closed its side, which here
            // ends the reply.
            platform::CloseSocket(m_Socket);
            m_Socket = platform::kInvalidSocket;
            m_State = kFinished;
        } else {
            Fail();
        }
    }
    return m_State;
}
