/*
 * Checks how a resource manager finds named entries across several archives, using two small
 * archives written to a temporary directory and a minimal concrete manager. Both archives hold an
 * entry whose name differs only in case but whose contents differ, so the bytes returned show
 * which archive answered. The fixture writes the archives before each test, and the tests then
 * add, query and remove them by path. The last test switches global error handling and puts it
 * back at its end.
 */
#include "core/resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/ReportError.h"
#include "support/TempDir.h"
#include "writers/ResWriter.h"

namespace {

class CArchiveManager : public CResourceManager {
public:
    CArchiveManager() { Create(nullptr); }
    CBaseObject* CreateInstance(int32_t) override { return nullptr; }
    const char* GetClassName() const override { return "CMaterialManager"; }
    ClassId GetClassId() const override { return ClassId::CMaterialManager; }
    const char* GetTableName() const override { return "materials"; }
    size_t GetArchiveCount() const { return m_Resources.size(); }
};

std::string Entry(const void* data, int size)
{
    // The size is passed explicitly because the entry is raw bytes; nothing here relies on a
    // terminating zero.
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CResWriter first, second;
        first.Add("shared.mat", "from first");
        first.Add("stone.mat", "stone");
        // Same entry as shared.mat for a lookup, so it stays hidden while the first archive is
        // ahead in the search order.
        second.Add("SHARED.MAT", "from second");
        second.Add("wood.mat", "wood");
        m_First = m_Dir.File("first.res");
        m_Second = m_Dir.File("second.res");
        ASSERT_TRUE(first.Write(m_First));
        ASSERT_TRUE(second.Write(m_Second));
    }

    TempDir m_Dir;
    std::string m_First, m_Second;
};

TEST_F(ResourceManagerTest, SearchesArchivesInTheOrderAdded)
{
    CArchiveManager manager;
    EXPECT_EQ(manager.AddResource(m_First.c_str()), 1);
    EXPECT_EQ(manager.AddResource(m_Second.c_str()), 1);
    // Adding a known path again still reports 1, but the archive count below stays at 2.
    EXPECT_EQ(manager.AddResource(m_First.c_str()), 1);
    EXPECT_EQ(manager.GetArchiveCount(), 2u);

    int size = 0;
    const void* shared = manager.GetResource("Shared.Mat", &size);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Entry(shared, size), "from first");
    const void* wood = manager.GetResource("wood.mat", &size);
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(Entry(wood, size), "wood");
    EXPECT_EQ(manager.GetResource("glass.mat", &size), nullptr);
    EXPECT_TRUE(manager.HasResource("STONE.MAT"));
    EXPECT_FALSE(manager.HasResource("glass.mat"));
    EXPECT_TRUE(manager.CloseFile(wood));
    // The data pointer doubles as the handle: once closed it is no longer known, so a second close
    // fails.
    EXPECT_FALSE(manager.CloseFile(wood));

    // Without the first archive the second one's entry is found.
    EXPECT_EQ(manager.RemoveResource(m_First.c_str()), 1);
    EXPECT_EQ(manager.RemoveResource(m_First.c_str()), 0);
    EXPECT_EQ(manager.RemoveResource("never added"), 0);
    shared = manager.GetResource("shared.mat", &size);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Entry(shared, size), "from second");
    manager.FlushAll();
    EXPECT_FALSE(manager.CloseFile(shared));

    // An archive that is added again goes to the end of the search order, so the second one now
    // answers for shared.mat.
    EXPECT_EQ(manager.AddResource(m_First.c_str()), 1);
    EXPECT_EQ(Entry(manager.GetResource("shared.mat", &size), size), "from second");
    // Two archives are present here, yet the result is 1: it signals success and is not a count.
    EXPECT_EQ(manager.RemoveAllResources(), 1);
    for (const char* name : {"shared.mat", "stone.mat", "wood.mat"}) {
        EXPECT_EQ(manager.GetResource(name, &size), nullptr);
        EXPECT_FALSE(manager.HasResource(name));
    }
}

TEST_F(ResourceManagerTest, DoneClosesEveryArchiveAndBrokenArchivesAreFatal)
{
    CArchiveManager manager;
    manager.AddResource(m_First.c_str());
    manager.Done();
    EXPECT_EQ(manager.GetArchiveCount(), 0u);
    EXPECT_FALSE(manager.HasResource("stone.mat"));

    // Makes a fatal report arrive as a CFatalReport exception that EXPECT_THROW can catch. Both
    // settings outlive the manager, so they are restored below.
    SetFatalReportsThrow(true);
    SetErrorBoxFunction([](const char*, uint32_t) { return 0; });
    const std::string missing = m_Dir.File("missing.res");
    EXPECT_THROW(manager.AddResource(missing.c_str()), CFatalReport);
    SetFatalReportsThrow(false);
    SetErrorBoxFunction(nullptr);
}

} // namespace
