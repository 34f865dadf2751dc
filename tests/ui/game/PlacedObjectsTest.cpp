// The zone's placed objects stand where they are drawn: the objects file gives their height above
// the ground, the client draws them at the ground plus it, and the server lays their bodies on the
// AI map at its own ground under them plus it.
#include <algorithm>
#include <cmath>
#include <string>

#include "NewGameFixture.h"
#include "render/textures/Texture.h"
#include "world/objects/client/Object3DClientSpecific.h"

namespace {

class PlacedObjectsTest : public NewGameFixture {
protected:
    PlacedObjectsTest() : NewGameFixture(0) {}
    // The zone's static objects reach the client through the block its server world made, as the
    // application wires the two worlds.
    void SetUp() override
    {
        NewGameFixture::SetUp();
        g_worldClient.zoneServer = &g_worldServer;
    }
    void TearDown() override
    {
        g_worldClient.zoneServer = nullptr;
        NewGameFixture::TearDown();
    }
};

TEST_F(PlacedObjectsTest, TreesHutsAndStonesStandOnTheGroundTheyAreDrawnOn)
{
    ASSERT_NE(StartNewGame(), nullptr);
    int checked = 0;
    for (const auto& [key, object] : g_worldServer.objects) {
        const int kind = object->GetType();
        if (kind != TypeNumber(ObjectKind::Tree) && kind != TypeNumber(ObjectKind::Building) &&
            kind != TypeNumber(ObjectKind::Stone))
            continue;
        SCOPED_TRACE(std::string(object->GetModelName()) + " " + std::to_string(key));
        // The client holds what stands about the party: the village and the woods near the beach.
        CMapObject* drawn = g_worldClient.GetObject(key);
        if (drawn == nullptr)
            continue;
        const CVector& at = object->m_LocalPosition;
        // Drawn on the terrain it stands on, not above it.
        EXPECT_NEAR(drawn->m_LocalPosition.z, g_worldClient.GetTerrainHeight(at.x, at.y), 0.01f);
        // The AI map places the body at the AI ground under it plus its z: where it is drawn, to
        // the AI map's height steps (a tenth of a unit here) and, on a slope, to how far the
        // ground rises across the half unit of one of its cells.
        const auto rise = [](float a, float b) { return std::fabs(a - b); };
        const float slope = std::max(rise(g_worldClient.GetTerrainHeight(at.x + 0.25f, at.y), g_worldClient.GetTerrainHeight(at.x - 0.25f, at.y)),
                                     rise(g_worldClient.GetTerrainHeight(at.x, at.y + 0.25f), g_worldClient.GetTerrainHeight(at.x, at.y - 0.25f)));
        EXPECT_NEAR(g_worldServer.GetHeight(at.x, at.y) + at.z, drawn->m_LocalPosition.z, 0.15f + slope);
        ++checked;
    }
    // The village's well, four huts and pine at least.
    EXPECT_GE(checked, 6);
}

// A placed object wears the skin its record names for all its parts: the beach's pines their sheet of
// needles and bark, which both its crown and its trunk are laid on (in play it showed untextured wood).
TEST_F(PlacedObjectsTest, ThePineWearsTheSkinItsRecordNames)
{
    ASSERT_NE(StartNewGame(), nullptr);
    int pines = 0;
    for (const auto& [key, object] : g_worldServer.objects) {
        if (object->GetType() != TypeNumber(ObjectKind::Tree))
            continue;
        CMapObject* drawn = g_worldClient.GetObject(key);
        if (drawn == nullptr)
            continue;
        ++pines;
        auto* half = dynamic_cast<CObject3DClientSpecific*>(drawn->GetHalf3D());
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->GetTextureName(0), "pine");
        const CObject3DClientSpecific::CTextureSet* set = half->GetTextureSet(0);
        ASSERT_NE(set, nullptr);
        ASSERT_NE(set->texture, nullptr);
        EXPECT_EQ(set->texture->Name(), "pine");
        EXPECT_NE(set->texture->GetState() & kTextureLoaded, 0u);
        // Crown and trunk alike: the skin's second slot stays empty.
        EXPECT_EQ(half->GetTextureSet(1), nullptr);
        EXPECT_NE(drawn->FindPart("crown"), nullptr);
        EXPECT_NE(drawn->FindPart("trunk"), nullptr);
    }
    EXPECT_GE(pines, 1);
}

} // namespace
