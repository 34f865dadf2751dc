// A scene-model unit of the server world loads the sample scenes of the installation.
#include <filesystem>

#include "game/server/WorldServerFixture.h"
#include "platform/MessageBox.h"
#include "world/units/SceneModelUnit.h"

namespace {

// Scene paths are game paths under the work folder; the mapping file is named after them.
class ScopedWorkFolder {
public:
    explicit ScopedWorkFolder(const std::string& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

class SceneModelUnitTest : public WorldServerTest {
protected:
    CFakeUnit* MakeSceneUnit()
    {
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = TypeNumber(ObjectKind::FakeUnit);
        record.unitName = "unhuma Villager";
        record.position = kOpen;
        return dynamic_cast<CFakeUnit*>(server.GetUnit(server.CreateObjectFromRecord(record)));
    }
};

} // namespace

TEST_F(SceneModelUnitTest, TheSampleCampLoadsInItsFirstFrameAndAFailedLoadLeavesNoScene)
{
    CFakeUnit* unit = MakeSceneUnit();
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->scene.GetOwner(), unit);
    ScopedWorkFolder work(Game());
    ASSERT_EQ(unit->LoadScene("scenes\\camp.amf", nullptr), 1);

    ASSERT_EQ(unit->sceneFigures.size(), 11u);
    EXPECT_EQ(unit->scene.GetNodes().size(), 11u);
    EXPECT_EQ(unit->scene.GetOwner(), unit);
    EXPECT_STREQ(unit->scene.GetRoot()->name.c_str(), "ground");
    const CVector& at = unit->m_LocalPosition;
    EXPECT_EQ(at.z, 2000.0f);
    // The upper crate stands on the lower one, which stands at its place on the ground.
    CMorphFigure& crate = *unit->sceneFigures[10];
    EXPECT_STREQ(crate.GetName(), "crate_2");
    EXPECT_NEAR(crate.m_LocalPosition.x, 3.0f, 1e-5f);
    EXPECT_NEAR(crate.m_LocalPosition.y, 2.5f, 1e-5f);
    EXPECT_EQ(crate.m_Positions.GetSize(), 2);
    EXPECT_EQ(crate.m_MaterialType, 18u);
    // The server world draws nothing: no figure gets a half.
    EXPECT_EQ(crate.GetClientSpecific(), nullptr);
    ASSERT_FALSE(unit->sceneTextureSlots.empty());
    EXPECT_EQ(unit->sceneTextureSlots[0].name, "earth");
    EXPECT_EQ(unit->sceneArray3.size(), 5u);
    EXPECT_EQ(unit->sceneArray4.size(), 11u);

    platform::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return 1; });
    EXPECT_EQ(unit->LoadScene("scenes\\missing.amf", nullptr), 0);
    platform::SetMessageBoxHook({});
    EXPECT_TRUE(unit->sceneFigures.empty());
    EXPECT_TRUE(unit->scene.GetNodes().empty());
    EXPECT_TRUE(unit->sceneTextureSlots.empty());
    EXPECT_EQ(unit->GetParts().GetSize(), 0);

    ASSERT_EQ(unit->LoadScene("scenes\\room.amf", ""), 1);
    EXPECT_EQ(unit->sceneFigures.size(), 9u);
    EXPECT_STREQ(unit->scene.GetRoot()->name.c_str(), "floor");
}
