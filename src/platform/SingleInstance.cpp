#include "platform/SingleInstance.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string RuntimeFolder()
{
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* folder = std::getenv(variable);
        struct stat info;
        if (folder && folder[0] == '/' && stat(folder, &info) == 0 && S_ISDIR(info.st_mode))
            return folder;
    }
    return "/tmp";
}

std::string AbsoluteFolder(const std::string& folder)
{
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved))
        return resolved;
    return folder;
}

// One file name for a work folder: the folder's characters that are safe in a name (others
// become '_'), the last ones if it is long, and a hash of the whole path so that two folders that
// look alike after this never share a lock.
std::string LockFileName(const std::string& workFolder)
{
    const std::string path = AbsoluteFolder(workFolder);
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    std::string readable;
    for (char c : path) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_';
        readable += safe ? c : '_';
    }
    constexpr size_t kMaxReadable = 120;
    if (readable.size() > kMaxReadable)
        readable.erase(0, readable.size() - kMaxReadable);
    char hex[17];
    for (int i = 0; i < 16; ++i)
        hex[i] = "0123456789abcdef"[(hash >> (60 - 4 * i)) & 0xF];
    hex[16] = '\0';
    return "brantovelle-" + readable + "-" + hex + ".lock";
}

} // namespace

SingleInstanceLock::~SingleInstanceLock()
{
    Release();
}

bool SingleInstanceLock::Acquire(const std::string& workFolder)
{
    Release();
    const std::string file = RuntimeFolder() + "/" + LockFileName(workFolder);
    // No following of links: the temp folder is shared with other users.
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SingleInstanceLock::Release()
{
    // The file stays: removing it would let a third copy lock a new file while a second one
    // still holds the old.
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

} // namespace platform
