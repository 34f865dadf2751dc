/*
 * Checks a table of named texts and the system information that is already filled in when the
 * tests run. NameSystem gets fixed inputs with exact results, while the values in g_sysInfo depend
 * on the machine and are mostly held to bounds.
 */
#include <gtest/gtest.h>

#include "core/base/Statistics.h"
#include "core/base/SysInfo.h"

namespace {

TEST(Statistics, SetReplacesRemoveForgetsAndNamesKeepByteOrder)
{
    CStatistics statistics;
    statistics.Set("num verts", "7");
    statistics.Set("FPS", "10");
    statistics.Set("num verts", "9");
    // Removing an unknown name is harmless: both entries are still there.
    statistics.Remove("missing");
    ASSERT_EQ(2u, statistics.GetEntries().size());
    EXPECT_EQ("9", statistics.GetEntries().at("num verts"));
    // Capitals sort before small letters.
    EXPECT_EQ("FPS", statistics.GetEntries().begin()->first);
    statistics.Remove("FPS");
    EXPECT_EQ(1u, statistics.GetEntries().size());
}

TEST(SysInfo, NamesTheSystemByItsRelease)
{
    // The version has three numbers: a suffix such as -13-amd64 is dropped, and a missing third
    // number becomes 0, so 5.10 gives 5.10.0. An empty system or release makes both results
    // unknown.
    struct Case {
        const char* system;
        const char* release;
        const char* name;
        const char* version;
    } cases[] = {
        {"Linux", "6.1.0-13-amd64", "Linux", "6.1.0"},
        {"Linux", "5.10", "Linux", "5.10.0"},
        {"Linux", "", "UNKNOWN OS", "UNKNOWN VERSION"},
        {"", "6.1.0", "UNKNOWN OS", "UNKNOWN VERSION"},
    };
    for (const Case& c : cases) {
        std::string name, version;
        CSysInfo::NameSystem(c.system, c.release, name, version);
        EXPECT_EQ(c.name, name) << c.release;
        EXPECT_EQ(c.version, version) << c.release;
    }
}

TEST(SysInfo, CollectedAtStartWithTheProcessorWords)
{
    EXPECT_EQ(ClassId::CSysInfo, g_sysInfo.GetClassId());
    EXPECT_STREQ("CSysInfo", g_sysInfo.GetClassName());
    EXPECT_FALSE(g_sysInfo.osName.empty());
    EXPECT_LE(g_sysInfo.computerName.size(), 15u);
    EXPECT_GT(g_sysInfo.totalPhysical, 0u);
#if defined(__x86_64__)
    // Every x86-64 processor has both.
    EXPECT_NE(0u, g_cpuidEax);
    EXPECT_TRUE(CSysInfo::HasMmx());
    EXPECT_TRUE(CSysInfo::HasSse());
#endif
    // Calling Init again on the filled object is allowed and reports 1.
    EXPECT_EQ(1, g_sysInfo.Init());
}

} // namespace
