/*
 * Runs whole packets through the caller's codec by way of a temporary buffer, then copies the
 * result into the destination at its exact size. The codec belongs to the caller because its
 * history must outlive the call.
 */
#include "net/packets/PacketCompression.h"

#include <algorithm>

#include "core/streams/FixedBufferStream.h"
#include "core/streams/MemBufferStream.h"

namespace {

// Makes the destination exactly the buffered stream's content, rewound.
void CopyOut(const CMemBufferStream& buffered, CMemoryStream& destination)
{
    const int size = static_cast<int>(buffered.GetDataSize());
    destination.Allocate(size);
    if (size > 0) {
        std::copy_n(buffered.GetStart(), size, destination.GetBuffer());
    }
}

} // namespace

void CompressPacket(CMemoryStream& source, CLZCodec& codec, CMemoryStream& destination)
{
    // Takes the source from its first byte to its size, whatever its current position.
    CFixedBufferStream input(source.GetBuffer(), static_cast<size_t>(source.GetSize()));
    CMemBufferStream output;
    codec.Compress(input, output);
    CopyOut(output, destination);
}

bool DecompressPacket(CMemoryStream& source, CLZCodec& codec, CMemoryStream& destination)
{
    CFixedBufferStream input(source.GetBuffer(), static_cast<size_t>(source.GetSize()));
    CMemBufferStream output;
    bool ok = codec.Decompress(input, output, kMaxDecompressedPacket);
    // Output produced before the failure is dropped with the temporary buffer.
    if (!ok) {
        destination.Allocate(0);
        return false;
    }
    CopyOut(output, destination);
    return true;
}
