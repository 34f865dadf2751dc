// The median colour of a small square of a frame picture (a 32-bit BMP read whole, rows stored from
// the bottom up), past the odd thin line (a rain streak) drawn over it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct SFramePatchColour {
    int red = 0, green = 0, blue = 0;
};

inline SFramePatchColour MedianOfFramePatch(const std::vector<uint8_t>& bmp, size_t pixelOffset, int width, int height,
                                            int x, int y, int radius)
{
    std::vector<uint8_t> channel[3];
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = std::clamp(x + dx, 0, width - 1), py = std::clamp(y + dy, 0, height - 1);
            const size_t at = pixelOffset + (static_cast<size_t>(height - 1 - py) * width + px) * 4;
            if (at + 2 >= bmp.size())
                continue;
            for (int c = 0; c < 3; ++c)
                channel[c].push_back(bmp[at + c]);
        }
    auto median = [](std::vector<uint8_t>& v) {
        if (v.empty())
            return 0;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return static_cast<int>(v[v.size() / 2]);
    };
    SFramePatchColour colour;
    colour.blue = median(channel[0]);
    colour.green = median(channel[1]);
    colour.red = median(channel[2]);
    return colour;
}

// The sum of a 0xRRGGBB pixel's three channels: how light a probed spot is, 0 to 765.
inline int PixelBrightness(uint32_t rgb)
{
    return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF));
}

// A frame picture as the game's "-frame_" option writes it: the whole file and where its pixel rows
// start (0 when the file is missing or shorter than its header).
struct SFramePicture {
    std::vector<uint8_t> bytes;
    uint32_t pixelOffset = 0;
};

inline SFramePicture ReadFramePicture(const std::string& path)
{
    SFramePicture picture;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        picture.bytes.resize(4u << 20);
        picture.bytes.resize(std::fread(picture.bytes.data(), 1, picture.bytes.size(), file));
        std::fclose(file);
    }
    if (picture.bytes.size() > 54)
        std::memcpy(&picture.pixelOffset, picture.bytes.data() + 10, 4);
    return picture;
}
