// The zone script machine of the server world: the script language's CScript seen through the
// world's CZoneScript. Compile errors also go to the event stream, since a zone goes on without the
// part of its script that does not compile.
#pragma once
#include "game/server/ZoneScript.h"
#include "script/Script.h"

class CZoneScriptMachine : public CZoneScript {
public:
    bool LoadFile(const std::string& path) override;
    void GetError(CScriptError& error) const override;
    bool Load(const std::string& text, int startWorldScript) override;
    void Run() override { m_Script.Run(); }
    void Reset() override { m_Script.Reset(); }
    void Restart() override { m_Script.Restart(); }
    // Objects that left the world must not stay reachable from script variables.
    void DropRemovedObjects() override { m_Script.PurgeRemovedObjects(); }
    const CObjectGroup* FindGroup(const std::string& name) const override;

    CScript& GetScript() { return m_Script; }

private:
    void ReportFailure(const char* what);

    CScript m_Script;
};
