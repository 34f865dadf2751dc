// Model views over the sample installation's menu board: the layout mapping, its parts shown and
// hidden, and the hover entries of its animation database played on the wall clock.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "client/WorldClient.h"
#include "models/figures/Figure.h"
#include "support/SampleHarness.h"
#include "ui/framework/ModelView.h"
#include "world/units/Unit.h"

TEST(ModelViewRulesTest, LayoutPointsMapOntoTheInterfaceView)
{
    const struct {
        float x, y, scale;
        float view[3];
    } cases[] = {
        {400.0f, 300.0f, 8.0f, {0.0f, 0.0f, 8.0f}},
        {0.0f, 0.0f, 3.0f, {-1.44472386f, -1.08354290f, 3.0f}},
        {800.0f, 600.0f, 1.0f, {0.48157462f, 0.36118097f, 1.0f}},
    };
    for (const auto& c : cases) {
        float out[3];
        CModelView::LayoutToView(c.x, c.y, c.scale, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.view[i], 1e-6f) << c.x << " " << c.y << " " << c.scale << " axis " << i;
    }
}

using ModelViewTest = SampleHarnessTest;

TEST_F(ModelViewTest, TheMenuBoardShowsItsStonesAndPlaysItsHoverEntries)
{
    CModelView missing;
    EXPECT_FALSE(missing.Load("no such model", "none", nullptr));
    EXPECT_EQ(missing.ShowNode("but03", true), nullptr);
    EXPECT_FALSE(missing.SetAnimation(0));

    CModelView view;
    ASSERT_TRUE(view.Load("unmoco2", "MainMenu00", "MainMenu00labels"));
    CUnit* board = view.GetObject();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetParts().GetSize(), 14);
    // Its own unit, never one of the world's objects.
    EXPECT_EQ(g_worldClient.GetObject(board->GetKey()), nullptr);
    view.SetPosition(400.0f, 300.0f, 8.0f);
    EXPECT_FLOAT_EQ(board->m_LocalPosition.z, 8.0f);

    view.ShowAllNodes(false);
    CFigure* stone = view.ShowNode("but03", true);
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->GetState() & FIGURE_HIDDEN, 0u);
    ASSERT_NE(board->FindPart("but00"), nullptr);
    EXPECT_NE(board->FindPart("but00")->GetState() & FIGURE_HIDDEN, 0u);
    EXPECT_EQ(view.ShowNode("no such part", true), nullptr);

    // The Multiplayer entry (sub id 9) tips its stone forward and holds it; resting puts it back.
    CD3DVisualizator& visualizator = *GetVisualizator();
    auto drawAt = [&](const char* script) {
        ASSERT_TRUE(Run(script));
        view.Draw(visualizator);
    };
    drawAt("time 16\n");
    const CQuaternion rest = stone->m_LocalOrientation;
    ASSERT_TRUE(view.SetAnimation(8));
    drawAt("time 16\n");
    drawAt("time 500\n");
    const CQuaternion tipped = stone->m_LocalOrientation;
    EXPECT_GT(std::fabs(tipped.x - rest.x) + std::fabs(tipped.w - rest.w), 0.1f);
    ASSERT_TRUE(view.SetAnimationByMask());
    drawAt("time 500\n");
    EXPECT_NEAR(stone->m_LocalOrientation.x, rest.x, 1e-3f);
    EXPECT_FALSE(view.SetAnimation(1)); // sub id 2: no entry
}
