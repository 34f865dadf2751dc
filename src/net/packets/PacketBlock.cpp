/*
 * Embeds one stream in another behind a prefix whose lowest bit tells its width: clear for one
 * byte, set for four.
 */
#include "net/packets/PacketBlock.h"

void WritePacketBlock(CDataStream& target, CMemoryStream& source)
{
    // Must come before GetSize, so that the pending bits are counted.
    source.FlushBits();
    const uint32_t n = static_cast<uint32_t>(source.GetSize());
    // 127 bytes give the single byte 254; 128 bytes give 257, sent as 1, 1, 0, 0.
    if (2 * n <= 254) {
        target.WriteUInt8(static_cast<uint8_t>(2 * n));
    } else {
        target.WriteUInt32(2 * n + 1);
    }
    target.Write(source.GetBuffer(), static_cast<int>(n));
}

bool ReadPacketBlock(CDataStream& source, CMemoryStream& target)
{
    uint8_t prefix[4] = {};
    if (source.Read(prefix, 1) != 1) {
        return false;
    }
    if ((prefix[0] & 1) != 0 && source.Read(prefix + 1, 3) != 3) {
        return false;
    }
    const uint32_t value = static_cast<uint32_t>(prefix[0]) | static_cast<uint32_t>(prefix[1]) << 8 |
                           static_cast<uint32_t>(prefix[2]) << 16 | static_cast<uint32_t>(prefix[3]) << 24;
    // The shift drops the width bit in both forms: 254 gives 127 and 257 gives 128.
    const uint32_t n = value >> 1;
    if (n > static_cast<uint32_t>(kMaxPacketBlock) || static_cast<int64_t>(n) > source.GetRemaining()) {
        return false;
    }
    target.Allocate(static_cast<int>(n));
    if (source.Read(target.GetBuffer(), static_cast<int>(n)) != static_cast<int>(n)) {
        return false;
    }
    target.Seek(0);
    target.SetOk(true);
    return true;
}
