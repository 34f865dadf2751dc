// Small helpers of the objects' save formats.
#pragma once
#include <string>

class CDataStream;

// Reads bytes up to and including a zero byte into the text (without the zero); the text can be
// no longer than the stream. False, with the stream's ok flag cleared, when the stream ends first.
bool ReadCString(CDataStream& stream, std::string& text);
