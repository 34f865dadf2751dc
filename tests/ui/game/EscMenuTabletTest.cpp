// The escape menu's stone tablet over the sample installation: where it stands, the animation of
// the place under the pointer, and the title plates that the save, load and options screens opened
// from it slide up.
#include "support/SampleHarness.h"

#include <cmath>
#include <string>

#include "models/animation/AnimationRecord.h"
#include "models/animation/AnimationSystem2.h"
#include "models/figures/Figure.h"
#include "models/manager/MenuRects.h"
#include "net/Network.h"
#include "ui/framework/ModelView.h"
#include "ui/game/EscMenuScreen.h"
#include "ui/game/OptionsScreen.h"
#include "ui/game/SaveLoadScreen.h"
#include "world/units/Unit.h"

namespace {

class EscMenuTabletTest : public SampleHarnessTest {
protected:
    int PixelBits() const override { return 32; }

    template <class T>
    T* Top()
    {
        return dynamic_cast<T*>(harness.Root().GetTopScreen());
    }
    // The name of the animation the view's model plays, or "" for none.
    static std::string Playing(const CModelView& view)
    {
        const CAnimationSystem2* system = view.GetObject() != nullptr ? view.GetObject()->GetAnimationSystem() : nullptr;
        return system != nullptr && system->GetAnimation() != nullptr ? system->GetAnimation()->GetName() : "";
    }
    // The view's model stands where the layout point maps at the tablet's scale.
    static void ExpectAt(const CModelView& view, float x, float y)
    {
        float at[3];
        CModelView::LayoutToView(x, y, 4.8f, at);
        ASSERT_NE(view.GetObject(), nullptr);
        EXPECT_NEAR(view.GetObject()->m_LocalPosition.x, at[0], 1e-5f);
        EXPECT_NEAR(view.GetObject()->m_LocalPosition.y, at[1], 1e-5f);
        EXPECT_NEAR(view.GetObject()->m_LocalPosition.z, at[2], 1e-5f);
    }
    static std::string Centre(int row)
    {
        const RECT& r = g_MenuRects[row];
        return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
    }
    // Granite or gilded letters: a stone's face, unlike the pale limestone around it.
    static bool Limestone(uint32_t rgb)
    {
        const int r = static_cast<int>(rgb >> 16 & 0xFF), b = static_cast<int>(rgb & 0xFF);
        return r > 150 && r > b + 15;
    }
};

TEST_F(EscMenuTabletTest, TheTabletRisesAndPlaysThePlaceUnderThePointer)
{
    ASSERT_TRUE(Run("screen escmenu\ntime 16\n"));
    auto* menu = Top<CEscMenuScreen>();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->GetTablet(), nullptr);
    const CModelView& tablet = *menu->GetTablet();
    ExpectAt(tablet, 400.0f, 700.0f);
    EXPECT_TRUE(menu->GetSurfaces().empty()) << "no flat plates beside the tablet";
    EXPECT_EQ(Playing(tablet), "rise");

    ASSERT_TRUE(Run("time 600\nframe escmenu.bmp\n"));
    // The carved tablet fills the middle: limestone between the stones and round them, a granite
    // stone with its gilded label over each place, the greyed screen beside it.
    int stones = 0;
    for (const int row : {MENU_RECT_EM_SAVE_GAME, MENU_RECT_EM_LOAD_GAME, MENU_RECT_EM_OPTIONS,
                          MENU_RECT_EM_RESUME_GAME, MENU_RECT_EM_EXIT_MM}) {
        const RECT& r = g_MenuRects[row];
        const int granite = harness.CountPixels(r.left + 20, r.top + 8, r.right - 20, r.bottom - 8,
                                                [](uint32_t rgb) { return !Limestone(rgb) && (rgb & 0xFF) > 60; });
        const int gold = harness.CountPixels(r.left + 20, r.top + 8, r.right - 20, r.bottom - 8, [](uint32_t rgb) {
            return static_cast<int>(rgb >> 16) > static_cast<int>(rgb & 0xFF) + 80;
        });
        stones += granite > 2000 && gold > 150 ? 1 : 0;
        EXPECT_TRUE(Limestone(harness.PixelAt(400, r.bottom + 10))) << std::hex << harness.PixelAt(400, r.bottom + 10);
    }
    EXPECT_EQ(stones, 5);
    EXPECT_TRUE(Limestone(harness.PixelAt(250, 300))) << std::hex << harness.PixelAt(250, 300);
    EXPECT_FALSE(Limestone(harness.PixelAt(120, 300))) << std::hex << harness.PixelAt(120, 300);

    // Each place's hover animation while the pointer is on it; the rest once it leaves.
    const struct {
        int row;
        const char* animation;
    } places[] = {
        {MENU_RECT_EM_SAVE_GAME, "press_save"},   {MENU_RECT_EM_LOAD_GAME, "press_load"},
        {MENU_RECT_EM_OPTIONS, "press_options"},  {MENU_RECT_EM_RESUME_GAME, "press_resume"},
        {MENU_RECT_EM_EXIT_MM, "press_exit"},
    };
    for (const auto& place : places) {
        ASSERT_TRUE(Run("mouse " + Centre(place.row) + "\ntime 16\n"));
        EXPECT_EQ(Playing(tablet), place.animation);
    }
    // The stone under the pointer tips its top towards the viewer.
    CFigure* exit = tablet.GetObject()->FindPart("exit");
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(Run("time 500\n"));
    EXPECT_GT(std::fabs(exit->m_LocalOrientation.x), 0.1f);
    ASSERT_TRUE(Run("mouse 60 60\ntime 16\n"));
    EXPECT_EQ(Playing(tablet), "rest");

    // In a network game saving and loading are not offered: their places stay still.
    g_clientLink.Assign(NewSharedObject<CNetClient>());
    ASSERT_TRUE(Run("mouse " + Centre(MENU_RECT_EM_SAVE_GAME) + "\ntime 16\n"));
    EXPECT_EQ(Playing(tablet), "rest");
    g_clientLink.ReleaseAndClose();
}

TEST_F(EscMenuTabletTest, SaveLoadAndOptionsSlideTheirTitleStoneUp)
{
    const struct {
        int row;
        const char* stone;
        float rest;
    } screens[] = {
        {MENU_RECT_EM_SAVE_GAME, "save", 620.0f},
        {MENU_RECT_EM_LOAD_GAME, "load", 550.0f},
        {MENU_RECT_EM_OPTIONS, "options", 480.0f},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.stone);
        ASSERT_TRUE(Run("screen escmenu\ntime 600\nclick " + Centre(screen.row) + "\ntime 0\n"));
        auto* saves = Top<CSaveLoadScreen>();
        auto* options = Top<COptionsScreen>();
        ASSERT_TRUE(saves != nullptr || options != nullptr);
        CInterfaceScreen* top = harness.Root().GetTopScreen();
        CModelView* title = saves != nullptr ? saves->GetTitle() : options->GetTitle();
        ASSERT_NE(title, nullptr);
        ASSERT_NE(title->GetObject(), nullptr);
        auto titleY = [&] { return saves != nullptr ? saves->TitleY() : options->TitleY(); };
        // Only the mode's stone and its label show.
        for (CFigure* part : title->GetObject()->GetParts()) {
            const std::string name = part->GetName();
            const bool shown = name == screen.stone || name == std::string(screen.stone) + "label";
            EXPECT_EQ((part->GetState() & FIGURE_HIDDEN) == 0, shown) << name;
        }
        // It starts where the menu showed the tablet and eases up: halfway in time (a frame of
        // 125 ms, stepped again by the frame's own update) is halfway up.
        EXPECT_FLOAT_EQ(titleY(), 700.0f);
        ExpectAt(*title, 400.0f, 700.0f);
        ASSERT_TRUE(Run("time 125\nframe slide-" + std::string(screen.stone) + ".bmp\n"));
        EXPECT_FALSE(top->TakesInput());
        EXPECT_NEAR(titleY(), (700.0f + screen.rest) / 2.0f, 1.0f);
        ExpectAt(*title, 400.0f, titleY());
        // While it slides nothing else of the screen shows: no frame where the lists will be.
        EXPECT_EQ(harness.CountPixels(95, 95, 100, 505, [](uint32_t rgb) { return (rgb & 0xFF) > 150; }), 0);
        ASSERT_TRUE(Run("time 150\nframe rest-" + std::string(screen.stone) + ".bmp\n"));
        EXPECT_TRUE(top->TakesInput());
        EXPECT_FLOAT_EQ(titleY(), screen.rest);
        ExpectAt(*title, 400.0f, screen.rest);
        // At rest the stone with its gilded label stands above the frames, which show now.
        EXPECT_GT(harness.CountPixels(300, 45, 500, 88, [](uint32_t rgb) {
            return static_cast<int>(rgb >> 16) > static_cast<int>(rgb & 0xFF) + 80;
        }), 150);
        EXPECT_GT(harness.CountPixels(95, 95, 100, 505, [](uint32_t rgb) { return (rgb & 0xFF) > 150; }), 500);
    }
}

} // namespace
