/*
 * Runs the in-game menu as five hot regions over a tablet model, or over flat plates when the
 * model cannot be loaded. A region's index is the thread through the code: it picks the click's
 * action, the hover sound and the tablet's animation. Save/load, options and the quit question are
 * pushed as child screens, and their closing codes come back to OnChildClosed, which decides
 * whether the menu stays, closes or ends the game. In a network game the save and load places do
 * not open a screen.
 */
#include "ui/game/EscMenuScreen.h"

#include "game/server/GameFlow.h"
#include "models/manager/MenuRects.h"
#include "ui/framework/HotRegion.h"
#include "ui/framework/Interface3D.h"
#include "ui/framework/MessageBoxScreen.h"
#include "ui/framework/ModelView.h"
#include "ui/game/MainMenuScreen.h"
#include "ui/game/MenuPlates.h"
#include "ui/game/OptionsScreen.h"
#include "ui/game/SaveLoadScreen.h"
#include "ui/game/TitlePlate.h"

namespace {
// The order fixes the region numbers: 0 save, 1 load, 2 resume, 3 exit, 4 options. The labels
// below, HoverAnimation and the switch in OnLButtonDown all count in this order, so a change here
// must be made in each of them.
constexpr int kEscMenuRows[5] = {MENU_RECT_EM_SAVE_GAME, MENU_RECT_EM_LOAD_GAME, MENU_RECT_EM_RESUME_GAME,
                                 MENU_RECT_EM_EXIT_MM, MENU_RECT_EM_OPTIONS};
const char* const kEscMenuLabels[5] = {"menu_save_game", "menu_load_game", "menu_resume_game", "menu_exit_mm",
                                       "menu_options"};
} // namespace

// The numbers do not simply follow the regions: resume (2) plays 5, exit (3) plays 6 and options
// (4) plays 4. Animation 1 is taken by the opening and 0 by Destroy. Anything outside 0 to 4 gives
// -1.
int CEscMenuScreen::HoverAnimation(int region)
{
    static constexpr int kAnimations[5] = {2, 3, 5, 6, 4};
    return region >= 0 && region < 5 ? kAnimations[region] : -1;
}

void CEscMenuScreen::Create()
{
    SetLayoutRect(0, 0, 800, 600);
    m_Hover = -1;
    // The regions are added in row order, which makes the index from HotRegionAt equal to the
    // index in the tables.
    for (int row : kEscMenuRows) {
        const RECT& r = g_MenuRects[row];
        AddHotRegion()->SetRect(r.left, r.top, r.right, r.bottom);
    }
    // The stone tablet with its five labelled places, rising into view; an installation without
    // the tablet gets a flat plate for each place, so that the menu still reads as one.
    m_Tablet = AddModelView();
    if (LoadTablet(*m_Tablet)) {
        m_Tablet->SetAnimation(1);
    } else {
        // A null pointer is the mark of the plate form; the other methods test it before they
        // touch the tablet.
        m_Tablet = nullptr;
        AddMenuPlates(*this, kEscMenuRows, kEscMenuLabels, 5);
    }
    m_Owner->PlaySound("buttons\\menu\\shift.wav", false);
}

void CEscMenuScreen::Destroy()
{
    if (m_Tablet != nullptr)
        m_Tablet->SetAnimation(0);
}

// Codes not named here, such as that of a refused quit question, change nothing and leave the menu
// open. When a save, load or options screen closes, this menu closes as well, so the player is
// back in the game and not in the menu.
void CEscMenuScreen::OnChildClosed(int code)
{
    if (code == kQuitConfirmed)
        g_gameFlow.ExitToMainMenu();
    else if (code == kSaveLoadClosed || code == kSaveLoadDone || code == kOptionsClosed)
        m_Owner->CloseTopScreen(0);
}

void CEscMenuScreen::OnLButtonDown(uint32_t keys, int x, int y)
{
    const int region = HotRegionAt(x, y);
    // A click on any of the places counts as handled and is heard, even on save or load in a
    // network game, where nothing opens.
    if (region >= 0) {
        m_Owner->PlaySound("buttons\\menu\\ok.wav", false);
        m_Handled = true;
    }
    const bool network = g_gameFlow.IsNetworkGame();
    switch (region) {
    case 0:
    case 1:
        // One screen class serves both places; the first flag is true for region 0, saving, and
        // false for region 1, loading.
        if (!network)
            m_Owner->PushScreen(new CSaveLoadScreen(m_Owner, region == 0, true), true, true);
        break;
    case 2:
        m_Owner->CloseTopScreen(0);
        break;
    case 3:
        // Nothing is left yet: the game ends only if OnChildClosed receives kQuitConfirmed.
        m_Owner->PushScreen(new CMessageBoxScreen(m_Owner, "quit", "quit_msg", 0x10000, MB_BOX_OK | MB_BOX_CANCEL), true,
                            true);
        break;
    case 4:
        m_Owner->PushScreen(new COptionsScreen(m_Owner, true), true, true);
        break;
    default:
        break;
    }
    CInterfaceScreen::OnLButtonDown(keys, x, y);
}

void CEscMenuScreen::OnMouseMove(uint32_t keys, int x, int y)
{
    const int region = HotRegionAt(x, y);
    if (region >= 0) {
        // Save and load give no hover response in a network game. Moving from resume to save there
        // keeps the tablet on resume's animation.
        const bool quiet = region <= 1 && g_gameFlow.IsNetworkGame();
        if (region != m_Hover && !quiet) {
            m_Owner->PlaySound("buttons\\menu\\stone.wav", false);
            if (m_Tablet != nullptr)
                m_Tablet->SetAnimation(HoverAnimation(region));
        }
    } else if (m_Hover != -1 && m_Tablet != nullptr) {
        // Reached once on leaving the places, because m_Hover becomes -1 just below.
        m_Tablet->SetAnimationByMask();
    }
    // Updated for the quiet places too, so the next move is compared with where the pointer really
    // was.
    m_Hover = region;
    CInterfaceScreen::OnMouseMove(keys, x, y);
}

void CEscMenuScreen::OnKeyDown(uint32_t key, int repeat, int flags)
{
    CInterfaceScreen::OnKeyDown(key, repeat, flags);
    // Escape (27) does the same as the resume place, with the same sound.
    if (key == 27) {
        m_Owner->PlaySound("buttons\\menu\\ok.wav", false);
        m_Owner->CloseTopScreen(0);
        m_Handled = true;
    }
}
