// The compression of a whole packet stream with the LZ codec, used by both ends of a player
// connection for every block of game packets. The codec keeps its history from one packet to the
// next, so each end compresses and decompresses its packets in order with its own codec.
#pragma once
#include "core/streams/LZCodec.h"
#include "core/streams/MemoryStream.h"

// The most bytes a packet may expand to: a compressed packet that announces more is refused.
constexpr int kMaxDecompressedPacket = 1 << 20;

// The destination ends holding exactly the compressed form (32-bit length, then the codes) of all
// the source's bytes, at position 0.
void CompressPacket(CMemoryStream& source, CLZCodec& codec, CMemoryStream& destination);
// The destination ends holding exactly the decompressed bytes, at position 0. False (destination
// empty) when the packet announces a negative length or more than kMaxDecompressedPacket bytes,
// or its codes end early.
bool DecompressPacket(CMemoryStream& source, CLZCodec& codec, CMemoryStream& destination);
