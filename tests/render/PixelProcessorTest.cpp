// The pixel processor on small pictures with known pixels: conversions, layer blends, halving, DXT
// decoding, the triangle raster and the shadow passes.
#include <gtest/gtest.h>

#include <vector>

#include "render/pixel/GraphicsProcessor.h"

namespace {

TEST(PixelProcessorTest, RowConversionPacksEveryModeAndThePreparedMasks)
{
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor, GetGraphicsProcessor());
    const uint32_t source[2] = {0x80FF8040, 0x7F123456};
    struct Case {
        int mode;
        uint16_t first, second;
    };
    for (const Case& c : {Case{PIXEL_MODE_565, 0xFC08, 0x11AA}, Case{PIXEL_MODE_555, 0x7E08, 0x08CA},
             Case{PIXEL_MODE_1555, 0xFE08, 0x08CA}, Case{PIXEL_MODE_4444, 0x8F84, 0x7135}}) {
        uint16_t out[3] = {0, 0, 0xABCD};
        processor->ConvertRow(out, source, c.mode, 2);
        EXPECT_EQ(out[0], c.first) << "mode " << c.mode;
        EXPECT_EQ(out[1], c.second) << "mode " << c.mode;
        EXPECT_EQ(out[2], 0xABCD) << "only the count is written";
    }
    // A surface described by its masks: 4-4-4-4, then 5-6-5, give the fixed modes' pixels.
    uint16_t out[2] = {};
    processor->PrepareRowConversion(PIXEL_MODE_MASKS, 0xF000, 0x0F00, 0x00F0, 0x000F);
    processor->ConvertRow(out, source, PIXEL_MODE_MASKS, 2);
    EXPECT_EQ(out[0], 0x8F84);
    EXPECT_EQ(out[1], 0x7135);
    processor->PrepareRowConversion(PIXEL_MODE_MASKS, 0, 0xF800, 0x07E0, 0x001F);
    processor->ConvertRow(out, source, PIXEL_MODE_MASKS, 2);
    EXPECT_EQ(out[0], 0xFC08);
    EXPECT_EQ(out[1], 0x11AA);
}

TEST(PixelProcessorTest, LayersBlendOverTheDestination)
{
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    // "PNT3": straight-alpha "over"; over a zeroed picture the layer comes out unchanged.
    std::vector<uint32_t> picture = {0, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x40102030};
    const std::vector<uint32_t> pnt3 = {0x80FF8040, 0x80FF0000, 0xFF00FF00, 0x00FFFFFF, 0x00FFFFFF};
    processor->BlendLayer(picture.data(), pnt3.data(), 5, true);
    EXPECT_EQ(picture, (std::vector<uint32_t>{0x80FF8040, 0xFF80007F, 0xFF00FF00, 0xFF0000FF, 0x40102030}));
    // "PNT2": no alpha; black (whatever its alpha byte) lets the destination show, the rest covers it.
    picture = {0x11111111, 0x22222222, 0x33333333};
    const std::vector<uint32_t> pnt2 = {0x00000000, 0xFF000000, 0x00123456};
    processor->BlendLayer(picture.data(), pnt2.data(), 3, false);
    EXPECT_EQ(picture, (std::vector<uint32_t>{0x11111111, 0x22222222, 0xFF123456}));
}

TEST(PixelProcessorTest, HalvingAveragesEachTwoByTwoSquareRounded)
{
    // 4 x 4 into 2 x 2; the top-right square tests rounding (sums 3, 2 and 1 of four).
    const uint32_t source[16] = {
        0xFF000000, 0xFF000000, 0x00000000, 0x00010101,
        0xFF000000, 0xFF000000, 0x01010000, 0x01000100,
        0x10203040, 0x30405060, 0xFFFFFFFF, 0xFFFFFFFF,
        0x50607080, 0x708090A0, 0xFFFFFFFF, 0xFFFFFFFE,
    };
    uint32_t out[5] = {0, 0, 0, 0, 0x5A5A5A5A};
    GetGraphicsProcessor()->HalvePicture(out, source, 2);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[1], 0x01010100u);
    EXPECT_EQ(out[2], 0x40506070u);
    EXPECT_EQ(out[3], 0xFFFFFFFFu);
    EXPECT_EQ(out[4], 0x5A5A5A5Au);
}

// One 8-byte DXT colour block; indices given for texels 0 to 15, row by row.
std::vector<uint8_t> PixelTestColourBlock(uint16_t c0, uint16_t c1, const int (&indices)[16])
{
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint32_t(indices[i]) << (2 * i);
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), uint8_t(bits), uint8_t(bits >> 8),
        uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

TEST(PixelProcessorTest, DXT1DecodesFourAndThreeColourBlocksInEachMode)
{
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    const int ramp[16] = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Red over blue: four colours, thirds between them.
    std::vector<uint8_t> block = PixelTestColourBlock(0xF800, 0x001F, ramp);
    // Blue under red: three colours and a transparent black.
    const std::vector<uint8_t> three = PixelTestColourBlock(0x001F, 0xF800, ramp);
    block.insert(block.end(), three.begin(), three.end());
    struct Case {
        int mode;
        uint16_t expected[8]; // the first row of each block
    };
    for (const Case& c : {
             Case{DXT_DECODE_DXT1_565, {0xF800, 0x001F, 0xA80A, 0x5015, 0x001F, 0xF800, 0x780F, 0x0000}},
             Case{DXT_DECODE_DXT1_555, {0x7C00, 0x001F, 0x540A, 0x2815, 0x001F, 0x7C00, 0x3C0F, 0x0000}},
             Case{DXT_DECODE_DXT1_1555, {0xFC00, 0x801F, 0xD40A, 0xA815, 0x801F, 0xFC00, 0xBC0F, 0x0000}},
         }) {
        std::vector<uint16_t> out(8 * 4, 0xABCD);
        processor->DecodeDXT(out.data(), block.data(), c.mode, 8, 4);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(out[x], c.expected[x]) << "mode " << c.mode << " x " << x;
        EXPECT_EQ(out[8 * 3 + 7], c.expected[4]) << "the last pixel has index 0";
    }
    // A 2 x 2 level reads one block and writes only its own four pixels.
    std::vector<uint16_t> small(5, 0xABCD);
    processor->DecodeDXT(small.data(), block.data(), DXT_DECODE_DXT1_565, 2, 2);
    EXPECT_EQ(small, (std::vector<uint16_t>{0xF800, 0x001F, 0xF800, 0xF800, 0xABCD}));
}

TEST(PixelProcessorTest, DXT2AndDXT3DecodeExplicitAlphaInto4444)
{
    // Alpha nibbles 15, 8, 0, 1 for the first four texels (low nibble first), the rest 15.
    std::vector<uint8_t> block = {0x8F, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // A grey of 132, 130, 132 over blue; the colour block always has four colours here, even though
    // its first colour is not the larger.
    const int indices[16] = {0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> colours = PixelTestColourBlock(0x001F, 0x8410, indices);
    block.insert(block.end(), colours.begin(), colours.end());
    struct Case {
        int mode;
        uint16_t expected[6];
    };
    for (const Case& c : {
             // DXT3: straight alpha.
             Case{DXT_DECODE_DXT3_4444, {0xF00F, 0x800F, 0x000F, 0x1888, 0xF22D, 0xF55A}},
             // DXT2: the colour was multiplied by alpha and is divided back out.
             Case{DXT_DECODE_DXT2_4444, {0xF00F, 0x800F, 0x0000, 0x1FFF, 0xF22D, 0xF55A}},
         }) {
        std::vector<uint16_t> out(16, 0);
        GetGraphicsProcessor()->DecodeDXT(out.data(), block.data(), c.mode, 4, 4);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << "mode " << c.mode << " texel " << i;
    }
}

// 256 x 256 texels whose value is their own coordinates, u in the low byte and v in the high one.
std::vector<uint16_t> PixelTestCoordinateTexture()
{
    std::vector<uint16_t> texels(256 * 256);
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            texels[v * 256 + u] = uint16_t(u | (v << 8));
    return texels;
}

STexturedTriangle PixelTestTriangle(std::vector<uint16_t>& pixels, int width, int height, int pitch,
    const std::vector<uint16_t>& texture, SPixelCorner a, SPixelCorner b, SPixelCorner c)
{
    STexturedTriangle triangle;
    triangle.corners[0] = a;
    triangle.corners[1] = b;
    triangle.corners[2] = c;
    triangle.target.pixels = pixels.data();
    triangle.target.width = width;
    triangle.target.height = height;
    triangle.target.pitch = pitch;
    triangle.target.texture = texture.data();
    return triangle;
}

TEST(PixelProcessorTest, TexturedTriangleSamplesPixelCentresAndKeepsEdgesApart)
{
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    const std::vector<uint16_t> texture = PixelTestCoordinateTexture();
    const uint16_t empty = 0xFFFF;
    // A right triangle of legs 4; u and v grow 16 a pixel, so a centre samples 16 x + 8, 16 y + 8.
    // Centres on the long edge (x + y = 3) belong to the triangle beyond it, not to this one; the
    // winding does not matter.
    for (bool reversed : {false, true}) {
        std::vector<uint16_t> pixels(8 * 8, empty);
        const SPixelCorner a{0, 0, 0, 0}, b{4, 0, 64, 0}, c{0, 4, 0, 64};
        processor->DrawTexturedTriangle(reversed ? PixelTestTriangle(pixels, 8, 8, 8, texture, a, c, b)
                                                 : PixelTestTriangle(pixels, 8, 8, 8, texture, a, b, c));
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const uint16_t expected = x + y <= 2 ? uint16_t((16 * x + 8) | ((16 * y + 8) << 8)) : empty;
                EXPECT_EQ(pixels[y * 8 + x], expected) << x << "," << y << (reversed ? " reversed" : "");
            }
        }
    }
    // Two triangles sharing the diagonal of a square, whose centres lie on it: each pixel once.
    std::vector<uint16_t> first(8 * 8, 0), second(8 * 8, 0);
    const SPixelCorner p0{0, 0, 1, 0}, p1{6, 0, 1, 0}, p2{6, 6, 1, 0}, p3{0, 6, 1, 0};
    processor->DrawTexturedTriangle(PixelTestTriangle(first, 8, 8, 8, texture, p0, p1, p2));
    processor->DrawTexturedTriangle(PixelTestTriangle(second, 8, 8, 8, texture, p0, p2, p3));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(first[y * 8 + x] + second[y * 8 + x], x < 6 && y < 6 ? 1 : 0) << x << "," << y;
}

TEST(PixelProcessorTest, TrianglesClipToTheTargetAndTheSilhouetteSkipsHoles)
{
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    // A triangle far larger than a 4 x 3 target of pitch 6 fills the target and nothing beyond.
    std::vector<uint16_t> texture(256 * 256, 0x0777);
    std::vector<uint16_t> pixels(6 * 4, 0xEEEE);
    processor->DrawTexturedTriangle(PixelTestTriangle(
        pixels, 4, 3, 6, texture, {-100, -100, 0, 0}, {200, -100, 255, 0}, {-100, 200, 0, 255}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixels[y * 6 + x], x < 4 && y < 3 ? 0x0777 : 0xEEEE) << x << "," << y;

    // The silhouette writes its colour where the texel is not 0: here from column 64 on, the centres of
    // the last two columns (u 79 and 111) but not the second (u 47).
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            texture[v * 256 + u] = u < 64 ? 0 : 0x1234;
    std::vector<uint16_t> shadow(4 * 4, 0);
    STexturedTriangle triangle =
        PixelTestTriangle(shadow, 4, 4, 4, texture, {0, 0, 0, 0}, {8, 0, 255, 0}, {0, 8, 0, 255});
    triangle.target.operation = 1;
    triangle.target.colour = 0xF000;
    processor->DrawSilhouetteTriangle(triangle);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(shadow[y * 4 + x], x >= 2 ? 0xF000 : 0) << x << "," << y;
}

TEST(PixelProcessorTest, ShadowPassesBlurThenDarken)
{
    IGraphicsProcessor* processor = GetGraphicsProcessor();
    // One opaque black point spreads over its 3 x 3 neighbourhood as a ninth of its alpha, rounded.
    std::vector<uint16_t> shadow(64 * 64, 0);
    shadow[10 * 64 + 10] = 0xF000;
    shadow[0] = 0x0F00; // in a corner the edge repeats outward: the pixel counts four times of nine
                        // there, twice beside it
    processor->BlurShadow(shadow.data(), 64, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint16_t expected = 0;
            if (x >= 9 && x <= 11 && y >= 9 && y <= 11)
                expected = 0x2000;
            else if (x <= 1 && y <= 1)
                expected = x == 0 && y == 0 ? 0x0700 : (x == 0 || y == 0 ? 0x0300 : 0x0200);
            EXPECT_EQ(shadow[y * 64 + x], expected) << x << "," << y;
        }
    }
    // A uniform picture stays uniform; darkening halves the colour and keeps the alpha.
    std::vector<uint16_t> uniform(64 * 64, 0x8ACE);
    processor->BlurShadow(uniform.data(), 64, 64);
    EXPECT_EQ(uniform, std::vector<uint16_t>(64 * 64, 0x8ACE));
    processor->DarkenShadow(uniform.data(), 64, 64);
    EXPECT_EQ(uniform, std::vector<uint16_t>(64 * 64, 0x8567));
}

} // namespace
