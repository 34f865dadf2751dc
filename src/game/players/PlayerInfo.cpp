#include "game/players/PlayerInfo.h"

#include <new>

#include "core/objects/FactoryRegistry.h"

CSharedObject* CreatePlayerProfile() { return new (std::nothrow) CPlayerProfile; }
CSharedObject* CreatePlayerInfo() { return new (std::nothrow) CPlayerInfo; }

void RegisterPlayerFactories()
{
    GetFactoryRegistry().Register(kPlayerProfileClassId, CreatePlayerProfile);
    GetFactoryRegistry().Register(kPlayerInfoClassId, CreatePlayerInfo);
}
