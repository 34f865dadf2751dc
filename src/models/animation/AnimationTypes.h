// The type keys under which the figure manager registers the animation classes.
#pragma once
#include <cstdint>

inline constexpr int32_t kAnimationTrackType = 12299;
inline constexpr int32_t kAnimationNodeType = 12300;
inline constexpr int32_t kAnimationSystemType = 12301;

class CBaseObject;

// The figure manager's factory entries of the animation classes: a new track, node or system for its
// type key, or null for another key.
CBaseObject* CreateAnimationInstance(int32_t type);
