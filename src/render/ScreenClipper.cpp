/*
 * Cuts one screen-space triangle against the four screen edges and the two depth limits. The clip
 * codes settle the two easy cases; otherwise the polygon passes through the six planes in turn,
 * each pass reading the last one's output and appending cut vertices to the caller's array. What
 * remains is written back over the triangle's indices as a fan.
 */
#include "render/ScreenClipper.h"

#include <algorithm>

namespace {

struct ScreenPlane {
    int axis; // 0 x, 1 y, 2 z
    float value;
    bool keepBelow; // inside is coordinate <= value; else coordinate > value
};

float Coordinate(const CTLVertex& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

bool Inside(const CTLVertex& v, const ScreenPlane& p)
{
    const float c = Coordinate(v, p.axis);
    return p.keepBelow ? c <= p.value : c > p.value;
}

constexpr int kMaxPolygon = 32;

// Keeps the inside vertices and adds one where an edge crosses the plane. Stopping at kMaxPolygon
// - 1 leaves room for the two entries that one step can write.
int ClipAgainst(const ScreenPlane& plane, CTLVertex* vertices, int& vertexCount, const uint16_t* in, int n,
                uint16_t* out)
{
    int m = 0;
    for (int i = 0; i < n && m < kMaxPolygon - 1; ++i) {
        const uint16_t cur = in[i], nxt = in[(i + 1) % n];
        const bool curIn = Inside(vertices[cur], plane), nxtIn = Inside(vertices[nxt], plane);
        if (curIn)
            out[m++] = cur;
        if (curIn == nxtIn)
            continue;
        const float a = Coordinate(vertices[cur], plane.axis), b = Coordinate(vertices[nxt], plane.axis);
        // One end is inside and the other is not, so a and b differ; from -10 to 30 against 0, t
        // is 10 / 40 = 0.25.
        const float t = (plane.value - a) / (b - a);
        if (t > 1.0f || t < 0.0f) {
            out[m++] = nxt;
        } else {
            CTLVertex& cut = vertices[vertexCount];
            cut = LerpTLVertex(vertices[cur], vertices[nxt], t);
            // On the plane exactly: a left or top edge that rounding put a hair inside the screen
            // would leave the first column or row of pixels undrawn.
            (plane.axis == 0 ? cut.x : (plane.axis == 1 ? cut.y : cut.z)) = plane.value;
            out[m++] = static_cast<uint16_t>(vertexCount++);
        }
    }
    return m;
}

} // namespace

int ClipTriangleToScreen(CTLVertex* vertices, const uint8_t* codes, uint16_t* indices, int& vertexCount,
                         int& indexCount, float width, float height)
{
    const uint8_t a = codes[indices[0]], b = codes[indices[1]], c = codes[indices[2]];
    if ((a & b & c & 0x3F) != 0) {
        indexCount = 0;
        return -1;
    }
    if ((a | b | c) == 0) {
        indexCount = 3;
        return 0;
    }
    const ScreenPlane planes[6] = {{0, width, true},  {0, 0.0f, false}, {1, 0.0f, false},
                                   {1, height, true}, {2, 1.0f, true},  {2, 0.0f, false}};
    uint16_t polygon[kMaxPolygon] = {indices[0], indices[1], indices[2]};
    uint16_t next[kMaxPolygon];
    int n = 3;
    for (const ScreenPlane& plane : planes) {
        n = ClipAgainst(plane, vertices, vertexCount, polygon, n, next);
        std::copy(next, next + n, polygon);
    }
    indexCount = 0;
    // Each of the six planes adds at most one corner to the total, so 9 corners give 7 triangles,
    // or 21 indices. With fewer than 3 left the count stays 0, although 1 is returned.
    for (int i = 2; i < n && indexCount + 3 <= 21; ++i) {
        indices[indexCount++] = polygon[0];
        indices[indexCount++] = polygon[i - 1];
        indices[indexCount++] = polygon[i];
    }
    return 1;
}
