/*
 * Turns vertex blocks of four into flat per-vertex output: packed colours for lighting, integer
 * pairs for projection. In both functions vertex v sits in block v / 4, lane v % 4. Light
 * contributions add up as floats and are packed to bytes once per pair. Neither function
 * allocates, so the caller's buffers must hold 4 colours per normal block and 8 integers per
 * position block.
 */
#include "models/mesh/MeshLighting.h"

#include <algorithm>
#include <cmath>

#include "render/Matrix.h"
#include "render/materials/Light.h"

namespace {

CVector LaneOf(const CPositionBlock& block, int lane)
{
    return {block.x[lane], block.y[lane], block.z[lane]};
}

// What a light adds: its colour combined with the material when the drawing did so.
CVector LitColour(const CLight& light)
{
    if (light.one != 0.0f)
        return {light.litDiffuse[0], light.litDiffuse[1], light.litDiffuse[2]};
    return light.colour;
}

uint32_t ColourByte(float c)
{
    // Clamping first keeps a channel within 8 bits, so it can't spill into its neighbour when
    // shifted; 0.5 becomes 127.5 and rounds to 128.
    return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

} // namespace

void LightMeshVertices(const CPositionBlock* positions, int positionBlockCount, const CPositionBlock* normals,
                       int normalBlockCount, uint32_t* diffuse, const CFigExtraValue* extras, int extraCount,
                       CLight* const* lights, int lightCount, const CLight* sun, const float emissive[3])
{
    // Entries that no pair names keep the base colour.
    const uint32_t base = 0xFF000000u | ColourByte(emissive[0]) << 16 | ColourByte(emissive[1]) << 8 |
                          ColourByte(emissive[2]);
    std::fill(diffuse, diffuse + 4 * normalBlockCount, base);
    for (int i = 0; i < extraCount; ++i) {
        const int p = extras[i].position, n = extras[i].normal;
        if (p >= 4 * positionBlockCount || n >= 4 * normalBlockCount)
            continue;
        const CVector point = LaneOf(positions[p / 4], p % 4);
        const CVector normal = LaneOf(normals[n / 4], n % 4);
        float r = emissive[0], g = emissive[1], b = emissive[2];
        auto add = [&](float weight, const CVector& colour) {
            r = std::min(1.0f, r + weight * colour.x);
            g = std::min(1.0f, g + weight * colour.y);
            b = std::min(1.0f, b + weight * colour.z);
        };
        if (sun != nullptr) {
            // The drawing stores the sun's direction negated, so this is the cosine towards it.
            const float c = sun->figureDirection.Dot(normal);
            if (c > 0)
                add(c, LitColour(*sun));
        }
        for (int l = 0; l < lightCount; ++l) {
            const CLight* light = lights[l];
            if (light == nullptr)
                continue;
            const CVector to{light->m_WorldPosition.x - point.x, light->m_WorldPosition.y - point.y,
                             light->m_WorldPosition.z - point.z};
            const float distance = to.Length();
            // Falls with the squared distance: attenuation 0.01 at distance 5 gives 0.75, and at
            // 10 the light ends. The negated test below also drops a NaN.
            const float c = 1.0f - distance * distance * light->attenuation;
            if (!(c >= 0))
                continue;
            // A vertex exactly at the light has no direction to it, so it counts as facing it and
            // the division by zero is avoided.
            const float d = distance > 0 ? normal.Dot(to) / distance : 1.0f;
            // Facing vertices get the full weight whatever the angle; those turned away fade, so a
            // cosine of -0.25 leaves 0.75 and -1 leaves nothing.
            add((d > 0 ? 1.0f : d + 1.0f) * c, LitColour(*light));
        }
        // Each pair starts again from the emissive colour, so when several pairs name one normal
        // the last one decides its colour.
        diffuse[n] = 0xFF000000u | ColourByte(r) << 16 | ColourByte(g) << 8 | ColourByte(b);
    }
}

int ProjectBlocksToPoints(const float* m, const CPositionBlock* blocks, int blockCount, int32_t* points)
{
    const int count = 4 * blockCount;
    for (int k = 0; k < count; ++k) {
        const CPositionBlock& block = blocks[k / 4];
        float p[4];
        TransformPoint4(m, block.x[k % 4], block.y[k % 4], block.z[k % 4], p);
        if (p[3] != 0.0f) {
            p[0] /= p[3];
            p[1] /= p[3];
        }
        points[2 * k] = static_cast<int32_t>(std::lround(p[0]));
        points[2 * k + 1] = static_cast<int32_t>(std::lround(p[1]));
    }
    return count;
}
