#include "game/players/PacketFields.h"

#include "core/streams/DataStream.h"

std::string ReadText(CDataStream& in, int maxLength)
{
    std::string text;
    while (in.IsOk()) {
        const char c = static_cast<char>(in.ReadUInt8());
        if (!in.IsOk() || c == 0)
            break;
        if (static_cast<int>(text.size()) >= maxLength) {
            in.SetOk(false);
            break;
        }
        text += c;
    }
    return text;
}
