// The transform-and-light pipeline: transforms position blocks to the screen or to clip space with
// clip codes, clips triangles in clip space, projects clipped vertices, and writes the vertex fog.
// The game once loaded it from an outside library; here it is the program's own code.
#pragma once
#include <cstdint>
#include <memory>

#include "render/RenderTypes.h"

// A camera-facing sprite: its centre and its radius, the half side of the square seen on the screen.
struct CSprite {
    float x, y, z, size;
};
static_assert(sizeof(CSprite) == 16);

class ITLPipeline {
public:
    virtual ~ITLPipeline() = default;

    // Viewport size in pixels; the projection to the screen halves it with an integer shift, as
    // the viewport matrix does.
    virtual void SetViewport(float width, float height) = 0;
    // The ambient colour (red, green, blue, 0 to 1) that every lit figure vertex receives besides its
    // material's emissive colour and the lights: a face turned away from every light shows it.
    virtual void SetAmbient(float zero, float r, float g, float b) = 0;
    virtual const float* GetAmbient() const = 0;
    // The projection matrix, transposed; its depth row gives the eye distance for the fog.
    virtual void SetProjection(const float* transposed) = 0;
    virtual void SetFogRange(float start, float end) = 0;
    virtual void FitBoundingVolume(CBoundingVolume& out, const CPositionBlock* blocks, int blockCount) = 0;
    // Points (x, y, z, w) through the matrix; 0 writes screen space, 1 clip space with codes.
    virtual int TransformPointsClip(const float* m, const CTransformedVertex* points, CTransformedVertex* out,
                                    uint8_t* codes, int count) = 0;
    virtual int TransformBlocksClip(const float* m, const CPositionBlock* blocks, CTransformedVertex* out,
                                    uint8_t* codes, int blockCount) = 0;
    virtual int TransformPoints(const float* m, const CTransformedVertex* points, CTransformedVertex* out,
                                int count) = 0;
    // With the top of stack 1 the matrix maps straight to pixels: only the division by w is left.
    virtual int TransformBlocks(const float* m, const CPositionBlock* blocks, CTransformedVertex* out,
                                int blockCount) = 0;
    // Position blocks through the matrix to whole pixels (nearest) for the shadow renderer, one
    // point per vertex; the value is the caller's own.
    virtual int ProjectBlocks(const float* m, const CPositionBlock* blocks, CProjectedPoint* out, int blockCount,
                              int32_t value) = 0;
    // Plain point transform with a transposed matrix, no division.
    virtual void TransformPlain(const float* transposed, const CTransformedVertex* points, CTransformedVertex* out,
                                int count) = 0;
    // Clip-space vertices projected to the screen, in place.
    virtual void ProjectClipped(CTLVertex* vertices, int count) = 0;
    // The fog factor of each screen vertex into its specular alpha, in place.
    virtual void ApplyFog(CTLVertex* vertices, int count) = 0;
    // Clips the triangles of a clip-space vertex array: new vertices are appended (their codes 0),
    // the kept triangles written to outIndices, both counts updated. The arrays must have room.
    virtual void ClipTriangles(CTLVertex* vertices, uint8_t* codes, const uint16_t* indices, uint16_t* outIndices,
                               int& vertexCount, int& indexCount) = 0;
    // The four screen corners of each sprite (top left, top right, bottom right, bottom left) into the
    // positions of its four vertices, and one screen clip code per vertex. A sprite behind the eye gets
    // a negative depth. 0: every sprite inside the screen, 1: some cut by its edge, 2: none on it.
    virtual int TransformSprites(const float* transposed, const CSprite* sprites, CTLVertex* out, uint8_t* codes,
                                 int count) = 0;
};

std::unique_ptr<ITLPipeline> GetTLPipeline();
