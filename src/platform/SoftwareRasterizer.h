// The software rasterizer behind the 3D device: triangles and lines of transformed vertices into a
// 16-bit (5-6-5) or 32-bit colour buffer with a 16- or 32-bit z-buffer. Pixel centres lie on integer
// coordinates; edges follow the top-left rule, so triangles that share an edge never both draw a
// pixel of it.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/DDrawTypes.h"

class RasterThreads;

// The instruction sets the pixels are drawn with, narrowest first. Every one draws the same bytes.
enum class RasterPath : uint8_t { SSE2, AVX2 };
// The widest this processor runs, found once.
RasterPath RasterBestPath();
// The one the drawers take: the best unless set.
RasterPath RasterPathInUse();
// Draws from now on with the given path (tests compare them); false, and nothing changes, when the
// processor lacks it.
bool SetRasterPath(RasterPath path);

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
// frame of many small draws is shared out as well as one large draw. The draws are kept in batches:
// once a batch holds enough, Share hands it to the threads, which draw it while the caller goes on
// adding draws to the next one; each band takes the batches in their order. A kept draw holds copies
// of its state and vertices, but the pixels it reads and writes (targets, depth, texels) must stay
// where they are, unchanged by anyone else, until Draw returns. Without bands (one thread) a draw is
// drawn as soon as it is added, while its vertices are still at hand, except after a clear, where the
// draws wait while later ones may still leave out rows of them (the sky under the ground).
class RasterQueue {
public:
    RasterQueue();
    ~RasterQueue(); // draws what is kept
    RasterQueue(const RasterQueue&) = delete;
    RasterQueue& operator=(const RasterQueue&) = delete;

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

    // Hands the draws kept so far to the threads when they make enough work, and returns at once; the
    // threads go on drawing until Draw. The same threads must be given to Draw.
    void Share(RasterThreads* threads);
    // Draws everything kept, on the caller and the threads, and empties the queue.
    void Draw(RasterThreads* threads);
    bool Empty() const;
    // Bytes held by the kept draws.
    size_t Bytes() const;
    // How many batches were handed to the threads before the last Draw.
    int SharedBatches() const { return sharedBatches_; }
    // The triangles (or lines) a batch gathers before Share hands it over.
    void SetShareSize(int64_t triangles) { shareSize_ = triangles; }

private:
    struct Batch;
    struct Sharing;

    Batch& Open();
    void Seal(RasterThreads* threads);
    void Recycle(std::unique_ptr<Batch> batch);
    void Work();
    // One band without threads: draws what the last added command lets be drawn at once.
    void DrawSettled();

    int bandShift_ = 30;
    // Since the first draw kept after the last Draw, for the threads' measure of the frame.
    std::chrono::steady_clock::time_point started_;
    std::unique_ptr<Batch> open_;                 // the batch draws are added to
    std::vector<std::unique_ptr<Batch>> sealed_;  // handed to the threads, in order
    std::vector<std::unique_ptr<Batch>> spare_;   // emptied, their room kept
    size_t sealedBytes_ = 0;
    std::unique_ptr<Sharing> sharing_;            // the threads' view of sealed_
    RasterThreads* threads_ = nullptr;            // drawing since the first batch was sealed
    int sharedBatches_ = 0;
    int64_t shareSize_;
    int64_t drawnWork_ = 0; // of the draws drawn as they came since the last Draw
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
