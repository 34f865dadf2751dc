// Five smooth random curves that make snow flakes drift: x, y and z offsets chosen by a flake's
// height, and x and y offsets chosen by its own x or y. Built once for the process from the C
// runtime's rand(), so every frame and every client shows the same drift.
#pragma once
#include <array>
#include <cstddef>

class CSnowCurve {
public:
    static constexpr int kValues = 128;
    static constexpr int kSegments = 127;

    // Random values, smoothed forwards and backwards, shifted, scaled to the amplitude as their
    // root mean square, then joined by cubic Hermite segments.
    void Build(float amplitude);
    // Segment k at s in [0, 1).
    float At(int k, float s) const
    {
        const auto& c = segments[static_cast<size_t>(k)];
        return c[0] + s * (c[1] + s * (c[2] + s * c[3]));
    }

    std::array<float, kValues> values{};
    std::array<std::array<float, 4>, kValues> segments{};
};

enum ESnowCurve { kSnowXByHeight, kSnowYByHeight, kSnowZByHeight, kSnowXByX, kSnowYByY, kSnowCurveCount };

// The process's curves, built on first use.
const std::array<CSnowCurve, kSnowCurveCount>& GetSnowCurves();
