// A zone script's text: compiled as a zone's objects file brings it, then run for a few ticks
// (every run is bounded by the machine's own step budget).
#include <sstream>

#include "FuzzTarget.h"
#include "core/math/IsaacRandom.h"
#include "script/Script.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    if (!GetIsaacRandom().IsInitialized())
        GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
    CScript script;
    std::ostringstream output;
    script.SetOutput(&output);
    if (script.Load(std::string(reinterpret_cast<const char*>(data), size), 1) != 1)
        return;
    for (int tick = 0; tick < 4; ++tick) {
        output.str("");
        script.Run();
    }
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("empty-world", "WorldScript( )");
    seeds.Add("broken", "GlobalVars( x : float )\n\nWorldScript( x 1 )\n");
    seeds.Add("sleep", "GlobalVars( go : float ) WorldScript( SleepUntil( go ) ConsoleString( \"on\" ) )");
    seeds.Add("sections", "GlobalVars( on : float )\n"
                          "Script Every() ( if ( IsEqual( on, 1 ) ) then ( ConsoleString( \"every\" ) ) )\n"
                          "Script Once() ( if () then ( KillScript() ConsoleString( \"once\" ) ) )\n"
                          "WorldScript( Every() Once() )");
}

const CFuzzTarget target("Script", Run, Seeds);

} // namespace
