// Field kinds that both ends of the game protocol read and write; points are the objects' vectors
// (ReadVector, WriteVector) and counts are checked by ReadCount.
#pragma once
#include <cstdint>
#include <string>

#include "core/streams/ObjectStreams.h"

class CDataStream;
class CMemoryStream;

// Bit 31 of an order's action: the rest is a quick-item slot, else a spell slot.
constexpr uint32_t kQuickItemAction = 0x80000000u;

// A zero-terminated text of at most maxLength characters. A longer one fails the read (the stream's
// ok flag drops) rather than leaving the stream inside it.
std::string ReadText(CDataStream& in, int maxLength);
// Appends every byte of the stream as it is (coded updates that the reader's coder bounds itself).
void WriteStreamBytes(CDataStream& out, CMemoryStream& bytes);
