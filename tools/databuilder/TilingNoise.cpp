/*
 * Hashes whole lattice points into repeatable values and blends the four around a position
 * smoothly. The plain and the turned noise share that interpolation and differ only in how they
 * look a lattice point up, and the granite pattern adds several scales of the plain one.
 */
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
    // The second modulo handles negative coordinates: with period 8, x = -1 gives -1, then 7, and
    // stays 7.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return static_cast<float>(LatticeHash(x, y, seed) & 0xFFFF) / 65535.0f;
}

namespace {

// The smooth interpolation of the lattice values around (x, y), read by `value(ix, iy)`.
template <class F>
float InterpolateLattice(float x, float y, F&& value)
{
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(ix);
    float fy = y - static_cast<float>(iy);
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const float a = value(ix, iy), b = value(ix + 1, iy);
    const float c = value(ix, iy + 1), d = value(ix + 1, iy + 1);
    const float top = a + (b - a) * fx;
    return top + ((c + (d - c) * fx) - top) * fy;
}

} // namespace

float TurnedTilingValueNoise(float x, float y, int period, int seed)
{
    return InterpolateLattice(x, y, [&](int i, int j) {
        // The four turns of a lattice point about the middle of the period share the value of the
        // first of them in reading order.
        i = ((i % period) + period) % period;
        j = ((j % period) + period) % period;
        int bi = i, bj = j;
        // With period 8 the point (1, 2) turns to (6, 1), (7, 6) and (2, 7); the lowest row wins,
        // so all four read the value at (6, 1).
        for (int t = 0; t < 3; ++t) {
            const int ni = (period - j) % period, nj = i;
            i = ni;
            j = nj;
            if (j < bj || (j == bj && i < bi)) {
                bi = i;
                bj = j;
            }
        }
        return TilingLatticeValue(bi, bj, period, seed);
    });
}

float TilingValueNoise(float x, float y, int period, int seed)
{
    return InterpolateLattice(x, y, [&](int i, int j) { return TilingLatticeValue(i, j, period, seed); });
}

float GraniteSpeckle(int x, int y, int seed)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The three weights add up to 1, so the sum stays within 0 to 1 before the veins.
    float n = 0.55f * TilingValueNoise(fx / 16.0f, fy / 16.0f, 16, seed) +
              0.3f * TilingValueNoise(fx / 4.0f, fy / 4.0f, 64, seed + 1) +
              0.15f * TilingValueNoise(fx, fy, 256, seed + 2);
    const float vein = std::abs(TilingValueNoise(fx / 32.0f, fy / 24.0f, 8, seed + 3) - 0.5f);
    // A vein runs where the noise crosses 0.5: it adds 0.25 at the centre and fades to nothing at
    // a distance of 0.02.
    if (vein < 0.02f)
        n += 0.25f * (1.0f - vein / 0.02f);
    return n;
}
