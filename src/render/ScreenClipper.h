// Cuts one triangle of screen vertices to the screen rectangle and the depth range, for sprites that
// cross the screen edge.
#pragma once
#include <cstdint>

#include "render/RenderTypes.h"

// The index buffer holds the triangle's three vertex numbers and must have room for 21; the vertex
// array must have room for 12 more vertices. Returns -1 (outside, index count 0), 0 (inside, index
// count 3, buffer unchanged) or 1 (clipped: a fan of index count 3 (n - 2)).
int ClipTriangleToScreen(CTLVertex* vertices, const uint8_t* codes, uint16_t* indices, int& vertexCount,
                         int& indexCount, float width, float height);
