// A unit turns to lead with its -y axis as it walks; its figure must be built to look that way, or
// the hero strides sideways across the beach. Walked over a new game of the sample installation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "NewGameFixture.h"
#include "models/figures/Figure.h"

namespace {

class UnitFacingTest : public NewGameFixture {
protected:
    UnitFacingTest() : NewGameFixture(0) {}

    static float Apart(const CVector& a, const CVector& b) { return std::hypot(a.x - b.x, a.y - b.y); }
    // Where the feet point, level and of unit length: from each ankle to the middle of its foot (the
    // sole reaches forward of the ankle), through the part's pose and the unit's orientation.
    static CVector FeetPoint(const CUnit& unit)
    {
        CVector sum;
        for (const char* name : {"ll3", "rl3"}) {
            const CFigure* foot = unit.FindPart(name);
            if (foot == nullptr)
                return {};
            const CVector reach = unit.m_LocalOrientation.Rotate(foot->m_LocalOrientation.Rotate(foot->m_Volume.centre));
            sum = {sum.x + reach.x, sum.y + reach.y, 0.0f};
        }
        const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
        return length > 0.0f ? CVector{sum.x / length, sum.y / length, 0.0f} : CVector{};
    }
};

TEST_F(UnitFacingTest, AWalkingHerosFeetPointWhereHeGoes)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->GetSelectedUnits().size(), 1u);
    CUnit* hero = screen->GetSelectedUnits().front();
    // Legs of the walk from the beach's corner inland: east, north, then back south-west.
    const struct {
        float dx, dy;
    } legs[] = {{6, 0}, {0, 6}, {-4, -4}};
    for (const auto& leg : legs) {
        SCOPED_TRACE(std::to_string(leg.dx) + " " + std::to_string(leg.dy));
        const CVector start = hero->m_LocalPosition;
        screen->IssueMoveOrder({start.x + leg.dx, start.y + leg.dy, start.z}, false, false);
        // Under way for a while: the turn towards the goal is done, the walk is at its pace.
        for (int i = 0; i < 400 && Apart(hero->m_LocalPosition, start) < 2.0f; ++i)
            Step();
        ASSERT_GE(Apart(hero->m_LocalPosition, start), 2.0f) << "the hero did not walk";
        for (int i = 0; i < 4; ++i)
            Step();
        const CVector before = hero->m_LocalPosition;
        Frame();
        const CVector after = hero->m_LocalPosition;
        const float moved = std::hypot(after.x - before.x, after.y - before.y);
        ASSERT_GT(moved, 0.0f) << "the hero stopped";
        const CVector way{(after.x - before.x) / moved, (after.y - before.y) / moved, 0.0f};
        const CVector feet = FeetPoint(*hero);
        EXPECT_GT(feet.x * way.x + feet.y * way.y, 0.8f)
            << "walking along (" << way.x << ", " << way.y << ") his feet point along (" << feet.x << ", " << feet.y << ")";
        // The unit's own forward axis, the negated y axis, leads as well.
        CVector axis;
        CQuaternion::GetAxisY(hero->m_LocalOrientation, axis);
        EXPECT_LT(axis.x * way.x + axis.y * way.y, -0.8f);
        for (int i = 0; i < 200; ++i)
            Step();
    }
}

} // namespace
