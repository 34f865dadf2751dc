/*
 * Writes and reads the session record used in advertisements and server lists. Numbers go out byte
 * by byte and texts as length blocks, and Read must follow the order of Write exactly.
 */
#include "net/packets/SessionInfo.h"

#include <vector>

#include "core/streams/BufferStream.h"

namespace {

// Lowest byte first, whatever the machine's own byte order: 258 becomes 2, 1, 0, 0.
void WriteUInt32(CBufferStream& stream, uint32_t value)
{
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 24)};
    stream.WriteFast(bytes, 4);
}

uint32_t ReadUInt32(CBufferStream& stream)
{
    uint8_t bytes[4];
    stream.ReadFast(bytes, 4);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
           static_cast<uint32_t>(bytes[3]) << 24;
}

uint8_t ReadUInt8(CBufferStream& stream)
{
    uint8_t value;
    stream.ReadFast(&value, 1);
    return value;
}

void WriteText(CBufferStream& stream, const std::string& text)
{
    stream.WriteLengthBlock(std::vector<uint8_t>(text.begin(), text.end()));
}

// A text of at most 256 characters; a longer one fails the stream.
std::string ReadText(CBufferStream& stream)
{
    std::vector<uint8_t> bytes;
    // The limit is passed to the read itself, and a refusal is recorded on the stream because the
    // empty text returned could also be a valid one.
    if (!stream.ReadLengthBlock(bytes, CSessionInfo::kMaxText)) {
        stream.SetError();
        return std::string();
    }
    std::string text(bytes.begin(), bytes.end());
    // A server name ends up in the server list's lines: no control character may reach them.
    for (char& c : text) {
        // The cast matters where char is signed: byte 233 would otherwise be -23 and be replaced
        // as if it were a control character.
        if (static_cast<unsigned char>(c) < 32) {
            c = '|';
        }
    }
    return text;
}

} // namespace

void CSessionInfo::Write(CBufferStream& stream) const
{
    WriteUInt32(stream, static_cast<uint32_t>(m_InstallationId));
    WriteUInt32(stream, static_cast<uint32_t>(m_AssignedValue));
    WriteText(stream, m_Name);
    WriteText(stream, m_Quest);
    const uint8_t bytes[4] = {m_Players, m_MaxPlayers, m_Password, m_Kind};
    stream.WriteFast(bytes, 4);
    WriteUInt32(stream, m_Tag);
}

bool CSessionInfo::Read(CBufferStream& stream)
{
    m_InstallationId = static_cast<int32_t>(ReadUInt32(stream));
    m_AssignedValue = static_cast<int32_t>(ReadUInt32(stream));
    m_Name = ReadText(stream);
    // Stops before later fields are read from the wrong place. The fields read so far are already
    // overwritten, so after false the caller must discard the record, as ReadServerList does.
    if (stream.HasError()) {
        return false;
    }
    m_Quest = ReadText(stream);
    if (stream.HasError()) {
        return false;
    }
    m_Players = ReadUInt8(stream);
    m_MaxPlayers = ReadUInt8(stream);
    m_Password = ReadUInt8(stream);
    m_Kind = ReadUInt8(stream);
    m_Tag = ReadUInt32(stream);
    return !stream.HasError();
}
