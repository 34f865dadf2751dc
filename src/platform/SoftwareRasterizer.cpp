#include "platform/SoftwareRasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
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

// Point sampling: the texel under fixed-point coordinates.
inline uint32_t PointTexel(const RasterTexture& t, int64_t u, int64_t v)
{
    if (WrapsWithMasks(t)) {
        const int x = static_cast<int>((u >> t.widthShift) & (t.width - 1));
        const int y = static_cast<int>((v >> t.heightShift) & (t.height - 1));
        return t.texels[y * t.width + x];
    }
    // Coordinates are bounded to +-1e6, so the texel index stays well inside an int after the shift.
    const auto index = [](int64_t c, int size) {
        const int64_t i = (c * size) >> kCoordinateBits;
        return static_cast<int>(std::clamp<int64_t>(i, -(int64_t{1} << 30), int64_t{1} << 30));
    };
    const int x = Address(index(u, t.width), t.width, t.addressU);
    const int y = Address(index(v, t.height), t.height, t.addressV);
    return t.texels[y * t.width + x];
}

// Where a filtered sample falls: the texel up and to the left of the point (before addressing) and
// the weights (0..255) of the texels to its right and below. uScale and vScale are the texture's
// sides over 2^24, which take the fixed-point coordinates to texels in one exact product.
struct FilterTaps {
    int iu, iv, wu, wv;
#if defined(__SSE2__)
    __m128i weights; // wu and wv in the 32-bit lanes 0 and 1, as FilterTexels takes them
#endif
};

[[gnu::always_inline]] inline FilterTaps TapsAt(int64_t fixedU, int64_t fixedV, float uScale, float vScale)
{
#if defined(__SSE2__)
    // Both coordinates at once, each lane as FastFloor and the weight's bound below take it.
    const __m128 f = _mm_sub_ps(_mm_mul_ps(_mm_unpacklo_ps(_mm_cvtsi64_ss(_mm_setzero_ps(), fixedU),
                                                           _mm_cvtsi64_ss(_mm_setzero_ps(), fixedV)),
                                           _mm_setr_ps(uScale, vScale, 0.0f, 0.0f)),
                                _mm_set1_ps(0.5f));
    const __m128 bounded = _mm_min_ps(_mm_max_ps(f, _mm_set1_ps(-1.0e9f)), _mm_set1_ps(1.0e9f));
    const __m128i truncated = _mm_cvttps_epi32(bounded);
    // Minus one where the truncation went up.
    const __m128i floor = _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmplt_ps(bounded, _mm_cvtepi32_ps(truncated))));
    const __m128 fraction = _mm_mul_ps(_mm_sub_ps(f, _mm_cvtepi32_ps(floor)), _mm_set1_ps(256.0f));
    // Bounded: far out, where the floor itself was clamped, the fraction would not fit an int.
    const __m128i weight = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(fraction, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
    return {_mm_cvtsi128_si32(floor), _mm_cvtsi128_si32(_mm_shuffle_epi32(floor, 1)), _mm_cvtsi128_si32(weight),
            _mm_cvtsi128_si32(_mm_shuffle_epi32(weight, 1)), weight};
#else
    const float fu = static_cast<float>(fixedU) * uScale - 0.5f, fv = static_cast<float>(fixedV) * vScale - 0.5f;
    FilterTaps taps;
    taps.iu = FastFloor(fu);
    taps.iv = FastFloor(fv);
    // Bounded: far out, where the floor itself was clamped, the fraction would not fit an int.
    taps.wu = static_cast<int>(Bound((fu - static_cast<float>(taps.iu)) * 256.0f, 0.0f, 255.0f));
    taps.wv = static_cast<int>(Bound((fv - static_cast<float>(taps.iv)) * 256.0f, 0.0f, 255.0f));
    return taps;
#endif
}

// The four texels weighted by the taps, each channel (sum + 2^15) >> 16 of its four products. In
// vector form the channels of a pixel lie in the 16-bit lanes 0-3 in the order of an ARGB word's
// bytes (blue first).
#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128i FilterTexels(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, __m128i weights)
{
    const __m128i zero = _mm_setzero_si128();
    // The upper pair and the lower pair side by side; each row's blend fits 16 bits unsigned (at most
    // 255 x 256), and the column blend is taken in 32 bits from the 16-bit halves of its products. The
    // sum is the four-product sum regrouped, so it is the same to the bit.
    const __m128i left = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(c00)), _mm_cvtsi32_si128(static_cast<int>(c01))), zero);
    const __m128i right = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(c10)), _mm_cvtsi32_si128(static_cast<int>(c11))), zero);
    // Each weight in every 16-bit lane, taken from the vector without a trip through the integer
    // registers.
    const __m128i weights16 = _mm_packs_epi32(weights, weights);
    const __m128i wu = _mm_shuffle_epi32(_mm_shufflelo_epi16(weights16, _MM_SHUFFLE(0, 0, 0, 0)), 0);
    const __m128i wv = _mm_shuffle_epi32(_mm_shufflelo_epi16(weights16, _MM_SHUFFLE(1, 1, 1, 1)), 0);
    const __m128i whole = _mm_set1_epi16(256);
    const __m128i rows = _mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(whole, wu)), _mm_mullo_epi16(right, wu));
    const __m128i columns = _mm_unpacklo_epi64(_mm_sub_epi16(whole, wv), wv);
    const __m128i low = _mm_mullo_epi16(rows, columns), high = _mm_mulhi_epu16(rows, columns);
    const __m128i sum = _mm_add_epi32(_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high));
    const __m128i channels = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(32768)), 16);
    return _mm_packs_epi32(channels, zero);
}

inline Rgba FilteredColour(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int wu, int wv)
{
    const __m128i c = FilterTexels(c00, c10, c01, c11, _mm_setr_epi32(wu, wv, 0, 0));
    return {_mm_extract_epi16(c, 2), _mm_extract_epi16(c, 1), _mm_extract_epi16(c, 0), _mm_extract_epi16(c, 3)};
}
#else
inline Rgba FilteredColour(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, int wu, int wv)
{
    const int w00 = (256 - wu) * (256 - wv), w10 = wu * (256 - wv), w01 = (256 - wu) * wv, w11 = wu * wv;
    auto channel = [&](int shift) {
        const int sum = static_cast<int>((c00 >> shift) & 0xFF) * w00 + static_cast<int>((c10 >> shift) & 0xFF) * w10 +
                        static_cast<int>((c01 >> shift) & 0xFF) * w01 + static_cast<int>((c11 >> shift) & 0xFF) * w11;
        return (sum + 32768) >> 16;
    };
    return {channel(16), channel(8), channel(0), channel(24)};
}
#endif

// The side over 2^24: a product with a power of two, as exact as the quotient and cheaper.
inline float TexelScale(int size) { return static_cast<float>(size) * (1.0f / kCoordinateOne); }

Rgba SampleLevel(const RasterTexture& t, int64_t fixedU, int64_t fixedV)
{
    if (t.texels == nullptr)
        return {255, 255, 255, 255};
    if (!t.linear)
        return Unpack(PointTexel(t, fixedU, fixedV));
    const FilterTaps f = TapsAt(fixedU, fixedV, TexelScale(t.width), TexelScale(t.height));
    const int x0 = Address(f.iu, t.width, t.addressU), x1 = Address(f.iu + 1, t.width, t.addressU);
    const int y0 = Address(f.iv, t.height, t.addressV), y1 = Address(f.iv + 1, t.height, t.addressV);
    return FilteredColour(t.texels[y0 * t.width + x0], t.texels[y0 * t.width + x1], t.texels[y1 * t.width + x0],
                          t.texels[y1 * t.width + x1], f.wu, f.wv);
}

Rgba Sample(const RasterTexture& t, int64_t fixedU, int64_t fixedV)
{
    const Rgba a = SampleLevel(t, fixedU, fixedV);
    if (t.blendLevel == nullptr)
        return a;
    const Rgba b = SampleLevel(*t.blendLevel, fixedU, fixedV);
    const int w = t.blendWeight;
    auto mix = [w](int x, int y) { return x + (((y - x) * w + 128) >> 8); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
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

// One channel of a texture-stage operation.
int Operate(uint32_t op, int a1, int a2, int diffuseA, int textureA, int factorA, int currentA)
{
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return Mul255(a1, a2);
    case D3DTOP_MODULATE2X: return Clamp255(2 * Mul255(a1, a2));
    case D3DTOP_MODULATE4X: return Clamp255(4 * Mul255(a1, a2));
    case D3DTOP_ADD: return Clamp255(a1 + a2);
    case D3DTOP_ADDSIGNED: return Clamp255(a1 + a2 - 128);
    case D3DTOP_ADDSIGNED2X: return Clamp255(2 * (a1 + a2 - 128));
    case D3DTOP_SUBTRACT: return Clamp255(a1 - a2);
    case D3DTOP_ADDSMOOTH: return Clamp255(a1 + a2 - Mul255(a1, a2));
    case D3DTOP_BLENDDIFFUSEALPHA: return Mul255(a1, diffuseA) + Mul255(a2, 255 - diffuseA);
    case D3DTOP_BLENDTEXTUREALPHA: return Mul255(a1, textureA) + Mul255(a2, 255 - textureA);
    case D3DTOP_BLENDFACTORALPHA: return Mul255(a1, factorA) + Mul255(a2, 255 - factorA);
    case D3DTOP_BLENDCURRENTALPHA: return Mul255(a1, currentA) + Mul255(a2, 255 - currentA);
    default: return a1;
    }
}

struct PixelInputs {
    Rgba diffuse;
    Rgba specular;
    int64_t u, v;   // texture coordinates times 2^24
    int64_t u1, v1; // the second set
};

struct StageArgs {
    Rgba diffuse, current, texture, factor, specular;
};

Rgba Argument(uint32_t arg, const StageArgs& s)
{
    Rgba c;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: c = s.diffuse; break;
    case D3DTA_CURRENT: c = s.current; break;
    case D3DTA_TEXTURE: c = s.texture; break;
    case D3DTA_TFACTOR: c = s.factor; break;
    case D3DTA_SPECULAR: c = s.specular; break;
    default: c = s.current; break;
    }
    if (arg & D3DTA_COMPLEMENT)
        c = {255 - c.r, 255 - c.g, 255 - c.b, 255 - c.a};
    if (arg & D3DTA_ALPHAREPLICATE)
        c.r = c.g = c.b = c.a;
    return c;
}

Rgba Combine(const RasterState& st, const PixelInputs& in)
{
    StageArgs s;
    s.diffuse = in.diffuse;
    s.current = in.diffuse;
    s.factor = Unpack(st.textureFactor);
    s.specular = in.specular;
    for (int i = 0; i < st.stageCount; ++i) {
        const RasterStage& stage = st.stages[i];
        s.texture = stage.secondCoordinates ? Sample(stage.texture, in.u1, in.v1) : Sample(stage.texture, in.u, in.v);
        const Rgba c1 = Argument(stage.colourArg1, s), c2 = Argument(stage.colourArg2, s);
        const int ta = s.texture.a, da = s.diffuse.a, fa = s.factor.a, ca = s.current.a;
        Rgba out;
        out.r = Operate(stage.colourOp, c1.r, c2.r, da, ta, fa, ca);
        out.g = Operate(stage.colourOp, c1.g, c2.g, da, ta, fa, ca);
        out.b = Operate(stage.colourOp, c1.b, c2.b, da, ta, fa, ca);
        if (stage.alphaOp == D3DTOP_DISABLE) {
            out.a = s.current.a;
        } else {
            out.a = Operate(stage.alphaOp, Argument(stage.alphaArg1, s).a, Argument(stage.alphaArg2, s).a, da, ta, fa,
                            ca);
        }
        s.current = out;
    }
    return s.current;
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

// A texel times the diffuse colour, with the alpha the stage set-up asks for.
inline Rgba ModulateTexel(const Rgba& t, const Rgba& d, AlphaKind alpha)
{
    const int a = alpha == AlphaKind::DIFFUSE ? d.a : (alpha == AlphaKind::TEXTURE ? t.a : Mul255(t.a, d.a));
    return {Mul255(t.r, d.r), Mul255(t.g, d.g), Mul255(t.b, d.b), a};
}

inline Rgba CombineStages(const RasterState& st, const Shader& sh, const PixelInputs& in)
{
    switch (sh.kind) {
    case ShaderKind::DIFFUSE: return in.diffuse;
    case ShaderKind::TEXTURE_MODULATE: return ModulateTexel(Sample(st.stages[0].texture, in.u, in.v), in.diffuse, sh.alpha);
    default: return Combine(st, in);
    }
}

// One blend factor applied to a channel: source channel s, destination d, alphas sa and da.
int BlendTerm(uint32_t factor, int value, int s, int d, int sa, int da)
{
    switch (factor) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return value;
    case D3DBLEND_SRCCOLOR: return Mul255(value, s);
    case D3DBLEND_INVSRCCOLOR: return Mul255(value, 255 - s);
    case D3DBLEND_SRCALPHA: return Mul255(value, sa);
    case D3DBLEND_INVSRCALPHA: return Mul255(value, 255 - sa);
    case D3DBLEND_DESTALPHA: return Mul255(value, da);
    case D3DBLEND_INVDESTALPHA: return Mul255(value, 255 - da);
    case D3DBLEND_DESTCOLOR: return Mul255(value, d);
    case D3DBLEND_INVDESTCOLOR: return Mul255(value, 255 - d);
    default: return value;
    }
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

// A colour in fog of factor f (0..255, 255 = no fog): fog colour + (colour - fog colour) x factor, one
// product per channel; alpha stays.
inline Rgba Fogged(Rgba c, const Rgba& fogColour, int f)
{
    c.r = Clamp255(fogColour.r + Mul255(c.r - fogColour.r, f));
    c.g = Clamp255(fogColour.g + Mul255(c.g - fogColour.g, f));
    c.b = Clamp255(fogColour.b + Mul255(c.b - fogColour.b, f));
    return c;
}

// The colour of the common cases' pixels along a span: a texel (point-sampled, or filtered from a
// texture that wraps with masks, or white without a texture) times the Gouraud diffuse colour with the
// alpha the stage set-up asks for, then the alpha test, specular, fog and the usual alpha blend. The
// diffuse and specular colours and the fog factor step in 16.16 fixed point (wrapping as unsigned,
// read back as signed and clamped), as the general pixels do, and every product comes out as the
// general pixels' one to the bit.
struct FastOutput {
    AlphaKind alpha;
    bool alphaTest, specular, fog, blend; // blend: source alpha over the inverse source alpha
    uint32_t alphaFunc, alphaRef;
    Rgba fogColour;
};

#if defined(__SSE2__)
// The four channels of a pixel lie side by side in the order of an ARGB word's bytes (blue first), so
// that a texel goes in and the result comes out without shuffles. Products of channels fit 16 bits;
// the fog's signed product is taken in 32 bits (a multiply-add that also adds the rounding).
class FastPixels {
public:
    using Texel = __m128i; // 16-bit lanes 0-3

    // What stays the same over a draw.
    struct Constants {
        __m128i fogColour, diffuseAlphaOne, texelAlphaOne;
        bool fog, alphaTest, specular, blend;
        uint32_t alphaFunc, alphaRef;
    };
    static Constants Prepare(const FastOutput& o)
    {
        Constants k;
        const Rgba& fc = o.fogColour;
        k.fogColour = _mm_setr_epi16(static_cast<int16_t>(fc.b), static_cast<int16_t>(fc.g), static_cast<int16_t>(fc.r),
                                     static_cast<int16_t>(fc.a), 0, 0, 0, 0);
        // The alpha that is not wanted is multiplied by 255, which leaves the other as it is.
        k.diffuseAlphaOne = _mm_setr_epi16(0, 0, 0, o.alpha == AlphaKind::TEXTURE ? 255 : 0, 0, 0, 0, 0);
        k.texelAlphaOne = _mm_setr_epi16(0, 0, 0, o.alpha == AlphaKind::DIFFUSE ? 255 : 0, 0, 0, 0, 0);
        k.fog = o.fog;
        k.alphaTest = o.alphaTest;
        k.specular = o.specular;
        k.blend = o.blend;
        k.alphaFunc = o.alphaFunc;
        k.alphaRef = o.alphaRef;
        return k;
    }

    static Texel Unpacked(uint32_t argb) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(argb)), _mm_setzero_si128()); }
    static Texel Filtered(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, const FilterTaps& f)
    {
        return FilterTexels(c00, c10, c01, c11, f.weights);
    }

    // channel and step as the span keeps them: r, g, b, a, sr, sg, sb, fog.
    FastPixels(const Constants& k, const uint32_t channel[8], const int32_t step[8])
        : k_(k)
    {
        const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
        constexpr int kBgra = _MM_SHUFFLE(3, 0, 1, 2);
        diffuse_ = _mm_shuffle_epi32(load(channel), kBgra);
        diffuseStep_ = _mm_shuffle_epi32(load(step), kBgra);
        // sb, sg, sr, fog.
        extra_ = _mm_shuffle_epi32(load(channel + 4), kBgra);
        extraStep_ = _mm_shuffle_epi32(load(step + 4), kBgra);
    }

    // The pixel of the texel at the current step as an ARGB word, over dest (the target's pixel as an
    // ARGB word) when blending; false when the alpha test rejects it.
    [[gnu::always_inline]] bool Shade(Texel texel, uint32_t dest, uint32_t& argb) const
    {
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
        // Diffuse in lanes 0-3, specular and the fog factor in 4-7, all clamped to 0..255.
        __m128i de = _mm_packs_epi32(_mm_srai_epi32(diffuse_, 16), _mm_srai_epi32(extra_, 16));
        de = _mm_min_epi16(_mm_max_epi16(de, zero), full);
        const __m128i d = _mm_or_si128(de, k_.diffuseAlphaOne);
        const __m128i t = _mm_or_si128(texel, k_.texelAlphaOne);
        // Lanes 4-7 of the texel are zero, so those of the product are too.
        __m128i c = Mul255(t, d);
        if (k_.alphaTest && !Compare(k_.alphaFunc, static_cast<uint32_t>(_mm_extract_epi16(c, 3)), k_.alphaRef))
            return false;
        if (k_.specular)
            c = _mm_min_epi16(_mm_add_epi16(c, _mm_and_si128(_mm_srli_si128(de, 8), _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0))),
                              full);
        if (k_.fog) {
            // (colour - fog colour) x factor + 128 in one multiply-add, then / 255 rounded as Mul255 does.
            // The alpha lane's factor is 255: x times 255 / 255 rounds back to x, so alpha passes.
            const __m128i factor = _mm_insert_epi16(_mm_shufflehi_epi16(de, _MM_SHUFFLE(3, 3, 3, 3)), 255, 7);
            const __m128i x = _mm_unpacklo_epi16(_mm_sub_epi16(c, k_.fogColour), _mm_set1_epi16(1));
            __m128i q = _mm_madd_epi16(x, _mm_unpackhi_epi16(factor, half));
            q = _mm_srai_epi32(_mm_add_epi32(q, _mm_srai_epi32(q, 8)), 8);
            c = _mm_add_epi16(_mm_packs_epi32(q, zero), k_.fogColour);
        }
        if (k_.blend) {
            // Source times its alpha plus the target times the rest; the byte pack clamps the sum.
            const __m128i alpha = _mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 3, 3, 3));
            c = _mm_add_epi16(Mul255(c, alpha), Mul255(Unpacked(dest), _mm_sub_epi16(full, alpha)));
        }
        argb = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(c, c)));
        return true;
    }

    void Step()
    {
        diffuse_ = _mm_add_epi32(diffuse_, diffuseStep_);
        extra_ = _mm_add_epi32(extra_, extraStep_);
    }

private:
    // x y / 255 rounded, lane by lane, for 0..255 operands.
    static __m128i Mul255(__m128i x, __m128i y)
    {
        const __m128i p = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
        return _mm_srli_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), 8);
    }

    Constants k_;
    __m128i diffuse_, diffuseStep_, extra_, extraStep_;
};
#else
class FastPixels {
public:
    using Texel = Rgba;
    using Constants = FastOutput;
    static Constants Prepare(const FastOutput& o) { return o; }
    static Texel Unpacked(uint32_t argb) { return Unpack(argb); }
    static Texel Filtered(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, const FilterTaps& f)
    {
        return FilteredColour(c00, c10, c01, c11, f.wu, f.wv);
    }

    FastPixels(const Constants& k, const uint32_t channel[8], const int32_t step[8])
        : k_(k)
    {
        for (int i = 0; i < 8; ++i) {
            channel_[i] = channel[i];
            step_[i] = step[i];
        }
    }

    bool Shade(const Texel& texel, uint32_t dest, uint32_t& argb) const
    {
        Rgba c = ModulateTexel(texel, Rgba{Value(0), Value(1), Value(2), Value(3)}, k_.alpha);
        if (k_.alphaTest && !Compare(k_.alphaFunc, static_cast<uint32_t>(c.a), k_.alphaRef))
            return false;
        if (k_.specular) {
            c.r = Clamp255(c.r + Value(4));
            c.g = Clamp255(c.g + Value(5));
            c.b = Clamp255(c.b + Value(6));
        }
        if (k_.fog)
            c = Fogged(c, k_.fogColour, Value(7));
        if (k_.blend) {
            const Rgba d = Unpack(dest);
            auto mix = [a = c.a](int s, int t) { return Clamp255(Mul255(s, a) + Mul255(t, 255 - a)); };
            c = {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), mix(c.a, d.a)};
        }
        argb = (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
               (static_cast<uint32_t>(c.g) << 8) | static_cast<uint32_t>(c.b);
        return true;
    }

    void Step()
    {
        for (int i = 0; i < 8; ++i)
            channel_[i] += static_cast<uint32_t>(step_[i]);
    }

private:
    int Value(int i) const { return Clamp255(static_cast<int32_t>(channel_[i]) >> 16); }

    Constants k_;
    uint32_t channel_[8];
    int32_t step_[8];
};
#endif

// Interpolated values of a pixel; each is linear in screen space.
struct Attributes {
    float z, q, uq, vq;     // q = 1/w with perspective, else 1
    float r, g, b, a;       // diffuse
    float sr, sg, sb, fog;  // specular and fog factor
    float uq1, vq1;         // the second coordinate set
    float unused[2] = {};   // four groups of four, which vector code takes a group at a time

    void Add(const Attributes& d)
    {
        z += d.z, q += d.q, uq += d.uq, vq += d.vq;
        r += d.r, g += d.g, b += d.b, a += d.a;
        sr += d.sr, sg += d.sg, sb += d.sb, fog += d.fog;
        uq1 += d.uq1, vq1 += d.vq1;
    }
    [[gnu::always_inline]] static Attributes Of(const RasterVertex& v, bool perspective)
    {
        const float q = perspective ? v.rhw : 1.0f;
        return {v.z,
                q,
                v.u * q,
                v.v * q,
                static_cast<float>((v.diffuse >> 16) & 0xFF),
                static_cast<float>((v.diffuse >> 8) & 0xFF),
                static_cast<float>(v.diffuse & 0xFF),
                static_cast<float>(v.diffuse >> 24),
                static_cast<float>((v.specular >> 16) & 0xFF),
                static_cast<float>((v.specular >> 8) & 0xFF),
                static_cast<float>(v.specular & 0xFF),
                static_cast<float>(v.specular >> 24),
                v.u1 * q,
                v.v1 * q};
    }
};

constexpr int kAttributeCount = sizeof(Attributes) / sizeof(float);
static_assert(sizeof(Attributes) == kAttributeCount * sizeof(float));

inline float* Fields(Attributes& a) { return &a.z; }
inline const float* Fields(const Attributes& a) { return &a.z; }

inline int ChannelOf(float f) { return Clamp255(static_cast<int>(f + 0.5f)); }

// The values at a row's first pixel: a0 + ox dx + oy dy, in that order, for every field.
inline void AttributesAt(Attributes& at, const Attributes& a0, const Attributes& dx, const Attributes& dy, float ox,
                         float oy)
{
#if defined(__SSE2__)
    static_assert(kAttributeCount % 4 == 0);
    const __m128 x = _mm_set1_ps(ox), y = _mm_set1_ps(oy);
    for (int i = 0; i < kAttributeCount; i += 4) {
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(Fields(a0) + i), _mm_mul_ps(x, _mm_loadu_ps(Fields(dx) + i))),
                                    _mm_mul_ps(y, _mm_loadu_ps(Fields(dy) + i)));
        _mm_storeu_ps(Fields(at) + i, v);
    }
#else
    for (int i = 0; i < kAttributeCount; ++i)
        Fields(at)[i] = Fields(a0)[i] + ox * Fields(dx)[i] + oy * Fields(dy)[i];
#endif
}

// The span's starting colour channels (r, g, b, a, sr, sg, sb, fog) in 16.16 fixed point, rounded;
// mask keeps the channels in use (all ones) and zeroes the others.
inline void ChannelsAt(uint32_t channel[8], const Attributes& first, const uint32_t mask[8])
{
    const float* f = Fields(first) + 4;
#if defined(__SSE2__)
    // max(f, lo) gives lo for not a number, as Bound does.
    const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(256.0f), scale = _mm_set1_ps(65536.0f),
                 half = _mm_set1_ps(32768.0f);
    for (int k = 0; k < 8; k += 4) {
        const __m128 bounded = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(f + k), lo), hi);
        const __m128i fixed = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(bounded, scale), half));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(channel + k),
                         _mm_and_si128(fixed, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + k))));
    }
#else
    for (int k = 0; k < 8; ++k)
        channel[k] = static_cast<uint32_t>(static_cast<int32_t>(Bound(f[k], -1.0f, 256.0f) * 65536.0f + 32768.0f)) & mask[k];
#endif
}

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
    // target's clip.
    bool SetUp(const RasterTarget& target, uint32_t cull, const RasterVertex& v0, const RasterVertex& v1,
               const RasterVertex& v2)
    {
        area = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
        if (!(area != 0.0f) || !std::isfinite(area))
            return false;
        // On the screen (y down) a positive area runs clockwise.
        if ((cull == D3DCULL_CW && area > 0.0f) || (cull == D3DCULL_CCW && area < 0.0f))
            return false;

        // Sort by y for the edges.
        const RasterVertex* p[3] = {&v0, &v1, &v2};
        if (p[1]->y < p[0]->y)
            std::swap(p[0], p[1]);
        if (p[2]->y < p[1]->y)
            std::swap(p[1], p[2]);
        if (p[1]->y < p[0]->y)
            std::swap(p[0], p[1]);
        const RasterVertex &top = *p[0], &mid = *p[1], &bot = *p[2];

        const int clipTop = std::max(0, target.clip.top), clipBottom = std::min(target.height, target.clip.bottom);
        clipLeft_ = std::max(0, target.clip.left);
        clipRight_ = std::min(target.width, target.clip.right);
        const int yStart = std::max(clipTop, CeilRow(top.y));
        end = std::min(clipBottom, CeilRow(bot.y));
        // Every edge is evaluated by the same expression from its upper end, so two triangles that
        // share an edge agree on it to the last bit and the fill rule leaves neither gap nor overlap.
        if (!(bot.y > top.y) || yStart >= end)
            return false; // no row of pixels
        topX_ = top.x;
        topY_ = top.y;
        midX_ = mid.x;
        midY_ = mid.y;
        longSlope_ = (bot.x - top.x) / (bot.y - top.y);
        upperSlope_ = mid.y > top.y ? (mid.x - top.x) / (mid.y - top.y) : 0.0f;
        lowerSlope_ = bot.y > mid.y ? (bot.x - mid.x) / (bot.y - mid.y) : 0.0f;
        midOnLeft_ = mid.x < top.x + (mid.y - top.y) * longSlope_;
        // Most triangles of a far figure cover no pixel centre at all: they are never filed.
        first = FirstFrom(yStart, end);
        return first < end;
    }

    Row At(int y) const
    {
        const float fy = static_cast<float>(y);
        const float xLong = topX_ + (fy - topY_) * longSlope_;
        const float xShort = fy < midY_ ? topX_ + (fy - topY_) * upperSlope_ : midX_ + (fy - midY_) * lowerSlope_;
        const float xl = midOnLeft_ ? xShort : xLong, xr = midOnLeft_ ? xLong : xShort;
        return Row{std::max(clipLeft_, CeilRow(xl)), std::min(clipRight_, CeilRow(xr))};
    }

    // The first row from y on, before last, that holds a pixel centre (last when none does).
    int FirstFrom(int y, int last) const
    {
        for (; y < last; ++y) {
            const Row row = At(y);
            if (row.xStart < row.xEnd)
                break;
        }
        return y;
    }

private:
    float topX_ = 0.0f, topY_ = 0.0f, midX_ = 0.0f, midY_ = 0.0f;
    float longSlope_ = 0.0f, upperSlope_ = 0.0f, lowerSlope_ = 0.0f;
    int clipLeft_ = 0, clipRight_ = 0;
    bool midOnLeft_ = false;
};

template <class PixelT, class DepthT>
class TriangleDrawer {
public:
    TriangleDrawer(const RasterTarget& t, const RasterState& s)
        : target_(t), state_(s), shader_(ChooseShader(s)), fogColour_(Unpack(s.fogColour)),
          blending_(s.blend && !(s.srcBlend == D3DBLEND_ONE && s.destBlend == D3DBLEND_ZERO)),
          needTexCoords_(shader_.kind != ShaderKind::DIFFUSE), destHasAlpha_(t.format == RasterColourFormat::A8R8G8B8)
    {
        for (int i = 0; i < s.stageCount; ++i) {
            magLinear_[i] = s.stages[i].texture.linear;
            minLinear_[i] = s.stages[i].texture.linearMin;
            filterPerTriangle_ |= magLinear_[i] != minLinear_[i];
            const RasterTexture& t = s.stages[i].texture;
            if (t.texels != nullptr && t.mipFilter != RasterMipFilter::NONE && t.levelCount > 1) {
                mipPerTriangle_ = true;
                mipBlend_ |= t.mipFilter == RasterMipFilter::LINEAR;
            }
            needSecondCoords_ |= s.stages[i].secondCoordinates;
        }
        // The fast pixels take a texel times the Gouraud diffuse colour, any alpha test, specular and
        // fog, the usual alpha blend and the depth test "less or equal"; the texture is checked per span.
        const bool usualBlend = s.srcBlend == D3DBLEND_SRCALPHA && s.destBlend == D3DBLEND_INVSRCALPHA;
        fastOutput_ = (shader_.kind == ShaderKind::TEXTURE_MODULATE || shader_.kind == ShaderKind::DIFFUSE) &&
                      s.gouraud && s.zFunc == D3DCMP_LESSEQUAL && (!blending_ || usualBlend);
        const bool gouraud = s.gouraud;
        for (int k = 0; k < 4; ++k)
            usedChannel_[k] = gouraud;
        for (int k = 4; k < 7; ++k)
            usedChannel_[k] = gouraud && (s.specular || shader_.kind == ShaderKind::GENERIC);
        usedChannel_[7] = s.fog;
        for (int k = 0; k < 8; ++k)
            channelMask_[k] = usedChannel_[k] ? ~0u : 0u;
        output_ = {s.alphaTest, s.specular, s.fog, blending_, destHasAlpha_, s.zWrite,
                   s.alphaFunc, s.alphaRef, s.srcBlend, s.destBlend, fogColour_};
        fastConstants_ = FastPixels::Prepare({shader_.alpha, s.alphaTest, s.specular, s.fog, blending_, s.alphaFunc, s.alphaRef,
                                              fogColour_});
    }

    // What happens to a pixel after its texture stages. Spans read it from a copy of their own, which
    // the compiler can keep in registers: the drawer's members could be reached by the pixel writes.
    struct OutputState {
        bool alphaTest, specular, fog, blending, destHasAlpha, zWrite;
        uint32_t alphaFunc, alphaRef, srcBlend, destBlend;
        Rgba fogColour;
    };

    // The pixel after its texture stages: alpha test, specular, fog, blending, the writes; false when
    // the pixel is rejected.
    static bool Finish(const OutputState& o, Rgba c, const Rgba& specular, int fog, uint8_t* colour, uint8_t* depth,
                       uint32_t zq)
    {
        if (o.alphaTest && !Compare(o.alphaFunc, static_cast<uint32_t>(c.a), o.alphaRef))
            return false;
        if (o.specular) {
            c.r = Clamp255(c.r + specular.r);
            c.g = Clamp255(c.g + specular.g);
            c.b = Clamp255(c.b + specular.b);
        }
        if (o.fog)
            c = Fogged(c, o.fogColour, fog);
        if (o.blending) {
            const Rgba d = PixelT::Read(colour);
            const Rgba src = c;
            // A target without an alpha channel holds whatever was last written there; it reads as opaque.
            const int da = o.destHasAlpha ? d.a : 255;
            auto mix = [&](int sv, int dv) {
                return Clamp255(BlendTerm(o.srcBlend, sv, sv, dv, src.a, da) + BlendTerm(o.destBlend, dv, sv, dv, src.a, da));
            };
            c = {mix(src.r, d.r), mix(src.g, d.g), mix(src.b, d.b), mix(src.a, d.a)};
        }
        PixelT::Write(colour, c);
        if (depth != nullptr && o.zWrite)
            DepthT::Write(depth, zq);
        return true;
    }

    // One pixel from float attributes (lines).
    bool ShadePixel(const Attributes& at, const Rgba* flatDiffuse, const Rgba* flatSpecular, uint8_t* colour, uint8_t* depth)
    {
        uint32_t zq = 0;
        if (depth != nullptr) {
            zq = DepthT::Quantise(at.z);
            if (!Compare(state_.zFunc, zq, DepthT::Read(depth)))
                return false;
        }
        PixelInputs in;
        in.diffuse = flatDiffuse ? *flatDiffuse : Rgba{ChannelOf(at.r), ChannelOf(at.g), ChannelOf(at.b), ChannelOf(at.a)};
        in.specular = flatSpecular ? *flatSpecular : Rgba{ChannelOf(at.sr), ChannelOf(at.sg), ChannelOf(at.sb), 255};
        const float w = at.q != 0.0f ? 1.0f / at.q : 0.0f;
        in.u = static_cast<int64_t>(Bound(at.uq * w, -1.0e6f, 1.0e6f) * kCoordinateOne);
        in.v = static_cast<int64_t>(Bound(at.vq * w, -1.0e6f, 1.0e6f) * kCoordinateOne);
        in.u1 = static_cast<int64_t>(Bound(at.uq1 * w, -1.0e6f, 1.0e6f) * kCoordinateOne);
        in.v1 = static_cast<int64_t>(Bound(at.vq1 * w, -1.0e6f, 1.0e6f) * kCoordinateOne);
        return Finish(output_, CombineStages(state_, shader_, in), in.specular, ChannelOf(at.fog), colour, depth, zq);
    }

    // The per-triangle fixed-point steps of a span.
    struct SpanSteps {
        int32_t channel[8]; // r, g, b, a, sr, sg, sb, fog in 16.16
        int64_t z;          // depth in the depth format's fixed point
    };

    // One span of pixels: colours, fog and depth step in fixed point from the span's first pixel
    // (clamped where they are read), the texture coordinates exactly every sixteen pixels and
    // linearly between.
    void Span(const Attributes& first, const Attributes& dx, const SpanSteps& steps, int count,
              const Rgba* flatDiffuse, const Rgba* flatSpecular, uint8_t* colour, uint8_t* depth)
    {
        constexpr int kChannels = 8;
        // Unsigned, so that a sliver's extreme steps wrap instead of overflowing; read back as signed
        // and clamped.
        uint32_t channel[kChannels];
        ChannelsAt(channel, first, channelMask_);
        auto value = [&](int k) { return Clamp255(static_cast<int32_t>(channel[k]) >> 16); };
        constexpr float zScale = DepthT::kScale * DepthT::kFraction;
        int64_t z = static_cast<int64_t>(Bound(first.z, -1.0f, 2.0f) * zScale);
        constexpr int64_t zMax = static_cast<int64_t>(DepthT::kScale);

        // Locals, not members, throughout the loop: the pixel writes could reach the drawer's members
        // as far as the compiler knows, and every member read would be repeated after every write.
        const bool needTexCoords = needTexCoords_, needSecondCoords = needSecondCoords_;
        const float dq = dx.q, duq = dx.uq, dvq = dx.vq, duq1 = dx.uq1, dvq1 = dx.vq1;
        int32_t step[kChannels];
        for (int k = 0; k < kChannels; ++k)
            step[k] = steps.channel[k];
        const int64_t zStep = steps.z;

        float q = first.q, uq = first.uq, vq = first.vq, uq1 = first.uq1, vq1 = first.vq1;
        int64_t u = 0, v = 0, du = 0, dv = 0, u1 = 0, v1 = 0, du1 = 0, dv1 = 0;
        int segmentLeft = 0;
        auto texCoordAt = [](float uqv, float qv) {
            return Bound(qv != 0.0f ? uqv / qv : 0.0f, -1.0e6f, 1.0e6f);
        };
        // The coordinates at the start of the next segment: those at the end of the last one.
        float uStart = 0.0f, vStart = 0.0f, sStart = 0.0f, tStart = 0.0f;
        if (needTexCoords) {
            uStart = texCoordAt(uq, q);
            vStart = texCoordAt(vq, q);
            if (needSecondCoords) {
                sStart = texCoordAt(uq1, q);
                tStart = texCoordAt(vq1, q);
            }
        }
        auto nextSegment = [&](int i) {
            segmentLeft = std::min(16, count - i);
            const float u0 = uStart, v0 = vStart;
            if (segmentLeft == 1) {
                // A span's last pixel alone: its coordinates are all it needs, no step to a next one
                // (most spans of a far figure are a pixel or two long).
                u = static_cast<int64_t>(u0 * kCoordinateOne);
                v = static_cast<int64_t>(v0 * kCoordinateOne);
                u1 = static_cast<int64_t>(sStart * kCoordinateOne);
                v1 = static_cast<int64_t>(tStart * kCoordinateOne);
                return;
            }
            const float n = static_cast<float>(segmentLeft);
            q += dq * n;
            uq += duq * n;
            vq += dvq * n;
            uStart = texCoordAt(uq, q);
            vStart = texCoordAt(vq, q);
            u = static_cast<int64_t>(u0 * kCoordinateOne);
            v = static_cast<int64_t>(v0 * kCoordinateOne);
            du = static_cast<int64_t>((uStart - u0) / n * kCoordinateOne);
            dv = static_cast<int64_t>((vStart - v0) / n * kCoordinateOne);
            if (needSecondCoords) {
                const float s0 = sStart, t0 = tStart;
                uq1 += duq1 * n;
                vq1 += dvq1 * n;
                sStart = texCoordAt(uq1, q);
                tStart = texCoordAt(vq1, q);
                u1 = static_cast<int64_t>(s0 * kCoordinateOne);
                v1 = static_cast<int64_t>(t0 * kCoordinateOne);
                du1 = static_cast<int64_t>((sStart - s0) / n * kCoordinateOne);
                dv1 = static_cast<int64_t>((tStart - t0) / n * kCoordinateOne);
            }
        };
        // One pixel pipeline for every span. The common cases (see FastPixels) are the same loop
        // compiled without the per-pixel choices that their set-up has already made, one for each way
        // of reading the texture: none (white), the texel under the point, or four filtered.
        enum : int { kGeneral, kWhite, kPoint, kFiltered };
        auto run = [&](auto modeTag) {
            constexpr int kMode = decltype(modeTag)::value;
            constexpr bool kFast = kMode != kGeneral;
            constexpr bool kTextured = kMode == kPoint || kMode == kFiltered;
            const RasterTexture& t = state_.stages[0].texture;
            const uint32_t* const texels = t.texels;
            const int width = t.width, widthShift = t.widthShift, heightShift = t.heightShift;
            const int widthMask = t.width - 1, heightMask = t.height - 1;
            const float uScale = TexelScale(t.width), vScale = TexelScale(t.height);
            const uint32_t zFunc = state_.zFunc;
            const bool specularChannels = usedChannel_[4];
            // The fast pixels keep their own copy of what they need.
            auto output = [&] {
                if constexpr (kFast)
                    return FastPixels(fastConstants_, channel, step);
                else
                    return output_;
            }();
            const bool zWrite = output_.zWrite, blending = output_.blending;
            const typename FastPixels::Texel white = FastPixels::Unpacked(0xFFFFFFFFu);
            for (int i = 0; i < count;) {
                int n = count - i;
                if (kTextured || (!kFast && needTexCoords)) {
                    nextSegment(i);
                    n = segmentLeft;
                }
                // The segment's pixels step copies of their own, which stay in registers: the pixel
                // writes could reach anything whose address was taken, as far as the compiler knows.
                int64_t zAt = z, uAt = u, vAt = v, u1At = u1, v1At = v1;
                const int64_t uStep = du, vStep = dv, u1Step = du1, v1Step = dv1;
                uint8_t* colourAt = colour;
                uint8_t* depthAt = depth;
                for (int k = 0; k < n; ++k) {
                    const uint32_t zq = static_cast<uint32_t>(std::clamp<int64_t>(zAt >> DepthT::kFractionBits, 0, zMax));
                    const bool visible = kFast ? zq <= DepthT::Read(depthAt)
                                               : (depthAt == nullptr || Compare(zFunc, zq, DepthT::Read(depthAt)));
                    if constexpr (kFast) {
                        if (visible) {
                            typename FastPixels::Texel texel = white;
                            if constexpr (kMode == kFiltered) {
                                const FilterTaps f = TapsAt(uAt, vAt, uScale, vScale);
                                const int x0 = f.iu & widthMask, x1 = (f.iu + 1) & widthMask;
                                const uint32_t* const row0 = texels + (f.iv & heightMask) * width;
                                const uint32_t* const row1 = texels + ((f.iv + 1) & heightMask) * width;
                                texel = FastPixels::Filtered(row0[x0], row0[x1], row1[x0], row1[x1], f);
                            } else if constexpr (kMode == kPoint) {
                                texel = FastPixels::Unpacked(
                                    texels[static_cast<int>((vAt >> heightShift) & heightMask) * width +
                                           static_cast<int>((uAt >> widthShift) & widthMask)]);
                            }
                            uint32_t argb;
                            if (output.Shade(texel, blending ? PixelT::ReadPacked(colourAt) : 0u, argb)) {
                                PixelT::WritePacked(colourAt, argb);
                                if (zWrite)
                                    DepthT::Write(depthAt, zq);
                            }
                        }
                        output.Step();
                    } else {
                        if (visible) {
                            const Rgba diffuse = flatDiffuse == nullptr ? Rgba{value(0), value(1), value(2), value(3)}
                                                                        : *flatDiffuse;
                            Rgba specular{0, 0, 0, 255};
                            if (flatSpecular != nullptr)
                                specular = *flatSpecular;
                            else if (specularChannels)
                                specular = {value(4), value(5), value(6), 255};
                            const Rgba c =
                                CombineStages(state_, shader_, PixelInputs{diffuse, specular, uAt, vAt, u1At, v1At});
                            Finish(output, c, specular, value(7), colourAt, depthAt, zq);
                        }
                        for (int c = 0; c < kChannels; ++c)
                            channel[c] += static_cast<uint32_t>(step[c]);
                    }
                    zAt += zStep;
                    if constexpr (kTextured || !kFast) {
                        uAt += uStep;
                        vAt += vStep;
                    }
                    if constexpr (!kFast) {
                        u1At += u1Step;
                        v1At += v1Step;
                    }
                    colourAt += PixelT::kBytes;
                    if (kFast || depthAt != nullptr)
                        depthAt += DepthT::kBytes;
                }
                z = zAt;
                colour = colourAt;
                depth = depthAt;
                i += n;
            }
        };
        const RasterTexture& texture = state_.stages[0].texture;
        if (!fastOutput_ || depth == nullptr || flatDiffuse != nullptr || texture.blendLevel != nullptr)
            run(std::integral_constant<int, kGeneral>{});
        else if (shader_.kind == ShaderKind::DIFFUSE || texture.texels == nullptr)
            run(std::integral_constant<int, kWhite>{});
        else if (!WrapsWithMasks(texture))
            run(std::integral_constant<int, kGeneral>{});
        else if (texture.linear)
            run(std::integral_constant<int, kFiltered>{});
        else
            run(std::integral_constant<int, kPoint>{});
    }

    // Each mip-mapped stage takes the level whose texels come nearest to one per pixel: the level of
    // detail is half the base-two logarithm of the texel-to-pixel area ratio, over its own coordinates.
    void PickMipLevels(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2, float pixels)
    {
        const float uvFirst = std::fabs((v1.u - v0.u) * (v2.v - v0.v) - (v2.u - v0.u) * (v1.v - v0.v));
        const float uvSecond = std::fabs((v1.u1 - v0.u1) * (v2.v1 - v0.v1) - (v2.u1 - v0.u1) * (v1.v1 - v0.v1));
        for (int i = 0; i < state_.stageCount; ++i) {
            RasterTexture& t = state_.stages[i].texture;
            if (t.texels == nullptr || t.mipFilter == RasterMipFilter::NONE || t.levelCount <= 1)
                continue;
            const RasterMipLevel& top = t.levels[0];
            const float texels = (state_.stages[i].secondCoordinates ? uvSecond : uvFirst) *
                                 static_cast<float>(top.width) * static_cast<float>(top.height);
            const float ratio = texels / pixels;
            const float lod = ratio > 1.0f && std::isfinite(ratio) ? 0.5f * std::log2(ratio) : 0.0f;
            const int last = t.levelCount - 1;
            int level;
            int weight = 0;
            if (t.mipFilter == RasterMipFilter::POINT) {
                level = std::min(last, static_cast<int>(lod + 0.5f));
            } else {
                level = std::min(last, static_cast<int>(lod));
                if (level < last)
                    weight = static_cast<int>((lod - static_cast<float>(level)) * 256.0f);
            }
            auto use = [](RasterTexture& into, const RasterMipLevel& l) {
                into.texels = l.texels;
                into.SetSize(l.width, l.height);
            };
            use(t, t.levels[level]);
            t.blendLevel = nullptr;
            if (weight > 0) {
                blendLevels_[i] = t;
                blendLevels_[i].blendLevel = nullptr;
                use(blendLevels_[i], t.levels[level + 1]);
                t.blendLevel = &blendLevels_[i];
                t.blendWeight = weight;
            }
        }
    }

    // Marks the pixels the triangle covers inside limit in cover (one byte a pixel, pitch bytes a row,
    // its first row the first of the drawer's rows).
    void Cover(const TriangleRows& r, uint8_t* cover, int pitch, const RECT& limit) const
    {
        const int end = std::min({r.end, rowEnd_, static_cast<int>(limit.bottom)});
        for (int y = std::max({r.first, rowFirst_, static_cast<int>(limit.top)}); y < end; ++y) {
            const Row row = r.At(y);
            const int left = std::max(row.xStart, static_cast<int>(limit.left));
            const int right = std::min(row.xEnd, static_cast<int>(limit.right));
            if (left < right)
                std::memset(cover + static_cast<size_t>(y - rowFirst_) * pitch + left, 1, static_cast<size_t>(right - left));
        }
    }

    // Rows whose pixels are all marked in cover (laid out as Cover writes it) are left out: later
    // draws write every one of them before anything reads them. Null: none are.
    void SetCovered(const uint8_t* cover, int pitch)
    {
        covered_ = cover;
        coveredPitch_ = pitch;
    }

    // The triangle's rows within the drawer's; rows is what TriangleRows::SetUp found for the corners.
    void Draw(const TriangleRows& rows, const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2)
    {
        const int yEnd = std::min(rows.end, rowEnd_);
        // A triangle that reaches the rows by its corners may still hold no pixel centre in them: it
        // is left before its set-up.
        const int yFirst = rows.FirstFrom(std::max(rows.first, rowFirst_), yEnd);
        if (yFirst >= yEnd)
            return;
        const float area = rows.area;
        auto rowAt = [&rows](int y) { return rows.At(y); };

        if (filterPerTriangle_) {
            // Minified when the triangle covers more texels than pixels (the first stage's texture decides).
            const RasterTexture& t0 = state_.stages[0].texture;
            const float texels = std::fabs((v1.u - v0.u) * (v2.v - v0.v) - (v2.u - v0.u) * (v1.v - v0.v)) *
                                 static_cast<float>(t0.width) * static_cast<float>(t0.height);
            const bool minified = texels > std::fabs(area);
            for (int i = 0; i < state_.stageCount; ++i)
                state_.stages[i].texture.linear = minified ? minLinear_[i] : magLinear_[i];
        }
        if (mipPerTriangle_)
            PickMipLevels(v0, v1, v2, std::fabs(area));
        const bool perspective = state_.perspective;
        const Attributes a0 = Attributes::Of(v0, perspective), a1 = Attributes::Of(v1, perspective),
                         a2 = Attributes::Of(v2, perspective);
        Attributes dx, dy;
        const float inv = 1.0f / area;
        for (int i = 0; i < kAttributeCount; ++i) {
            const float d1 = Fields(a1)[i] - Fields(a0)[i], d2 = Fields(a2)[i] - Fields(a0)[i];
            Fields(dx)[i] = (d1 * (v2.y - v0.y) - d2 * (v1.y - v0.y)) * inv;
            Fields(dy)[i] = (d2 * (v1.x - v0.x) - d1 * (v2.x - v0.x)) * inv;
        }
        SpanSteps steps;
        for (int k = 0; k < 8; ++k)
            steps.channel[k] = static_cast<int32_t>(Bound(Fields(dx)[4 + k], -256.0f, 256.0f) * 65536.0f);
        steps.z = static_cast<int64_t>(Bound(dx.z, -2.0f, 2.0f) * DepthT::kScale * DepthT::kFraction);
        Rgba flatDiffuse{}, flatSpecular{};
        const bool flat = !state_.gouraud;
        if (flat) {
            flatDiffuse = Unpack(v0.diffuse);
            flatSpecular = Unpack(v0.specular);
            flatSpecular.a = 255;
        }

        for (int y = yFirst; y < yEnd; ++y) {
            const Row row = rowAt(y);
            if (row.xStart >= row.xEnd)
                continue;
            if (covered_ != nullptr &&
                std::memchr(covered_ + static_cast<size_t>(y - rowFirst_) * coveredPitch_ + row.xStart, 0,
                            static_cast<size_t>(row.xEnd - row.xStart)) == nullptr)
                continue;
            Attributes at;
            AttributesAt(at, a0, dx, dy, static_cast<float>(row.xStart) - v0.x, static_cast<float>(y) - v0.y);
            uint8_t* colour = target_.colour + static_cast<size_t>(y) * target_.pitch +
                              static_cast<size_t>(row.xStart) * PixelT::kBytes;
            uint8_t* depth = nullptr;
            if (target_.z != nullptr && state_.zEnable)
                depth = target_.z + static_cast<size_t>(y) * target_.zPitch +
                        static_cast<size_t>(row.xStart) * DepthT::kBytes;
            Span(at, dx, steps, row.xEnd - row.xStart, flat ? &flatDiffuse : nullptr, flat ? &flatSpecular : nullptr,
                 colour, depth);
        }
    }

    // Draws only rows first..end-1 (a band of a threaded draw).
    void SetRows(int first, int end)
    {
        rowFirst_ = first;
        rowEnd_ = end;
    }

    void Line(const RasterVertex& v0, const RasterVertex& v1)
    {
        const float dx = v1.x - v0.x, dy = v1.y - v0.y;
        const float length = std::max(std::fabs(dx), std::fabs(dy));
        if (!std::isfinite(length) || length > 1.0e5f)
            return;
        const int steps = std::max(1, static_cast<int>(std::ceil(length)));
        const Attributes a0 = Attributes::Of(v0, false), a1 = Attributes::Of(v1, false);
        Rgba flatDiffuse = Unpack(v0.diffuse), flatSpecular = Unpack(v0.specular);
        flatSpecular.a = 255;
        const bool flat = !state_.gouraud;
        for (int i = 0; i < steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            const int x = FastFloor(v0.x + t * dx + 0.5f), y = FastFloor(v0.y + t * dy + 0.5f);
            if (x < std::max(0, target_.clip.left) || x >= std::min(target_.width, target_.clip.right) ||
                y < std::max(0, target_.clip.top) || y >= std::min(target_.height, target_.clip.bottom) ||
                y < rowFirst_ || y >= rowEnd_)
                continue;
            Attributes at;
            for (int k = 0; k < kAttributeCount; ++k)
                Fields(at)[k] = Fields(a0)[k] + t * (Fields(a1)[k] - Fields(a0)[k]);
            uint8_t* colour = target_.colour + static_cast<size_t>(y) * target_.pitch + static_cast<size_t>(x) * PixelT::kBytes;
            uint8_t* depth = nullptr;
            if (target_.z != nullptr && state_.zEnable)
                depth = target_.z + static_cast<size_t>(y) * target_.zPitch + static_cast<size_t>(x) * DepthT::kBytes;
            ShadePixel(at, flat ? &flatDiffuse : nullptr, flat ? &flatSpecular : nullptr, colour, depth);
        }
    }

private:
    const RasterTarget& target_;
    RasterState state_; // a copy: the filters of the stages change per triangle
    Shader shader_;
    bool filterPerTriangle_ = false;
    bool mipPerTriangle_ = false;
    bool mipBlend_ = false;
    bool needSecondCoords_ = false;
    RasterTexture blendLevels_[8]; // the second level of a linear mip blend, per stage
    bool magLinear_[8] = {};
    bool minLinear_[8] = {};
    Rgba fogColour_;
    bool blending_;
    bool needTexCoords_;
    bool destHasAlpha_;
    bool usedChannel_[8];
    uint32_t channelMask_[8]; // all ones for the channels in use
    bool fastOutput_;
    OutputState output_;
    FastPixels::Constants fastConstants_;
    int rowFirst_ = 0;
    int rowEnd_ = 1 << 30;
    const uint8_t* covered_ = nullptr;
    int coveredPitch_ = 0;
};

template <class Fn>
void WithDrawer(const RasterTarget& target, const RasterState& state, Fn fn)
{
    const bool wide = target.format != RasterColourFormat::R5G6B5;
    const bool deep = target.zBytes == 4;
    if (wide && deep) {
        TriangleDrawer<Pixel8888, Depth32> d(target, state);
        fn(d);
    } else if (wide) {
        TriangleDrawer<Pixel8888, Depth16> d(target, state);
        fn(d);
    } else if (deep) {
        TriangleDrawer<Pixel565, Depth32> d(target, state);
        fn(d);
    } else {
        TriangleDrawer<Pixel565, Depth16> d(target, state);
        fn(d);
    }
}

} // namespace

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
void ClearRows(const RasterTarget& target, bool clearColour, uint32_t argb, bool clearZ, float z, uint8_t stencil)
{
    const int left = std::max(0, target.clip.left), right = std::min(target.width, target.clip.right);
    const int top = std::max(0, target.clip.top), bottom = std::min(target.height, target.clip.bottom);
    if (left >= right || top >= bottom)
        return;
    const Rgba c = Unpack(argb);
    for (int y = top; y < bottom; ++y) {
        if (clearColour && target.colour != nullptr) {
            uint8_t* row = target.colour + static_cast<size_t>(y) * target.pitch;
            if (target.format == RasterColourFormat::R5G6B5) {
                for (int x = left; x < right; ++x)
                    Pixel565::Write(row + 2 * x, c);
            } else {
                for (int x = left; x < right; ++x)
                    Pixel8888::Write(row + 4 * x, c);
            }
        }
        if (clearZ && target.z != nullptr) {
            uint8_t* row = target.z + static_cast<size_t>(y) * target.zPitch;
            if (target.zBytes == 2) {
                const uint32_t q = Depth16::Quantise(z);
                for (int x = left; x < right; ++x)
                    Depth16::Write(row + 2 * x, q);
            } else {
                const uint32_t v = (Depth32::Quantise(z) << 8) | stencil;
                for (int x = left; x < right; ++x)
                    std::memcpy(row + 4 * x, &v, 4);
            }
        }
    }
}

} // namespace

namespace {

// Each raster thread's marks of covered pixels, kept between bands.
thread_local std::vector<uint8_t> t_rasterCover;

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
    std::vector<RasterVertex> vertices;
    std::vector<uint16_t> corners;
    std::vector<RasterState> states;
    std::vector<Command> commands;
    std::vector<TriangleRows> rows; // of the filed triangles
    // Since the last clear, only draws that may leave out rows of one another were added.
    bool covering = false;
    const uint8_t* coveringColour = nullptr;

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
            // Draws in a row mostly share their state: it is kept once. (Bytes that differ only in
            // padding merely keep a second copy.)
            if (states.empty() || std::memcmp(&states.back(), state, sizeof(RasterState)) != 0)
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

    // Files every triangle and line under the bands of rows it may reach.
    void File()
    {
        const RasterVertex* v = vertices.data();
        for (uint32_t k = 0; k < commands.size(); ++k) {
            const Command& c = commands[k];
            const RasterTarget& target = c.target;
            if (c.kind == Command::CLEAR) {
                const int left = std::max(0, target.clip.left), right = std::min(target.width, target.clip.right);
                const int top = std::max(0, target.clip.top), bottom = std::min(target.height, target.clip.bottom);
                // A clear is cheaper per pixel than a draw.
                Bin(k, top, bottom, nullptr, std::max(1, (right - left) / 4));
            } else if (c.kind == Command::TRIANGLES) {
                const uint32_t cull = states[c.state].cull;
                const uint16_t* corner = c.first != kNoCorners ? corners.data() + c.first : nullptr;
                for (int t = 0; t < c.count; ++t) {
                    Entry e = corner != nullptr ? Entry{c.base + corner[3 * t], c.base + corner[3 * t + 1],
                                                        c.base + corner[3 * t + 2], 0}
                                                : Entry{c.base + static_cast<uint32_t>(3 * t),
                                                        c.base + static_cast<uint32_t>(3 * t + 1),
                                                        c.base + static_cast<uint32_t>(3 * t + 2), 0};
                    const RasterVertex &v0 = v[e.a], &v1 = v[e.b], &v2 = v[e.c];
                    TriangleRows r;
                    if (!r.SetUp(target, cull, v0, v1, v2))
                        continue;
                    const int left = std::max({0, target.clip.left, CeilRow(std::min({v0.x, v1.x, v2.x}))});
                    const int right = std::min({target.width, target.clip.right, CeilRow(std::max({v0.x, v1.x, v2.x}))});
                    e.rows = static_cast<uint32_t>(rows.size());
                    rows.push_back(r);
                    Bin(k, r.first, r.end, &e, std::max(1, right - left));
                }
            } else {
                const int clipTop = std::max(0, target.clip.top), clipBottom = std::min(target.height, target.clip.bottom);
                for (int i = 0; i + 1 < c.count; i += c.step) {
                    const Entry e{c.base + static_cast<uint32_t>(i), c.base + static_cast<uint32_t>(i + 1), 0, 0};
                    // Every row the line's pixels could fall on, a row to spare either side; the
                    // drawer keeps to its band's rows.
                    const float y0 = v[e.a].y, y1 = v[e.b].y;
                    const int top = std::max(clipTop, CeilRow(std::min(y0, y1)) - 2);
                    const int bottom = std::min(clipBottom, CeilRow(std::max(y0, y1)) + 2);
                    if (top < bottom)
                        Bin(k, top, bottom, &e, 1);
                }
            }
        }
        filed = true;
    }

    size_t FindCovered(int band, size_t start, const Command& clear, std::vector<uint8_t>& cover, int& pitch) const;
    void DrawBand(int band) const;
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

bool RasterQueue::Empty() const { return sealed_.empty() && (open_ == nullptr || open_->Empty()); }

RasterQueue::Batch& RasterQueue::Open()
{
    if (open_ == nullptr) {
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
}

void RasterQueue::AddLines(const RasterTarget& target, const RasterState& state, int vertexCount, bool strip)
{
    if (vertexCount >= 2)
        Open().AddDraw(Batch::Command::LINES, target, state, vertexCount, 0, strip ? 1 : 2);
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
}

size_t RasterQueue::Bytes() const { return sealedBytes_ + (open_ != nullptr ? open_->Bytes() : 0); }

// After a clear of colour and depth, draws that write no depth (the sky) are mostly drawn over at once
// by opaque draws that test depth against the far depth of the clear (the ground): wherever those
// reach a pixel, the first of them to reach it passes and writes its colour, whatever was there. The
// rows of the first draws that the second ones reach entirely are left out, which changes no pixel.
// Returns the end of the first draws' entries in the band's list (start when there are none to leave
// out), and marks in cover what the second draws reach.
size_t RasterQueue::Batch::FindCovered(int band, size_t start, const Command& clear, std::vector<uint8_t>& cover,
                                       int& pitch) const
{
    const std::vector<Entry>& bin = bins[static_cast<size_t>(band)];
    const auto sameColour = [&](const RasterTarget& t) {
        return t.colour == clear.target.colour && t.pitch == clear.target.pitch && t.format == clear.target.format;
    };
    const auto nextCommand = [&](size_t k) {
        for (++k; k < bin.size() && bin[k].a != kCommand; ++k) {
        }
        return k;
    };
    size_t i = start;
    while (i < bin.size()) {
        const Command& c = commands[bin[i].b];
        if (c.kind != Command::TRIANGLES || !sameColour(c.target))
            break;
        const RasterState& s = states[c.state];
        if (c.target.z != nullptr && s.zEnable && s.zWrite)
            break;
        i = nextCommand(i);
    }
    const size_t coveredEnd = i;
    if (coveredEnd == start || i == bin.size())
        return start;

    const int first = band << bandShift;
    const int end = bandShift >= 30 ? (1 << 30) : first + (1 << bandShift);
    const int rowCount = std::min(end, clear.target.height) - first;
    if (rowCount <= 0)
        return start;
    pitch = clear.target.width;
    cover.assign(static_cast<size_t>(rowCount) * static_cast<size_t>(pitch), 0);
    const bool clearedFar = clear.clearZ && clear.z >= 1.0f;
    bool any = false;
    while (i < bin.size()) {
        const Command& c = commands[bin[i].b];
        if (c.kind != Command::TRIANGLES || !sameColour(c.target))
            break;
        const RasterState& s = states[c.state];
        if (BlendsWithTarget(s) || s.alphaTest)
            break;
        const bool tested = c.target.z != nullptr && s.zEnable;
        // A tested pixel passes for certain only against the far depth the clear left.
        if (tested && !(clearedFar && c.target.z == clear.target.z && c.target.zPitch == clear.target.zPitch &&
                        c.target.zBytes == clear.target.zBytes &&
                        (s.zFunc == D3DCMP_LESSEQUAL || s.zFunc == D3DCMP_ALWAYS)))
            break;
        const RECT limit = tested ? clear.target.clip : RECT{0, 0, c.target.width, c.target.height};
        WithDrawer(c.target, s, [&](auto& drawer) {
            drawer.SetRows(first, end);
            for (size_t k = i + 1; k < bin.size() && bin[k].a != kCommand; ++k)
                drawer.Cover(rows[bin[k].rows], cover.data(), pitch, limit);
        });
        any = true;
        i = nextCommand(i);
    }
    return any ? coveredEnd : start;
}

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
            coveredEnd = FindCovered(band, i, command, cover, coverPitch);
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

void RasterQueue::Share(RasterThreads* threads)
{
    if (threads == nullptr || threads->Count() <= 1 || open_ == nullptr)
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
    if (threads_ == nullptr && open_ != nullptr && !open_->Empty()) {
        // Alone, a batch is filed first: a small one is drawn at once on the caller.
        open_->File();
        if (threads != nullptr && threads->Count() > 1 && open_->bandsUsed > 1 &&
            open_->pixels >= kThreadedDrawPixels)
            Seal(threads);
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
    } else if (open_ != nullptr) {
        for (int b = 0; b < open_->bandsUsed; ++b)
            open_->DrawBand(b);
    }
    sharedBatches_ = static_cast<int>(sealed_.size());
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
    queue.SetBanded(threads != nullptr && threads->Count() > 1);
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
    if (threads == nullptr || threads->Count() <= 1) {
        ClearRows(target, clearColour, argb, clearZ, z, stencil);
        return;
    }
    DrawAtOnce(threads, [&](RasterQueue& queue) { queue.AddClear(target, clearColour, argb, clearZ, z, stencil); });
}
