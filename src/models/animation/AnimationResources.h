// The operations of the figure manager that skeletons and animations are built with: the manager that
// registers the animation classes answers them from its archives and model sets.
#pragma once

class CAnimationNode;
class CAnimationRecord;
class CAnimationSystem2;
class CAnimationTrack;
class CModelSet;

class CAnimationResources {
public:
    virtual ~CAnimationResources() = default;
    // The model set of a model, or null when the model has none.
    virtual CModelSet* GetModelSet(const char* modelName) = 0;
    // Builds the model's skeleton into the system; a missing skeleton is fatal.
    virtual int LoadSkeleton(CAnimationSystem2& system, const char* modelName) = 0;
    // Blends the node's pivot from its bone record; 0 when the node has none.
    virtual int BindBones(CModelSet* modelSet, CAnimationNode& node) = 0;
    // Binds the node's loose track block of the animation; 0, with the track untouched, when missing.
    virtual int BindTrack(CAnimationNode& node, CAnimationTrack& track, const CAnimationRecord* animation) = 0;
    // Binds (or, for none, clears) the whole model's tracks from its model set; 0 when the set or the
    // animation is missing.
    virtual int BindModelAnimation(CAnimationSystem2& system, const char* modelName, const CAnimationRecord* animation) = 0;
};
