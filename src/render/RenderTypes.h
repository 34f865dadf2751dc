// The vertex and block records that the transform pipeline, the clippers and the device share.
#pragma once
#include <cstdint>

#include "core/math/Vector.h"

// Four positions (or normals) lane by lane: vertex k is lane k % 4 of block k / 4; w of positions 1.
struct CPositionBlock {
    float x[4];
    float y[4];
    float z[4];
    float w[4];
};
static_assert(sizeof(CPositionBlock) == 64);

// A transformed position: screen pixels, depth 0..1 and 1/w; or, before projection, clip space
// (x, y, z, w).
struct CTransformedVertex {
    float x, y, z, rhw;
};
static_assert(sizeof(CTransformedVertex) == 16);

// The transformed-and-lit vertex that reaches the device (vertex format 0x1C4); the specular
// colour's alpha is the fog factor (255 = no fog).
struct CTLVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(CTLVertex) == 32);

constexpr uint32_t kTLVertexFormat = 0x1C4;

// A point projected for the shadow renderer: integer pixels.
struct CProjectedPoint {
    int32_t x;
    int32_t y;
};
static_assert(sizeof(CProjectedPoint) == 8);

// A texture coordinate pair.
struct CTexCoord {
    float s, t;
};

// A corner of a mesh: what its triangles index; the colour entry is also the normal number.
struct CCorner {
    uint16_t position;
    uint16_t colour;
    uint16_t texCoord;
};
static_assert(sizeof(CCorner) == 6);

// Clip codes: one bit per frustum plane (set = outside), in clip space where -w <= x <= w,
// -w <= y <= w and 0 <= z <= w is inside.
enum ClipCodeBits : uint8_t {
    CLIP_LEFT = 1,
    CLIP_RIGHT = 2,
    CLIP_BOTTOM = 4,
    CLIP_TOP = 8,
    CLIP_NEAR = 16,
    CLIP_FAR = 32,
};

// Codes of a clip-space point; the tests read sign bits, so -0.0 counts as outside and a NaN
// sets its bit.
uint8_t ComputeClipCode(float x, float y, float z, float w);

// Interpolation at t from a to b: positions and texture coordinates linearly, each 8-bit colour
// channel as a + round(t (b - a)), halves to even.
uint32_t LerpColour(uint32_t a, uint32_t b, float t);
CTLVertex LerpTLVertex(const CTLVertex& a, const CTLVertex& b, float t);

// Whole-set answers of the transforms and the frustum test.
enum VisibilityResult : int {
    VISIBLE_INSIDE = 0,
    VISIBLE_PARTLY = 1,
    VISIBLE_OUTSIDE = 2,
};

// The bounding volume of a figure: a cube of centre +- radius and a box of centre + minimum ..
// centre + maximum.
enum BoundingVolumeFlags : uint32_t {
    BOUNDING_SPHERE = 1,
    BOUNDING_BOX = 2,
    BOUNDING_REFERENCE = 4,
};

struct CBoundingVolume {
    uint32_t flags = 0;
    CVector centre;
    float radius = 0.0f;
    CVector boxMin;
    CVector boxMax;
    CVector reference;
};
