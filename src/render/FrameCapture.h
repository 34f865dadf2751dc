// The last presented frame as pixels, and as a picture file: how a headless run shows what it drew.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CD3DVisualizator;

struct CFramePicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb; // rows top down, alpha 255
    // FNV-1a over the pixels' bytes.
    uint32_t Checksum() const;
    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// False when the renderer has no presented surface.
bool ReadPresentedFrame(const CD3DVisualizator& renderer, CFramePicture& out);
// A 32-bit picture file, written to a temporary file and renamed into place.
bool WriteFramePicture(const std::string& path, const CFramePicture& picture);
