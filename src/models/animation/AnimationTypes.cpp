/*
 * Makes the animation object for a type key with a plain new; the caller receives the pointer, and
 * Init is not called here.
 */
#include "models/animation/AnimationTypes.h"

#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationSystem2.h"
#include "models/animation/AnimationTrack.h"

CBaseObject* CreateAnimationInstance(int32_t type)
{
    switch (type) {
    case kAnimationTrackType:
        return new CAnimationTrack;
    case kAnimationNodeType:
        return new CAnimationNode;
    case kAnimationSystemType:
        return new CAnimationSystem2;
    default:
        return nullptr;
    }
}
