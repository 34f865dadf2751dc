// The picture of the escape menu's stone tablet ("unmoco1"): its atlas of pale limestone for the
// carved face, a darker weathered stone for the rim, the plinth and the sun disc, and grey granite
// for the five stones set into the face, which its labels picture (the board's "labels") matches.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Painter.h"
#include "TilingNoise.h"

namespace {

constexpr int kTabletSide = 256;

// Limestone: a soft mottling, fine grain, a few dark pits and hairline cracks, as a face that stood
// long under the weather.
float Limestone(int x, int y, int seed)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    float k = 0.86f + 0.14f * TilingValueNoise(fx / 32.0f, fy / 32.0f, 8, seed) +
              0.08f * TilingValueNoise(fx / 4.0f, fy / 4.0f, 64, seed + 1) +
              0.05f * TilingValueNoise(fx, fy, 256, seed + 2);
    if (TilingLatticeValue(x, y, 256, seed + 3) > 0.993f)
        k *= 0.7f;
    const float crack = std::abs(TilingValueNoise(fx / 40.0f, fy / 20.0f, 8, seed + 4) - 0.5f);
    if (crack < 0.012f)
        k *= 0.78f + 0.22f * crack / 0.012f;
    return k;
}

} // namespace

std::vector<uint32_t> TabletAtlas(float faceR, float faceG, float faceB, float rimR, float rimG, float rimB,
                                  float stoneR, float stoneG, float stoneB, int seed)
{
    const SColour face{faceR, faceG, faceB}, rim{rimR, rimG, rimB}, stone{stoneR, stoneG, stoneB};
    std::vector<uint32_t> argb(static_cast<size_t>(kTabletSide) * kTabletSide);
    for (int y = 0; y < kTabletSide; ++y)
        for (int x = 0; x < kTabletSide; ++x) {
            uint32_t c;
            if (x < kTabletSide / 2) {
                // The face panel, with a chisel line just inside its edge.
                const int edge = std::min({x, 127 - x, y, 255 - y});
                const float line = edge == 3 || edge == 4 ? 0.72f : 1.0f;
                c = Argb(face, Limestone(x, y, seed) * line);
            } else if (y >= kTabletSide / 4 && y < 3 * kTabletSide / 4) {
                // A stone's face with a chiselled rim, as the labels' ground around the letters.
                const int edge = std::min({x - 130, 253 - x, y - 66, 189 - y});
                const float chisel = edge < 4 ? 0.7f + 0.07f * static_cast<float>(std::max(edge, 0)) : 1.0f;
                c = Argb(stone, (0.7f + 0.5f * GraniteSpeckle(x, y, seed + 10)) * chisel);
            } else {
                // The rim: the face's stone darkened by weather, with tool marks across it.
                const float marks = 0.06f * std::sin(static_cast<float>(x + 2 * y) * 0.9f);
                c = Argb(rim, Limestone(x, y, seed + 20) * (0.92f + marks));
            }
            argb[static_cast<size_t>(y) * kTabletSide + x] = c;
        }
    return argb;
}
