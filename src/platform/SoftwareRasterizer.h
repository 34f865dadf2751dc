// The software rasterizer behind the 3D device: triangles and lines of transformed vertices into a
// 16-bit (5-6-5) or 32-bit colour buffer with a 16- or 32-bit z-buffer. Pixel centres lie on integer
// coordinates; edges follow the top-left rule, so triangles that share an edge never both draw a
// pixel of it.
#pragma once
#include <cstdint>

#include "platform/DDrawTypes.h"

class RasterThreads;

struct RasterVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular; // alpha: fog factor, 255 = no fog
    float u, v;   // the coordinate set of the first stage
    float u1, v1; // a second set, for stages that name another one
};

enum class RasterColourFormat : uint8_t { R5G6B5, X8R8G8B8, A8R8G8B8 };

struct RasterTarget {
    uint8_t* colour = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    RasterColourFormat format = RasterColourFormat::X8R8G8B8; // X8R8G8B8 and R5G6B5 read alpha as 255
    uint8_t* z = nullptr; // null: no z-buffer
    int zPitch = 0;
    int zBytes = 0; // 2 or 4; a 4-byte z keeps the depth in the top 24 bits
    RECT clip;      // drawing stays inside
};

// How coordinates outside 0..1 reach the texels.
enum class RasterAddress : uint8_t { WRAP, MIRROR, CLAMP };

// Choice between the mip levels of a texture: none (the top level only), the nearest level, or a
// blend of the two nearest.
enum class RasterMipFilter : uint8_t { NONE, POINT, LINEAR };

struct RasterMipLevel {
    const uint32_t* texels = nullptr; // ARGB
    int width = 0;
    int height = 0;
};

constexpr int kRasterMaxMipLevels = 14;

struct RasterTexture {
    const uint32_t* texels = nullptr; // ARGB, width x height
    int width = 0;
    int height = 0;
    bool linear = false;       // filter when a texel covers more than a pixel
    bool linearMin = false;    // filter when a pixel covers more than a texel
    RasterAddress addressU = RasterAddress::WRAP;
    RasterAddress addressV = RasterAddress::WRAP;
    // Sides that are powers of two wrap with masks; the shifts take fixed-point coordinates to texels.
    bool powerOfTwo = false;
    int widthShift = 0;
    int heightShift = 0;

    // The mip chain, top level first; the drawer puts the level it picks into texels and the size.
    RasterMipFilter mipFilter = RasterMipFilter::NONE;
    int levelCount = 0;
    RasterMipLevel levels[kRasterMaxMipLevels];
    // Set by the drawer for a linear mip blend: the next smaller level and its weight (0..256).
    const RasterTexture* blendLevel = nullptr;
    int blendWeight = 0;

    void SetSize(int w, int h);
};

struct RasterStage {
    uint32_t colourOp = D3DTOP_DISABLE;
    uint32_t colourArg1 = D3DTA_TEXTURE;
    uint32_t colourArg2 = D3DTA_CURRENT;
    uint32_t alphaOp = D3DTOP_DISABLE;
    uint32_t alphaArg1 = D3DTA_TEXTURE;
    uint32_t alphaArg2 = D3DTA_CURRENT;
    RasterTexture texture; // texels null: reads as opaque white
    bool secondCoordinates = false; // reads the vertices' second coordinate set
};

struct RasterState {
    bool zEnable = false;
    bool zWrite = false;
    uint32_t zFunc = D3DCMP_LESSEQUAL;
    bool alphaTest = false;
    uint32_t alphaFunc = D3DCMP_ALWAYS;
    uint32_t alphaRef = 0;
    bool blend = false;
    uint32_t srcBlend = D3DBLEND_ONE;
    uint32_t destBlend = D3DBLEND_ZERO;
    bool fog = false;
    uint32_t fogColour = 0;
    bool specular = false;
    bool gouraud = true;
    bool perspective = true;
    uint32_t cull = D3DCULL_NONE;
    uint32_t textureFactor = 0xFFFFFFFF;
    int stageCount = 0; // stages before the first disabled one
    RasterStage stages[8];
};

// With threads, the target is cut into bands of rows dealt out to the threads in turn; each thread
// draws the triangles that reach its bands, in their order, so every pixel comes out as one thread
// alone would draw it.
void RasterizeTriangles(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                        const uint16_t* indices, int indexCount, RasterThreads* threads = nullptr);
void RasterizeTriangleList(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                           int vertexCount, RasterThreads* threads = nullptr);
void RasterizeLines(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices, int vertexCount,
                    bool strip);
// Fills the clip rectangle: colour (ARGB) and/or depth (0..1).
void ClearTarget(const RasterTarget& target, bool clearColour, uint32_t argb, bool clearZ, float z, uint8_t stencil,
                 RasterThreads* threads = nullptr);
