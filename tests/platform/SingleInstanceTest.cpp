/*
 * Checks that one SingleInstanceLock at a time can hold a work folder, with XDG_RUNTIME_DIR
 * pointed at a temporary folder meanwhile.
 */
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "platform/SingleInstance.h"

using namespace platform;

namespace {

TEST(SingleInstanceLock, OneCopyPerWorkFolder)
{
    TempFolder runtime;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the pointer from getenv; afterwards old is only tested
    // for null.
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    TempFolder workA, workB;
    SingleInstanceLock first, second, other;
    ASSERT_TRUE(first.Acquire(workA.Path()));
    EXPECT_FALSE(second.Acquire(workA.Path()));
    EXPECT_FALSE(second.Acquire(workA.Path() + "/.")) << "the same folder written differently";
    EXPECT_TRUE(other.Acquire(workB.Path()));
    first.Release();
    EXPECT_TRUE(second.Acquire(workA.Path()));
    EXPECT_FALSE(first.Acquire(workA.Path()));

    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
