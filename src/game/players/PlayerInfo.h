// The objects that the tagged-field archives re-create by class id: the player profile (id 1) and
// the transferable player description (id 2).
#pragma once
#include <cstdint>
#include <string>

#include "core/objects/SharedObject.h"
#include "game/players/Party.h"

constexpr int32_t kPlayerProfileClassId = 1;
constexpr int32_t kPlayerInfoClassId = 2;

class CPlayerProfile : public CSharedObject {
public:
    std::string name;
    int32_t flags = 0;
    CParty parties[2];
};

class CPlayerInfo : public CSharedObject {
public:
    CPlayerInfo() { party.Init(); }
    ~CPlayerInfo() override { party.Done(); }

    CParty party;
    std::string name;
};

CSharedObject* CreatePlayerProfile();
CSharedObject* CreatePlayerInfo();
// Registers both factories with the process's factory registry.
void RegisterPlayerFactories();
