/*
 * Reads a bounded, zero-terminated text from a stream and appends a memory stream's bytes to
 * another stream.
 */
#include "game/players/PacketFields.h"

#include "core/streams/DataStream.h"
#include "core/streams/MemoryStream.h"

std::string ReadText(CDataStream& in, int maxLength)
{
    std::string text;
    while (in.IsOk()) {
        const char c = static_cast<char>(in.ReadUInt8());
        if (!in.IsOk() || c == 0)
            break;
        // With a maxLength of 3, "abc" and its zero pass, while a fourth character fails the
        // stream.
        if (static_cast<int>(text.size()) >= maxLength) {
            in.SetOk(false);
            break;
        }
        text += c;
    }
    return text;
}

void WriteStreamBytes(CDataStream& out, CMemoryStream& bytes)
{
    if (bytes.GetSize() > 0)
        out.Write(bytes.GetBuffer(), bytes.GetSize());
}
