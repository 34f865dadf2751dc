/*
 * Computes vertex colours on the processor, in the figure's own space. The caller inverts the
 * model matrix, moves the lights through it and stores the results in the light objects;
 * LightFigureColours then sums emissive, ambient, directional and point light for each position
 * and normal pair and packs the sum into the normal's colour entry. With SSE2 pairs go through
 * four at a time and a scalar loop takes the rest, so a change to the formula has to be made in
 * both. SmoothCrownColours is a later pass over the finished colours.
 */
#include "models/figures/FigureLighting.h"

#include <algorithm>
#include <cmath>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "render/materials/Light.h"

// Inverts a matrix stored by rows, with the translation in elements 3, 7 and 11. The last row is
// not read and is taken as 0, 0, 0, 1. On failure out is left unwritten.
bool InvertModelMatrix(const float* m, float* out)
{
    const float a = m[0], b = m[1], c = m[2];
    const float d = m[4], e = m[5], f = m[6];
    const float g = m[8], h = m[9], i = m[10];
    const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const float det = a * c00 + b * c01 + c * c02;
    // A zero determinant means the matrix flattens space and has no inverse; one that is infinite
    // or not a number would spoil all the elements. A tiny but non-zero value still passes.
    if (det == 0.0f || !std::isfinite(det))
        return false;
    const float k = 1.0f / det;
    // The transposed cofactors divided by the determinant.
    float r[9] = {c00 * k, (c * h - b * i) * k, (b * f - c * e) * k,
                  c01 * k, (a * i - c * g) * k, (c * d - a * f) * k,
                  c02 * k, (b * g - a * h) * k, (a * e - b * d) * k};
    // Copied before out is written, so out may be the same array as m.
    const float t[3] = {m[3], m[7], m[11]};
    for (int row = 0; row < 3; ++row) {
        out[4 * row] = r[3 * row];
        out[4 * row + 1] = r[3 * row + 1];
        out[4 * row + 2] = r[3 * row + 2];
        // The inverse translation is the old one turned by the inverse and negated. For scale 2
        // and shift 6, x = 1 maps to 8; the inverse holds 0.5 and -3, and 8 * 0.5 - 3 gives 1
        // again.
        out[4 * row + 3] = -(r[3 * row] * t[0] + r[3 * row + 1] * t[1] + r[3 * row + 2] * t[2]);
    }
    out[12] = out[13] = out[14] = 0.0f;
    out[15] = 1.0f;
    return true;
}

// Includes the translation, and needs no division because the last row is taken as 0, 0, 0, 1.
CVector TransformModelPoint(const float* m, const CVector& p)
{
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

// Leaves the translation out, since a direction has no place. The length is not restored, so any
// scale in the matrix carries over to the result.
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
        // Holding the value to 1 keeps a bright channel from spilling into the bits of its
        // neighbour.
        const float v = c[i] > 0.0f ? std::min(c[i], 1.0f) : 0.0f;
        // Red goes to bit 16, green to 8, blue to 0. A value of 0.5 gives 127.5, plus a half 128,
        // stored as 0x80.
        out |= static_cast<uint32_t>(static_cast<double>(v * 255.0f) + 0.5) << (16 - 8 * i);
    }
    return out;
}

} // namespace

#if defined(__SSE2__)
namespace {

// Four colours' channels packed as PackLitColour packs one: held to 0..1 (not a number to 0), times
// 255, rounded halves up. The integer part plus one where the exact remainder reaches a half is
// what adding a half in double and cutting off gives.
__m128i PackLitChannel(__m128 c, int shift)
{
    // The operand order matters: the maximum returns its second operand when one is not a number,
    // so such a channel becomes 0 here.
    const __m128 v = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128 scaled = _mm_mul_ps(v, _mm_set1_ps(255.0f));
    const __m128i whole = _mm_cvttps_epi32(scaled);
    const __m128 rest = _mm_sub_ps(scaled, _mm_cvtepi32_ps(whole));
    // A true comparison is all ones, which is -1 as an integer, so subtracting it adds one: 127.5
    // splits into 127 and 0.5 and gives 127 - (-1) = 128.
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(rest, _mm_set1_ps(0.5f)));
    return _mm_slli_epi32(_mm_sub_epi32(whole, up), shift);
}

} // namespace
#endif

// The lights' figure-space places and directions and their litDiffuse must be set for this figure
// beforehand. diffuse must hold four entries per normal block. Null lights and a null scene light
// are passed over.
void LightFigureColours(const CPositionBlock* positions, int positionBlockCount, const CPositionBlock* normals,
                        int normalBlockCount, uint32_t* diffuse, const CFigExtraValue* extras, int extraCount,
                        CLight* const* lights, int lightCount, const CLight* sceneLight, const float ambient[3],
                        const float emissive[3], uint8_t alpha)
{
    const int normalCount = 4 * normalBlockCount;
    const float baseColour[3] = {emissive[0] + ambient[0], emissive[1] + ambient[1], emissive[2] + ambient[2]};
    const uint32_t base = PackLitColour(baseColour, alpha);
    // Normals that no valid pair names keep this colour, so the whole list is defined even without
    // extras.
    std::fill_n(diffuse, normalCount, base);
    const int vertexCount = 4 * positionBlockCount;
    int e = 0;
#if defined(__SSE2__)
    // Every drawn figure's vertices are lit each frame: four pairs at a time, each lane with the very
    // operations, in the same order, of the one-at-a-time loop below, so the colours are the same.
    bool anyLight = false;
    // If no light is present, the positions need not be gathered at all.
    for (int l = 0; l < lightCount; ++l)
        anyLight |= lights[l] != nullptr;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(alpha) << 24));
    // (Without positions or normals no pair can be lit: the loop below passes over them all.)
    for (; vertexCount > 0 && normalCount > 0 && e + 4 <= extraCount; e += 4) {
        // Lanes of pairs past the arrays read the first normal and position, and are not written.
        int target[4], p[4], n[4];
        for (int k = 0; k < 4; ++k) {
            p[k] = extras[e + k].position, n[k] = extras[e + k].normal;
            // A pair with either index out of range is marked -1, which keeps its lane from being
            // stored below.
            target[k] = p[k] >= vertexCount || n[k] >= normalCount ? -1 : n[k];
            if (target[k] < 0)
                p[k] = n[k] = 0;
        }
        // Set from scalars, not stored and loaded again: a vector load of four separate stores waits
        // for all of them.
        const auto lanes = [](const CPositionBlock* blocks, const int* at, auto field) {
            // An index splits into block and lane: 6 is lane 2 of block 1.
            return _mm_setr_ps(field(blocks[at[0] / 4])[at[0] % 4], field(blocks[at[1] / 4])[at[1] % 4],
                               field(blocks[at[2] / 4])[at[2] % 4], field(blocks[at[3] / 4])[at[3] % 4]);
        };
        const auto fieldX = [](const CPositionBlock& b) { return b.x; };
        const auto fieldY = [](const CPositionBlock& b) { return b.y; };
        const auto fieldZ = [](const CPositionBlock& b) { return b.z; };
        const __m128 normalX = lanes(normals, n, fieldX), normalY = lanes(normals, n, fieldY),
                     normalZ = lanes(normals, n, fieldZ);
        __m128 c[3] = {_mm_set1_ps(baseColour[0]), _mm_set1_ps(baseColour[1]), _mm_set1_ps(baseColour[2])};
        if (sceneLight != nullptr) {
            const CVector& d = sceneLight->figureDirection;
            const __m128 w = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(d.x), normalX), _mm_mul_ps(_mm_set1_ps(d.y), normalY)),
                                        _mm_mul_ps(_mm_set1_ps(d.z), normalZ));
            // Lanes turned away from the light, or whose product is not a number, fail this test
            // and keep their colour, as the scalar branch does.
            const __m128 lit = _mm_cmpgt_ps(w, zero);
            for (int i = 0; i < 3; ++i) {
                const __m128 sum = _mm_add_ps(c[i], _mm_mul_ps(w, _mm_set1_ps(sceneLight->litDiffuse[i])));
                c[i] = _mm_or_ps(_mm_and_ps(lit, sum), _mm_andnot_ps(lit, c[i]));
            }
        }
        if (anyLight) {
            const __m128 positionX = lanes(positions, p, fieldX), positionY = lanes(positions, p, fieldY),
                         positionZ = lanes(positions, p, fieldZ);
            for (int l = 0; l < lightCount; ++l) {
                const CLight* light = lights[l];
                if (light == nullptr)
                    continue;
                __m128 tx = _mm_sub_ps(_mm_set1_ps(light->m_WorldPosition.x), positionX);
                __m128 ty = _mm_sub_ps(_mm_set1_ps(light->m_WorldPosition.y), positionY);
                __m128 tz = _mm_sub_ps(_mm_set1_ps(light->m_WorldPosition.z), positionZ);
                // The root is taken and squared again below, instead of using the sum directly, so
                // that rounding matches the scalar loop.
                const __m128 distance =
                    _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(tx, tx), _mm_mul_ps(ty, ty)), _mm_mul_ps(tz, tz)));
                const __m128 fade =
                    _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(distance, distance), _mm_set1_ps(light->attenuation)));
                // False for a fade that is not a number as well, so such a lane gets nothing from
                // this light.
                const __m128 reached = _mm_cmpge_ps(fade, zero);
                if (_mm_movemask_ps(reached) == 0)
                    continue;
                // A vertex exactly at the light divides by zero in scale; this mask discards that
                // lane's result and leaves its direction zero.
                const __m128 away = _mm_cmpgt_ps(distance, zero);
                const __m128 scale = _mm_div_ps(one, distance);
                tx = _mm_or_ps(_mm_and_ps(away, _mm_mul_ps(tx, scale)), _mm_andnot_ps(away, tx));
                ty = _mm_or_ps(_mm_and_ps(away, _mm_mul_ps(ty, scale)), _mm_andnot_ps(away, ty));
                tz = _mm_or_ps(_mm_and_ps(away, _mm_mul_ps(tz, scale)), _mm_andnot_ps(away, tz));
                const __m128 d =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(normalX, tx), _mm_mul_ps(normalY, ty)), _mm_mul_ps(normalZ, tz));
                const __m128 facing = _mm_cmpgt_ps(d, zero);
                // Picks 1 for lanes facing the light and d + 1 for the others, then applies the
                // fade.
                const __m128 w =
                    _mm_mul_ps(_mm_or_ps(_mm_and_ps(facing, one), _mm_andnot_ps(facing, _mm_add_ps(d, one))), fade);
                for (int i = 0; i < 3; ++i) {
                    const __m128 sum = _mm_add_ps(c[i], _mm_mul_ps(w, _mm_set1_ps(light->litDiffuse[i])));
                    c[i] = _mm_or_ps(_mm_and_ps(reached, sum), _mm_andnot_ps(reached, c[i]));
                }
            }
        }
        const __m128i packed = _mm_or_si128(_mm_or_si128(alphaBits, PackLitChannel(c[0], 16)),
                                            _mm_or_si128(PackLitChannel(c[1], 8), PackLitChannel(c[2], 0)));
        // In order: a normal that two pairs name keeps the later one's colour.
        const uint32_t colour[4] = {static_cast<uint32_t>(_mm_cvtsi128_si32(packed)),
                                    static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(packed, 1))),
                                    static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(packed, 2))),
                                    static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(packed, 3)))};
        for (int k = 0; k < 4; ++k)
            if (target[k] >= 0)
                diffuse[target[k]] = colour[k];
    }
#endif
    // Goes on where the vector loop stopped: of 10 pairs, 8 are done there and 2 here. Without
    // SSE2 it takes them all.
    for (; e < extraCount; ++e) {
        const int p = extras[e].position, n = extras[e].normal;
        if (p >= vertexCount || n >= normalCount)
            continue;
        const CVector position{positions[p / 4].x[p % 4], positions[p / 4].y[p % 4], positions[p / 4].z[p % 4]};
        const CVector normal{normals[n / 4].x[n % 4], normals[n / 4].y[n % 4], normals[n / 4].z[n % 4]};
        // Each pair starts again from the base, so a normal named twice is overwritten and not lit
        // twice.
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
            // Falls with the square of the distance: with attenuation 0.01 it is 0.75 at distance
            // 5, 0 at 10 and negative beyond.
            const float fade = 1.0f - distance * distance * light->attenuation;
            // Written as a negation so that a fade that is not a number is skipped too.
            if (!(fade >= 0))
                continue;
            // At distance 0 the vector stays zero, which makes d 0 and the weight the full fade.
            if (distance > 0)
                CVector::Scaled(towards, towards, 1.0f / distance);
            const float d = normal.Dot(towards);
            // Any normal facing the light gets full weight, and the weight falls off only behind:
            // d = -0.25 gives 0.75, d = -1 gives 0.
            const float w = (d > 0 ? 1.0f : d + 1.0f) * fade;
            for (int i = 0; i < 3; ++i)
                c[i] += w * light->litDiffuse[i];
        }
        // Channels are limited only here, after all lights are summed, so the order of the lights
        // makes no difference to where the limit bites.
        diffuse[n] = PackLitColour(c, alpha);
    }
}

// Moves each colour channel 60 percent of the way to its mean over the list and keeps each entry's
// alpha. Entries that no pair lit count in the mean with their base colour.
void SmoothCrownColours(uint32_t* colours, int count)
{
    if (count <= 0)
        return;
    const float share = 1.0f / static_cast<float>(count);
    float mean[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i)
        for (int ch = 0; ch < 3; ++ch)
            mean[ch] += static_cast<float>((colours[i] >> (16 - 8 * ch)) & 0xFF) * share;
    // A second pass, because the mean must be complete before any colour is changed.
    for (int i = 0; i < count; ++i) {
        uint32_t out = colours[i] & 0xFF000000u;
        for (int ch = 0; ch < 3; ++ch) {
            const float c = static_cast<float>((colours[i] >> (16 - 8 * ch)) & 0xFF);
            // With a mean of 100, a channel of 200 becomes 140 and one of 50 becomes 80.
            const long v = std::lround(c + (mean[ch] - c) * 0.6f);
            out |= static_cast<uint32_t>(std::clamp(v, 0L, 255L)) << (16 - 8 * ch);
        }
        colours[i] = out;
    }
}
