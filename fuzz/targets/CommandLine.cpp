// The command line.
#include "FuzzTarget.h"
#include "runtime/CommandLine.h"
#include "runtime/Settings.h"

namespace {

// Parses the input as one string, which may hold zero bytes, into settings made anew for each run,
// so that no input depends on an earlier one.
void Run(const uint8_t* data, size_t size)
{
    CCommandLine commandLine;
    CSettings settings;
    commandLine.Parse(std::string(data, data + size), settings);
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("zone", "island.mpr island.mob island.scr -nocam");
    seeds.Add("switches", "-benchmark_300 -devicetarget_2 -moviepath_c:\\frames my.cam");
    seeds.Add("empty", "");
}

const CFuzzTarget target("CommandLine", Run, Seeds);

} // namespace
