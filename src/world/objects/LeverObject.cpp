/*
 * Starts a lever as a map object, then widens its update state from four channels to six.
 */
#include "world/objects/LeverObject.h"

int CLeverObject::Init()
{
    CMapObject::Init();
    GetUpdateState().SetChannelCount(kChannelCount);
    GetUpdateState().Reset();
    return 1;
}
