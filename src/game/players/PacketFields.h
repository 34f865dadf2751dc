// Field kinds that both ends of the game protocol read and write; points are the objects' vectors
// (ReadVector, WriteVector) and counts are checked by ReadCount.
#pragma once
#include <string>

#include "world/objects/ObjectStreams.h"

class CDataStream;

// A zero-terminated text of at most maxLength characters. A longer one fails the read (the stream's
// ok flag drops) rather than leaving the stream inside it.
std::string ReadText(CDataStream& in, int maxLength);
