// Angles of motion, in radians and in floats as the motion records keep them.
#pragma once
#include <numbers>

namespace motion_angles {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

} // namespace motion_angles
