/*
 * Carries blocks of packets across the player's message port. On the way out, PostOutgoing
 * squeezes what has gathered in m_out into one message; on the way in, ExpandNext unpacks one
 * message into a stream, which DispatchBlock walks packet by packet through the derived half's
 * Handle. The codecs keep their state between calls, so Reset restarts them together with the
 * outgoing stream.
 */
#include "game/players/PlayerConnection.h"

#include <cstdio>
#include <string_view>

#include "runtime/ConsoleStream.h"
#include "core/ports/MessagePort.h"
#include "game/players/Player.h"
#include "net/packets/PacketCompression.h"

void CPlayerConnection::Reset()
{
    m_out.Reset();
    m_compressor.Reset();
    m_expander.Reset();
}

CMessagePort* CPlayerConnection::GetPort() const
{
    return player != nullptr ? player->GetPort() : nullptr;
}

bool CPlayerConnection::PostOutgoing(const char* logText, const char* squeezedText)
{
    CMessagePort* port = GetPort();
    // Leaving before the compression keeps the packets in m_out and the compressor's window where
    // it was.
    if (port == nullptr)
        return false;
    CStateStream block;
    CompressPacket(m_out, m_compressor, block);
    if (player->netLog != 0)
        NetOut() << logText << m_out.GetSize() << squeezedText << block.GetSize() << "\n";
    bool posted = port->Post(block);
    m_out.Reset();
    return posted;
}

bool CPlayerConnection::ExpandNext(CMessagePort& port, CStateStream& into)
{
    CStateStream message;
    if (!port.Receive(message))
        return false;
    message.Seek(0);
    into.Reset();
    if (!DecompressPacket(message, m_expander, into))
        return false;
    into.Seek(0);
    // A failure left from earlier reading would keep DispatchBlock's loop from starting.
    into.SetOk(true);
    return true;
}

bool CPlayerConnection::DispatchBlock(CStateStream& in, const char* const texts[3], bool* deferred)
{
    if (deferred != nullptr)
        *deferred = false;
    DispatchIds ids;
    auto fail = [&](const char* text) {
        char line[128];
        std::snprintf(line, sizeof line, text, ids.previous & 0xFF, ids.current & 0xFF);
        // The client's texts end with their own line break.
        const std::string_view written(line);
        NetOut() << line << (written.empty() || written.back() != '\n' ? "\n" : "");
        lastFailure.assign(written.substr(0, written.find('\n')));
        return false;
    };
    while (in.IsOk()) {
        ids.previous = ids.current;
        if (in.GetRemaining() <= 0)
            return true;
        // The start is kept so that the trace includes the id byte and a deferred packet can be
        // read again from its id.
        const int start = in.GetPosition();
        ids.current = in.ReadUInt8();
        switch (Handle(static_cast<uint8_t>(ids.current), in)) {
        case Handled::Ok:
            if (packetTrace)
                packetTrace(static_cast<uint8_t>(ids.current), in.GetBuffer() + start, in.GetPosition() - start);
            break;
        case Handled::Skip:
            return true;
        case Handled::Defer:
            in.Seek(start);
            if (deferred != nullptr)
                *deferred = true;
            return true;
        case Handled::NoHandler:
            return fail(texts[0]);
        case Handled::Failed:
            // A handler that ran out of bytes is reported as a read error, not as a failed
            // handler.
            if (!in.IsOk())
                return fail(texts[2]);
            return fail(texts[1]);
        }
    }
    return fail(texts[2]);
}
