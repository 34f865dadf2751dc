#include "ui/game/FrontEndScreens.h"

#include "client/WorldClient.h"
#include "ui/camp/CampScreens.h"
#include "ui/framework/Interface3D.h"
#include "ui/game/CreditsScreen.h"
#include "ui/game/MainMenuScreen.h"
#include "ui/game/WorldViewScreen.h"
#include "ui/game/conversation/ConversationScreen.h"
#include "ui/game/map/GlobalMapScreen.h"

void RegisterFrontEndScreens()
{
    CInterface3D::RegisterScreen(CMainMenuScreen::kScreenId,
                                 [](CInterface3D* owner) -> CInterfaceScreen* { return new CMainMenuScreen(owner); });
    CInterface3D::RegisterScreen(CWorldViewScreen::kScreenId,
                                 [](CInterface3D* owner) -> CInterfaceScreen* { return new CWorldViewScreen(owner); });
    // The credits at the end of the game.
    CInterface3D::RegisterScreen(CCreditsScreen::kScreenId, [](CInterface3D* owner) -> CInterfaceScreen* {
        return new CCreditsScreen(owner, false, "Crdt");
    });
    // The conversation zones.
    CInterface3D::RegisterScreen(CConversationScreen::kScreenId, &MakeConversationScreen);
    CInterface3D::RegisterScreen(CGlobalMapScreen::kScreenId,
                                 [](CInterface3D* owner) -> CInterfaceScreen* { return new CGlobalMapScreen(owner); });
    RegisterCampScreens();
    // A screen the game does not have yet leaves the current one up rather than ending the program.
    // The client world outlives the interface at the program's end (and a harness's stop): a
    // change of screen that reaches it then builds nothing on the interface that has gone.
    g_worldClient.screenSink = [](int32_t mode) {
        if (g_interface.IsCreated() && CInterface3D::HasScreen(mode))
            g_interface.SetScreenById(mode);
    };
    // The zone scripts' messages and the segment's "autosave" reach the interface root.
    g_worldClient.scriptMessageSink = [](const std::string& text) {
        if (g_interface.IsCreated())
            g_interface.OnScriptMessage(text.c_str());
    };
}
