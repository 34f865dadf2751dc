/*
 * Hands out one recursive mutex, built thread-safely on the first call.
 */
#include "render/RenderLock.h"

std::recursive_mutex& GetRenderLock()
{
    static std::recursive_mutex lock;
    return lock;
}
