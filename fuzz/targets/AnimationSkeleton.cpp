// Skeletons from ".lnk" part lists: every pair becomes a node under its parent, the root is found and
// the skeleton placed, however the names repeat, chain or point at nothing.
#include "FuzzTarget.h"
#include "models/FigTestEntries.h"
#include "models/animation/AnimationSystem2.h"
#include "models/animation/AnimationTypes.h"
#include "models/fig/LinkEntry.h"
#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"

namespace {

void Run(const uint8_t* data, size_t size)
{
    std::vector<CLinkPair> pairs;
    if (!ReadLinkEntry(data, size, pairs))
        return;
    // The figure manager without archives: the nodes find no bone records.
    CFigureManager manager;
    manager.CBaseManager::Init();
    auto* system = static_cast<CAnimationSystem2*>(manager.RegisterInstant(kAnimationSystemType, -1));
    system->AddRef();
    for (const CLinkPair& pair : pairs)
        system->AddNode(nullptr, pair.part.c_str(), pair.parent.c_str());
    system->FindRoot();
    system->SetAnimation(nullptr);
    system->Update();
    system->Release();
    manager.DestroyAll();
}

void Seeds(CFuzzSeeds& seeds)
{
    seeds.Add("empty", FuzzBytes{});
    seeds.Add("body", WriteTestLink({{"torso", ""}, {"head", "torso"}, {"arm_l", "torso"}, {"hand_l", "arm_l"}}));
    seeds.Add("odd", WriteTestLink({{"hand", "arm"}, {"arm", ""}, {"arm", ""}, {"leg", "arm"}, {"leg", "arm"}}));
}

const CFuzzTarget target("AnimationSkeleton", Run, Seeds);

} // namespace
