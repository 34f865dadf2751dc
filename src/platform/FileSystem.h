// Files and folders. Game paths use backslashes and any letter case: they are mapped to "/" and
// each component is resolved case-insensitively against the disk.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// Maps a game path to the path on disk. Components that exist in another letter case are replaced
// by their names on disk; missing components are kept as written (so the path can be created).
std::string ResolvePath(const std::string& gamePath);

// fopen over ResolvePath; "t" in the mode is ignored.
FILE* OpenFile(const std::string& gamePath, const char* mode);
bool FileExists(const std::string& gamePath);
bool DirectoryExists(const std::string& gamePath);
// False (and out empty) when the file cannot be read or holds more than maxBytes.
bool ReadWholeFile(const std::string& gamePath, std::vector<uint8_t>& out, uint64_t maxBytes = UINT64_MAX);
// Writes to a temporary file beside the target, then renames it into place.
bool WriteFileAtomic(const std::string& gamePath, const void* data, size_t size);
bool DeleteFile(const std::string& gamePath);
// Creates one folder (its parent must exist); true when it exists afterwards.
bool CreateDirectory(const std::string& gamePath);
// The current directory in game form: backslashes, ending without a separator.
std::string GetCurrentDirectory();
// Free bytes available to the caller on the volume holding the path; false when it fails.
bool GetFreeDiskSpace(const std::string& gamePath, uint64_t& freeBytes);
// Names (not paths) of the entries of a folder that match a wildcard pattern ('*', '?', any case),
// e.g. FindFiles("textures\\*.mmp"); "." and ".." are left out, the names come in alphabetical order.
std::vector<std::string> FindFiles(const std::string& gamePattern);
// Wildcard match of '*' and '?', letter case ignored; "*.*" matches every name, as on Windows.
bool WildcardMatch(const std::string& pattern, const std::string& name);
// A name from outside (a save, a script, a peer) that stays a plain file name inside its folder: not
// empty, at most maxLength characters, no "..", no separators or drive colons, no control characters.
bool IsPlainFileName(const std::string& name, size_t maxLength = 255);

// A read-only memory map of a whole file. An empty file opens with Size() 0 and a Data() that is
// not null.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    enum class Result { Mapped, CannotOpen, NoSize, TooLarge, NoMapping, NoView };
    // Maps a regular file of at most maxSize bytes (the size is checked before anything is mapped);
    // error receives the system's error number of a failed step.
    Result Map(const std::string& gamePath, size_t maxSize, int& error);
    bool Open(const std::string& gamePath)
    {
        int error = 0;
        return Map(gamePath, SIZE_MAX, error) == Result::Mapped;
    }
    void Close();
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

} // namespace platform
