#include "platform/SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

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

inline int FastFloor(float f)
{
    f = std::clamp(f, -1.0e9f, 1.0e9f);
    int i = static_cast<int>(f);
    return i - (f < static_cast<float>(i) ? 1 : 0);
}

inline int Wrap(int i, int size) { return (size & (size - 1)) == 0 ? (i & (size - 1)) : ((i % size) + size) % size; }

Rgba Sample(const RasterTexture& t, float u, float v)
{
    if (t.texels == nullptr)
        return {255, 255, 255, 255};
    if (!t.linear) {
        const int x = Wrap(FastFloor(u * static_cast<float>(t.width)), t.width);
        const int y = Wrap(FastFloor(v * static_cast<float>(t.height)), t.height);
        return Unpack(t.texels[y * t.width + x]);
    }
    const float fu = u * static_cast<float>(t.width) - 0.5f, fv = v * static_cast<float>(t.height) - 0.5f;
    const int iu = FastFloor(fu), iv = FastFloor(fv);
    const int wu = static_cast<int>((fu - static_cast<float>(iu)) * 256.0f);
    const int wv = static_cast<int>((fv - static_cast<float>(iv)) * 256.0f);
    const int x0 = Wrap(iu, t.width), x1 = Wrap(iu + 1, t.width);
    const int y0 = Wrap(iv, t.height), y1 = Wrap(iv + 1, t.height);
    const uint32_t c00 = t.texels[y0 * t.width + x0], c10 = t.texels[y0 * t.width + x1];
    const uint32_t c01 = t.texels[y1 * t.width + x0], c11 = t.texels[y1 * t.width + x1];
    const int w00 = (256 - wu) * (256 - wv), w10 = wu * (256 - wv), w01 = (256 - wu) * wv, w11 = wu * wv;
    auto channel = [&](int shift) {
        const int sum = static_cast<int>((c00 >> shift) & 0xFF) * w00 + static_cast<int>((c10 >> shift) & 0xFF) * w10 +
                        static_cast<int>((c01 >> shift) & 0xFF) * w01 + static_cast<int>((c11 >> shift) & 0xFF) * w11;
        return (sum + 32768) >> 16;
    };
    return {channel(16), channel(8), channel(0), channel(24)};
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
    float u, v;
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
        s.texture = Sample(stage.texture, in.u, in.v);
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
    static constexpr int kBytes = 4;
};

// The depth buffer's values: 16 bits, or 24 bits in the top of 32 (stencil below).
struct Depth16 {
    static uint32_t Quantise(float z) { return static_cast<uint32_t>(std::clamp(z, 0.0f, 1.0f) * 65535.0f + 0.5f); }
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
};

struct Depth32 {
    static uint32_t Quantise(float z)
    {
        // In double: 16777215.5 has no float of its own and would round up past 24 bits.
        return static_cast<uint32_t>(static_cast<double>(std::clamp(z, 0.0f, 1.0f)) * 16777215.0 + 0.5);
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
};

// Interpolated values of a pixel; each is linear in screen space.
struct Attributes {
    float z, q, uq, vq;     // q = 1/w with perspective, else 1
    float r, g, b, a;       // diffuse
    float sr, sg, sb, fog;  // specular and fog factor

    void Add(const Attributes& d)
    {
        z += d.z, q += d.q, uq += d.uq, vq += d.vq;
        r += d.r, g += d.g, b += d.b, a += d.a;
        sr += d.sr, sg += d.sg, sb += d.sb, fog += d.fog;
    }
    static Attributes Of(const RasterVertex& v, bool perspective)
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
                static_cast<float>(v.specular >> 24)};
    }
};

constexpr int kAttributeCount = sizeof(Attributes) / sizeof(float);
static_assert(sizeof(Attributes) == kAttributeCount * sizeof(float));

inline float* Fields(Attributes& a) { return &a.z; }
inline const float* Fields(const Attributes& a) { return &a.z; }

inline int ChannelOf(float f) { return Clamp255(static_cast<int>(f + 0.5f)); }

template <class PixelT, class DepthT>
class TriangleDrawer {
public:
    TriangleDrawer(const RasterTarget& t, const RasterState& s)
        : target_(t), state_(s)
    {
    }

    // The colour of one pixel from its attributes; false when the pixel is rejected.
    bool Shade(const Attributes& at, const Rgba* flatDiffuse, const Rgba* flatSpecular, uint8_t* colour, uint8_t* depth)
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
        in.u = at.uq * w;
        in.v = at.vq * w;
        Rgba c = Combine(state_, in);
        if (state_.alphaTest && !Compare(state_.alphaFunc, static_cast<uint32_t>(c.a), state_.alphaRef))
            return false;
        if (state_.specular) {
            c.r = Clamp255(c.r + in.specular.r);
            c.g = Clamp255(c.g + in.specular.g);
            c.b = Clamp255(c.b + in.specular.b);
        }
        if (state_.fog) {
            const int f = ChannelOf(at.fog);
            const Rgba fc = Unpack(state_.fogColour);
            c.r = Mul255(c.r, f) + Mul255(fc.r, 255 - f);
            c.g = Mul255(c.g, f) + Mul255(fc.g, 255 - f);
            c.b = Mul255(c.b, f) + Mul255(fc.b, 255 - f);
        }
        if (state_.blend && !(state_.srcBlend == D3DBLEND_ONE && state_.destBlend == D3DBLEND_ZERO)) {
            const Rgba d = PixelT::Read(colour);
            const Rgba s = c;
            auto mix = [&](int sv, int dv) {
                return Clamp255(BlendTerm(state_.srcBlend, sv, sv, dv, s.a, d.a) +
                                BlendTerm(state_.destBlend, dv, sv, dv, s.a, d.a));
            };
            c = {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), mix(s.a, d.a)};
        }
        PixelT::Write(colour, c);
        if (depth != nullptr && state_.zWrite)
            DepthT::Write(depth, zq);
        return true;
    }

    void Draw(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2)
    {
        const float area = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
        if (!(area != 0.0f) || !std::isfinite(area))
            return;
        // On the screen (y down) a positive area runs clockwise.
        if ((state_.cull == D3DCULL_CW && area > 0.0f) || (state_.cull == D3DCULL_CCW && area < 0.0f))
            return;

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
        Rgba flatDiffuse{}, flatSpecular{};
        const bool flat = !state_.gouraud;
        if (flat) {
            flatDiffuse = Unpack(v0.diffuse);
            flatSpecular = Unpack(v0.specular);
            flatSpecular.a = 255;
        }

        // Sort by y for the edges.
        const RasterVertex* p[3] = {&v0, &v1, &v2};
        if (p[1]->y < p[0]->y)
            std::swap(p[0], p[1]);
        if (p[2]->y < p[1]->y)
            std::swap(p[1], p[2]);
        if (p[1]->y < p[0]->y)
            std::swap(p[0], p[1]);
        const RasterVertex &top = *p[0], &mid = *p[1], &bot = *p[2];

        const int clipTop = std::max(0, target_.clip.top), clipBottom = std::min(target_.height, target_.clip.bottom);
        const int clipLeft = std::max(0, target_.clip.left), clipRight = std::min(target_.width, target_.clip.right);
        const int yStart = std::max(clipTop, static_cast<int>(std::ceil(std::max(top.y, -1.0e6f))));
        const int yEnd = std::min(clipBottom, static_cast<int>(std::ceil(std::min(bot.y, 1.0e6f))));
        // Every edge is evaluated by the same expression from its upper end, so two triangles that
        // share an edge agree on it to the last bit and the fill rule leaves neither gap nor overlap.
        auto edgeX = [](const RasterVertex& a, const RasterVertex& b, float fy) {
            return a.x + (fy - a.y) * ((b.x - a.x) / (b.y - a.y));
        };
        const bool midOnLeft = mid.x < edgeX(top, bot, mid.y);

        for (int y = yStart; y < yEnd; ++y) {
            const float fy = static_cast<float>(y);
            const float xLong = edgeX(top, bot, fy);
            const float xShort = fy < mid.y ? edgeX(top, mid, fy) : edgeX(mid, bot, fy);
            const float xl = midOnLeft ? xShort : xLong, xr = midOnLeft ? xLong : xShort;
            const int xStart = std::max(clipLeft, static_cast<int>(std::ceil(std::max(xl, -1.0e6f))));
            const int xEnd = std::min(clipRight, static_cast<int>(std::ceil(std::min(xr, 1.0e6f))));
            if (xStart >= xEnd)
                continue;
            Attributes at;
            for (int i = 0; i < kAttributeCount; ++i)
                Fields(at)[i] = Fields(a0)[i] + (static_cast<float>(xStart) - v0.x) * Fields(dx)[i] +
                                (fy - v0.y) * Fields(dy)[i];
            uint8_t* colour = target_.colour + static_cast<size_t>(y) * target_.pitch +
                              static_cast<size_t>(xStart) * PixelT::kBytes;
            uint8_t* depth = nullptr;
            if (target_.z != nullptr && state_.zEnable)
                depth = target_.z + static_cast<size_t>(y) * target_.zPitch + static_cast<size_t>(xStart) * DepthT::kBytes;
            for (int x = xStart; x < xEnd; ++x) {
                Shade(at, flat ? &flatDiffuse : nullptr, flat ? &flatSpecular : nullptr, colour, depth);
                at.Add(dx);
                colour += PixelT::kBytes;
                if (depth != nullptr)
                    depth += DepthT::kBytes;
            }
        }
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
                y < std::max(0, target_.clip.top) || y >= std::min(target_.height, target_.clip.bottom))
                continue;
            Attributes at;
            for (int k = 0; k < kAttributeCount; ++k)
                Fields(at)[k] = Fields(a0)[k] + t * (Fields(a1)[k] - Fields(a0)[k]);
            uint8_t* colour = target_.colour + static_cast<size_t>(y) * target_.pitch + static_cast<size_t>(x) * PixelT::kBytes;
            uint8_t* depth = nullptr;
            if (target_.z != nullptr && state_.zEnable)
                depth = target_.z + static_cast<size_t>(y) * target_.zPitch + static_cast<size_t>(x) * DepthT::kBytes;
            Shade(at, flat ? &flatDiffuse : nullptr, flat ? &flatSpecular : nullptr, colour, depth);
        }
    }

private:
    const RasterTarget& target_;
    const RasterState& state_;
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

void RasterizeTriangles(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                        const uint16_t* indices, int indexCount)
{
    WithDrawer(target, state, [&](auto& drawer) {
        for (int i = 0; i + 2 < indexCount; i += 3)
            drawer.Draw(vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]);
    });
}

void RasterizeTriangleList(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices,
                           int vertexCount)
{
    WithDrawer(target, state, [&](auto& drawer) {
        for (int i = 0; i + 2 < vertexCount; i += 3)
            drawer.Draw(vertices[i], vertices[i + 1], vertices[i + 2]);
    });
}

void RasterizeLines(const RasterTarget& target, const RasterState& state, const RasterVertex* vertices, int vertexCount,
                    bool strip)
{
    WithDrawer(target, state, [&](auto& drawer) {
        const int step = strip ? 1 : 2;
        for (int i = 0; i + 1 < vertexCount; i += step)
            drawer.Line(vertices[i], vertices[i + 1]);
    });
}

void ClearTarget(const RasterTarget& target, bool clearColour, uint32_t argb, bool clearZ, float z, uint8_t stencil)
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
