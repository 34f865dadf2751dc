/*
 * Moves save blocks between files and memory streams, and copies save files byte for byte. Reading
 * checks the file in a private stream before the caller's payload is touched, and writing builds
 * the whole block in memory before the file is replaced. One more function picks the map file of
 * the zone that has two.
 */
#include "game/server/GameFlowFiles.h"

#include <vector>

#include <cstring>

#include "core/streams/MemoryStream.h"
#include "game/players/Party.h"
#include "game/players/SaveBlock.h"
#include "platform/FileSystem.h"
#include "platform/NoCase.h"

// Tells a missing file from a damaged one, so callers can treat absence differently. The payload
// changes only when the result is Read; error may be null.
BlockFileResult ReadBlockFile(const std::string& path, int32_t type, CMemoryStream& payload, std::string* error)
{
    if (!platform::FileExists(path)) {
        if (error != nullptr)
            *error = "missing";
        return BlockFileResult::Missing;
    }
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, kLargestSaveFile)) {
        if (error != nullptr)
            *error = "cannot be read, or is too large";
        return BlockFileResult::Damaged;
    }
    CMemoryStream source;
    source.Allocate(static_cast<int>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(source.GetBuffer(), bytes.data(), bytes.size());
    source.Seek(0);
    CMemoryStream read;
    if (!ReadSaveBlock(read, type, kSaveBlockVersion, kOldestSaveBlockVersion, source, error))
        return BlockFileResult::Damaged;
    // The game stores a payload uncompressed only when the codec cannot reproduce it, and with its
    // checksum all the same: a file of the game is checked whichever way it was stored, so that a
    // cut or damaged uncompressed body is refused too.
    const int32_t version = read.GetVersion();
    // Byte 12 is the compressed flag, so the file must hold at least 13 bytes before it is looked
    // at.
    if (version >= kSaveBlockVersion && bytes.size() > 12 && bytes[12] == 0) {
        // The checksum is stored low byte first: bytes 78 56 34 12 in hex give 0x12345678.
        const uint32_t stored = static_cast<uint32_t>(bytes[8]) | static_cast<uint32_t>(bytes[9]) << 8 |
                                static_cast<uint32_t>(bytes[10]) << 16 | static_cast<uint32_t>(bytes[11]) << 24;
        if (SaveBlockChecksum(read.GetBuffer(), static_cast<size_t>(read.GetSize())) != stored) {
            if (error != nullptr)
                *error = "the checksum does not match the payload";
            return BlockFileResult::Damaged;
        }
    }
    payload.Reset();
    read.Seek(0);
    payload.CopyFrom(read);
    payload.Seek(0);
    // The version travels with the payload, because the layout of its content depends on it.
    payload.SetVersion(version);
    return BlockFileResult::Read;
}

bool WriteBlockFile(const std::string& path, int32_t type, CMemoryStream& payload)
{
    CMemoryStream out;
    // A failed block or stream returns before the path is touched, so an existing file stays as it
    // was.
    if (!WriteSaveBlock(out, type, kSaveBlockVersion, payload) || !out.IsOk())
        return false;
    return platform::WriteFileAtomic(path, out.GetBuffer(), static_cast<size_t>(out.GetSize()));
}

bool CopySaveFile(const std::string& from, const std::string& to)
{
    std::vector<uint8_t> bytes;
    // The content is not checked as a block, only held to the size limit.
    if (!platform::ReadWholeFile(from, bytes, kLargestSaveFile))
        return false;
    return platform::WriteFileAtomic(to, bytes.data(), bytes.size());
}

std::string AlternativeMapFile(const CParty& party, const std::string& zone)
{
    if (!platform::EqualNoCase(zone, kAlternativeMapZone))
        return {};
    // The zone is matched without regard to case, but the key uses the constant's spelling, so
    // every spelling reads the same value. Other zones have returned an empty name above.
    return party.values.Get("z." + std::string(kAlternativeMapZone) + ".frozen") != 0.0f ? "zone6_2.mpr" : "zone6.mpr";
}
