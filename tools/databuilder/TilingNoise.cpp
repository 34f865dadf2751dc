#include "TilingNoise.h"

#include <cmath>
#include <cstdint>

namespace {

uint32_t LatticeHash(int x, int y, int seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
                 static_cast<uint32_t>(seed) * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

} // namespace

float TilingLatticeValue(int x, int y, int period, int seed)
{
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return static_cast<float>(LatticeHash(x, y, seed) & 0xFFFF) / 65535.0f;
}

float TilingValueNoise(float x, float y, int period, int seed)
{
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(ix);
    float fy = y - static_cast<float>(iy);
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const float a = TilingLatticeValue(ix, iy, period, seed), b = TilingLatticeValue(ix + 1, iy, period, seed);
    const float c = TilingLatticeValue(ix, iy + 1, period, seed), d = TilingLatticeValue(ix + 1, iy + 1, period, seed);
    const float top = a + (b - a) * fx;
    return top + ((c + (d - c) * fx) - top) * fy;
}

float GraniteSpeckle(int x, int y, int seed)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    float n = 0.55f * TilingValueNoise(fx / 16.0f, fy / 16.0f, 16, seed) +
              0.3f * TilingValueNoise(fx / 4.0f, fy / 4.0f, 64, seed + 1) +
              0.15f * TilingValueNoise(fx, fy, 256, seed + 2);
    const float vein = std::abs(TilingValueNoise(fx / 32.0f, fy / 24.0f, 8, seed + 3) - 0.5f);
    if (vein < 0.02f)
        n += 0.25f * (1.0f - vein / 0.02f);
    return n;
}
