// Field kinds that both ends of the game protocol read and write; points are the objects' vectors
// (ReadVector, WriteVector) and counts are checked by ReadCount.
#pragma once
#include <string>

#include "core/streams/ObjectStreams.h"

class CDataStream;
class CMemoryStream;

// A zero-terminated text of at most maxLength characters. A longer one fails the read (the stream's
// ok flag drops) rather than leaving the stream inside it.
std::string ReadText(CDataStream& in, int maxLength);
// Appends every byte of the stream as it is (coded updates that the reader's coder bounds itself).
void WriteStreamBytes(CDataStream& out, CMemoryStream& bytes);
