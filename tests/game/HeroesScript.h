// A zone script for tests whose "Heroes" group the test fills: every player sees its members.
#pragma once
#include <string>

#include "game/server/ZoneScript.h"
#include "script/ObjectGroup.h"

class CHeroesScript : public CZoneScript {
public:
    bool LoadFile(const std::string&) override { return false; }
    void GetError(CScriptError&) const override {}
    const CObjectGroup* FindGroup(const std::string& name) const override
    {
        return name == "Heroes" ? &heroes : nullptr;
    }

    CObjectGroup heroes;
};
