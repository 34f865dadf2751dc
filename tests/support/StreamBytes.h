// The bytes of a memory stream, and a memory stream filled with given bytes, for tests that pin the
// exact bytes that a writer makes or hand a reader bytes of their own.
#pragma once
#include <cstdint>
#include <vector>

#include "core/streams/MemoryStream.h"

// Everything written to the stream.
inline std::vector<uint8_t> StreamBytes(CMemoryStream& stream)
{
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// Replaces the stream's content with the bytes and rewinds it.
inline void FillStream(CMemoryStream& stream, const std::vector<uint8_t>& bytes)
{
    stream.Reset();
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0);
}

// A stream holding the bytes, rewound.
inline CMemoryStream StreamOf(const std::vector<uint8_t>& bytes)
{
    CMemoryStream stream;
    FillStream(stream, bytes);
    return stream;
}
