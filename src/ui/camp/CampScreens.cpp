#include "ui/camp/CampScreens.h"

#include "ui/camp/ExchangeScreen.h"
#include "ui/camp/MultiplayerScreen.h"
#include "ui/camp/CampScreen.h"
#include "ui/framework/Interface3D.h"

void RegisterCampScreens()
{
    // Each screen of this library adds its line here as it is built.
    // The exchange between players, which the protocol switches the local player to.
    CInterface3D::RegisterScreen(CExchangeScreen::kScreenId,
                                 [](CInterface3D* owner) -> CInterfaceScreen* { return new CExchangeScreen(owner); });
    // The multiplayer connection screen, which the personage screen opens by its number.
    CInterface3D::RegisterScreen(10, MakeMultiplayerScreen);
    CInterface3D::RegisterScreen(CCampScreen::kScreenId,
                                 [](CInterface3D* owner) -> CInterfaceScreen* { return new CCampScreen(owner, false); });
}
