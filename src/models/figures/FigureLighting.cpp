#include "models/figures/FigureLighting.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/materials/Light.h"

bool InvertModelMatrix(const float* m, float* out)
{
    const float a = m[0], b = m[1], c = m[2];
    const float d = m[4], e = m[5], f = m[6];
    const float g = m[8], h = m[9], i = m[10];
    const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const float det = a * c00 + b * c01 + c * c02;
    if (det == 0.0f || !std::isfinite(det))
        return false;
    const float k = 1.0f / det;
    float r[9] = {c00 * k, (c * h - b * i) * k, (b * f - c * e) * k,
                  c01 * k, (a * i - c * g) * k, (c * d - a * f) * k,
                  c02 * k, (b * g - a * h) * k, (a * e - b * d) * k};
    const float t[3] = {m[3], m[7], m[11]};
    for (int row = 0; row < 3; ++row) {
        out[4 * row] = r[3 * row];
        out[4 * row + 1] = r[3 * row + 1];
        out[4 * row + 2] = r[3 * row + 2];
        out[4 * row + 3] = -(r[3 * row] * t[0] + r[3 * row + 1] * t[1] + r[3 * row + 2] * t[2]);
    }
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = 1.0f;
    return true;
}

CVector TransformModelPoint(const float* m, const CVector& p)
{
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

CVector TransformModelDirection(const float* m, const CVector& d)
{
    return {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[4] * d.x + m[5] * d.y + m[6] * d.z,
            m[8] * d.x + m[9] * d.y + m[10] * d.z};
}

namespace {

// Every vertex of every figure drawn is packed here each frame, so the rounding is done inline: a
// channel's float value plus a half is exact in double, and its integer part rounds halves away
// from zero as the library's round does. A channel that is not a number packs as 0.
uint32_t PackLitColour(const float c[3], uint8_t alpha)
{
    uint32_t out = static_cast<uint32_t>(alpha) << 24;
    for (int i = 0; i < 3; ++i) {
        const float v = c[i] > 0.0f ? std::min(c[i], 1.0f) : 0.0f;
        out |= static_cast<uint32_t>(static_cast<double>(v * 255.0f) + 0.5) << (16 - 8 * i);
    }
    return out;
}

} // namespace

void LightFigureColours(const CPositionBlock* positions, int positionBlockCount, const CPositionBlock* normals,
                        int normalBlockCount, uint32_t* diffuse, const CFigExtraValue* extras, int extraCount,
                        CLight* const* lights, int lightCount, const CLight* sceneLight, const float ambient[3],
                        const float emissive[3], uint8_t alpha)
{
    const int normalCount = 4 * normalBlockCount;
    const float baseColour[3] = {emissive[0] + ambient[0], emissive[1] + ambient[1], emissive[2] + ambient[2]};
    const uint32_t base = PackLitColour(baseColour, alpha);
    std::fill_n(diffuse, normalCount, base);
    const int vertexCount = 4 * positionBlockCount;
    for (int e = 0; e < extraCount; ++e) {
        const int p = extras[e].position, n = extras[e].normal;
        if (p >= vertexCount || n >= normalCount)
            continue;
        const CVector position{positions[p / 4].x[p % 4], positions[p / 4].y[p % 4], positions[p / 4].z[p % 4]};
        const CVector normal{normals[n / 4].x[n % 4], normals[n / 4].y[n % 4], normals[n / 4].z[n % 4]};
        float c[3] = {baseColour[0], baseColour[1], baseColour[2]};
        if (sceneLight != nullptr) {
            // The figure-space direction is already negated: it points towards the light.
            const float w = sceneLight->figureDirection.Dot(normal);
            if (w > 0)
                for (int i = 0; i < 3; ++i)
                    c[i] += w * sceneLight->litDiffuse[i];
        }
        for (int l = 0; l < lightCount; ++l) {
            const CLight* light = lights[l];
            if (light == nullptr)
                continue;
            CVector towards{light->m_WorldPosition.x - position.x, light->m_WorldPosition.y - position.y,
                            light->m_WorldPosition.z - position.z};
            const float distance = towards.Length();
            const float fade = 1.0f - distance * distance * light->attenuation;
            if (!(fade >= 0))
                continue;
            if (distance > 0)
                CVector::Scaled(towards, towards, 1.0f / distance);
            const float d = normal.Dot(towards);
            const float w = (d > 0 ? 1.0f : d + 1.0f) * fade;
            for (int i = 0; i < 3; ++i)
                c[i] += w * light->litDiffuse[i];
        }
        diffuse[n] = PackLitColour(c, alpha);
    }
}

void SmoothCrownColours(uint32_t* colours, int count)
{
    if (count <= 0)
        return;
    const float share = 1.0f / static_cast<float>(count);
    float mean[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i)
        for (int ch = 0; ch < 3; ++ch)
            mean[ch] += static_cast<float>((colours[i] >> (16 - 8 * ch)) & 0xFF) * share;
    for (int i = 0; i < count; ++i) {
        uint32_t out = colours[i] & 0xFF000000u;
        for (int ch = 0; ch < 3; ++ch) {
            const float c = static_cast<float>((colours[i] >> (16 - 8 * ch)) & 0xFF);
            const long v = std::lround(c + (mean[ch] - c) * 0.6f);
            out |= static_cast<uint32_t>(std::clamp(v, 0L, 255L)) << (16 - 8 * ch);
        }
        colours[i] = out;
    }
}
