// The rasterizer draws its common set-ups (one texture stage times the diffuse colour, with alpha test,
// specular, fog and the usual alpha blend) on a path of their own. Those pixels must be the general
// pipeline's to the bit: the same draw with a second stage that passes the colour on unchanged (which
// takes the general pipeline) gives the same colour and depth bytes, and on every instruction set the
// processor runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/SoftwareRasterizer.h"
#include "RasterTestFrame.h"

namespace {

// Texels of every colour and alpha, so that each channel's products and roundings are reached.
std::vector<uint32_t> FastPixelsTexels(int w, int h)
{
    std::mt19937 random(3);
    std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
    for (uint32_t& t : texels)
        t = static_cast<uint32_t>(random());
    texels[0] = 0xFFFFFFFF;
    texels[1] = 0x00000000;
    return texels;
}

// Overlapping triangles with perspective, coordinates far outside 0..1 on both sides, and colours
// stepping past 0 and 255 on slivers.
std::vector<RasterVertex> FastPixelsTriangles(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<RasterVertex> vertices;
    for (int t = 0; t < 120; ++t) {
        const float size = t % 20 == 0 ? 1.5f : 0.3f;
        const float cx = unit(random) * width, cy = unit(random) * height;
        const float reach = t % 3 == 0 ? 60.0f : 2.0f;
        for (int k = 0; k < 3; ++k)
            vertices.push_back(RandomTestCorner(random, cx, cy, size * width, size * height * (t % 9 == 0 ? 0.03f : 1.0f),
                                                0.1f, -0.5f * reach, reach));
    }
    return vertices;
}

// Feature bits of a case.
enum : unsigned {
    kCaseFiltered = 1,
    kCaseSpecular = 2,
    kCaseFog = 4,
    kCaseAlphaTest = 8,
    kCaseBlend = 16,
    kCaseNoZWrite = 32,
    kCaseNoTexture = 64,
};

RasterState FastPixelsState(const std::vector<uint32_t>& texels, int tw, int th, unsigned features, int alphaKind)
{
    RasterState s;
    s.zEnable = true;
    s.zWrite = (features & kCaseNoZWrite) == 0;
    s.specular = (features & kCaseSpecular) != 0;
    s.fog = (features & kCaseFog) != 0;
    s.fogColour = 0x7F3080C0;
    if (features & kCaseAlphaTest) {
        // Every comparison in turn, over the feature combinations.
        const uint32_t functions[] = {D3DCMP_GREATEREQUAL, D3DCMP_LESS,      D3DCMP_NOTEQUAL, D3DCMP_GREATER,
                                      D3DCMP_LESSEQUAL,    D3DCMP_EQUAL,     D3DCMP_ALWAYS};
        s.alphaTest = true;
        s.alphaFunc = functions[(features + static_cast<unsigned>(alphaKind)) % 7];
        s.alphaRef = 90;
    }
    if (features & kCaseBlend) {
        s.blend = true;
        s.srcBlend = D3DBLEND_SRCALPHA;
        s.destBlend = D3DBLEND_INVSRCALPHA;
    }
    s.stageCount = 1;
    RasterStage& stage = s.stages[0];
    stage.colourOp = D3DTOP_MODULATE;
    stage.colourArg1 = D3DTA_TEXTURE;
    stage.colourArg2 = D3DTA_DIFFUSE;
    switch (alphaKind) {
    case 0: stage.alphaOp = D3DTOP_SELECTARG1, stage.alphaArg1 = D3DTA_DIFFUSE; break;
    case 1: stage.alphaOp = D3DTOP_SELECTARG1, stage.alphaArg1 = D3DTA_TEXTURE; break;
    case 2: stage.alphaOp = D3DTOP_MODULATE, stage.alphaArg1 = D3DTA_TEXTURE, stage.alphaArg2 = D3DTA_DIFFUSE; break;
    default: // the diffuse colour alone
        stage.colourOp = D3DTOP_SELECTARG2;
        stage.alphaOp = D3DTOP_SELECTARG2;
        stage.alphaArg2 = D3DTA_DIFFUSE;
        break;
    }
    if ((features & kCaseNoTexture) == 0) {
        stage.texture.texels = texels.data();
        stage.texture.SetSize(tw, th);
        stage.texture.linear = stage.texture.linearMin = (features & kCaseFiltered) != 0;
        stage.texture.levels[0] = {texels.data(), tw, th};
        stage.texture.levelCount = 1;
    }
    return s;
}

// The same draw through the general pipeline: a second stage that selects the current colour and alpha.
RasterState WithPassingStage(RasterState s)
{
    RasterStage& pass = s.stages[1];
    pass.colourOp = D3DTOP_SELECTARG1;
    pass.colourArg1 = D3DTA_CURRENT;
    pass.alphaOp = D3DTOP_SELECTARG1;
    pass.alphaArg1 = D3DTA_CURRENT;
    s.stageCount = 2;
    return s;
}

struct FastPixelsTarget {
    RasterColourFormat format;
    int zBytes;
    int textureWidth, textureHeight;
};
const FastPixelsTarget kFastPixelsTargets[] = {
    {RasterColourFormat::A8R8G8B8, 4, 16, 16},
    {RasterColourFormat::R5G6B5, 2, 64, 8}, // not square
};
constexpr int kFastPixelsWidth = 96, kFastPixelsHeight = 64;

// Every feature combination and alpha set-up the common path takes.
template <class Fn>
void ForEachFastPixelsCase(Fn fn)
{
    for (const FastPixelsTarget& target : kFastPixelsTargets) {
        const std::vector<uint32_t> texels = FastPixelsTexels(target.textureWidth, target.textureHeight);
        for (unsigned features = 0; features < 128; ++features) {
            if ((features & kCaseNoTexture) && (features & kCaseFiltered))
                continue; // nothing to filter
            for (int alphaKind = 0; alphaKind < 4; ++alphaKind) {
                const RasterState state =
                    FastPixelsState(texels, target.textureWidth, target.textureHeight, features, alphaKind);
                const std::string what = "features " + std::to_string(features) + ", alpha " + std::to_string(alphaKind) +
                                         ", " + std::to_string(target.zBytes * 8) + "-bit depth";
                fn(target, state, features * 4 + static_cast<unsigned>(alphaKind), what);
            }
        }
    }
}

void DrawFastPixelsCase(RasterTestFrame& frame, const RasterState& state, unsigned seed)
{
    ClearTarget(frame.target, true, 0x80405060, true, 1.0f, 0x33);
    const std::vector<RasterVertex> vertices = FastPixelsTriangles(kFastPixelsWidth, kFastPixelsHeight, seed);
    RasterizeTriangleList(frame.target, state, vertices.data(), static_cast<int>(vertices.size()));
}

// Draws with the given path while it lives.
class UsingRasterPath {
public:
    explicit UsingRasterPath(RasterPath path)
        : saved_(RasterPathInUse())
    {
        EXPECT_TRUE(SetRasterPath(path));
    }
    ~UsingRasterPath() { SetRasterPath(saved_); }

private:
    RasterPath saved_;
};

TEST(RasterFastPixelsTest, CommonSetUpsDrawTheGeneralPipelinesBytes)
{
    ForEachFastPixelsCase([](const FastPixelsTarget& target, const RasterState& fast, unsigned seed, const std::string& what) {
        RasterTestFrame a(kFastPixelsWidth, kFastPixelsHeight, target.format, target.zBytes);
        RasterTestFrame b(kFastPixelsWidth, kFastPixelsHeight, target.format, target.zBytes);
        DrawFastPixelsCase(a, fast, seed);
        DrawFastPixelsCase(b, WithPassingStage(fast), seed);
        ASSERT_TRUE(a.colour == b.colour) << what;
        ASSERT_TRUE(a.z == b.z) << what;
        ClearTarget(b.target, true, 0x80405060, true, 1.0f, 0x33);
        // Where the alpha test passes only low alphas or one, nothing may pass: without a texture,
        // its alpha is 255 everywhere.
        const bool opaquePasses = fast.alphaFunc == D3DCMP_GREATEREQUAL || fast.alphaFunc == D3DCMP_GREATER ||
                                  fast.alphaFunc == D3DCMP_NOTEQUAL || fast.alphaFunc == D3DCMP_ALWAYS;
        if (!fast.alphaTest || opaquePasses) {
            EXPECT_FALSE(a.colour == b.colour) << what << ": nothing was drawn";
        }
    });
}

// The processor's widest path (four pixels a step with AVX2) draws the bytes of the path every x86-64
// processor has, in the common set-ups and through the general pipeline.
TEST(RasterFastPixelsTest, EveryInstructionSetDrawsTheSameBytes)
{
    if (RasterBestPath() == RasterPath::SSE2)
        GTEST_SKIP() << "the processor has no wider path than SSE2";
    ForEachFastPixelsCase([](const FastPixelsTarget& target, const RasterState& fast, unsigned seed, const std::string& what) {
        // The general pipeline too, with one of the alpha set-ups.
        std::vector<RasterState> states{fast};
        if (fast.stages[0].alphaOp == D3DTOP_MODULATE)
            states.push_back(WithPassingStage(fast));
        for (const RasterState& state : states) {
            RasterTestFrame narrow(kFastPixelsWidth, kFastPixelsHeight, target.format, target.zBytes);
            RasterTestFrame wide(kFastPixelsWidth, kFastPixelsHeight, target.format, target.zBytes);
            {
                UsingRasterPath path(RasterPath::SSE2);
                DrawFastPixelsCase(narrow, state, seed);
            }
            {
                UsingRasterPath path(RasterBestPath());
                DrawFastPixelsCase(wide, state, seed);
            }
            ASSERT_TRUE(narrow.colour == wide.colour) << what << (state.stageCount == 2 ? ", general pipeline" : "");
            ASSERT_TRUE(narrow.z == wide.z) << what << (state.stageCount == 2 ? ", general pipeline" : "");
        }
    });
}

} // namespace
