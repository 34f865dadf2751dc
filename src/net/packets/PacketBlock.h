// The length-prefixed block in which the game protocol embeds one stream inside another: a prefix
// of one byte 2n (2n up to 254) or four bytes 2n + 1, then the n bytes.
#pragma once
#include "core/streams/DataStream.h"
#include "core/streams/MemoryStream.h"

// The largest block a reader accepts.
constexpr int kMaxPacketBlock = 100000;

// Stores the source's open bit group, then writes its whole content as a block.
void WritePacketBlock(CDataStream& target, CMemoryStream& source);
// Reads one block into the target (emptied, exactly the block's bytes, rewound, marked good).
// False for a block above kMaxPacketBlock bytes or one longer than what remains; the target is then
// left as it was.
bool ReadPacketBlock(CDataStream& source, CMemoryStream& target);
