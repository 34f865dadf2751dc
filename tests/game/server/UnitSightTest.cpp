// Server units measure their height on their model's skeleton, so they look and shoot from their
// eyes over the sample island's ground, which at ground level hides everything.
#include "game/server/WorldServerFixture.h"
#include "world/units/server/UnitOrder.h"

namespace {

class UnitSightTest : public WorldServerZoneTest {
protected:
    // A villager placed as the zone's objects file places its units: with its model.
    CUnit* Villager(const CVector& at) { return MakeUnit(at, -1, "unhuma Villager", "Human"); }
    CVector Ground(float x, float y) { return {x, y, server.zoneMap.Map().GetSurfaceHeight({x, y, 0.0f})}; }
    CVector Raised(CVector p, float by)
    {
        p.z += by;
        return p;
    }
};

// The crest of a knoll lies between two villagers on its flanks: it hides the ground on one
// side from the ground on the other, not the eyes of one from the other, and a shot finds its line
// over it. A crawling archer's eyes sink behind it.
TEST_F(UnitSightTest, AUnitLooksAndShootsFromItsEyesOverACrest)
{
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "island"));
    // Either side of the crest of the knoll behind the bandits' camp (its top at 246, 178; no tree
    // or stone stands there: data/zones/island.txt and island-objects.txt).
    const CVector west{240.0f, 182.0f, 0.0f}, east{252.0f, 182.0f, 0.0f};
    CUnit* archer = Villager(west);
    CUnit* target = Villager(east);
    ASSERT_NE(archer, nullptr);
    ASSERT_NE(target, nullptr);
    // The sample human's skeleton stands 1.88 high; the eyes are at 1.8 x half of that.
    EXPECT_NEAR(archer->GetFullHeight(), 1.88f, 0.01f);
    EXPECT_NEAR(archer->GetEyeHeight(), 1.692f, 0.001f);
    EXPECT_TRUE(archer->GetPartNames().empty()) << "the server still names no parts for its clients";

    CAIMap& map = server.zoneMap.Map();
    const CVector a = Ground(west.x, west.y);
    const CVector b = Ground(east.x, east.y);
    EXPECT_LT(map.GetVisibility(Raised(a, 0.05f), Raised(b, 0.05f)), 0.1f) << "the crest hides the ground";
    EXPECT_GE(map.GetVisibility(archer->GetEyePoint(), target->GetEyePoint()), 0.1f);

    CUnitOrder shot;
    shot.type = OrderType::Attack;
    shot.target.Assign(target);
    EXPECT_TRUE(Half(archer)->HasLineOfFireFrom(shot, archer->m_LocalPosition, target->m_LocalPosition));
    archer->movementMode = 0;
    EXPECT_NEAR(archer->GetEyeHeight(), 0.2f * 1.692f, 0.001f);
    EXPECT_FALSE(Half(archer)->HasLineOfFireFrom(shot, archer->m_LocalPosition, target->m_LocalPosition));
    archer->movementMode = 2;

    // The ridge, five high, hides a unit behind it from any eyes.
    // (The ridge runs along y 196.)
    CUnit* behind = Villager({120.0f, 201.0f, 0.0f});
    CUnit* before = Villager({120.0f, 191.0f, 0.0f});
    ASSERT_NE(behind, nullptr);
    ASSERT_NE(before, nullptr);
    shot.target.Assign(behind);
    EXPECT_FALSE(Half(before)->HasLineOfFireFrom(shot, before->m_LocalPosition, behind->m_LocalPosition));
}

} // namespace
