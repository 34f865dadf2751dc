#include "game/server/World.h"

#include "core/math/IsaacRandom.h"

void CWorld::Create()
{
    // The first world to be created starts the process's random generators (the C runtime one is
    // seeded from the time on the way); later worlds find them running.
    GetIsaacRandom().Init();
}
