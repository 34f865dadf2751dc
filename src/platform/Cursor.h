// Window cursors loaded from cursor files (LoadCursorFromFile). A cursor file is an icon directory
// of type 2 whose entries carry a hot spot, each image a device-independent bitmap of twice its
// height: the colour rows, then the 1-bit transparency mask, both bottom row first.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    // 0xAARRGGBB, top row first; the mask's transparent pixels have alpha 0.
    std::vector<uint32_t> argb;

    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// The handle of a loaded cursor; null for none. The cursor goes with its last handle.
using HCURSOR = std::shared_ptr<const CursorImage>;

// The system cursor's size, which the image of a file with several is chosen by.
inline constexpr int kSystemCursorSize = 32;

// The cursor of the file (a game path: backslashes, any letter case): of its images the one nearest
// the system cursor's size (the first of equals). Null when the file is missing, is no cursor file,
// or its chosen image is damaged or of a kind not read here (compressed images, 16-bit colour).
HCURSOR LoadCursorFromFile(const std::string& path);

// The same over the file's bytes.
HCURSOR ReadCursor(const std::vector<uint8_t>& bytes);

} // namespace platform
