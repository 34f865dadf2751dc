// A colour and depth target of the software rasterizer held in memory, for the rasterizer's tests.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "platform/SoftwareRasterizer.h"

struct RasterTestFrame {
    int width, height, bytesPerPixel, zBytes;
    std::vector<uint8_t> colour, z;
    RasterTarget target;

    RasterTestFrame(int w, int h, RasterColourFormat format, int depthBytes)
        : width(w), height(h), bytesPerPixel(format == RasterColourFormat::R5G6B5 ? 2 : 4), zBytes(depthBytes),
          colour(static_cast<size_t>(w) * h * bytesPerPixel), z(static_cast<size_t>(w) * h * depthBytes)
    {
        target.colour = colour.data();
        target.pitch = w * bytesPerPixel;
        target.width = w;
        target.height = h;
        target.format = format;
        target.z = z.data();
        target.zPitch = w * depthBytes;
        target.zBytes = depthBytes;
        target.clip = {0, 0, w, h};
    }
};

// A corner of a random test triangle about (cx, cy), up to half the spreads away: any depth, colours
// and specular, and coordinates in uvLow .. uvLow + uvSpan.
inline RasterVertex RandomTestCorner(std::mt19937& random, float cx, float cy, float spreadX, float spreadY,
                                     float rhwLow, float uvLow, float uvSpan)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RasterVertex v;
    v.x = cx + (unit(random) - 0.5f) * spreadX;
    v.y = cy + (unit(random) - 0.5f) * spreadY;
    v.z = unit(random);
    v.rhw = rhwLow + unit(random);
    v.diffuse = static_cast<uint32_t>(random());
    v.specular = static_cast<uint32_t>(random());
    v.u = uvLow + unit(random) * uvSpan;
    v.v = uvLow + unit(random) * uvSpan;
    v.u1 = v.v1 = 0.0f;
    return v;
}
