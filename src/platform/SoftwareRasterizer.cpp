#include "platform/SoftwareRasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
// The pixels are compiled twice: for every x86-64 processor (SSE2), and for those with AVX2, chosen
// when the program starts from what the processor reports.
#include <immintrin.h>
#define BRANTOVELLE_RASTER_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/raster/RasterThreads.h"
namespace {

// Texture coordinates travel in fixed point (the coordinate times 2^24), so that every path that
// samples a texel at a pixel finds the same one.
constexpr float kCoordinateOne = 16777216.0f;
constexpr int kCoordinateBits = 24;

struct Rgba {
    int r, g, b, a;
};

inline Rgba Unpack(uint32_t c)
{
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF),
            static_cast<int>(c >> 24)};
}

// x y / 255, rounded, for 0..255 operands.
inline int Mul255(int x, int y)
{
    int p = x * y + 128;
    return (p + (p >> 8)) >> 8;
}

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Clamps before a conversion to an integer; not a number becomes the lower bound.
inline float Bound(float f, float lo, float hi)
{
#if defined(__SSE2__)
    // Without branches: max gives its second operand when the first is not a number. (A bound of 0
    // may turn -0 into +0, which converts to the same integer.)
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(f), _mm_set_ss(lo)), _mm_set_ss(hi)));
#else
    return f >= lo ? (f <= hi ? f : hi) : lo;
#endif
}

inline int FastFloor(float f)
{
    f = Bound(f, -1.0e9f, 1.0e9f);
    int i = static_cast<int>(f);
    return i - (f < static_cast<float>(i) ? 1 : 0);
}

inline int Wrap(int i, int size) { return (size & (size - 1)) == 0 ? (i & (size - 1)) : ((i % size) + size) % size; }

// A texel index of any value brought onto the texture's side by its addressing mode.
inline int Address(int i, int size, RasterAddress mode)
{
    switch (mode) {
    case RasterAddress::CLAMP: return i < 0 ? 0 : (i >= size ? size - 1 : i);
    case RasterAddress::MIRROR: {
        const int period = Wrap(i, 2 * size);
        return period < size ? period : 2 * size - 1 - period;
    }
    default: return Wrap(i, size);
    }
}

inline bool WrapsWithMasks(const RasterTexture& t)
{
    return t.powerOfTwo && t.addressU == RasterAddress::WRAP && t.addressV == RasterAddress::WRAP;
}


bool Compare(uint32_t func, uint32_t value, uint32_t reference)
{
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < reference;
    case D3DCMP_EQUAL: return value == reference;
    case D3DCMP_LESSEQUAL: return value <= reference;
    case D3DCMP_GREATER: return value > reference;
    case D3DCMP_NOTEQUAL: return value != reference;
    case D3DCMP_GREATEREQUAL: return value >= reference;
    default: return true;
    }
}


// The alphas (0..255) that pass an alpha test: those in lo..hi, or with invert those outside it. Every
// comparison passes such a set, so a pixel tests its alpha in two comparisons whatever the function.
struct AlphaRange {
    int lo = 0, hi = 255;
    bool invert = false;

    bool Passes(int a) const { return (a >= lo && a <= hi) != invert; }
};

AlphaRange AlphaRangeOf(uint32_t func, uint32_t reference)
{
    // Alphas run 0..255: a reference past them lets every one pass or none.
    const int r = static_cast<int>(std::min<uint32_t>(reference, 256));
    switch (func) {
    case D3DCMP_NEVER: return {256, -1, false};
    case D3DCMP_LESS: return {0, r - 1, false};
    case D3DCMP_EQUAL: return {r, r, false};
    case D3DCMP_LESSEQUAL: return {0, r, false};
    case D3DCMP_GREATER: return {r + 1, 255, false};
    case D3DCMP_NOTEQUAL: return {r, r, true};
    case D3DCMP_GREATEREQUAL: return {r, 255, false};
    default: return {0, 255, false};
    }
}

// The stage set-ups that nearly every draw uses get a direct path.
enum class ShaderKind : uint8_t { GENERIC, DIFFUSE, TEXTURE_MODULATE };
enum class AlphaKind : uint8_t { DIFFUSE, TEXTURE, MODULATE };

struct Shader {
    ShaderKind kind = ShaderKind::GENERIC;
    AlphaKind alpha = AlphaKind::DIFFUSE;
};

bool IsDiffuseArg(uint32_t arg) { return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT; }

Shader ChooseShader(const RasterState& st)
{
    Shader sh;
    if (st.stageCount == 0) {
        sh.kind = ShaderKind::DIFFUSE;
        return sh;
    }
    if (st.stageCount != 1)
        return sh;
    const RasterStage& s = st.stages[0];
    AlphaKind alpha;
    if (s.alphaOp == D3DTOP_DISABLE || (s.alphaOp == D3DTOP_SELECTARG1 && IsDiffuseArg(s.alphaArg1)) ||
        (s.alphaOp == D3DTOP_SELECTARG2 && IsDiffuseArg(s.alphaArg2)))
        alpha = AlphaKind::DIFFUSE;
    else if ((s.alphaOp == D3DTOP_SELECTARG1 && s.alphaArg1 == D3DTA_TEXTURE) ||
             (s.alphaOp == D3DTOP_SELECTARG2 && s.alphaArg2 == D3DTA_TEXTURE))
        alpha = AlphaKind::TEXTURE;
    else if (s.alphaOp == D3DTOP_MODULATE && ((s.alphaArg1 == D3DTA_TEXTURE && IsDiffuseArg(s.alphaArg2)) ||
                                             (s.alphaArg2 == D3DTA_TEXTURE && IsDiffuseArg(s.alphaArg1))))
        alpha = AlphaKind::MODULATE;
    else
        return sh;
    const bool colourDiffuse = (s.colourOp == D3DTOP_SELECTARG1 && IsDiffuseArg(s.colourArg1)) ||
                               (s.colourOp == D3DTOP_SELECTARG2 && IsDiffuseArg(s.colourArg2));
    const bool colourModulate = s.colourOp == D3DTOP_MODULATE &&
                                ((s.colourArg1 == D3DTA_TEXTURE && IsDiffuseArg(s.colourArg2)) ||
                                 (s.colourArg2 == D3DTA_TEXTURE && IsDiffuseArg(s.colourArg1)));
    if (colourDiffuse && alpha == AlphaKind::DIFFUSE) {
        sh.kind = ShaderKind::DIFFUSE;
    } else if (colourModulate) {
        sh.kind = ShaderKind::TEXTURE_MODULATE;
        sh.alpha = alpha;
    }
    return sh;
}

// The colour buffer's pixels.
struct Pixel565 {
    using Type = uint16_t;
    static Rgba Read(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
    }
    static void Write(uint8_t* p, const Rgba& c)
    {
        const uint16_t v = static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
        std::memcpy(p, &v, 2);
    }
    // The pixel as an ARGB word, and the same write from one.
    static uint32_t ReadPacked(const uint8_t* p)
    {
        const Rgba c = Read(p);
        return 0xFF000000u | (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | static_cast<uint32_t>(c.b);
    }
    static void WritePacked(uint8_t* p, uint32_t argb)
    {
        const uint16_t v = static_cast<uint16_t>(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
        std::memcpy(p, &v, 2);
    }
    static constexpr int kBytes = 2;
};

struct Pixel8888 {
    static Rgba Read(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return Unpack(v);
    }
    static void Write(uint8_t* p, const Rgba& c)
    {
        const uint32_t v = (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
                           (static_cast<uint32_t>(c.g) << 8) | static_cast<uint32_t>(c.b);
        std::memcpy(p, &v, 4);
    }
    static uint32_t ReadPacked(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void WritePacked(uint8_t* p, uint32_t argb) { std::memcpy(p, &argb, 4); }
    static constexpr int kBytes = 4;
};

// The depth buffer's values: 16 bits, or 24 bits in the top of 32 (stencil below).
struct Depth16 {
    static uint32_t Quantise(float z) { return static_cast<uint32_t>(Bound(z, 0.0f, 1.0f) * 65535.0f); }
    static uint32_t Read(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    static void Write(uint8_t* p, uint32_t z)
    {
        const uint16_t v = static_cast<uint16_t>(z);
        std::memcpy(p, &v, 2);
    }
    static constexpr int kBytes = 2;
    // Spans step the depth in fixed point with this many fraction bits.
    static constexpr int kFractionBits = 16;
    static constexpr float kScale = 65535.0f;
    static constexpr float kFraction = 65536.0f;
};

struct Depth32 {
    static uint32_t Quantise(float z)
    {
        // Truncated: depth 1.0 gives exactly the largest 24-bit value, never more.
        return static_cast<uint32_t>(Bound(z, 0.0f, 1.0f) * 16777215.0f);
    }
    static uint32_t Read(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v >> 8;
    }
    static void Write(uint8_t* p, uint32_t z)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = (z << 8) | (v & 0xFF);
        std::memcpy(p, &v, 4);
    }
    static constexpr int kBytes = 4;
    static constexpr int kFractionBits = 8;
    static constexpr float kScale = 16777215.0f;
    static constexpr float kFraction = 256.0f;
};


// Threads share a frame in bands of this many rows (a power of two), each band taken by the next
// thread that is free.
constexpr int kBandShift = 5;
// A draw that reaches fewer pixels than this (by its triangles' boxes) is drawn by the caller alone:
// waking the threads would cost more than it saves.
constexpr int64_t kThreadedDrawPixels = 16384;

inline int CeilRow(float f)
{
    f = Bound(f, -1.0e6f, 1.0e6f);
    const int i = static_cast<int>(f);
    return i + (f > static_cast<float>(i) ? 1 : 0);
}

// Four values of CeilRow at once, each exactly as CeilRow finds it.
struct Ceilings {
    int v[4];
};
inline Ceilings CeilRows(float a, float b, float c, float d)
{
    Ceilings out;
#if defined(__SSE2__)
    // max gives its second operand for not a number, as Bound does.
    const __m128 f = _mm_min_ps(_mm_max_ps(_mm_setr_ps(a, b, c, d), _mm_set1_ps(-1.0e6f)), _mm_set1_ps(1.0e6f));
    const __m128i i = _mm_cvttps_epi32(f);
    // A true comparison is minus one: up by one where the truncation went down.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.v),
                     _mm_sub_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(f, _mm_cvtepi32_ps(i)))));
#else
    out = {{CeilRow(a), CeilRow(b), CeilRow(c), CeilRow(d)}};
#endif
    return out;
}

// The columns [xStart, xEnd) of pixel centres inside a triangle on a row.
struct Row {
    int xStart, xEnd;
};

// The rows of pixel centres inside a triangle, [first, end), and the columns of each. Found once when
// the triangle is filed, and shared by every band of rows it reaches.
class TriangleRows {
public:
    int first = 0, end = 0;
    float area = 0.0f;

    // False when the triangle draws no pixel: no area, turned away, or no pixel centre inside the
    // target's clip. columns gets the width of its box inside the clip, at least one.
    bool SetUp(const RasterTarget& target, uint32_t cull, const RasterVertex& v0, const RasterVertex& v1,
               const RasterVertex& v2, int& columns)
    {
        area = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
        if (!(area != 0.0f) || !std::isfinite(area))
            return false;
        // On the screen (y down) a positive area runs clockwise.
        if ((cull == D3DCULL_CW && area > 0.0f) || (cull == D3DCULL_CCW && area < 0.0f))
            return false;

        // Sort by y for the edges, corners of equal height keeping their order: each corner's place
        // is the count of those that go before it (the ones above it, and the earlier ones at its
        // height). Found without branches: which corner is the higher is as good as random from one
        // small triangle to the next, and a guess that fails costs more than the counting.
        const int below10 = v1.y < v0.y, below21 = v2.y < v1.y, below20 = v2.y < v0.y;
        const RasterVertex* p[3];
        p[below10 + below20] = &v0;
        p[1 - below10 + below21] = &v1;
        p[2 - below20 - below21] = &v2;
        const RasterVertex &top = *p[0], &mid = *p[1], &bot = *p[2];

        const int clipTop = std::max(0, target.clip.top), clipBottom = std::min(target.height, target.clip.bottom);
        clipLeft_ = std::max(0, target.clip.left);
        clipRight_ = std::min(target.width, target.clip.right);
        // The first and the last rows, and the box's columns, in one go.
        const Ceilings c = CeilRows(top.y, bot.y, std::min({v0.x, v1.x, v2.x}), std::max({v0.x, v1.x, v2.x}));
        const int yStart = std::max(clipTop, c.v[0]);
        end = std::min(clipBottom, c.v[1]);
        columns = std::max(1, std::min(clipRight_, c.v[3]) - std::max(clipLeft_, c.v[2]));
        // Every edge is evaluated by the same expression from its upper end, so two triangles that
        // share an edge agree on it to the last bit and the fill rule leaves neither gap nor overlap.
        if (!(bot.y > top.y) || yStart >= end)
            return false; // no row of pixels
        topX_ = top.x;
        topY_ = top.y;
        midX_ = mid.x;
        midY_ = mid.y;
#if defined(__SSE2__)
        // The three slopes in one division; an edge without height has none.
        const __m128 slopes = _mm_div_ps(_mm_setr_ps(bot.x - top.x, mid.x - top.x, bot.x - mid.x, 0.0f),
                                         _mm_setr_ps(bot.y - top.y, mid.y - top.y, bot.y - mid.y, 1.0f));
        alignas(16) float slope[4];
        _mm_store_ps(slope, slopes);
        longSlope_ = slope[0];
        upperSlope_ = mid.y > top.y ? slope[1] : 0.0f;
        lowerSlope_ = bot.y > mid.y ? slope[2] : 0.0f;
#else
        longSlope_ = (bot.x - top.x) / (bot.y - top.y);
        upperSlope_ = mid.y > top.y ? (mid.x - top.x) / (mid.y - top.y) : 0.0f;
        lowerSlope_ = bot.y > mid.y ? (bot.x - mid.x) / (bot.y - mid.y) : 0.0f;
#endif
        midOnLeft_ = mid.x < top.x + (mid.y - top.y) * longSlope_;
        // Most triangles of a far figure cover no pixel centre at all: they are never filed. The
        // columns of the rows looked at last are kept for the drawer, which starts with them.
        first = FirstFrom(yStart, end, &groupY_, group_);
        return first < end;
    }

    // The columns of row y: from the rows that SetUp found last when y is one of them (the rows are
    // the same whichever group of four they are found in: each lane takes its own row alone).
    // Returns the first row of the four found.
    int Group(int y, Row out[4]) const
    {
        if (y >= groupY_ && y < groupY_ + 4) {
            std::memcpy(out, group_, sizeof(group_));
            return groupY_;
        }
        At4(y, out);
        return y;
    }

    Row At(int y) const
    {
        Row row[4];
        At4(y, row);
        return row[0];
    }

    // The rows y..y+3 into out, found together, each as the scalar expressions give it.
    void At4(int y, Row out[4]) const
    {
#if defined(__SSE2__)
        __m128i starts, ends;
        Columns(y, starts, ends);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(starts, ends));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi32(starts, ends));
#else
        for (int k = 0; k < 4; ++k) {
            const float fy = static_cast<float>(y + k);
            const float xLong = topX_ + (fy - topY_) * longSlope_;
            const float xShort = fy < midY_ ? topX_ + (fy - topY_) * upperSlope_ : midX_ + (fy - midY_) * lowerSlope_;
            const float xl = midOnLeft_ ? xShort : xLong, xr = midOnLeft_ ? xLong : xShort;
            out[k] = Row{std::max(clipLeft_, CeilRow(xl)), std::min(clipRight_, CeilRow(xr))};
        }
#endif
    }

    // The first row from y on, before last, that holds a pixel centre (last when none does). With
    // found, the four rows looked at last go there (from foundY on).
    int FirstFrom(int y, int last, int* foundY = nullptr, Row found[4] = nullptr) const
    {
        for (; y < last; y += 4) {
#if defined(__SSE2__)
            __m128i starts, ends;
            Columns(y, starts, ends);
            const int held = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(starts, ends))) &
                             ((1 << std::min(4, last - y)) - 1);
            if (held != 0) {
                if (found != nullptr) {
                    *foundY = y;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(found), _mm_unpacklo_epi32(starts, ends));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(found + 2), _mm_unpackhi_epi32(starts, ends));
                }
                return y + __builtin_ctz(static_cast<unsigned>(held));
            }
#else
            Row rows[4];
            At4(y, rows);
            for (int k = 0; k < std::min(4, last - y); ++k)
                if (rows[k].xStart < rows[k].xEnd) {
                    if (found != nullptr) {
                        *foundY = y;
                        std::copy(rows, rows + 4, found);
                    }
                    return y + k;
                }
#endif
        }
        return last;
    }

private:
#if defined(__SSE2__)
    // The first and the end columns of rows y..y+3, one row a lane.
    void Columns(int y, __m128i& starts, __m128i& ends) const
    {
        const __m128 fy = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y), _mm_setr_epi32(0, 1, 2, 3)));
        const __m128 fromTop = _mm_sub_ps(fy, _mm_set1_ps(topY_));
        const __m128 topX = _mm_set1_ps(topX_);
        const __m128 xLong = _mm_add_ps(topX, _mm_mul_ps(fromTop, _mm_set1_ps(longSlope_)));
        const __m128 upper = _mm_add_ps(topX, _mm_mul_ps(fromTop, _mm_set1_ps(upperSlope_)));
        const __m128 lower =
            _mm_add_ps(_mm_set1_ps(midX_), _mm_mul_ps(_mm_sub_ps(fy, _mm_set1_ps(midY_)), _mm_set1_ps(lowerSlope_)));
        const __m128 aboveMid = _mm_cmplt_ps(fy, _mm_set1_ps(midY_));
        const __m128 xShort = _mm_or_ps(_mm_and_ps(aboveMid, upper), _mm_andnot_ps(aboveMid, lower));
        // The side of the middle corner by a mask rather than a branch (it changes from one triangle
        // to the next as often as not).
        const __m128 left = _mm_castsi128_ps(_mm_set1_epi32(-static_cast<int>(midOnLeft_)));
        const __m128 xl = _mm_or_ps(_mm_and_ps(left, xShort), _mm_andnot_ps(left, xLong));
        const __m128 xr = _mm_or_ps(_mm_and_ps(left, xLong), _mm_andnot_ps(left, xShort));
        const auto ceilings = [](__m128 f) {
            f = _mm_min_ps(_mm_max_ps(f, _mm_set1_ps(-1.0e6f)), _mm_set1_ps(1.0e6f));
            const __m128i i = _mm_cvttps_epi32(f);
            return _mm_sub_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(f, _mm_cvtepi32_ps(i))));
        };
        // Bounded by the clip: the larger and the smaller of two integers by a comparison, which
        // SSE2 lacks as one operation.
        const __m128i clipLeft = _mm_set1_epi32(clipLeft_), clipRight = _mm_set1_epi32(clipRight_);
        const __m128i xs = ceilings(xl), xe = ceilings(xr);
        const __m128i less = _mm_cmplt_epi32(xs, clipLeft), more = _mm_cmpgt_epi32(xe, clipRight);
        starts = _mm_or_si128(_mm_and_si128(less, clipLeft), _mm_andnot_si128(less, xs));
        ends = _mm_or_si128(_mm_and_si128(more, clipRight), _mm_andnot_si128(more, xe));
    }
#endif

    float topX_ = 0.0f, topY_ = 0.0f, midX_ = 0.0f, midY_ = 0.0f;
    float longSlope_ = 0.0f, upperSlope_ = 0.0f, lowerSlope_ = 0.0f;
    int clipLeft_ = 0, clipRight_ = 0;
    bool midOnLeft_ = false;
    int groupY_ = 0;
    Row group_[4]; // rows groupY_.. as FirstFrom found them in SetUp, once it found one
};


} // namespace

// The pixels for every x86-64 processor.
namespace raster_sse2 {
namespace {
#include "platform/raster/RasterPixels.inl"
} // namespace
} // namespace raster_sse2

#if defined(BRANTOVELLE_RASTER_AVX2)
// The same pixels for processors with AVX2 and FMA. Every function of the namespace is compiled for
// them, the templates of the standard library that it calls are not, so the program still runs on
// any x86-64 processor. The build keeps products and sums apart (no contraction), so no float
// changes.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace raster_avx2 {
namespace {
#define RASTER_WIDE_PIXELS 1
#include "platform/raster/RasterPixels.inl"
#undef RASTER_WIDE_PIXELS
} // namespace
} // namespace raster_avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace {

RasterPath BestRasterPath()
{
#if defined(BRANTOVELLE_RASTER_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return RasterPath::AVX2;
#endif
    return RasterPath::SSE2;
}

std::atomic<RasterPath>& PathInUse()
{
    static std::atomic<RasterPath> path{BestRasterPath()};
    return path;
}

// The drawer of the target's formats on the path in use.
template <class Fn>
void WithDrawer(const RasterTarget& target, const RasterState& state, Fn fn)
{
#if defined(BRANTOVELLE_RASTER_AVX2)
    if (PathInUse().load(std::memory_order_relaxed) == RasterPath::AVX2) {
        raster_avx2::WithDrawer(target, state, fn);
        return;
    }
#endif
    raster_sse2::WithDrawer(target, state, fn);
}

} // namespace

RasterPath RasterBestPath()
{
    static const RasterPath best = BestRasterPath();
    return best;
}

RasterPath RasterPathInUse() { return PathInUse().load(); }

bool SetRasterPath(RasterPath path)
{
    if (path > RasterBestPath())
        return false;
    PathInUse().store(path);
    return true;
}

void RasterTexture::SetSize(int w, int h)
{
    width = w;
    height = h;
    auto isPowerOfTwo = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
    powerOfTwo = isPowerOfTwo(w) && isPowerOfTwo(h) && w <= (1 << kCoordinateBits) && h <= (1 << kCoordinateBits);
    if (powerOfTwo) {
        widthShift = kCoordinateBits - __builtin_ctz(static_cast<unsigned>(w));
        heightShift = kCoordinateBits - __builtin_ctz(static_cast<unsigned>(h));
    }
}

namespace {

// Clears the clip rectangle on the caller.
// Fills count values of size bytes from p with the value at value: the first written, then the
// written part copied onto the rest, doubling, so the copies run as wide as memcpy goes.
void FillValues(uint8_t* p, int count, const void* value, size_t size)
{
    const size_t total = static_cast<size_t>(count) * size;
    std::memcpy(p, value, size);
    for (size_t filled = size; filled < total;) {
        const size_t n = std::min(filled, total - filled);
        std::memcpy(p + filled, p, n);
        filled += n;
    }
}

void ClearRows(const RasterTarget& target, bool clearColour, uint32_t argb, bool clearZ, float z, uint8_t stencil)
{
    const int left = std::max(0, target.clip.left), right = std::min(target.width, target.clip.right);
    const int top = std::max(0, target.clip.top), bottom = std::min(target.height, target.clip.bottom);
    if (left >= right || top >= bottom)
        return;
    // The pixel and the depth as they are written, once.
    const Rgba c = Unpack(argb);
    uint8_t colour[4], depth[4];
    const bool narrow = target.format == RasterColourFormat::R5G6B5;
    if (narrow)
        Pixel565::Write(colour, c);
    else
        Pixel8888::Write(colour, c);
    if (target.zBytes == 2) {
        Depth16::Write(depth, Depth16::Quantise(z));
    } else {
        const uint32_t v = (Depth32::Quantise(z) << 8) | stencil;
        std::memcpy(depth, &v, 4);
    }
    const size_t colourBytes = narrow ? 2 : 4, depthBytes = target.zBytes == 2 ? 2 : 4;
    for (int y = top; y < bottom; ++y) {
        if (clearColour && target.colour != nullptr)
            FillValues(target.colour + static_cast<size_t>(y) * target.pitch + left * colourBytes, right - left, colour,
                       colourBytes);
        if (clearZ && target.z != nullptr)
            FillValues(target.z + static_cast<size_t>(y) * target.zPitch + left * depthBytes, right - left, depth,
                       depthBytes);
    }
}

} // namespace

namespace {

// Each raster thread's marks of covered pixels, kept between bands.
thread_local std::vector<uint8_t> t_rasterCover;

// An allocator whose vectors leave the room they grow by as it was (a resize costs no clearing),
// for values that are written before they are read.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

bool BlendsWithTarget(const RasterState& s) { return s.blend && !(s.srcBlend == D3DBLEND_ONE && s.destBlend == D3DBLEND_ZERO); }

// A batch is handed to the threads once it holds this many triangles: enough to keep them busy a
// while, few enough that they start early in a frame.
constexpr int64_t kSharedBatchTriangles = 16384;
// A clear and the draws after it that may leave out rows of the first ones (the sky under the
// ground) are kept in one batch, unless they grow past this many triangles.
constexpr int64_t kMaxCoveringTriangles = int64_t{1} << 20;

} // namespace

// The draws of one batch as they were made (commands, vertices, corners, states), then, once filed,
// each band's list of the triangles and lines that reach it. The caller makes a batch, whoever files
// it (a thread, or the caller) finds the rows of every triangle.
struct RasterQueue::Batch {
    struct Command {
        enum Kind : uint8_t { TRIANGLES, LINES, CLEAR } kind;
        bool clearColour, clearZ;
        uint8_t stencil;
        uint32_t state; // in states
        uint32_t argb;
        float z;
        RasterTarget target;
        // Triangles: count of them, their corners from first in corners, numbered from base (first
        // kNoCorners: base's vertices in threes). Lines: count vertices from base, step apart.
        uint32_t base, first;
        int count, step;
    };
    // A triangle's or a line's vertices, and a triangle's rows in rows; an entry with a == kCommand
    // starts the entries of command b.
    struct Entry {
        uint32_t a, b, c, rows;
    };
    static constexpr uint32_t kCommand = 0xFFFFFFFFu;
    static constexpr uint32_t kNoCorners = 0xFFFFFFFFu;

    int bandShift = 30;
    uint32_t vertexBase = 0;
    int64_t triangles = 0;
    // Vertices are written by the caller as soon as they are added: their room is not cleared first.
    std::vector<RasterVertex, UnclearedAllocator<RasterVertex>> vertices;
    std::vector<uint16_t> corners;
    std::vector<RasterState> states;
    std::vector<Command> commands;
    std::vector<TriangleRows> rows; // of the filed triangles
    // Since the last clear, only draws that may leave out rows of one another were added.
    bool covering = false;
    const uint8_t* coveringColour = nullptr;

    // Drawn as the draws come (one band): the commands before this one are drawn, and the walk of
    // FindCovered from the last clear, followed as far as the draws go (see Settled).
    size_t drawnCommands = 0;
    enum class Window : uint8_t { CLOSED, FIRST, SECOND };
    Window window = Window::CLOSED;
    bool windowHasFirst = false;
    uint32_t windowClear = 0;

    // Made by File.
    bool filed = false;
    int64_t pixels = 0; // reached by the draws, by their triangles' boxes
    std::vector<std::vector<Entry>> bins;
    std::vector<uint32_t> binCommand; // the command of each band's last entry
    std::vector<int64_t> binWork;     // the pixels each band is to draw, roughly
    int bandsUsed = 0;

    bool Empty() const { return commands.empty(); }
    size_t Bytes() const
    {
        return vertices.size() * sizeof(RasterVertex) + corners.size() * sizeof(uint16_t) +
               states.size() * sizeof(RasterState) + commands.size() * sizeof(Command) +
               static_cast<size_t>(triangles) * (sizeof(Entry) + sizeof(TriangleRows));
    }
    void Reset()
    {
        for (int b = 0; b < bandsUsed; ++b) {
            bins[static_cast<size_t>(b)].clear();
            binCommand[static_cast<size_t>(b)] = kCommand;
            binWork[static_cast<size_t>(b)] = 0;
        }
        bandsUsed = 0;
        vertices.clear();
        corners.clear();
        states.clear();
        commands.clear();
        rows.clear();
        vertexBase = 0;
        triangles = 0;
        covering = false;
        coveringColour = nullptr;
        filed = false;
        pixels = 0;
        drawnCommands = 0;
        window = Window::CLOSED;
        windowHasFirst = false;
    }

    // A draw of the last added vertices: count triangles (their corners from first), or count line
    // vertices step apart.
    void AddDraw(Command::Kind kind, const RasterTarget& target, const RasterState& state, int count, uint32_t first,
                 int step)
    {
        Command c{};
        c.kind = kind;
        c.target = target;
        c.base = vertexBase;
        c.first = first;
        c.count = count;
        c.step = step;
        triangles += count;
        AddCommand(c, &state);
    }

    void AddCommand(Command c, const RasterState* state)
    {
        if (state != nullptr) {
            // Draws in a row mostly share their state: it is kept once. The drawers read no stage past
            // the count but the first, so only the fields before the stages and those stages are
            // compared. (Bytes that differ only in padding merely keep a second copy.)
            const size_t used = offsetof(RasterState, stages) +
                                static_cast<size_t>(std::clamp(state->stageCount, 1, 8)) * sizeof(RasterStage);
            if (states.empty() || std::memcmp(&states.back(), state, used) != 0)
                states.push_back(*state);
            c.state = static_cast<uint32_t>(states.size() - 1);
        }
        if (c.kind == Command::CLEAR) {
            covering = true;
            coveringColour = c.target.colour;
        } else if (c.kind != Command::TRIANGLES || c.target.colour != coveringColour ||
                   BlendsWithTarget(states[c.state]) || states[c.state].alphaTest) {
            covering = false;
        }
        commands.push_back(c);
    }

    // Files the entry (null: the command alone) under the bands of rows top..bottom-1, each band's
    // work counted as the rows it gets times columns.
    void Bin(uint32_t command, int top, int bottom, const Entry* entry, int columns)
    {
        const int firstBand = top >> bandShift, lastBand = (bottom - 1) >> bandShift;
        if (lastBand >= bandsUsed) {
            if (bins.size() <= static_cast<size_t>(lastBand)) {
                bins.resize(static_cast<size_t>(lastBand) + 1);
                binCommand.resize(static_cast<size_t>(lastBand) + 1, kCommand);
                binWork.resize(static_cast<size_t>(lastBand) + 1, 0);
            }
            bandsUsed = lastBand + 1;
        }
        pixels += static_cast<int64_t>(bottom - top) * columns;
        for (int band = firstBand; band <= lastBand; ++band) {
            const int rows = std::min(bottom, (band + 1) << bandShift) - std::max(top, band << bandShift);
            // A triangle costs its set-up as well as its pixels.
            binWork[static_cast<size_t>(band)] += static_cast<int64_t>(rows) * columns + 16;
            std::vector<Entry>& bin = bins[static_cast<size_t>(band)];
            if (binCommand[static_cast<size_t>(band)] != command) {
                bin.push_back({kCommand, command, 0, 0});
                binCommand[static_cast<size_t>(band)] = command;
            }
            if (entry != nullptr)
                bin.push_back(*entry);
        }
    }

    // The draws FindCovered takes after a clear: first those that may be left out (they write no
    // depth), then those that leave them out (opaque, passing for certain where they reach).
    static bool SameColour(const RasterTarget& t, const Command& clear)
    {
        return t.colour == clear.target.colour && t.pitch == clear.target.pitch && t.format == clear.target.format;
    }
    bool FirstAfterClear(const Command& c, const Command& clear) const
    {
        if (c.kind != Command::TRIANGLES || !SameColour(c.target, clear))
            return false;
        const RasterState& s = states[c.state];
        return !(c.target.z != nullptr && s.zEnable && s.zWrite);
    }
    bool SecondAfterClear(const Command& c, const Command& clear) const
    {
        if (c.kind != Command::TRIANGLES || !SameColour(c.target, clear))
            return false;
        const RasterState& s = states[c.state];
        if (BlendsWithTarget(s) || s.alphaTest)
            return false;
        const bool tested = c.target.z != nullptr && s.zEnable;
        // A tested pixel passes for certain only against the far depth the clear left.
        const bool clearedFar = clear.clearZ && clear.z >= 1.0f;
        return !tested || (clearedFar && c.target.z == clear.target.z && c.target.zPitch == clear.target.zPitch &&
                           c.target.zBytes == clear.target.zBytes &&
                           (s.zFunc == D3DCMP_LESSEQUAL || s.zFunc == D3DCMP_ALWAYS));
    }

    // For a batch of one band drawn as its draws come, after a command was added: how many of its
    // commands may be drawn now. A clear and the draws after it wait while FindCovered's walk from
    // the clear could still go on past them (their rows may yet be left out, or leave out others);
    // once it has ended, as it ends over the whole batch, they are drawn.
    size_t Settled()
    {
        const size_t last = commands.size() - 1;
        const Command& c = commands[last];
        if (c.kind == Command::CLEAR) {
            window = Window::FIRST;
            windowHasFirst = false;
            windowClear = static_cast<uint32_t>(last);
            return last;
        }
        if (window == Window::CLOSED)
            return commands.size();
        // The walk passes over a draw that reaches no row.
        if (!Reaches(c))
            return drawnCommands;
        const Command& clear = commands[windowClear];
        if (window == Window::FIRST) {
            if (FirstAfterClear(c, clear)) {
                windowHasFirst = true;
                return drawnCommands;
            }
            window = windowHasFirst && SecondAfterClear(c, clear) ? Window::SECOND : Window::CLOSED;
        } else if (!SecondAfterClear(c, clear)) {
            window = Window::CLOSED;
        }
        return window == Window::CLOSED ? commands.size() : drawnCommands;
    }

    // The command's triangles that hold a pixel, in their order: fn(entry, rows, columns), columns the
    // width of the triangle's box inside the clip.
    template <class Fn>
    void ForEachTriangle(const Command& c, Fn&& fn) const
    {
        const RasterVertex* v = vertices.data();
        const uint32_t cull = states[c.state].cull;
        const uint16_t* corner = c.first != kNoCorners ? corners.data() + c.first : nullptr;
        for (int t = 0; t < c.count; ++t) {
            const Entry e = corner != nullptr ? Entry{c.base + corner[3 * t], c.base + corner[3 * t + 1],
                                                      c.base + corner[3 * t + 2], 0}
                                              : Entry{c.base + static_cast<uint32_t>(3 * t),
                                                      c.base + static_cast<uint32_t>(3 * t + 1),
                                                      c.base + static_cast<uint32_t>(3 * t + 2), 0};
            TriangleRows r;
            int columns;
            if (r.SetUp(c.target, cull, v[e.a], v[e.b], v[e.c], columns))
                fn(e, r, columns);
        }
    }
    // The command's lines that may reach a row of the clip: fn(entry, top, bottom), every row the
    // line's pixels could fall on, a row to spare either side (the drawer keeps to its rows).
    template <class Fn>
    void ForEachLine(const Command& c, Fn&& fn) const
    {
        const RasterVertex* v = vertices.data();
        const RasterTarget& target = c.target;
        const int clipTop = std::max(0, target.clip.top), clipBottom = std::min(target.height, target.clip.bottom);
        for (int i = 0; i + 1 < c.count; i += c.step) {
            const Entry e{c.base + static_cast<uint32_t>(i), c.base + static_cast<uint32_t>(i + 1), 0, 0};
            const float y0 = v[e.a].y, y1 = v[e.b].y;
            const int top = std::max(clipTop, CeilRow(std::min(y0, y1)) - 2);
            const int bottom = std::min(clipBottom, CeilRow(std::max(y0, y1)) + 2);
            if (top < bottom)
                fn(e, top, bottom);
        }
    }
    // The rows and the columns a clear is counted as, for the work of the bands: a clear is cheaper
    // per pixel than a draw. False when it clears nothing.
    static bool ClearArea(const Command& c, int& top, int& bottom, int& columns)
    {
        const RasterTarget& target = c.target;
        const int left = std::max(0, target.clip.left), right = std::min(target.width, target.clip.right);
        top = std::max(0, target.clip.top);
        bottom = std::min(target.height, target.clip.bottom);
        columns = std::max(1, (right - left) / 4);
        return top < bottom;
    }

    // Files every triangle and line under the bands of rows it may reach.
    void File()
    {
        for (uint32_t k = 0; k < commands.size(); ++k) {
            const Command& c = commands[k];
            if (c.kind == Command::CLEAR) {
                int top, bottom, columns;
                ClearArea(c, top, bottom, columns);
                Bin(k, top, bottom, nullptr, columns);
            } else if (c.kind == Command::TRIANGLES) {
                ForEachTriangle(c, [&](Entry e, const TriangleRows& r, int columns) {
                    e.rows = static_cast<uint32_t>(rows.size());
                    rows.push_back(r);
                    Bin(k, r.first, r.end, &e, columns);
                });
            } else {
                ForEachLine(c, [&](const Entry& e, int top, int bottom) { Bin(k, top, bottom, &e, 1); });
            }
        }
        filed = true;
    }

    // Whether a command reaches a row: it would have entries once filed.
    bool Reaches(const Command& c) const
    {
        bool any = false;
        if (c.kind == Command::CLEAR) {
            int top, bottom, columns;
            any = ClearArea(c, top, bottom, columns);
        } else if (c.kind == Command::TRIANGLES) {
            // Stops at the first triangle that holds a pixel.
            const RasterVertex* v = vertices.data();
            const uint32_t cull = states[c.state].cull;
            const uint16_t* corner = c.first != kNoCorners ? corners.data() + c.first : nullptr;
            for (int t = 0; t < c.count && !any; ++t) {
                const uint32_t a = corner != nullptr ? c.base + corner[3 * t] : c.base + static_cast<uint32_t>(3 * t);
                const uint32_t b = corner != nullptr ? c.base + corner[3 * t + 1] : a + 1;
                const uint32_t d = corner != nullptr ? c.base + corner[3 * t + 2] : a + 2;
                TriangleRows r;
                int columns;
                any = r.SetUp(c.target, cull, v[a], v[b], v[d], columns);
            }
        } else {
            ForEachLine(c, [&](const Entry&, int, int) { any = true; });
        }
        return any;
    }

    struct BinWalk;
    struct CommandWalk;
    template <class Walk>
    size_t FindCovered(const Walk& walk, size_t start, int first, int end, const Command& clear,
                       std::vector<uint8_t>& cover, int& pitch) const;
    void DrawBand(int band) const;
    void DrawUnfiled(size_t end);
};

// What the threads see of the sealed batches, and how far each band has drawn them.
struct RasterQueue::Sharing {
    struct Job {
        RasterQueue* queue;
        void operator()() { queue->Work(); }
    };
    Job job;
    std::mutex mutex;
    std::condition_variable more; // a batch was sealed or filed, or no more come
    std::vector<Batch*> batches;
    std::vector<uint8_t> filed;   // each batch's
    size_t filing = 0;            // the first batch not yet taken to be filed
    int ready = 0;                // the batches before it are all filed
    std::vector<int> next;        // each band's first batch not yet drawn
    std::vector<uint8_t> busy;    // a thread draws the band
    std::vector<int64_t> pending; // the work of each band's ready batches not yet drawn
    bool closing = false;         // every batch is sealed

    // The filed batches that follow the ready ones become ready, their work the bands'.
    void Advance()
    {
        for (; ready < static_cast<int>(batches.size()) && filed[static_cast<size_t>(ready)]; ++ready) {
            const Batch& b = *batches[static_cast<size_t>(ready)];
            if (next.size() < static_cast<size_t>(b.bandsUsed)) {
                next.resize(static_cast<size_t>(b.bandsUsed), 0);
                busy.resize(static_cast<size_t>(b.bandsUsed), 0);
                pending.resize(static_cast<size_t>(b.bandsUsed), 0);
            }
            for (int band = 0; band < b.bandsUsed; ++band)
                pending[static_cast<size_t>(band)] += b.binWork[static_cast<size_t>(band)];
        }
    }
};

RasterQueue::RasterQueue()
    : sharing_(std::make_unique<Sharing>()), shareSize_(kSharedBatchTriangles)
{
    sharing_->job.queue = this;
}

RasterQueue::~RasterQueue()
{
    // Threads that still draw must be done before the batches go.
    if (threads_ != nullptr)
        Draw(threads_);
}

void RasterQueue::SetBanded(bool banded)
{
    if (Empty())
        bandShift_ = banded ? kBandShift : 30;
}

bool RasterQueue::Empty() const
{
    return sealed_.empty() && (open_ == nullptr || open_->Empty()) && drawnWork_ == 0;
}

RasterQueue::Batch& RasterQueue::Open()
{
    if (open_ == nullptr) {
        if (sealed_.empty())
            started_ = std::chrono::steady_clock::now();
        if (!spare_.empty()) {
            open_ = std::move(spare_.back());
            spare_.pop_back();
        } else {
            open_ = std::make_unique<Batch>();
        }
        open_->bandShift = bandShift_;
    }
    return *open_;
}

RasterVertex* RasterQueue::AddVertices(int count)
{
    Batch& b = Open();
    b.vertexBase = static_cast<uint32_t>(b.vertices.size());
    b.vertices.resize(b.vertices.size() + static_cast<size_t>(std::max(0, count)));
    return b.vertices.data() + b.vertexBase;
}

void RasterQueue::AddTriangles(const RasterTarget& target, const RasterState& state, const uint16_t* corners,
                               int cornerCount)
{
    const int count = cornerCount / 3;
    if (count <= 0)
        return;
    Batch& b = Open();
    uint32_t first = Batch::kNoCorners;
    if (corners != nullptr) {
        first = static_cast<uint32_t>(b.corners.size());
        b.corners.insert(b.corners.end(), corners, corners + 3 * count);
    }
    b.AddDraw(Batch::Command::TRIANGLES, target, state, count, first, 0);
    DrawSettled();
}

void RasterQueue::AddLines(const RasterTarget& target, const RasterState& state, int vertexCount, bool strip)
{
    if (vertexCount >= 2) {
        Open().AddDraw(Batch::Command::LINES, target, state, vertexCount, 0, strip ? 1 : 2);
        DrawSettled();
    }
}

void RasterQueue::AddClear(const RasterTarget& target, bool clearColour, uint32_t argb, bool clearZ, float z,
                           uint8_t stencil)
{
    const int left = std::max(0, target.clip.left), right = std::min(target.width, target.clip.right);
    const int top = std::max(0, target.clip.top), bottom = std::min(target.height, target.clip.bottom);
    if (left >= right || top >= bottom)
        return;
    Batch::Command c{};
    c.kind = Batch::Command::CLEAR;
    c.target = target;
    c.clearColour = clearColour;
    c.clearZ = clearZ;
    c.argb = argb;
    c.z = z;
    c.stencil = stencil;
    Open().AddCommand(c, nullptr);
    DrawSettled();
}

size_t RasterQueue::Bytes() const { return sealedBytes_ + (open_ != nullptr ? open_->Bytes() : 0); }

// After a clear of colour and depth, draws that write no depth (the sky) are mostly drawn over at once
// by opaque draws that test depth against the far depth of the clear (the ground): wherever those
// reach a pixel, the first of them to reach it passes and writes its colour, whatever was there. The
// rows of the first draws that the second ones reach entirely are left out, which changes no pixel.
// The draws are walked from start in the rows first..end-1, as walk gives them (draws that reach none
// of the rows are not in the walk). Returns the walk's place of the first draw after the first ones
// (start when there are none to leave out), and marks in cover what the second draws reach.
template <class Walk>
size_t RasterQueue::Batch::FindCovered(const Walk& walk, size_t start, int first, int end, const Command& clear,
                                       std::vector<uint8_t>& cover, int& pitch) const
{
    size_t i = start;
    while (i < walk.End() && FirstAfterClear(walk.At(i), clear))
        i = walk.Next(i);
    const size_t coveredEnd = i;
    if (coveredEnd == start || i == walk.End())
        return start;

    const int rowCount = std::min(end, clear.target.height) - first;
    if (rowCount <= 0)
        return start;
    pitch = clear.target.width;
    cover.assign(static_cast<size_t>(rowCount) * static_cast<size_t>(pitch), 0);
    bool any = false;
    while (i < walk.End() && SecondAfterClear(walk.At(i), clear)) {
        const Command& c = walk.At(i);
        const RasterState& s = states[c.state];
        const bool tested = c.target.z != nullptr && s.zEnable;
        const RECT limit = tested ? clear.target.clip : RECT{0, 0, c.target.width, c.target.height};
        WithDrawer(c.target, s, [&](auto& drawer) {
            drawer.SetRows(first, end);
            walk.Rows(i, [&](const TriangleRows& r) { drawer.Cover(r, cover.data(), pitch, limit); });
        });
        any = true;
        i = walk.Next(i);
    }
    return any ? coveredEnd : start;
}

// A band's filed draws: a place is that of a draw's first entry in the band's list.
struct RasterQueue::Batch::BinWalk {
    const Batch& batch;
    const std::vector<Entry>& bin;

    size_t End() const { return bin.size(); }
    const Command& At(size_t i) const { return batch.commands[bin[i].b]; }
    size_t Next(size_t i) const
    {
        for (++i; i < bin.size() && bin[i].a != kCommand; ++i) {
        }
        return i;
    }
    template <class Fn>
    void Rows(size_t i, Fn&& fn) const
    {
        for (size_t k = i + 1; k < bin.size() && bin[k].a != kCommand; ++k)
            fn(batch.rows[bin[k].rows]);
    }
};

// The draws of a batch that is not filed: a place is a command's, and the walk passes over the
// commands that reach no row.
struct RasterQueue::Batch::CommandWalk {
    const Batch& batch;

    size_t End() const { return batch.commands.size(); }
    const Command& At(size_t k) const { return batch.commands[k]; }
    size_t Next(size_t k) const
    {
        for (++k; k < batch.commands.size() && !batch.Reaches(batch.commands[k]); ++k) {
        }
        return k;
    }
    template <class Fn>
    void Rows(size_t k, Fn&& fn) const
    {
        batch.ForEachTriangle(batch.commands[k], [&](const Entry&, const TriangleRows& r, int) { fn(r); });
    }
};

void RasterQueue::Batch::DrawBand(int band) const
{
    if (band >= bandsUsed)
        return;
    const std::vector<Entry>& bin = bins[static_cast<size_t>(band)];
    const int first = band << bandShift;
    const int end = bandShift >= 30 ? (1 << 30) : first + (1 << bandShift);
    const RasterVertex* v = vertices.data();
    std::vector<uint8_t>& cover = t_rasterCover;
    int coverPitch = 0;
    size_t coveredEnd = 0; // the entries before it are of draws whose covered rows are left out
    size_t i = 0;
    while (i < bin.size()) {
        const Command& command = commands[bin[i].b];
        ++i;
        if (command.kind == Command::CLEAR) {
            RasterTarget part = command.target;
            part.clip.top = std::max(part.clip.top, first);
            part.clip.bottom = std::min(part.clip.bottom, end);
            ClearRows(part, command.clearColour, command.argb, command.clearZ, command.z, command.stencil);
            coveredEnd = FindCovered(BinWalk{*this, bin}, i, first, end, command, cover, coverPitch);
            continue;
        }
        WithDrawer(command.target, states[command.state], [&](auto& drawer) {
            drawer.SetRows(first, end);
            if (i < coveredEnd)
                drawer.SetCovered(cover.data(), coverPitch);
            if (command.kind == Command::TRIANGLES) {
                for (; i < bin.size() && bin[i].a != kCommand; ++i)
                    drawer.Draw(rows[bin[i].rows], v[bin[i].a], v[bin[i].b], v[bin[i].c]);
            } else {
                for (; i < bin.size() && bin[i].a != kCommand; ++i)
                    drawer.Line(v[bin[i].a], v[bin[i].b]);
            }
        });
    }
}

// The commands of a batch of one band not drawn yet, up to end, drawn as they stand without filing
// them first: each triangle's rows are found as it is drawn, in the same order as the band's list
// would give them, and nothing is kept of them. The pixels reached are counted as File counts them.
// The commands drawn before are never of the same walk of FindCovered (see Settled).
void RasterQueue::Batch::DrawUnfiled(size_t end)
{
    constexpr int kFirst = 0, kEnd = 1 << 30;
    const RasterVertex* v = vertices.data();
    const CommandWalk walk{*this};
    std::vector<uint8_t>& cover = t_rasterCover;
    int coverPitch = 0;
    size_t coveredEnd = 0; // the commands before it are draws whose covered rows are left out
    int64_t reached = 0;
    for (size_t k = drawnCommands; k < end; ++k) {
        const Command& command = commands[k];
        if (command.kind == Command::CLEAR) {
            int top, bottom, columns;
            if (!ClearArea(command, top, bottom, columns))
                continue;
            reached += static_cast<int64_t>(bottom - top) * columns;
            ClearRows(command.target, command.clearColour, command.argb, command.clearZ, command.z, command.stencil);
            coveredEnd = FindCovered(walk, walk.Next(k), kFirst, kEnd, command, cover, coverPitch);
            continue;
        }
        WithDrawer(command.target, states[command.state], [&](auto& drawer) {
            drawer.SetRows(kFirst, kEnd);
            if (k < coveredEnd)
                drawer.SetCovered(cover.data(), coverPitch);
            if (command.kind == Command::TRIANGLES) {
                ForEachTriangle(command, [&](const Entry& e, const TriangleRows& r, int columns) {
                    reached += static_cast<int64_t>(r.end - r.first) * columns;
                    drawer.Draw(r, v[e.a], v[e.b], v[e.c]);
                });
            } else {
                ForEachLine(command, [&](const Entry& e, int top, int bottom) {
                    reached += bottom - top;
                    drawer.Line(v[e.a], v[e.b]);
                });
            }
        });
    }
    pixels += reached;
    drawnCommands = end;
}

void RasterQueue::DrawSettled()
{
    Batch& b = *open_;
    if (b.bandShift < 30 || threads_ != nullptr)
        return;
    const size_t end = b.Settled();
    if (end > b.drawnCommands)
        b.DrawUnfiled(end);
    if (b.drawnCommands == b.commands.size()) {
        // Emptied, its room kept; the threads' measure of the frame still counts its work.
        drawnWork_ += b.pixels + 16 * b.triangles;
        b.Reset();
    }
}

void RasterQueue::Share(RasterThreads* threads)
{
    if (threads == nullptr || threads->Width() <= 1 || open_ == nullptr)
        return;
    const Batch& b = *open_;
    if (b.triangles < shareSize_ || (b.covering && b.triangles < kMaxCoveringTriangles))
        return;
    Seal(threads);
}

void RasterQueue::Seal(RasterThreads* threads)
{
    Batch* batch = open_.get();
    sealedBytes_ += batch->Bytes();
    sealed_.push_back(std::move(open_));
    Sharing& s = *sharing_;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.batches.push_back(batch);
        s.filed.push_back(batch->filed ? 1 : 0);
        s.Advance();
    }
    s.more.notify_all();
    if (threads_ == nullptr) {
        threads_ = threads;
        threads_->Start(s.job);
    }
}

// Files the sealed batches in turn, and takes bands with ready batches left to draw, those with the
// most work first, so that no thread is left with a long one at the end; a band is drawn by one
// thread at a time, its batches in order. Returns when no more batches come and none is left to
// file or take.
void RasterQueue::Work()
{
    Sharing& s = *sharing_;
    std::vector<Batch*> taken;
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        while (s.filing < s.batches.size() && s.filed[s.filing])
            ++s.filing;
        if (s.filing < s.batches.size()) {
            const size_t k = s.filing++;
            Batch* batch = s.batches[k];
            lock.unlock();
            batch->File();
            lock.lock();
            s.filed[k] = 1;
            s.Advance();
            lock.unlock();
            s.more.notify_all();
            lock.lock();
            continue;
        }
        const int ready = s.ready;
        int band = -1;
        for (int b = 0; b < static_cast<int>(s.next.size()); ++b) {
            const size_t k = static_cast<size_t>(b);
            if (s.busy[k] || s.next[k] == ready)
                continue;
            if (s.pending[k] == 0)
                s.next[k] = ready; // nothing of the band in the batches since
            else if (band < 0 || s.pending[k] > s.pending[static_cast<size_t>(band)])
                band = b;
        }
        if (band < 0) {
            if (s.closing && s.ready == static_cast<int>(s.batches.size()))
                return;
            s.more.wait(lock);
            continue;
        }
        const size_t k = static_cast<size_t>(band);
        taken.assign(s.batches.begin() + s.next[k], s.batches.begin() + ready);
        s.busy[k] = 1;
        s.pending[k] = 0;
        lock.unlock();
        for (const Batch* batch : taken)
            batch->DrawBand(band);
        lock.lock();
        s.next[k] = ready;
        s.busy[k] = 0;
    }
}

void RasterQueue::Draw(RasterThreads* threads)
{
    const int width = threads != nullptr ? threads->Width() : 1;
    bool drawn = false;
    if (threads_ == nullptr && open_ != nullptr && !open_->Empty()) {
        if (open_->bandShift >= 30) {
            // One band: drawn at once on the caller, without filing.
            open_->DrawUnfiled(open_->commands.size());
            drawn = true;
        } else {
            // Alone, a batch is filed first: a small one is drawn at once on the caller.
            open_->File();
            if (width > 1 && open_->bandsUsed > 1 && open_->pixels >= kThreadedDrawPixels)
                Seal(threads);
        }
    }
    if (threads_ != nullptr) {
        if (open_ != nullptr && !open_->Empty())
            Seal(threads_);
        Sharing& s = *sharing_;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.closing = true;
        }
        s.more.notify_all();
        Work();
        threads_->Join();
        threads_ = nullptr;
        s.batches.clear();
        s.filed.clear();
        s.filing = 0;
        s.ready = 0;
        std::fill(s.next.begin(), s.next.end(), 0);
        std::fill(s.pending.begin(), s.pending.end(), 0);
        s.closing = false;
    } else if (open_ != nullptr && !drawn) {
        for (int b = 0; b < open_->bandsUsed; ++b)
            open_->DrawBand(b);
    }
    sharedBatches_ = static_cast<int>(sealed_.size());
    if (threads != nullptr) {
        // The frame's work: its pixels (by the triangles' boxes) and a set-up's worth per triangle.
        // Small draws, drawn on the caller whatever the width, say nothing of it.
        int64_t work = 0;
        for (const std::unique_ptr<Batch>& batch : sealed_)
            work += batch->pixels + 16 * batch->triangles;
        if (open_ != nullptr)
            work += open_->pixels + 16 * open_->triangles;
        work += drawnWork_;
        if (work >= kThreadedDrawPixels) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
            threads->Measured(width, seconds, static_cast<double>(work));
        }
    }
    drawnWork_ = 0;
    for (std::unique_ptr<Batch>& batch : sealed_)
        Recycle(std::move(batch));
    sealed_.clear();
    sealedBytes_ = 0;
    if (open_ != nullptr)
        Recycle(std::move(open_));
}

void RasterQueue::Recycle(std::unique_ptr<Batch> batch)
{
    // Emptied, with the room kept for the next frame.
    batch->Reset();
    spare_.push_back(std::move(batch));
}

namespace {

// A queue of one draw, drawn at once.
template <class Add>
void DrawAtOnce(RasterThreads* threads, Add add)
{
    RasterQueue queue;
    queue.SetBanded(threads != nullptr && threads->Width() > 1);
    add(queue);
    queue.Draw(threads);
}

} // namespace

void RasterizeTriangles(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                        const uint16_t* indices, int indexCount, RasterThreads* threads)
{
    if (indexCount <= 0)
        return;
    const int vertexCount = *std::max_element(indices, indices + indexCount) + 1;
    DrawAtOnce(threads, [&](RasterQueue& queue) {
        std::copy(vertices, vertices + vertexCount, queue.AddVertices(vertexCount));
        queue.AddTriangles(target, state, indices, indexCount);
    });
}

void RasterizeTriangleList(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                           int vertexCount, RasterThreads* threads)
{
    if (vertexCount <= 0)
        return;
    DrawAtOnce(threads, [&](RasterQueue& queue) {
        std::copy(vertices, vertices + vertexCount, queue.AddVertices(vertexCount));
        queue.AddTriangles(target, state, nullptr, vertexCount);
    });
}

void RasterizeLines(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices, int vertexCount,
                    bool strip)
{
    if (vertexCount <= 0)
        return;
    DrawAtOnce(nullptr, [&](RasterQueue& queue) {
        std::copy(vertices, vertices + vertexCount, queue.AddVertices(vertexCount));
        queue.AddLines(target, state, vertexCount, strip);
    });
}

void ClearTarget(const RasterTarget& target, bool clearColour, uint32_t argb, bool clearZ, float z, uint8_t stencil,
                 RasterThreads* threads)
{
    if (threads == nullptr || threads->Width() <= 1) {
        ClearRows(target, clearColour, argb, clearZ, z, stencil);
        return;
    }
    DrawAtOnce(threads, [&](RasterQueue& queue) { queue.AddClear(target, clearColour, argb, clearZ, z, stencil); });
}
