#include "ui/camp/CampScreens.h"

#include "ui/framework/Interface3D.h"

void RegisterCampScreens()
{
    // Each screen of this library adds its line here as it is built.
}
