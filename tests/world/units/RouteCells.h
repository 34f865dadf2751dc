// Route cells written out in tests of unit motion and path goals.
#pragma once
#include <cstdint>

#include "world/motion/MotionAngles.h"
#include "world/motion/PathGoal.h"

using motion_angles::kPi;

inline CRouteCell Cell(int x, int y, int speed = 512, int flags = 0)
{
    CRouteCell cell;
    cell.x = static_cast<int16_t>(x);
    cell.y = static_cast<int16_t>(y);
    cell.speed = static_cast<uint16_t>(speed);
    cell.flags = static_cast<int16_t>(flags);
    return cell;
}
