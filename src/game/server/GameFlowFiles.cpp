#include "game/server/GameFlowFiles.h"

#include <vector>

#include <cstring>

#include "core/streams/MemoryStream.h"
#include "game/players/SaveBlock.h"
#include "platform/FileSystem.h"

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
    if (!ReadSaveBlock(payload, type, kSaveBlockVersion, kOldestSaveBlockVersion, source, error))
        return BlockFileResult::Damaged;
    return BlockFileResult::Read;
}

bool WriteBlockFile(const std::string& path, int32_t type, CMemoryStream& payload)
{
    CMemoryStream out;
    if (!WriteSaveBlock(out, type, kSaveBlockVersion, payload) || !out.IsOk())
        return false;
    return platform::WriteFileAtomic(path, out.GetBuffer(), static_cast<size_t>(out.GetSize()));
}

bool CopySaveFile(const std::string& from, const std::string& to)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(from, bytes, kLargestSaveFile))
        return false;
    return platform::WriteFileAtomic(to, bytes.data(), bytes.size());
}
