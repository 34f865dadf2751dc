// The one process-wide render lock: held around every call that creates, locks or unlocks a surface,
// blits, flips, draws, clears, begins or ends a scene or restores surfaces, because the cursor thread
// and the movie player blit to surfaces while the main thread draws. Re-entrant for its holder.
#pragma once
#include <mutex>

std::recursive_mutex& GetRenderLock();

// Holds the render lock for a scope.
class CRenderLockGuard {
public:
    CRenderLockGuard() { GetRenderLock().lock(); }
    ~CRenderLockGuard() { GetRenderLock().unlock(); }
    CRenderLockGuard(const CRenderLockGuard&) = delete;
    CRenderLockGuard& operator=(const CRenderLockGuard&) = delete;
};
