// A compressed packet of a player connection (its whole content is one packet), decompressed twice
// by one codec, which keeps its history from one packet to the next as a receiving end does.
#include "FuzzTarget.h"
#include "core/streams/LZCodec.h"
#include "core/streams/MemoryStream.h"
#include "net/packets/PacketCompression.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    CMemoryStream source;
    FuzzFillStream(source, data, size);
    CLZCodec codec;
    for (int i = 0; i < 2; ++i) {
        CMemoryStream packet;
        if (!DecompressPacket(source, codec, packet))
            return;
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    std::string game;
    for (int i = 0; i < 600; ++i)
        game.push_back(static_cast<char>(i % 7 == 0 ? i : 'a' + i % 5));
    CLZCodec codec;
    int number = 0;
    for (const std::string& text : {std::string(), std::string("*"), game, game}) {
        CMemoryStream packet;
        packet.Write(text.data(), static_cast<int>(text.size()));
        packet.Seek(0);
        CMemoryStream compressed;
        CompressPacket(packet, codec, compressed);
        // The later packets lean on the history of the earlier ones.
        seeds.Add("packet-" + std::to_string(++number), FuzzStreamBytes(compressed));
    }
}

const CFuzzTarget target("PacketCompression", Run, Seeds);

} // namespace
