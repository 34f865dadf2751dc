// Where the heroes of a party stood when it was taken out of the zone, so that the next deployment
// puts each of them back there. A player's server end keeps one between leaving the world for the
// camp or the exchange screen and coming back.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

struct SDeploymentEntry {
    int32_t unitKey = -1;
    CVector position;
    CQuaternion orientation;
    int32_t movementMode = 0;
    int32_t weaponSlot = 0;
};
using CDeploymentRecord = std::vector<SDeploymentEntry>;
