#include "platform/FileSystem.h"
#include "platform/NoCase.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

bool LessNoCase(const std::string& a, const std::string& b)
{
    int order = CompareNoCase(a, b);
    return order != 0 ? order < 0 : a < b; // names differing only in case: a fixed order all the same
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Splits a game path at both kinds of separator; empty and "." components are dropped.
std::vector<std::string> SplitComponents(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty() && part != ".")
        parts.push_back(part);
    return parts;
}

// The entry of a folder whose name equals the given one apart from letter case; empty when none.
// Several candidates (a case-sensitive disk) give the first in a fixed order.
std::string FindNoCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (EqualNoCase(candidate, name) && (found.empty() || LessNoCase(candidate, found)))
            found = candidate;
    }
    closedir(dir);
    return found;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string CleanMode(const char* mode)
{
    std::string clean;
    for (const char* c = mode; c && *c; ++c) {
        if (*c != 't')
            clean += *c;
    }
    return clean;
}

// Writes everything or fails; short writes and interruptions are retried.
bool WriteAll(int fd, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

std::string ResolvePath(const std::string& gamePath)
{
    const bool absolute = !gamePath.empty() && (gamePath[0] == '\\' || gamePath[0] == '/');
    std::string resolved = absolute ? "/" : "";
    bool resolving = true; // once a component is missing, nothing below it can exist
    for (const std::string& part : SplitComponents(gamePath)) {
        std::string name = part;
        if (resolving && part != ".." && !PathExists(JoinPath(resolved, part))) {
            const std::string onDisk = FindNoCase(resolved, part);
            if (onDisk.empty())
                resolving = false;
            else
                name = onDisk;
        }
        resolved = JoinPath(resolved, name);
    }
    if (resolved.empty())
        return ".";
    return resolved;
}

FILE* OpenFile(const std::string& gamePath, const char* mode)
{
    return std::fopen(ResolvePath(gamePath).c_str(), CleanMode(mode).c_str());
}

bool FileExists(const std::string& gamePath)
{
    struct stat info;
    return stat(ResolvePath(gamePath).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& gamePath)
{
    struct stat info;
    return stat(ResolvePath(gamePath).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadWholeFile(const std::string& gamePath, std::vector<uint8_t>& out, uint64_t maxBytes)
{
    out.clear();
    FILE* file = OpenFile(gamePath, "rb");
    if (!file)
        return false;
    // Read in pieces instead of trusting the size the disk reports, so that a file growing
    // meanwhile (or one reporting no size) never makes us allocate more than the cap.
    uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof(chunk), file);
        if (got > maxBytes - out.size()) {
            ok = false; // larger than the caller allows
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
        if (got < sizeof(chunk)) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    if (!ok)
        out.clear();
    return ok;
}

bool WriteFileAtomic(const std::string& gamePath, const void* data, size_t size)
{
    const std::string target = ResolvePath(gamePath);
    std::string temp = target + ".tmpXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    // Keep the mode of the file being replaced; a new file gets the usual one.
    struct stat info;
    const mode_t mode = stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, data, size) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok)
        ok = rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

bool DeleteFile(const std::string& gamePath)
{
    return unlink(ResolvePath(gamePath).c_str()) == 0;
}

bool CreateDirectory(const std::string& gamePath)
{
    const std::string path = ResolvePath(gamePath);
    mkdir(path.c_str(), 0755);
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string GetCurrentDirectory()
{
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() >= (1u << 20))
            return ".";
        buffer.resize(buffer.size() * 2);
    }
    std::string path = buffer.data();
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.size() > 1 && path.back() == '\\')
        path.pop_back();
    return path;
}

bool GetFreeDiskSpace(const std::string& gamePath, uint64_t& freeBytes)
{
    struct statvfs info;
    if (statvfs(ResolvePath(gamePath).c_str(), &info) != 0)
        return false;
    freeBytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    return true;
}

std::vector<std::string> FindFiles(const std::string& gamePattern)
{
    const size_t cut = gamePattern.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? std::string() : gamePattern.substr(0, cut + 1);
    const std::string pattern = cut == std::string::npos ? gamePattern : gamePattern.substr(cut + 1);

    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : ResolvePath(folder).c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && WildcardMatch(pattern, name))
            names.push_back(name);
    }
    closedir(dir);
    // The order of a folder on disk is arbitrary; the game gets names in alphabetical order.
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
}

bool WildcardMatch(const std::string& pattern, const std::string& name)
{
    if (pattern == "*.*")
        return true; // the classic "every file", names without a dot included
    // Greedy matching with one backtrack point: the last '*' seen. Linear in practice and never
    // exponential, whatever the pattern.
    size_t p = 0, n = 0;
    size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

MappedFile::~MappedFile()
{
    Close();
}

MappedFile::Result MappedFile::Map(const std::string& gamePath, size_t maxSize, int& error)
{
    Close();
    error = 0;
    const int fd = open(ResolvePath(gamePath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Result::CannotOpen;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = errno;
        close(fd);
        return Result::NoSize;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd); // a folder or a device is not a file to open
        return Result::CannotOpen;
    }
    if (static_cast<uint64_t>(info.st_size) > maxSize) {
        close(fd);
        return Result::TooLarge;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    if (size == 0) {
        // mmap refuses an empty range; an empty file still opens, with no bytes to read.
        static const uint8_t empty = 0;
        close(fd);
        data_ = &empty;
        size_ = 0;
        return Result::Mapped;
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        error = errno;
    close(fd);
    if (mapped == MAP_FAILED)
        // The file system cannot map this file at all, or the view itself failed (memory, limits).
        return error == ENODEV || error == EACCES ? Result::NoMapping : Result::NoView;
    data_ = static_cast<const uint8_t*>(mapped);
    size_ = size;
    return Result::Mapped;
}

void MappedFile::Close()
{
    if (data_ && size_ > 0)
        munmap(const_cast<uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

bool IsPlainFileName(const std::string& name, size_t maxLength)
{
    if (name.empty() || name.size() > maxLength || name == "." || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32)
            return false;
    return true;
}

} // namespace platform
