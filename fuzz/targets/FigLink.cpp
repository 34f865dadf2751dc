// The ".lnk" part lists of models.
#include "FuzzTarget.h"
#include "models/FigTestEntries.h"
#include "models/fig/LinkEntry.h"

namespace {

// Reads the input as a part list and ignores the result, since refused bytes are an ordinary
// outcome. The seeds set no bytes at all apart from a written list without pairs.
void Run(const uint8_t* data, size_t size)
{
    std::vector<CLinkPair> pairs;
    ReadLinkEntry(data, size, pairs);
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("empty", FuzzBytes{});
    seeds.Add("none", WriteTestLink({}));
    seeds.Add("body", WriteTestLink({{"torso", ""}, {"head", "torso"}, {"arm_l", "torso"}, {"leg_r", "torso"}}));
}

const CFuzzTarget target("FigLink", Run, Seeds);

} // namespace
