/*
 * Fills the screen factory of CInterface3D with a maker function for each front-end screen id, so
 * that screens can be created by number.
 */
#include "ui/game/FrontEndScreens.h"

#include "ui/camp/CampScreens.h"
#include "ui/framework/Interface3D.h"
#include "ui/game/CreditsScreen.h"
#include "ui/game/MainMenuScreen.h"
#include "ui/game/WorldViewScreen.h"
#include "ui/game/conversation/ConversationScreen.h"
#include "ui/game/map/GlobalMapScreen.h"

// Each maker builds a new screen for the owner it is given and captures nothing, so no state is
// shared between two screens made under the same id.
void RegisterFrontEndScreens()
{
    CInterface3D::RegisterScreen(CMainMenuScreen::kScreenId,
                                 [](CInterface3D* owner) -> CInterfaceScreen* { return new CMainMenuScreen(owner); });
    CInterface3D::RegisterScreen(CWorldViewScreen::kScreenId,
                                 [](CInterface3D* owner) -> CInterfaceScreen* { return new CWorldViewScreen(owner); });
    // The credits at the end of the game.
    CInterface3D::RegisterScreen(CCreditsScreen::kScreenId, [](CInterface3D* owner) -> CInterfaceScreen* {
        // False marks the credits as not opened from the menu, so they leave through the game
        // flow; the name selects their movies and video.
        return new CCreditsScreen(owner, false, "Crdt");
    });
    // The conversation zones.
    CInterface3D::RegisterScreen(CConversationScreen::kScreenId, &MakeConversationScreen);
    CInterface3D::RegisterScreen(CGlobalMapScreen::kScreenId,
                                 [](CInterface3D* owner) -> CInterfaceScreen* { return new CGlobalMapScreen(owner); });
    // The camp registers its own ids, which keeps its screen classes out of this list.
    RegisterCampScreens();
}
