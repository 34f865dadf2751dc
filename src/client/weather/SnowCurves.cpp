/*
 * Builds the snow's drift curves: noise is smoothed, scaled to a set strength and turned into
 * cubic coefficients that At evaluates. GetSnowCurves builds the whole set on its first call and
 * afterwards returns the same one.
 */
#include "client/weather/SnowCurves.h"

#include <cmath>

#include "core/math/CrtRand.h"

namespace {

constexpr float kSnowCurveAmplitude = 0.5f;

} // namespace

void CSnowCurve::Build(float amplitude)
{
    values.fill(0.0f);
    for (auto& segment : segments)
        segment.fill(0.0f);
    // One spare slot for the backward pass's v[128], taken as 0.
    float v[kValues + 1] = {};
    for (int i = 0; i < kValues; ++i)
        v[i] = static_cast<float>(CrtRand() - 16383);
    for (int i = 1; i < kValues; ++i)
        v[i] = 0.7f * v[i - 1] + 0.3f * v[i];
    // Stops at 2, so v[0] and v[1] get the forward smoothing only; the shift below drops them.
    for (int i = kValues - 1; i >= 2; --i)
        v[i] = 0.7f * v[i + 1] + 0.3f * v[i];
    // Slots 108 to 127 keep their values, so they equal slots 88 to 107 afterwards.
    for (int i = 0; i < 108; ++i)
        v[i] = v[i + 20];
    float sum = 0.0f;
    for (int i = 0; i < kValues; ++i)
        sum += v[i] * v[i];
    const float rms = std::sqrt(sum / static_cast<float>(kValues));
    // All-zero noise gives a flat curve instead of a division by zero.
    const float scale = rms > 0.0f ? amplitude / rms : 0.0f;
    for (int i = 0; i < kValues; ++i)
        values[static_cast<size_t>(i)] = v[i] * scale;
    const auto& p = values;
    for (int k = 0; k < kSegments; ++k) {
        const size_t i = static_cast<size_t>(k);
        // a and b are the slopes at the segment's two ends. Neighbouring segments share the slope
        // where they meet, so the curve has no kinks; the first and last segments use one-sided
        // differences to stay inside the array.
        const float a = k == 0 ? p[1] - p[0] : (p[i + 1] - p[i - 1]) / 2.0f;
        const float b = k == kSegments - 1 ? p[127] - p[126] : (p[i + 2] - p[i]) / 2.0f;
        const float d = 2.0f * (p[i + 1] - p[i] - a);
        // With p from 0 to 1 and both slopes 0, d is 2, c3 is -2 and the square term is 3, which
        // reaches 1 at s = 1.
        const float c3 = b - a - d;
        segments[i] = {p[i], a, (d - 2.0f * c3) / 2.0f, c3};
    }
}

const std::array<CSnowCurve, kSnowCurveCount>& GetSnowCurves()
{
    static const std::array<CSnowCurve, kSnowCurveCount> curves = [] {
        std::array<CSnowCurve, kSnowCurveCount> built;
        for (CSnowCurve& curve : built)
            curve.Build(kSnowCurveAmplitude);
        return built;
    }();
    return curves;
}
