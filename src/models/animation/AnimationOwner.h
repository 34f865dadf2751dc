// What the animation of a world object asks of the object that holds it: the object implements it
// (the world's 3D objects), so the animation classes need nothing of the world above them.
#pragma once
#include "core/math/Vector.h"

class CAnimationOwner {
public:
    virtual ~CAnimationOwner() = default;
    // The model name, the prefix of the model's resources.
    virtual const char* GetModelName() const = 0;
    virtual float GetThirdMorphParameter() const = 0;
    // The offset of the skeleton's root from the object's origin, (0, 0, 0) unless set.
    virtual CVector GetRootOffset() const = 0;
    // The scale of the object's animation speed at a third morph parameter t (1 for most objects).
    virtual float GetAnimationSpeedScale(float t) const = 0;
};
