/*
 * Classifies clip-space points against the six frustum planes and interpolates vertices, for
 * instance where an edge is cut. LerpTLVertex blends colours through LerpColour, which treats each
 * byte by itself.
 */
#include "render/RenderTypes.h"

#include <algorithm>
#include <cmath>

uint8_t ComputeClipCode(float x, float y, float z, float w)
{
    uint8_t code = 0;
    if (std::signbit(w + x))
        code |= CLIP_LEFT;
    // The same as x > w, negated so that a NaN counts as outside: w = 2 and x = 3 compare 4 with 5
    // and set the bit.
    if (!(2.0f * w >= w + x))
        code |= CLIP_RIGHT;
    if (std::signbit(w + y))
        code |= CLIP_BOTTOM;
    if (!(2.0f * w >= w + y))
        code |= CLIP_TOP;
    if (std::signbit(z))
        code |= CLIP_NEAR;
    if (!(w >= z))
        code |= CLIP_FAR;
    return code;
}

namespace {

uint8_t LerpChannel(uint32_t a, uint32_t b, float t, int shift)
{
    float ca = static_cast<float>((a >> shift) & 0xFF);
    float cb = static_cast<float>((b >> shift) & 0xFF);
    // From 10 to 20 at 0.25 the step 2.5 rounds to 2, giving 12. Results above 255 are capped;
    // negative ones return the first colour.
    float value = ca + std::nearbyint(t * (cb - ca));
    // A cut at a point that is not a number keeps the first colour.
    return static_cast<uint8_t>(value >= 0.0f ? (value <= 255.0f ? value : 255.0f) : ca);
}

} // namespace

uint32_t LerpColour(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= static_cast<uint32_t>(LerpChannel(a, b, t, shift)) << shift;
    return out;
}

CTLVertex LerpTLVertex(const CTLVertex& a, const CTLVertex& b, float t)
{
    CTLVertex r;
    r.x = a.x + t * (b.x - a.x);
    r.y = a.y + t * (b.y - a.y);
    r.z = a.z + t * (b.z - a.z);
    r.rhw = a.rhw + t * (b.rhw - a.rhw);
    r.u = a.u + t * (b.u - a.u);
    r.v = a.v + t * (b.v - a.v);
    r.diffuse = LerpColour(a.diffuse, b.diffuse, t);
    r.specular = LerpColour(a.specular, b.specular, t);
    return r;
}

