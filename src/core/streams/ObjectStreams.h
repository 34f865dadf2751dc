// Small helpers of the objects' save formats.
#pragma once
#include <cstdint>
#include <string>

#include "core/math/Vector.h"

class CDataStream;

// Reads bytes up to and including a zero byte into the text (without the zero); the text can be
// no longer than the stream. False, with the stream's ok flag cleared, when the stream ends first.
bool ReadCString(CDataStream& stream, std::string& text);
// A count of elements that the rest of the stream can hold at elementSize bytes each; false, with the
// stream's ok flag cleared, for a negative count or one larger than that.
bool ReadCount(CDataStream& stream, int32_t elementSize, int32_t& count);
CVector ReadVector(CDataStream& stream);
void WriteVector(CDataStream& stream, const CVector& v);
