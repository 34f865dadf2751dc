// The software rasterizer behind the 3D device: triangles and lines of transformed vertices into a
// 16-bit (5-6-5) or 32-bit colour buffer with a 16- or 32-bit z-buffer. Pixel centres lie on integer
// coordinates; edges follow the top-left rule, so triangles that share an edge never both draw a
// pixel of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Draws kept in the order they were made and drawn together later. With threads the targets are cut
// into bands of rows; each thread takes a band and draws every kept draw that reaches it, in order,
// so every pixel sees the same writes in the same order as one thread alone would make them, and a
// frame of many small draws is shared out as well as one large draw. A kept draw holds copies of its
// state and vertices, but the pixels it reads and writes (targets, depth, texels) must stay where
// they are, unchanged by anyone else, until Draw.
class RasterQueue {
public:
    // Bands of rows for threads, or one band over everything; taken when the queue is empty.
    void SetBanded(bool banded);

    // Room for the vertices of the next draws, which number their corners from the first of these.
    // Valid until the next call.
    RasterVertex* AddVertices(int count);
    // Triangles of the last added vertices: corners in threes (null: the vertices in order).
    void AddTriangles(const RasterTarget& target, const RasterState& state, const uint16_t* corners, int cornerCount);
    // Lines through the last added vertices, in pairs or one strip.
    void AddLines(const RasterTarget& target, const RasterState& state, int vertexCount, bool strip);
    // Fills the target's clip rectangle, as ClearTarget.
    void AddClear(const RasterTarget& target, bool clearColour, uint32_t argb, bool clearZ, float z, uint8_t stencil);

    // Draws everything kept, on the caller and the threads, and empties the queue.
    void Draw(RasterThreads* threads);
    bool Empty() const { return commands_.empty(); }
    // Bytes held by the kept draws.
    size_t Bytes() const;

private:
    struct Command {
        enum Kind : uint8_t { TRIANGLES, LINES, CLEAR } kind;
        bool clearColour, clearZ;
        uint8_t stencil;
        uint32_t state; // in states_
        uint32_t argb;
        float z;
        RasterTarget target;
    };
    // A triangle's or a line's vertices; an entry with a == kCommand starts the entries of command b.
    struct Entry {
        uint32_t a, b, c;
    };
    static constexpr uint32_t kCommand = 0xFFFFFFFFu;

    uint32_t AddCommand(const Command& command, const RasterState* state);
    // Files the entry (null: the command alone) under the bands of rows top..bottom-1, each band's
    // work counted as the rows it gets times columns.
    void Bin(uint32_t command, int top, int bottom, const Entry* entry, int columns);
    void DrawBand(int band);
    size_t FindCovered(int band, size_t start, const Command& clear, std::vector<uint8_t>& cover, int& pitch) const;

    int bandShift_ = 30;
    uint32_t vertexBase_ = 0;
    int64_t pixels_ = 0; // reached by the kept draws, by their triangles' boxes
    std::vector<RasterVertex> vertices_;
    std::vector<RasterState> states_;
    std::vector<Command> commands_;
    std::vector<std::vector<Entry>> bins_;
    std::vector<uint32_t> binCommand_; // the command of each band's last entry
    std::vector<int64_t> binWork_;     // the pixels each band is to draw, roughly
    std::vector<int> order_;           // the bands, most work first
    int bandsUsed_ = 0;
};

// Draws at once, through a queue of their own. With threads, the target is cut into bands of rows
// dealt out to the threads in turn; each thread draws the triangles that reach its bands, in their
// order, so every pixel comes out as one thread alone would draw it.
void RasterizeTriangles(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                        const uint16_t* indices, int indexCount, RasterThreads* threads = nullptr);
void RasterizeTriangleList(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                           int vertexCount, RasterThreads* threads = nullptr);
void RasterizeLines(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices, int vertexCount,
                    bool strip);
// Fills the clip rectangle: colour (ARGB) and/or depth (0..1).
void ClearTarget(const RasterTarget& target, bool clearColour, uint32_t argb, bool clearZ, float z, uint8_t stencil,
                 RasterThreads* threads = nullptr);
