// The server world as the script machines see it: the world's commands and functions of the script
// language act on its objects, units and their brains, levers and traps, players, parties, items,
// alarms, weather and clock through this.
#pragma once
#include <cstdint>
#include <string>

#include "core/math/Vector.h"

#include "script/ScriptWorld.h"

class CWorldServer;
class CMapObject;
class CUnit;
class CUnitServer;
class CUnitBrain;
class CPlayer;
class CPlayerServer;

class CServerScriptWorld : public CScriptWorld {
public:
    explicit CServerScriptWorld(CWorldServer& world) : m_world(world) {}

    void RunCommand(CScript& script, SSCCmd& cmd) override;
    float CalcFunction(CScript& script, SSCCmd& cmd) override;
    void CalcObjectFunction(CScript& script, SSCCmd& cmd, CInstanceRef<CBaseObject>& result) override;
    void CalcGroupFunction(CScript& script, SSCCmd& cmd, CObjectGroup& result) override;
    int32_t GetBrainState(CBaseObject* object) override;
    CBaseObject* FindObject(int32_t key) override;
    CBaseObject* FindEffect(int32_t key) override;

private:
    // Units and brains as the commands take them: null when the object is not a unit with a
    // server half (or, for the brain, when the half has no brain of the game's kind).
    static CUnit* AsUnit(CBaseObject* object);
    static CUnitServer* ServerHalf(CBaseObject* object);
    static CUnitBrain* Brain(CBaseObject* object);
    CPlayer* Player(float id);
    CPlayerServer* PlayerEnd(float id);

    void RunUnitCommand(CScript& script, SSCCmd& cmd);
    void RunMotivationCommand(SSCCmd& cmd, CUnitBrain& brain);
    void RunPlayerCommand(CScript& script, SSCCmd& cmd);
    void RunWorldCommand(CScript& script, SSCCmd& cmd);
    void SetPlacement(CMapObject& object, const CVector& point, bool push);
    void NotCarriedOut(CScript& script, int32_t id);

    CWorldServer& m_world;
};
