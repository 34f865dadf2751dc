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
class CParty;
class CPartyHero;
class CNetServer;

// What zone scripts ask of the program's own client side: its camera, its full-screen movies and
// its renderer. The application sets it on the server world's script world; without one (a
// dedicated server, the tools) no camera path plays and nothing is shown.
class CScriptPresentation {
public:
    virtual ~CScriptPresentation() = default;
    // The client camera's state word; bit 0x20 is set while a camera path plays.
    virtual uint32_t GetCameraState() = 0;
    virtual void PlayCamera(const std::string& name) = 0;
    // Plays the movie full screen and returns only when it has ended.
    virtual void PlayMovie(const std::string& path) = 0;
    // 0xAARRGGBB: the renderer's clear colour, also given to its fog.
    virtual void SetBackgroundColor(uint32_t colour) = 0;
};

class CServerScriptWorld : public CScriptWorld {
public:
    explicit CServerScriptWorld(CWorldServer& world) : m_world(world) {}

    void SetPresentation(CScriptPresentation* presentation) { m_presentation = presentation; }
    CScriptPresentation* GetPresentation() const { return m_presentation; }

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
    // In a network game the quest variables are the session's, kept by the open server endpoint;
    // null otherwise.
    CNetServer* SessionVariables() const;

    void RunUnitCommand(CScript& script, SSCCmd& cmd);
    void RunMotivationCommand(SSCCmd& cmd, CUnitBrain& brain);
    void RunPlayerCommand(CScript& script, SSCCmd& cmd);
    void RunPartyCommand(SSCCmd& cmd, CPlayer& player);
    // A party named in a script: the empty name is the player's own, any other a named party of
    // the party store (its default party when none has the name).
    static CParty* FindParty(CPlayer& player, const std::string& name);
    // "party::hero" or "hero": the hero of that party, or null; the party is answered through out.
    static CPartyHero* FindHero(CPlayer& player, const std::string& reference, CParty** party = nullptr);
    void RunWorldCommand(CScript& script, SSCCmd& cmd);
    void RunPresentationCommand(CScript& script, SSCCmd& cmd);
    void SetPlacement(CMapObject& object, const CVector& point, bool push);
    void NotCarriedOut(CScript& script, int32_t id);

    CWorldServer& m_world;
    CScriptPresentation* m_presentation = nullptr;
};
