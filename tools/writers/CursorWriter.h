// Writes window cursor files (".cur"): an icon directory of type 2 with one image and its hot spot;
// the image a 32-bit bitmap with alpha, followed by the 1-bit mask that systems without alpha go by.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// argb holds width x height pixels, top row first; sides 1 to 256, the hot spot inside. False with
// a reason when they don't fit.
bool BuildCursorFile(int width, int height, int hotX, int hotY, const std::vector<uint32_t>& argb,
                     std::vector<uint8_t>& out, std::string& error);
