// What the script machine asks of the world it runs in. The machine itself carries out the
// language's control commands, its groups, areas and its own effects; every command and function
// that reads or changes the world's objects, units, players and clock goes through this, and the
// server world answers it.
#pragma once
#include <cstdint>

#include "core/objects/InstanceRef.h"

class CBaseObject;
class CObjectGroup;
class CScript;
struct SSCCmd;

class CScriptWorld {
public:
    virtual ~CScriptWorld() = default;
    // Carries out a world command whose arguments are prepared; never waits.
    virtual void RunCommand(CScript& script, SSCCmd& cmd) = 0;
    // The float, object and group functions of the world, their arguments prepared.
    virtual float CalcFunction(CScript& script, SSCCmd& cmd) = 0;
    virtual void CalcObjectFunction(CScript& script, SSCCmd& cmd, CInstanceRef<CBaseObject>& result) = 0;
    virtual void CalcGroupFunction(CScript& script, SSCCmd& cmd, CObjectGroup& result) = 0;
    // The world's state of a unit's brain: 0 when it is idle, or when the object has no brain.
    virtual int32_t GetBrainState(CBaseObject* object) = 0;
    // The object with the key, or null (saved object variables are found again through this).
    virtual CBaseObject* FindObject(int32_t key) = 0;
    // The effect with the key in the world's effect manager, or null.
    virtual CBaseObject* FindEffect(int32_t key) = 0;
};
