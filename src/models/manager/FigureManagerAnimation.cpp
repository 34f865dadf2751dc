// The figure manager's part in skeletons and animations: the skeleton of a model from its set or its
// ".lnk" part list, the bone records that place the nodes, and the track blocks of an animation,
// for the whole model from its set or node by node from loose ".ast" entries.
#include <string>
#include <vector>

#include "core/base/ReportError.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationRecord.h"
#include "models/animation/AnimationSystem2.h"
#include "models/animation/AnimationTrack.h"
#include "models/fig/LinkEntry.h"
#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"

int CFigureManager::LoadSkeleton(CAnimationSystem2& system, const char* modelName)
{
    if (modelName == nullptr)
        modelName = "";
    CModelSet* modelSet = GetModelSet(modelName);
    uint32_t size = 0;
    const uint8_t* data = modelSet != nullptr ? modelSet->GetMeshArchive().GetResource(modelName, &size)
                                              : FindEntry(std::string(modelName) + ".lnk", &size);
    std::vector<CLinkPair> pairs;
    // A part list that runs past its entry is as unusable as a missing one.
    if (data == nullptr || !ReadLinkEntry(data, size, pairs)) {
        ReportError("Can't load skeleton file for \"%s\"\n", modelName);
        return 0;
    }
    for (const CLinkPair& pair : pairs)
        system.AddNode(modelSet, pair.part.c_str(), pair.parent.c_str());
    system.FindRoot();
    return 1;
}

int CFigureManager::BindBones(CModelSet* modelSet, CAnimationNode& node)
{
    uint32_t size = 0;
    const uint8_t* record = modelSet != nullptr
                                ? modelSet->GetBoneArchive().GetResource(node.GetName(), &size)
                                : FindEntry(node.GetModelName() + node.GetName() + ".bon", &size);
    if (record == nullptr)
        return 0;
    return node.BlendPivot(record, size) ? 1 : 0;
}

int CFigureManager::BindTrack(CAnimationNode& node, CAnimationTrack& track, const CAnimationRecord* animation)
{
    if (animation == nullptr)
        return 0;
    uint32_t size = 0;
    const uint8_t* block = FindEntry(node.GetModelName() + node.GetName() + animation->GetName() + ".ast", &size);
    if (block == nullptr)
        return 0;
    return track.BindBlock(block, size) ? 1 : 0;
}

int CFigureManager::BindModelAnimation(CAnimationSystem2& system, const char* modelName, const CAnimationRecord* animation)
{
    if (animation == nullptr)
        return system.ClearTracks();
    CModelSet* modelSet = GetModelSet(modelName != nullptr ? modelName : "");
    if (modelSet == nullptr)
        return 0;
    CMappedViewResource* entry = modelSet->FindAnimation(animation->GetName());
    if (entry == nullptr)
        return 0;
    return system.BindAnimation(*entry, animation);
}
