// One running copy per work folder: an advisory lock on a file in $XDG_RUNTIME_DIR (else the temp
// folder) named after the work folder. The lock is held until Release or the end of the process.
#pragma once
#include <string>

namespace platform {

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    // False when another process holds the lock for this work folder.
    bool Acquire(const std::string& workFolder);
    void Release();

private:
    int fd_ = -1;
};

} // namespace platform
