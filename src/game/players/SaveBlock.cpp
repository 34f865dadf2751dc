/*
 * Packs a payload into a typed, versioned block and unpacks it again, and also empties folders.
 * Reader and writer must keep the same order: header, checksum from version 108, compressed flag
 * from 114, then the body up to the end of the stream. The reader works in local buffers and fills
 * its target only after its last check, so a failed read leaves the target as it was. The writer
 * tries out the compression before it writes the first byte.
 */
#include "game/players/SaveBlock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/streams/DataStream.h"
#include "core/streams/FixedBufferStream.h"
#include "core/streams/LZCodec.h"
#include "core/streams/MemBufferStream.h"
#include "core/streams/MemoryStream.h"
#include "platform/FileSystem.h"

namespace {

// Versions from which a block carries its checksum and its compressed flag; up to the raw version
// the payload follows the header as it is.
constexpr int32_t kRawVersion = 100;
constexpr int32_t kChecksumVersion = 108;
constexpr int32_t kFlagVersion = 114;

// No code of the LZ codec yields more than 226 bytes from 19 bits, so a body expands at most 96
// times: a length that claims more is damage, refused before anything is allocated for it.
constexpr int64_t kMostExpansion = 96;
// Added once on top of the rate, so that a tiny body ending in one long code still fits the bound.
constexpr int64_t kLongestCode = 226;

bool Fail(std::string* error, const std::string& reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

std::vector<uint8_t> Compress(const uint8_t* data, size_t size)
{
    auto codec = std::make_unique<CLZCodec>();
    CFixedBufferStream input(const_cast<uint8_t*>(data), size);
    CMemBufferStream output;
    codec->Compress(input, output);
    return std::vector<uint8_t>(output.GetStart(), output.GetStart() + output.GetDataSize());
}

bool Decompress(const std::vector<uint8_t>& body, std::vector<uint8_t>& out)
{
    // The first four bytes of a body do not count as codes. A body of 100 bytes may thus yield at
    // most 96 * 96 + 226 = 9442 bytes, and a body shorter than four bytes is refused.
    const int64_t codeBytes = static_cast<int64_t>(body.size()) - 4;
    if (codeBytes < 0)
        return false;
    const int64_t most = std::min<int64_t>(INT32_MAX, codeBytes * kMostExpansion + kLongestCode);
    auto codec = std::make_unique<CLZCodec>();
    CFixedBufferStream input(const_cast<uint8_t*>(body.data()), body.size());
    CMemBufferStream output;
    if (!codec->Decompress(input, output, static_cast<int>(most)) || output.HasError())
        return false;
    out.assign(output.GetStart(), output.GetStart() + output.GetDataSize());
    return true;
}

} // namespace

// Words are put together from bytes, low byte first, so the result does not depend on the
// machine's byte order. One to three bytes left over at the end are not counted, and fewer than
// four bytes in all give 0.
uint32_t SaveBlockChecksum(const uint8_t* data, size_t size)
{
    uint32_t h = 0;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const uint32_t w = static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
                           static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
        h ^= w;
        // The multiplier comes from the low byte of the sum itself and is odd, from 3 to 255. A
        // first word of 16 gives 16 * 19 = 304.
        h *= (h & 0xFC) | 3;
    }
    return h;
}

bool ReadSaveBlock(CMemoryStream& target, int32_t type, int32_t highestVersion, int32_t lowestVersion,
                   CDataStream& source, std::string* error)
{
    if (!source.ReadHeader(type, highestVersion, lowestVersion))
        return Fail(error, "not a save block of this type, or a version that is not read");
    const int32_t version = source.GetVersion();
    uint32_t checksum = 0;
    // Versions 101 to 113 carry no flag and count as compressed; from 114 on the flag decides
    // instead.
    bool compressed = version > kRawVersion;
    if (version >= kChecksumVersion)
        checksum = source.ReadUInt32();
    if (version >= kFlagVersion) {
        const uint8_t flag = source.ReadUInt8();
        if (flag > 1)
            return Fail(error, "the compressed flag is neither 0 nor 1");
        compressed = flag == 1;
    }
    if (!source.IsOk())
        return Fail(error, "the header is cut short");
    // The body has no stored length: it takes whatever the source still holds, so nothing may
    // follow a block in its stream.
    std::vector<uint8_t> body(static_cast<size_t>(std::max(source.GetRemaining(), 0)));
    if (!body.empty() && source.Read(body.data(), static_cast<int>(body.size())) != static_cast<int>(body.size()))
        return Fail(error, "the body cannot be read");
    std::vector<uint8_t> payload;
    if (!compressed) {
        payload = std::move(body);
    } else {
        if (!Decompress(body, payload))
            return Fail(error, "the body does not decompress");
        if (version >= kChecksumVersion && SaveBlockChecksum(payload.data(), payload.size()) != checksum)
            return Fail(error, "the checksum does not match the payload");
    }
    target.Allocate(static_cast<int>(payload.size()));
    if (!payload.empty())
        std::memcpy(target.GetBuffer(), payload.data(), payload.size());
    // The caller reads the payload from its start, with the block's version at hand for parsing
    // it.
    target.Seek(0);
    target.SetOk(true);
    target.SetVersion(version);
    return true;
}

bool WriteSaveBlock(CDataStream& target, int32_t type, int32_t version, CMemoryStream& payload)
{
    // The payload is taken whole from the start of its buffer, wherever its read position stands.
    const uint8_t* data = payload.GetBuffer();
    const size_t size = static_cast<size_t>(std::max(payload.GetSize(), 0));
    std::vector<uint8_t> packed;
    bool compressed = false;
    if (version > kRawVersion) {
        packed = Compress(data, size);
        std::vector<uint8_t> again;
        // The compressed form is kept only when it gives back exactly the payload.
        compressed = Decompress(packed, again) && again.size() == size && std::equal(again.begin(), again.end(), data);
        // Without a flag the reader would take a raw body for a compressed one, so these versions
        // fail here, with nothing written yet. From 114 on the payload goes out raw with flag 0.
        if (!compressed && version < kFlagVersion)
            return false;
    }
    target.WriteHeader(type, version);
    // Taken over the uncompressed payload, since the reader compares it after decompressing.
    if (version >= kChecksumVersion)
        target.WriteUInt32(SaveBlockChecksum(data, size));
    if (version >= kFlagVersion)
        target.WriteUInt8(compressed ? 1 : 0);
    if (compressed)
        target.Write(packed.data(), static_cast<int>(packed.size()));
    else if (size > 0)
        target.Write(data, static_cast<int>(size));
    return true;
}

void ClearFolder(const std::string& folder)
{
    // The pattern and the found names are joined straight onto the path, so it must end in a
    // separator: "saves" becomes "saves\".
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    platform::CreateDirectory(path);
    for (const std::string& name : platform::FindFiles(path + "*.*"))
        platform::DeleteFile(path + name);
}
