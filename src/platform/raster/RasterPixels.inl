// The rasterizer's pixels: texture sampling, the texture stages, the span loops and the triangle
// drawer. Included by SoftwareRasterizer.cpp once for each instruction set it draws with, each time
// into a namespace of its own; every instruction set draws the same bytes. With RASTER_WIDE_PIXELS
// the spans of the common cases take four pixels a step.
// No include guard: included more than once on purpose.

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

// How the common spans read the texture: not at all (white), the texel under the point, or four
// filtered; and the texture as the triangle left it (its level and filter may change per triangle).
enum FastTexels : int { kTexelsWhite, kTexelsPoint, kTexelsFiltered };
struct FastTexture {
    const uint32_t* texels = nullptr;
    int width = 0, widthShift = 0, heightShift = 0, widthMask = 0, heightMask = 0;
    float uScale = 0.0f, vScale = 0.0f;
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
        AlphaRange alphaPass;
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
        k.alphaPass = AlphaRangeOf(o.alphaFunc, o.alphaRef);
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
        if (k_.alphaTest && !k_.alphaPass.Passes(_mm_extract_epi16(c, 3)))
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

#if defined(RASTER_WIDE_PIXELS)
    // The first pixels of a segment four at a time, each exactly as Shade and the span loop make it,
    // and the span's values stepped past them; returns how many were taken (a multiple of four, at most
    // count). Four pixels' channels lie in the sixteen 16-bit lanes of a vector, pixel by pixel in the
    // order of an ARGB word's bytes; the colour and depth of a group are read and written whole,
    // keeping the bytes of the pixels that are not drawn.
    template <class PixelT, class DepthT, int kTexture>
    [[gnu::always_inline]] int Four(int count, int64_t& z, int64_t zStep, int64_t& u, int64_t& v, int64_t uStep,
                                    int64_t vStep, uint8_t*& colour, uint8_t*& depth, bool zWrite, const FastTexture& tex)
    {
        const int groups = count >> 2;
        // With 32-bit pixels and depth the last pixels of a segment past its whole groups are taken
        // as one more group whose lanes past the end neither read nor write: masked loads and stores
        // leave their bytes alone, which another thread may be drawing. (A segment of fewer than four
        // pixels is quicker one pixel at a time: the gathers cost more than its pixels.)
        constexpr bool kMaskedRest = PixelT::kBytes == 4 && DepthT::kBytes == 4;
        const int rest = kMaskedRest ? count & 3 : 0;
        if (groups == 0)
            return 0;
        const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
        const __m256i fogColour = _mm256_broadcastq_epi64(k_.fogColour);
        const __m256i diffuseAlphaOne = _mm256_broadcastq_epi64(k_.diffuseAlphaOne);
        const __m256i texelAlphaOne = _mm256_broadcastq_epi64(k_.texelAlphaOne);
        const __m256i colourLanes = _mm256_broadcastq_epi64(_mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0));
        const __m256i alphaLo = _mm256_set1_epi16(static_cast<int16_t>(k_.alphaPass.lo));
        const __m256i alphaHi = _mm256_set1_epi16(static_cast<int16_t>(k_.alphaPass.hi));
        const __m256i alphaInvert = _mm256_set1_epi16(k_.alphaPass.invert ? -1 : 0);
        // The channels of pixels 0 and 2 of a group, and of 1 and 3: a pack of the two puts the four
        // in order.
        const __m128i diffuse1 = _mm_add_epi32(diffuse_, diffuseStep_), extra1 = _mm_add_epi32(extra_, extraStep_);
        const __m128i diffuseTwo = _mm_slli_epi32(diffuseStep_, 1), extraTwo = _mm_slli_epi32(extraStep_, 1);
        __m256i diffuseA = _mm256_inserti128_si256(_mm256_castsi128_si256(diffuse_), _mm_add_epi32(diffuse_, diffuseTwo), 1);
        __m256i diffuseB = _mm256_inserti128_si256(_mm256_castsi128_si256(diffuse1), _mm_add_epi32(diffuse1, diffuseTwo), 1);
        __m256i extraA = _mm256_inserti128_si256(_mm256_castsi128_si256(extra_), _mm_add_epi32(extra_, extraTwo), 1);
        __m256i extraB = _mm256_inserti128_si256(_mm256_castsi128_si256(extra1), _mm_add_epi32(extra1, extraTwo), 1);
        const __m256i diffuseStep = _mm256_broadcastsi128_si256(_mm_slli_epi32(diffuseStep_, 2));
        const __m256i extraStep = _mm256_broadcastsi128_si256(_mm_slli_epi32(extraStep_, 2));
        // Depth in 64-bit lanes, one a pixel.
        __m256i zv = _mm256_setr_epi64x(z, z + zStep, z + 2 * zStep, z + 3 * zStep);
        const __m256i zStep4 = _mm256_set1_epi64x(4 * zStep);
        const __m256i zMax = _mm256_set1_epi64x(static_cast<int64_t>(DepthT::kScale));
        // Point sampling reads only the coordinates' low 24 bits: their low 32 bits step as well as the
        // whole. Filtering takes them whole.
        const __m128i counting = _mm_setr_epi32(0, 1, 2, 3);
        __m128i u32 = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(u)),
                                    _mm_mullo_epi32(_mm_set1_epi32(static_cast<int32_t>(uStep)), counting));
        __m128i v32 = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(v)),
                                    _mm_mullo_epi32(_mm_set1_epi32(static_cast<int32_t>(vStep)), counting));
        const __m128i u32Step = _mm_set1_epi32(static_cast<int32_t>(4 * uStep));
        const __m128i v32Step = _mm_set1_epi32(static_cast<int32_t>(4 * vStep));
        __m256i u64 = _mm256_setr_epi64x(u, u + uStep, u + 2 * uStep, u + 3 * uStep);
        __m256i v64 = _mm256_setr_epi64x(v, v + vStep, v + 2 * vStep, v + 3 * vStep);
        const __m256i u64Step = _mm256_set1_epi64x(4 * uStep), v64Step = _mm256_set1_epi64x(4 * vStep);
        const __m128i widthMask = _mm_set1_epi32(tex.widthMask), heightMask = _mm_set1_epi32(tex.heightMask);
        const __m128i width = _mm_set1_epi32(tex.width);
        const __m128i widthShift = _mm_cvtsi32_si128(tex.widthShift), heightShift = _mm_cvtsi32_si128(tex.heightShift);
        const int* const texels = reinterpret_cast<const int*>(tex.texels);

        const int allGroups = groups + (rest != 0 ? 1 : 0);
        for (int g = 0; g < allGroups; ++g) {
            // The lanes of the pixels in the segment: all but in a last, partial group.
            const bool partial = kMaskedRest && g == groups;
            const __m128i lanes = partial ? _mm_cmpgt_epi32(_mm_set1_epi32(rest), counting) : _mm_set1_epi32(-1);
            // The depth as the span loop quantises it: the fixed point's integer part, clamped.
            __m256i zs = _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), zv),
                                             _mm256_srli_epi64(zv, DepthT::kFractionBits));
            zs = _mm256_blendv_epi8(zs, zMax, _mm256_cmpgt_epi64(zs, zMax));
            const __m128i zq =
                _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(zs, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
            __m128i oldDepth, stored;
            if constexpr (DepthT::kBytes == 2) {
                oldDepth = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(depth));
                stored = _mm_cvtepu16_epi32(oldDepth);
            } else {
                oldDepth = partial ? _mm_maskload_epi32(reinterpret_cast<const int*>(depth), lanes)
                                   : _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth));
                stored = _mm_srli_epi32(oldDepth, 8);
            }
            __m128i drawn = _mm_andnot_si128(_mm_cmpgt_epi32(zq, stored), lanes);
            if (_mm_movemask_epi8(drawn) != 0) {
                __m256i texel = full;
                if constexpr (kTexture == kTexelsPoint) {
                    const __m128i x = _mm_and_si128(_mm_srl_epi32(u32, widthShift), widthMask);
                    const __m128i y = _mm_and_si128(_mm_srl_epi32(v32, heightShift), heightMask);
                    texel = _mm256_cvtepu8_epi16(_mm_i32gather_epi32(texels, _mm_add_epi32(_mm_mullo_epi32(y, width), x), 4));
                } else if constexpr (kTexture == kTexelsFiltered) {
                    __m128i iu, iv, wu, wv;
                    WideTaps(u64, tex.uScale, iu, wu);
                    WideTaps(v64, tex.vScale, iv, wv);
                    const __m128i one = _mm_set1_epi32(1);
                    const __m128i x0 = _mm_and_si128(iu, widthMask), x1 = _mm_and_si128(_mm_add_epi32(iu, one), widthMask);
                    const __m128i row0 = _mm_mullo_epi32(_mm_and_si128(iv, heightMask), width);
                    const __m128i row1 = _mm_mullo_epi32(_mm_and_si128(_mm_add_epi32(iv, one), heightMask), width);
                    const auto fetch = [texels](__m128i row, __m128i x) {
                        return _mm_i32gather_epi32(texels, _mm_add_epi32(row, x), 4);
                    };
                    const __m256i whole = _mm256_set1_epi16(256);
                    const __m256i wu16 = WideWeights(wu), wv16 = WideWeights(wv), rest = _mm256_sub_epi16(whole, wu16);
                    const __m256i top = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(fetch(row0, x0)), rest),
                                                         _mm256_mullo_epi16(_mm256_cvtepu8_epi16(fetch(row0, x1)), wu16));
                    const __m256i bottom = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(fetch(row1, x0)), rest),
                                                            _mm256_mullo_epi16(_mm256_cvtepu8_epi16(fetch(row1, x1)), wu16));
                    const __m256i above = _mm256_sub_epi16(whole, wv16);
                    const __m256i topLow = _mm256_mullo_epi16(top, above), topHigh = _mm256_mulhi_epu16(top, above);
                    const __m256i bottomLow = _mm256_mullo_epi16(bottom, wv16), bottomHigh = _mm256_mulhi_epu16(bottom, wv16);
                    const __m256i round = _mm256_set1_epi32(32768);
                    const __m256i first = _mm256_add_epi32(_mm256_unpacklo_epi16(topLow, topHigh),
                                                           _mm256_unpacklo_epi16(bottomLow, bottomHigh));
                    const __m256i second = _mm256_add_epi32(_mm256_unpackhi_epi16(topLow, topHigh),
                                                            _mm256_unpackhi_epi16(bottomLow, bottomHigh));
                    texel = _mm256_packs_epi32(_mm256_srli_epi32(_mm256_add_epi32(first, round), 16),
                                               _mm256_srli_epi32(_mm256_add_epi32(second, round), 16));
                }
                __m256i dc = _mm256_packs_epi32(_mm256_srai_epi32(diffuseA, 16), _mm256_srai_epi32(diffuseB, 16));
                dc = _mm256_min_epi16(_mm256_max_epi16(dc, zero), full);
                __m256i ec = _mm256_packs_epi32(_mm256_srai_epi32(extraA, 16), _mm256_srai_epi32(extraB, 16));
                ec = _mm256_min_epi16(_mm256_max_epi16(ec, zero), full);
                __m256i c = Mul255(_mm256_or_si256(texel, texelAlphaOne), _mm256_or_si256(dc, diffuseAlphaOne));
                if (k_.alphaTest) {
                    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi16(alphaLo, c), _mm256_cmpgt_epi16(c, alphaHi));
                    // ... read in each pixel's alpha lane, as a whole pixel.
                    __m256i pass = _mm256_xor_si256(_mm256_xor_si256(outside, _mm256_set1_epi16(-1)), alphaInvert);
                    pass = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(pass, 0xFF), 0xFF);
                    pass = _mm256_permute4x64_epi64(_mm256_packs_epi16(pass, pass), 0x08);
                    drawn = _mm_and_si128(drawn, _mm256_castsi256_si128(pass));
                }
                if (k_.specular)
                    c = _mm256_min_epi16(_mm256_add_epi16(c, _mm256_and_si256(ec, colourLanes)), full);
                if (k_.fog) {
                    const __m256i factor = _mm256_blend_epi16(
                        _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(ec, 0xFF), 0xFF), full, 0x88);
                    const __m256i x = _mm256_sub_epi16(c, fogColour), one = _mm256_set1_epi16(1);
                    __m256i q0 = _mm256_madd_epi16(_mm256_unpacklo_epi16(x, one), _mm256_unpacklo_epi16(factor, half));
                    __m256i q1 = _mm256_madd_epi16(_mm256_unpackhi_epi16(x, one), _mm256_unpackhi_epi16(factor, half));
                    q0 = _mm256_srai_epi32(_mm256_add_epi32(q0, _mm256_srai_epi32(q0, 8)), 8);
                    q1 = _mm256_srai_epi32(_mm256_add_epi32(q1, _mm256_srai_epi32(q1, 8)), 8);
                    c = _mm256_add_epi16(_mm256_packs_epi32(q0, q1), fogColour);
                }
                __m128i oldColour;
                if constexpr (PixelT::kBytes == 2)
                    oldColour = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(colour));
                else if (partial)
                    oldColour = _mm_maskload_epi32(reinterpret_cast<const int*>(colour), lanes);
                else
                    oldColour = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour));
                if (k_.blend) {
                    __m128i dest = oldColour;
                    if constexpr (PixelT::kBytes == 2) {
                        // As Pixel565::ReadPacked: each field widened by repeating its top bits.
                        const __m128i p = _mm_cvtepu16_epi32(oldColour);
                        const __m128i r = _mm_and_si128(_mm_srli_epi32(p, 11), _mm_set1_epi32(31));
                        const __m128i gr = _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(63));
                        const __m128i b = _mm_and_si128(p, _mm_set1_epi32(31));
                        const __m128i r8 = _mm_or_si128(_mm_slli_epi32(r, 3), _mm_srli_epi32(r, 2));
                        const __m128i g8 = _mm_or_si128(_mm_slli_epi32(gr, 2), _mm_srli_epi32(gr, 4));
                        const __m128i b8 = _mm_or_si128(_mm_slli_epi32(b, 3), _mm_srli_epi32(b, 2));
                        dest = _mm_or_si128(_mm_or_si128(_mm_set1_epi32(static_cast<int>(0xFF000000u)), _mm_slli_epi32(r8, 16)),
                                            _mm_or_si128(_mm_slli_epi32(g8, 8), b8));
                    }
                    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xFF), 0xFF);
                    c = _mm256_add_epi16(Mul255(c, alpha), Mul255(_mm256_cvtepu8_epi16(dest), _mm256_sub_epi16(full, alpha)));
                }
                const __m128i argb = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(c, c), 0x08));
                if constexpr (PixelT::kBytes == 2) {
                    const __m128i p = _mm_or_si128(
                        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(argb, 8), _mm_set1_epi32(0xF800)),
                                     _mm_and_si128(_mm_srli_epi32(argb, 5), _mm_set1_epi32(0x07E0))),
                        _mm_and_si128(_mm_srli_epi32(argb, 3), _mm_set1_epi32(0x001F)));
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(colour),
                                     _mm_blendv_epi8(oldColour, _mm_packus_epi32(p, p), _mm_packs_epi32(drawn, drawn)));
                } else if (partial) {
                    _mm_maskstore_epi32(reinterpret_cast<int*>(colour), drawn, argb);
                } else {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(colour), _mm_blendv_epi8(oldColour, argb, drawn));
                }
                if (zWrite) {
                    if constexpr (DepthT::kBytes == 2) {
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(depth),
                                         _mm_blendv_epi8(oldDepth, _mm_packus_epi32(zq, zq), _mm_packs_epi32(drawn, drawn)));
                    } else {
                        const __m128i value = _mm_or_si128(_mm_slli_epi32(zq, 8), _mm_and_si128(oldDepth, _mm_set1_epi32(0xFF)));
                        if (partial)
                            _mm_maskstore_epi32(reinterpret_cast<int*>(depth), drawn, value);
                        else
                            _mm_storeu_si128(reinterpret_cast<__m128i*>(depth), _mm_blendv_epi8(oldDepth, value, drawn));
                    }
                }
            }
            zv = _mm256_add_epi64(zv, zStep4);
            diffuseA = _mm256_add_epi32(diffuseA, diffuseStep);
            diffuseB = _mm256_add_epi32(diffuseB, diffuseStep);
            extraA = _mm256_add_epi32(extraA, extraStep);
            extraB = _mm256_add_epi32(extraB, extraStep);
            if constexpr (kTexture == kTexelsPoint) {
                u32 = _mm_add_epi32(u32, u32Step);
                v32 = _mm_add_epi32(v32, v32Step);
            } else if constexpr (kTexture == kTexelsFiltered) {
                u64 = _mm256_add_epi64(u64, u64Step);
                v64 = _mm256_add_epi64(v64, v64Step);
            }
            colour += 4 * PixelT::kBytes;
            depth += 4 * DepthT::kBytes;
        }
        const int taken = 4 * groups + rest;
        z += zStep * taken;
        u += uStep * taken;
        v += vStep * taken;
        if (rest == 0) {
            diffuse_ = _mm256_castsi256_si128(diffuseA);
            extra_ = _mm256_castsi256_si128(extraA);
        } else {
            // Stepped past the whole groups, and then the rest one pixel at a time: the sums wrap
            // as the span loop's do.
            const __m128i times = _mm_set1_epi32(4 * groups + rest);
            diffuse_ = _mm_add_epi32(diffuse_, _mm_mullo_epi32(diffuseStep_, times));
            extra_ = _mm_add_epi32(extra_, _mm_mullo_epi32(extraStep_, times));
        }
        return taken;
    }
#endif

private:
    // x y / 255 rounded, lane by lane, for 0..255 operands.
    static __m128i Mul255(__m128i x, __m128i y)
    {
        const __m128i p = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
        return _mm_srli_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), 8);
    }
#if defined(RASTER_WIDE_PIXELS)
    static __m256i Mul255(__m256i x, __m256i y)
    {
        const __m256i p = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(128));
        return _mm256_srli_epi16(_mm256_add_epi16(p, _mm256_srli_epi16(p, 8)), 8);
    }
    // As TapsAt, for one coordinate of four pixels: the coordinate to a float (through an exact
    // double: coordinates stay far below 2^51), in texels, less half a texel; its floor and weight.
    static void WideTaps(__m256i c, float scale, __m128i& floor, __m128i& weight)
    {
        const __m256d magic = _mm256_set1_pd(6755399441055744.0); // 1.5 x 2^52
        const __m256d exact = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(c, _mm256_castpd_si256(magic))), magic);
        const __m128 f = _mm_sub_ps(_mm_mul_ps(_mm256_cvtpd_ps(exact), _mm_set1_ps(scale)), _mm_set1_ps(0.5f));
        const __m128 bounded = _mm_min_ps(_mm_max_ps(f, _mm_set1_ps(-1.0e9f)), _mm_set1_ps(1.0e9f));
        const __m128i truncated = _mm_cvttps_epi32(bounded);
        floor = _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmplt_ps(bounded, _mm_cvtepi32_ps(truncated))));
        const __m128 fraction = _mm_mul_ps(_mm_sub_ps(f, _mm_cvtepi32_ps(floor)), _mm_set1_ps(256.0f));
        weight = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(fraction, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
    }
    // Each of four pixels' weights in the pixel's four lanes.
    static __m256i WideWeights(__m128i w)
    {
        return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(_mm256_cvtepu32_epi64(w), 0), 0);
    }
#endif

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
#if defined(__SSE2__)
        // The colours' bytes to floats four at a time: an ARGB word's bytes lie blue first.
        const __m128i zero = _mm_setzero_si128();
        const auto channels = [&](uint32_t argb) {
            const __m128i bytes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(argb)), zero), zero);
            return _mm_cvtepi32_ps(_mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 0, 1, 2)));
        };
        Attributes a;
        _mm_storeu_ps(&a.z, _mm_setr_ps(v.z, q, v.u * q, v.v * q));
        _mm_storeu_ps(&a.r, channels(v.diffuse));
        _mm_storeu_ps(&a.sr, channels(v.specular));
        _mm_storeu_ps(&a.uq1, _mm_setr_ps(v.u1 * q, v.v1 * q, 0.0f, 0.0f));
        return a;
#else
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
#endif
    }
};

constexpr int kAttributeCount = sizeof(Attributes) / sizeof(float);
static_assert(sizeof(Attributes) == kAttributeCount * sizeof(float));

inline float* Fields(Attributes& a) { return &a.z; }
inline const float* Fields(const Attributes& a) { return &a.z; }

inline int ChannelOf(float f) { return Clamp255(static_cast<int>(f + 0.5f)); }

// The values at a row's first pixel: a0 + ox dx + oy dy, in that order, for every field.
// Only the first kCount fields when the rest are not read.
template <int kCount = kAttributeCount>
inline void AttributesAt(Attributes& at, const Attributes& a0, const Attributes& dx, const Attributes& dy, float ox,
                         float oy)
{
    static_assert(kCount % 4 == 0 && kCount <= kAttributeCount);
#if defined(RASTER_WIDE_PIXELS)
    int i = 0;
    const __m256 x8 = _mm256_set1_ps(ox), y8 = _mm256_set1_ps(oy);
    for (; i + 8 <= kCount; i += 8) {
        const __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(Fields(a0) + i), _mm256_mul_ps(x8, _mm256_loadu_ps(Fields(dx) + i))),
                                       _mm256_mul_ps(y8, _mm256_loadu_ps(Fields(dy) + i)));
        _mm256_storeu_ps(Fields(at) + i, v);
    }
    if (i < kCount) {
        const __m128 x = _mm_set1_ps(ox), y = _mm_set1_ps(oy);
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(Fields(a0) + i), _mm_mul_ps(x, _mm_loadu_ps(Fields(dx) + i))),
                                    _mm_mul_ps(y, _mm_loadu_ps(Fields(dy) + i)));
        _mm_storeu_ps(Fields(at) + i, v);
    }
#elif defined(__SSE2__)
    const __m128 x = _mm_set1_ps(ox), y = _mm_set1_ps(oy);
    for (int i = 0; i < kCount; i += 4) {
        const __m128 v = _mm_add_ps(_mm_add_ps(_mm_loadu_ps(Fields(a0) + i), _mm_mul_ps(x, _mm_loadu_ps(Fields(dx) + i))),
                                    _mm_mul_ps(y, _mm_loadu_ps(Fields(dy) + i)));
        _mm_storeu_ps(Fields(at) + i, v);
    }
#else
    for (int i = 0; i < kCount; ++i)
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
template <class PixelT, class DepthT>
class TriangleDrawer {
public:
    TriangleDrawer(const RasterTarget& t, const RasterState& s)
        : target_(t), shader_(ChooseShader(s)), fogColour_(Unpack(s.fogColour)),
          blending_(s.blend && !(s.srcBlend == D3DBLEND_ONE && s.destBlend == D3DBLEND_ZERO)),
          needTexCoords_(shader_.kind != ShaderKind::DIFFUSE), destHasAlpha_(t.format == RasterColourFormat::A8R8G8B8)
    {
        // A drawer is made for every run of a draw's triangles in a band: only the fields and stages
        // it reads are copied (a whole state is some kilobytes); the first stage always, whose texture
        // the choice of the fast spans looks at.
        std::memcpy(static_cast<void*>(&state_), &s,
                    offsetof(RasterState, stages) + static_cast<size_t>(std::clamp(s.stageCount, 1, 8)) * sizeof(RasterStage));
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
                      s.gouraud && s.zFunc == D3DCMP_LESSEQUAL && (!blending_ || usualBlend) && !needSecondCoords_;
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
        const uint32_t zFunc = state_.zFunc;
        const bool specularChannels = usedChannel_[4];
        const OutputState output = output_;
        for (int i = 0; i < count;) {
            int n = count - i;
            if (needTexCoords) {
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
                if (depthAt == nullptr || Compare(zFunc, zq, DepthT::Read(depthAt))) {
                    const Rgba diffuse =
                        flatDiffuse == nullptr ? Rgba{value(0), value(1), value(2), value(3)} : *flatDiffuse;
                    Rgba specular{0, 0, 0, 255};
                    if (flatSpecular != nullptr)
                        specular = *flatSpecular;
                    else if (specularChannels)
                        specular = {value(4), value(5), value(6), 255};
                    const Rgba c = CombineStages(state_, shader_, PixelInputs{diffuse, specular, uAt, vAt, u1At, v1At});
                    Finish(output, c, specular, value(7), colourAt, depthAt, zq);
                }
                for (int c = 0; c < kChannels; ++c)
                    channel[c] += static_cast<uint32_t>(step[c]);
                zAt += zStep;
                uAt += uStep;
                vAt += vStep;
                u1At += u1Step;
                v1At += v1Step;
                colourAt += PixelT::kBytes;
                if (depthAt != nullptr)
                    depthAt += DepthT::kBytes;
            }
            z = zAt;
            colour = colourAt;
            depth = depthAt;
            i += n;
        }
    }

    // One pixel of the common cases at the values output holds now.
    template <int kTexels>
    [[gnu::always_inline]] static void FastPixel(const FastPixels& output, int64_t z, int64_t u, int64_t v, uint8_t* colour,
                                                 uint8_t* depth, bool zWrite, bool blending, const FastTexture& tex)
    {
        constexpr int64_t zMax = static_cast<int64_t>(DepthT::kScale);
        const uint32_t zq = static_cast<uint32_t>(std::clamp<int64_t>(z >> DepthT::kFractionBits, 0, zMax));
        if (zq > DepthT::Read(depth))
            return;
        typename FastPixels::Texel texel = FastPixels::Unpacked(0xFFFFFFFFu);
        if constexpr (kTexels == kTexelsFiltered) {
            const FilterTaps f = TapsAt(u, v, tex.uScale, tex.vScale);
            const int x0 = f.iu & tex.widthMask, x1 = (f.iu + 1) & tex.widthMask;
            const uint32_t* const row0 = tex.texels + (f.iv & tex.heightMask) * tex.width;
            const uint32_t* const row1 = tex.texels + ((f.iv + 1) & tex.heightMask) * tex.width;
            texel = FastPixels::Filtered(row0[x0], row0[x1], row1[x0], row1[x1], f);
        } else if constexpr (kTexels == kTexelsPoint) {
            texel = FastPixels::Unpacked(tex.texels[static_cast<int>((v >> tex.heightShift) & tex.heightMask) * tex.width +
                                                    static_cast<int>((u >> tex.widthShift) & tex.widthMask)]);
        }
        uint32_t argb;
        if (output.Shade(texel, blending ? PixelT::ReadPacked(colour) : 0u, argb)) {
            PixelT::WritePacked(colour, argb);
            if (zWrite)
                DepthT::Write(depth, zq);
        }
    }

    // The common cases' pixels of a segment (see FastPixels), with the choices their set-up has
    // made taken out of the loop; z, colour and depth are left after them.
    template <int kTexels>
    [[gnu::always_inline]] static void FastSegment(FastPixels& output, int n, int64_t& z, int64_t zStep, int64_t u, int64_t v,
                                                   int64_t du, int64_t dv, uint8_t*& colour, uint8_t*& depth,
                                                   bool zWrite, bool blending, const FastTexture& tex)
    {
        int k = 0;
#if defined(RASTER_WIDE_PIXELS)
        k = output.template Four<PixelT, DepthT, kTexels>(n, z, zStep, u, v, du, dv, colour, depth, zWrite, tex);
#endif
        for (; k < n; ++k) {
            FastPixel<kTexels>(output, z, u, v, colour, depth, zWrite, blending, tex);
            output.Step();
            z += zStep;
            u += du;
            v += dv;
            colour += PixelT::kBytes;
            depth += DepthT::kBytes;
        }
    }

#if defined(__SSE2__)
    // The texture coordinates of the values in lanes 1 and 2 over the q of lane 0, as Span finds them
    // one at a time (0 where q is 0, bounded).
    static __m128 TexCoordsAt(__m128 qs)
    {
        const __m128 q = _mm_shuffle_ps(qs, qs, 0);
        const __m128 c = _mm_and_ps(_mm_div_ps(qs, q), _mm_cmpneq_ps(q, _mm_setzero_ps()));
        return _mm_min_ps(_mm_max_ps(c, _mm_set1_ps(-1.0e6f)), _mm_set1_ps(1.0e6f));
    }
#endif

    // A span of the common cases: the pixels of Span, its coordinates found two at a time.
    template <int kTexels>
    void FastSpan(const Attributes& first, const Attributes& dx, const SpanSteps& steps, int count, uint8_t* colour,
                  uint8_t* depth, const FastTexture& tex)
    {
        uint32_t channel[8];
        ChannelsAt(channel, first, channelMask_);
        FastPixels output(fastConstants_, channel, steps.channel);
        constexpr float zScale = DepthT::kScale * DepthT::kFraction;
        int64_t z = static_cast<int64_t>(Bound(first.z, -1.0f, 2.0f) * zScale);
        const int64_t zStep = steps.z;
        const bool zWrite = output_.zWrite, blending = output_.blending;
        if constexpr (kTexels == kTexelsWhite) {
            FastSegment<kTexels>(output, count, z, zStep, 0, 0, 0, 0, colour, depth, zWrite, blending, tex);
        } else {
#if defined(__SSE2__)
            // q, u q and v q in lanes 0-2; the coordinates at the segment's start in lanes 1 and 2.
            __m128 qs = _mm_setr_ps(first.q, first.uq, first.vq, 0.0f);
            const __m128 qSteps = _mm_setr_ps(dx.q, dx.uq, dx.vq, 0.0f);
            const __m128 one = _mm_set1_ps(kCoordinateOne);
            __m128 start = TexCoordsAt(qs);
            const auto lane = [](__m128 f, int i) {
                return _mm_cvttss_si64(i == 1 ? _mm_shuffle_ps(f, f, 1) : _mm_shuffle_ps(f, f, 2));
            };
            if (count == 1) {
                // Most spans of a far figure: one pixel, its coordinates all it needs, nothing stepped.
                const __m128 fixed = _mm_mul_ps(start, one);
                FastPixel<kTexels>(output, z, lane(fixed, 1), lane(fixed, 2), colour, depth, zWrite, blending, tex);
                return;
            }
            for (int i = 0; i < count;) {
                const int n = std::min(16, count - i);
                const __m128 fixed = _mm_mul_ps(start, one);
                int64_t du = 0, dv = 0;
                if (n > 1) {
                    const __m128 length = _mm_set1_ps(static_cast<float>(n));
                    qs = _mm_add_ps(qs, _mm_mul_ps(qSteps, length));
                    const __m128 end = TexCoordsAt(qs);
                    const __m128 d = _mm_mul_ps(_mm_div_ps(_mm_sub_ps(end, start), length), one);
                    du = lane(d, 1);
                    dv = lane(d, 2);
                    start = end;
                }
                FastSegment<kTexels>(output, n, z, zStep, lane(fixed, 1), lane(fixed, 2), du, dv, colour, depth, zWrite,
                                     blending, tex);
                i += n;
            }
#endif
        }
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
        // (The triangle's own first row is known to hold one.)
        const int from = std::max(rows.first, rowFirst_);
        const int yFirst = from == rows.first ? from : rows.FirstFrom(from, yEnd);
        if (yFirst >= yEnd)
            return;
        const float area = rows.area;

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
        SpanSteps steps;
#if defined(__SSE2__)
        // Four fields at a time, each as the plain loop below finds it.
        {
            const __m128 down2 = _mm_set1_ps(v2.y - v0.y), down1 = _mm_set1_ps(v1.y - v0.y);
            const __m128 across1 = _mm_set1_ps(v1.x - v0.x), across2 = _mm_set1_ps(v2.x - v0.x);
            const __m128 scale = _mm_set1_ps(inv);
            for (int i = 0; i < kAttributeCount; i += 4) {
                const __m128 f0 = _mm_loadu_ps(Fields(a0) + i);
                const __m128 d1 = _mm_sub_ps(_mm_loadu_ps(Fields(a1) + i), f0), d2 = _mm_sub_ps(_mm_loadu_ps(Fields(a2) + i), f0);
                _mm_storeu_ps(Fields(dx) + i, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(d1, down2), _mm_mul_ps(d2, down1)), scale));
                _mm_storeu_ps(Fields(dy) + i, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(d2, across1), _mm_mul_ps(d1, across2)), scale));
            }
            // The channels' steps in 16.16, bounded as Bound does (not a number becomes the lower bound).
            const __m128 lo = _mm_set1_ps(-256.0f), hi = _mm_set1_ps(256.0f), fixed = _mm_set1_ps(65536.0f);
            for (int k = 0; k < 8; k += 4)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(steps.channel + k),
                                 _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(Fields(dx) + 4 + k), lo), hi), fixed)));
        }
#else
        for (int i = 0; i < kAttributeCount; ++i) {
            const float d1 = Fields(a1)[i] - Fields(a0)[i], d2 = Fields(a2)[i] - Fields(a0)[i];
            Fields(dx)[i] = (d1 * (v2.y - v0.y) - d2 * (v1.y - v0.y)) * inv;
            Fields(dy)[i] = (d2 * (v1.x - v0.x) - d1 * (v2.x - v0.x)) * inv;
        }
        for (int k = 0; k < 8; ++k)
            steps.channel[k] = static_cast<int32_t>(Bound(Fields(dx)[4 + k], -256.0f, 256.0f) * 65536.0f);
#endif
        steps.z = static_cast<int64_t>(Bound(dx.z, -2.0f, 2.0f) * DepthT::kScale * DepthT::kFraction);
        Rgba flatDiffuse{}, flatSpecular{};
        const bool flat = !state_.gouraud;
        if (flat) {
            flatDiffuse = Unpack(v0.diffuse);
            flatSpecular = Unpack(v0.specular);
            flatSpecular.a = 255;
        }

        // The common cases take the fast spans, chosen once for the triangle: its texture's level and
        // filter are settled by now.
        const RasterTexture& texture = state_.stages[0].texture;
        int texels = -1;
        if (fastOutput_ && !flat && target_.z != nullptr && state_.zEnable && texture.blendLevel == nullptr) {
            if (shader_.kind == ShaderKind::DIFFUSE || texture.texels == nullptr)
                texels = kTexelsWhite;
            else if (WrapsWithMasks(texture))
                texels = texture.linear ? kTexelsFiltered : kTexelsPoint;
        }
#if !defined(__SSE2__)
        if (texels != kTexelsWhite)
            texels = -1;
#endif
        FastTexture fast;
        if (texels >= 0 && texture.texels != nullptr) {
            fast.texels = texture.texels;
            fast.width = texture.width;
            fast.widthShift = texture.widthShift;
            fast.heightShift = texture.heightShift;
            fast.widthMask = texture.width - 1;
            fast.heightMask = texture.height - 1;
            fast.uScale = TexelScale(texture.width);
            fast.vScale = TexelScale(texture.height);
        }
        const auto rowsWith = [&](auto texelsTag) {
            constexpr int kTexels = decltype(texelsTag)::value;
            // The rows' columns four at a time, the first four most often as the set-up found them.
            Row found[4];
            int foundY = rows.Group(yFirst, found);
            for (int y = yFirst; y < yEnd; ++y) {
                if (y - foundY >= 4) {
                    rows.At4(y, found);
                    foundY = y;
                }
                const Row row = found[y - foundY];
                if (row.xStart >= row.xEnd)
                    continue;
                if (covered_ != nullptr &&
                    std::memchr(covered_ + static_cast<size_t>(y - rowFirst_) * coveredPitch_ + row.xStart, 0,
                                static_cast<size_t>(row.xEnd - row.xStart)) == nullptr)
                    continue;
                // The fast spans read neither the second coordinate set nor the spare fields.
                Attributes at;
                AttributesAt<kTexels >= 0 ? 12 : kAttributeCount>(at, a0, dx, dy, static_cast<float>(row.xStart) - v0.x,
                                                                  static_cast<float>(y) - v0.y);
                uint8_t* colour = target_.colour + static_cast<size_t>(y) * target_.pitch +
                                  static_cast<size_t>(row.xStart) * PixelT::kBytes;
                uint8_t* depth = nullptr;
                if (target_.z != nullptr && state_.zEnable)
                    depth = target_.z + static_cast<size_t>(y) * target_.zPitch +
                            static_cast<size_t>(row.xStart) * DepthT::kBytes;
                if constexpr (kTexels >= 0)
                    FastSpan<kTexels>(at, dx, steps, row.xEnd - row.xStart, colour, depth, fast);
                else
                    Span(at, dx, steps, row.xEnd - row.xStart, flat ? &flatDiffuse : nullptr,
                         flat ? &flatSpecular : nullptr, colour, depth);
            }
        };
        switch (texels) {
        case kTexelsWhite: rowsWith(std::integral_constant<int, kTexelsWhite>{}); break;
        case kTexelsPoint: rowsWith(std::integral_constant<int, kTexelsPoint>{}); break;
        case kTexelsFiltered: rowsWith(std::integral_constant<int, kTexelsFiltered>{}); break;
        default: rowsWith(std::integral_constant<int, -1>{}); break;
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
    union {
        RasterState state_; // a copy of what is read: the filters of the stages change per triangle
    };
    Shader shader_;
    bool filterPerTriangle_ = false;
    bool mipPerTriangle_ = false;
    bool mipBlend_ = false;
    bool needSecondCoords_ = false;
    union {
        RasterTexture blendLevels_[8]; // the second level of a linear mip blend, per stage; set before use
    };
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

