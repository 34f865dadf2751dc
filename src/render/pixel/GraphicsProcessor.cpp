#include "render/pixel/GraphicsProcessor.h"

#include <algorithm>
#include <vector>

#include "render/PixelFormat.h"

namespace pixelproc {

uint16_t PackTo16(uint32_t c, int mode)
{
    switch (mode) {
    case PIXEL_MODE_565:
        return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F));
    case PIXEL_MODE_555:
        return static_cast<uint16_t>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F));
    case PIXEL_MODE_1555:
        return static_cast<uint16_t>(((c >> 16) & 0x8000) | ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) |
            ((c >> 3) & 0x1F));
    default: // 4-4-4-4
        return static_cast<uint16_t>(((c >> 16) & 0xF000) | ((c >> 12) & 0xF00) | ((c >> 8) & 0xF0) |
            ((c >> 4) & 0xF));
    }
}

uint32_t Channel(uint32_t c, int index) { return (c >> (24 - 8 * index)) & 0xFF; }

// Porter-Duff "over" on straight (not premultiplied) alpha, so that a layer over a zeroed picture
// comes out unchanged.
uint32_t BlendOver(uint32_t dst, uint32_t src)
{
    const uint32_t as = src >> 24;
    const uint32_t ad = ((dst >> 24) * (255 - as) + 127) / 255;
    const uint32_t ao = as + ad;
    if (ao == 0)
        return 0;
    uint32_t out = ao << 24;
    for (int c = 1; c < 4; ++c) {
        const uint32_t value = (Channel(src, c) * as + Channel(dst, c) * ad + ao / 2) / ao;
        out |= value << (24 - 8 * c);
    }
    return out;
}

struct SRGB {
    int r, g, b;
};

SRGB Expand565(uint16_t c)
{
    const int r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

SRGB Mix(SRGB a, SRGB b, int wa, int wb, int sum)
{
    return {(a.r * wa + b.r * wb) / sum, (a.g * wa + b.g * wb) / sum, (a.b * wa + b.b * wb) / sum};
}

// The four colours of a DXT colour block; transparentFourth is set where the block's fourth colour
// is the transparent black of DXT1's three-colour blocks.
void BlockPalette(const uint8_t* block, bool allowThreeColour, SRGB palette[4], bool& transparentFourth)
{
    const uint16_t c0 = static_cast<uint16_t>(block[0] | (block[1] << 8));
    const uint16_t c1 = static_cast<uint16_t>(block[2] | (block[3] << 8));
    palette[0] = Expand565(c0);
    palette[1] = Expand565(c1);
    transparentFourth = false;
    if (c0 > c1 || !allowThreeColour) {
        palette[2] = Mix(palette[0], palette[1], 2, 1, 3);
        palette[3] = Mix(palette[0], palette[1], 1, 2, 3);
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1, 2);
        palette[3] = {0, 0, 0};
        transparentFourth = true;
    }
}

uint32_t ToARGB(SRGB c, uint32_t alpha)
{
    return (alpha << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
}

// Shadow pictures are 4-4-4-4 pixels.
int Nibble(uint16_t p, int index) { return (p >> (12 - 4 * index)) & 0xF; }

int64_t EdgeValue(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Every texel of one DXT level as straight-alpha ARGB, handed to `texel` (x, y, argb) row by row of
// blocks; DXT2's colours, stored multiplied by their alpha, are divided back out.
template <class Texel>
void ForEachDXTTexel(const uint8_t* source, int mode, int width, int height, Texel&& texel)
{
    if (mode < DXT_DECODE_DXT1_565 || mode > DXT_DECODE_DXT3_4444 || width <= 0 || height <= 0)
        return;
    const bool dxt1 = mode <= DXT_DECODE_DXT1_1555;
    const int blockBytes = dxt1 ? 8 : 16;
    const uint8_t* block = source;
    for (int by = 0; by < height; by += 4) {
        for (int bx = 0; bx < width; bx += 4, block += blockBytes) {
            const uint8_t* colours = dxt1 ? block : block + 8;
            SRGB palette[4];
            bool transparentFourth = false;
            BlockPalette(colours, dxt1, palette, transparentFourth);
            const uint32_t indices = uint32_t(colours[4]) | (uint32_t(colours[5]) << 8) |
                (uint32_t(colours[6]) << 16) | (uint32_t(colours[7]) << 24);
            for (int py = 0; py < 4 && by + py < height; ++py) {
                for (int px = 0; px < 4 && bx + px < width; ++px) {
                    const int index = py * 4 + px;
                    const uint32_t code = (indices >> (2 * index)) & 3;
                    uint32_t alpha = 255;
                    if (dxt1) {
                        if (transparentFourth && code == 3)
                            alpha = 0;
                    } else {
                        const uint32_t nibble = (block[index / 2] >> (4 * (index & 1))) & 0xF;
                        alpha = nibble * 17;
                    }
                    SRGB colour = palette[code];
                    if (mode == DXT_DECODE_DXT2_4444)
                        colour = alpha == 0 ? SRGB{0, 0, 0}
                                            : SRGB{std::min(255, int(colour.r * 255 + alpha / 2) / int(alpha)),
                                                  std::min(255, int(colour.g * 255 + alpha / 2) / int(alpha)),
                                                  std::min(255, int(colour.b * 255 + alpha / 2) / int(alpha))};
                    texel(bx + px, by + py, ToARGB(colour, alpha));
                }
            }
        }
    }
}

class CGraphicsProcessor final : public IGraphicsProcessor {
public:
    void PrepareRowConversion(int mode, uint32_t alphaMask, uint32_t redMask, uint32_t greenMask,
        uint32_t blueMask) override
    {
        if (mode != PIXEL_MODE_MASKS)
            return; // the fixed modes need nothing prepared
        DDPIXELFORMAT format;
        format.dwFlags = DDPF_RGB;
        format.dwRGBBitCount = 16;
        format.dwRGBAlphaBitMask = alphaMask;
        format.dwRBitMask = redMask;
        format.dwGBitMask = greenMask;
        format.dwBBitMask = blueMask;
        m_format.FromDDPixelFormat(&format);
    }

    void ConvertRow(uint16_t* destination, const uint32_t* source, int mode, int count) override
    {
        if (mode < PIXEL_MODE_MASKS || mode > PIXEL_MODE_4444) {
            return; // not a mode of ours: nothing written rather than a guess
        }
        for (int i = 0; i < count; ++i) {
            destination[i] = mode == PIXEL_MODE_MASKS ? static_cast<uint16_t>(m_format.FromARGB(source[i]))
                                                      : PackTo16(source[i], mode);
        }
    }

    void BlendLayer(uint32_t* destination, const uint32_t* layer, int count, bool pnt3) override
    {
        for (int i = 0; i < count; ++i) {
            if (pnt3) {
                destination[i] = BlendOver(destination[i], layer[i]);
            } else if ((layer[i] & 0xFFFFFF) != 0) {
                // A "PNT2" layer has no alpha: black is its transparent colour, everything else covers.
                destination[i] = 0xFF000000 | layer[i];
            }
        }
    }

    void HalvePicture(uint32_t* destination, const uint32_t* source, int n) override
    {
        const int side = 2 * n;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const uint32_t* s = source + 2 * y * side + 2 * x;
                const uint32_t q[4] = {s[0], s[1], s[side], s[side + 1]};
                uint32_t out = 0;
                for (int c = 0; c < 4; ++c) {
                    const uint32_t sum =
                        Channel(q[0], c) + Channel(q[1], c) + Channel(q[2], c) + Channel(q[3], c);
                    out |= ((sum + 2) / 4) << (24 - 8 * c);
                }
                destination[y * n + x] = out;
            }
        }
    }

    void DrawTexturedTriangle(const STexturedTriangle& triangle) override { Rasterize(triangle, false); }
    void DrawSilhouetteTriangle(const STexturedTriangle& triangle) override { Rasterize(triangle, true); }

    void DecodeDXT(uint16_t* destination, const uint8_t* source, int mode, int width, int height) override
    {
        const int target = mode <= DXT_DECODE_DXT1_1555 ? mode : PIXEL_MODE_4444;
        ForEachDXTTexel(source, mode, width, height, [&](int x, int y, uint32_t argb) {
            destination[y * width + x] = PackTo16(argb, target);
        });
    }

    // A 3 x 3 box blur of each channel, the picture's edge repeated outward, so that the hard outline
    // of the rasterised figures becomes a soft shadow edge.
    void BlurShadow(uint16_t* pixels, int width, int height) override
    {
        if (pixels == nullptr || width <= 0 || height <= 0)
            return;
        const std::vector<uint16_t> copy(pixels, pixels + size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int sum[4] = {};
                for (int dy = -1; dy <= 1; ++dy) {
                    const int sy = std::clamp(y + dy, 0, height - 1);
                    for (int dx = -1; dx <= 1; ++dx) {
                        const uint16_t p = copy[size_t(sy) * width + std::clamp(x + dx, 0, width - 1)];
                        for (int c = 0; c < 4; ++c)
                            sum[c] += Nibble(p, c);
                    }
                }
                uint16_t out = 0;
                for (int c = 0; c < 4; ++c)
                    out |= static_cast<uint16_t>(((sum[c] + 4) / 9) << (12 - 4 * c));
                pixels[size_t(y) * width + x] = out;
            }
        }
    }

    // Halves the colour of every pixel and keeps its alpha: the shadow darkens what it falls on
    // instead of tinting it with the figures' colours.
    void DarkenShadow(uint16_t* pixels, int width, int height) override
    {
        if (pixels == nullptr || width <= 0 || height <= 0)
            return;
        for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
            pixels[i] = static_cast<uint16_t>((pixels[i] & 0xF000) | ((pixels[i] >> 1) & 0x0777));
    }

private:
    // Pixel centres are sampled (x + 0.5, y + 0.5); a centre on an edge belongs to the triangle only on
    // a top or left edge, so that triangles sharing an edge draw each pixel once. Texel coordinates are
    // interpolated linearly at the centre and truncated.
    static void Rasterize(const STexturedTriangle& triangle, bool silhouette)
    {
        const SPixelTarget& t = triangle.target;
        if (t.pixels == nullptr || t.texture == nullptr || t.width <= 0 || t.height <= 0 || t.pitch < t.width)
            return;
        SPixelCorner c[3] = {triangle.corners[0], triangle.corners[1], triangle.corners[2]};
        // Doubled coordinates keep the half-pixel centres integral.
        int64_t area = EdgeValue(2 * c[0].x, 2 * c[0].y, 2 * c[1].x, 2 * c[1].y, 2 * c[2].x, 2 * c[2].y);
        if (area == 0)
            return;
        if (area < 0) {
            std::swap(c[1], c[2]);
            area = -area;
        }
        // With y downward and this winding (clockwise on screen), an edge is top when it runs right
        // along a row and left when it runs upward.
        bool topLeft[3];
        for (int e = 0; e < 3; ++e) {
            const SPixelCorner& a = c[(e + 1) % 3];
            const SPixelCorner& b = c[(e + 2) % 3];
            topLeft[e] = (a.y == b.y && b.x > a.x) || (b.y < a.y);
        }
        const int minX = std::max(0, std::min({c[0].x, c[1].x, c[2].x}));
        const int maxX = std::min(t.width - 1, std::max({c[0].x, c[1].x, c[2].x}));
        const int minY = std::max(0, std::min({c[0].y, c[1].y, c[2].y}));
        const int maxY = std::min(t.height - 1, std::max({c[0].y, c[1].y, c[2].y}));
        for (int y = minY; y <= maxY; ++y) {
            for (int x = minX; x <= maxX; ++x) {
                int64_t w[3];
                bool inside = true;
                for (int e = 0; e < 3 && inside; ++e) {
                    const SPixelCorner& a = c[(e + 1) % 3];
                    const SPixelCorner& b = c[(e + 2) % 3];
                    w[e] = EdgeValue(2 * a.x, 2 * a.y, 2 * b.x, 2 * b.y, 2 * x + 1, 2 * y + 1);
                    inside = w[e] > 0 || (w[e] == 0 && topLeft[e]);
                }
                if (!inside)
                    continue;
                const int64_t u = (w[0] * c[0].u + w[1] * c[1].u + w[2] * c[2].u) / area;
                const int64_t v = (w[0] * c[0].v + w[1] * c[1].v + w[2] * c[2].v) / area;
                const uint16_t texel = t.texture[std::clamp<int64_t>(v, 0, 255) * 256 + std::clamp<int64_t>(u, 0, 255)];
                uint16_t& pixel = t.pixels[size_t(y) * size_t(t.pitch) + size_t(x)];
                if (!silhouette)
                    pixel = texel;
                else if (texel != 0) // a texel of 0 is a hole in the figure and casts nothing
                    pixel = t.colour;
            }
        }
    }

    CPixelFormat m_format;
};

} // namespace pixelproc

IGraphicsProcessor* GetGraphicsProcessor()
{
    static pixelproc::CGraphicsProcessor processor;
    return &processor;
}

void DecodeDXTToARGB(uint32_t* destination, const uint8_t* source, int mode, int width, int height)
{
    pixelproc::ForEachDXTTexel(source, mode, width, height,
                               [&](int x, int y, uint32_t argb) { destination[y * width + x] = argb; });
}
