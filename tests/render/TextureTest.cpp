#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DisplayTestSupport.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureHandle.h"

namespace {

// A little-endian 76-byte header followed by the pixels of every level.
std::vector<uint8_t> MakeTexPicture(uint32_t tag, uint32_t bpp, uint32_t w, uint32_t h, uint32_t levels,
    const uint32_t (&table)[12], uint32_t fill)
{
    std::vector<uint8_t> out = {'M', 'M', 'P', 0};
    auto put = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
    for (uint32_t v : {w, h, levels, tag, bpp}) put(v);
    for (uint32_t v : table) put(v);
    put(2);
    out.push_back(0xAB);
    out.push_back(0xCD);
    for (uint32_t k = 0; k < levels; ++k)
        for (uint32_t i = 0; i < (w >> k) * (h >> k); ++i)
            for (uint32_t b = 0; b < bpp / 8; ++b)
                out.push_back(uint8_t((fill + k) >> (8 * b)));
    return out;
}

constexpr uint32_t kTex8888Table[12] = {0xFF000000, 24, 8, 0xFF0000, 16, 8, 0xFF00, 8, 8, 0xFF, 0, 8};

class TextureTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &dd_), DD_OK);
    }
    void TearDown() override
    {
        dd_->Release();
        DisplayTest::TearDown();
    }
    IDirectDraw7* dd_ = nullptr;
};

int LevelCount(IDirectDrawSurface7* s)
{
    int n = 0;
    s->AddRef();
    while (s != nullptr) {
        ++n;
        DDSCAPS2 caps;
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface7* next = nullptr;
        if (s->GetAttachedSurface(&caps, &next) != DD_OK)
            next = nullptr;
        s->Release();
        s = next;
    }
    return n;
}

} // namespace

TEST(MMPLevelOffsetTest, SumsTheLevelsAbove)
{
    CMMPHeader h;
    h.width = 8;
    h.height = 8;
    h.bitsPerPixel = 32;
    EXPECT_EQ(MMPLevelOffset(h, 0), 0u);
    EXPECT_EQ(MMPLevelOffset(h, 1), 256u);
    EXPECT_EQ(MMPLevelOffset(h, 2), 320u);
    EXPECT_EQ(MMPLevelOffset(h, 3), 336u);
}

TEST_F(TextureTest, Mmp8888IntoA4444TextureIsConvertedFromTheFirstLevel)
{
    std::vector<uint8_t> picture = MakeTexPicture(kMMPFormat8888, 32, 8, 8, 3, kTex8888Table, 0xFF10F020);
    CTexture texture;
    texture.SetPixelFormat(MakeRGBFormat(16, 0xF000, 0xF00, 0xF0, 0xF));
    ASSERT_EQ(texture.LoadMmp(dd_, picture.data(), picture.size(), 1, {}), 1);
    EXPECT_EQ(texture.GetWidth(), 4u);
    EXPECT_EQ(texture.GetHeight(), 4u);
    EXPECT_EQ(texture.GetDataSize(), 4u * 4 * 2 + 2 * 2 * 2);
    EXPECT_EQ(LevelCount(texture.GetSurface()), 2);
    // Level 1 holds 0xFF10F021: alpha F, red 1, green F, blue 2.
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(texture.GetSurface()->Bits()), 0xF1F2);
    EXPECT_EQ(texture.GetExtraData(), (std::vector<uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(texture.GetState() & (kTextureLoaded | kTextureAlpha8), kTextureLoaded | kTextureAlpha8);
}

TEST_F(TextureTest, SmallTexturesAndMipmappingOff)
{
    std::vector<uint8_t> picture = MakeTexPicture(kMMPFormat8888, 32, 1024, 1024, 3, kTex8888Table, 0x11223344);
    CTexture small;
    small.SetPixelFormat(MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF));
    ASSERT_EQ(small.LoadMmp(dd_, picture.data(), picture.size(), 0, {true, true}), 1);
    EXPECT_EQ(small.GetWidth(), 256u);
    EXPECT_EQ(LevelCount(small.GetSurface()), 1);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(small.GetSurface()->Bits()), 0x11223346u);

    CTexture flat;
    flat.SetPixelFormat(MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF));
    ASSERT_EQ(flat.LoadMmp(dd_, picture.data(), picture.size(), 0, {false, false}), 1);
    EXPECT_EQ(flat.GetWidth(), 1024u);
    EXPECT_EQ(LevelCount(flat.GetSurface()), 1);
}

TEST_F(TextureTest, TruncatedPictureLoadsNothing)
{
    std::vector<uint8_t> picture = MakeTexPicture(kMMPFormat8888, 32, 8, 8, 3, kTex8888Table, 0);
    picture.resize(picture.size() - 1);
    CTexture texture;
    texture.SetPixelFormat(MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF));
    EXPECT_EQ(texture.LoadMmp(dd_, picture.data(), picture.size(), 0, {}), 0);
    EXPECT_EQ(texture.GetState() & kTextureLoaded, 0u);
}

TEST_F(TextureTest, Dxt1DecodesAndUnlistedPairIsFatal)
{
    constexpr uint32_t t565[12] = {0, 0, 0, 0xF800, 11, 5, 0x7E0, 5, 6, 0x1F, 0, 5};
    // One 4 x 4 block: colour 0 pure red, all indices 0.
    std::vector<uint8_t> picture = MakeTexPicture(kMMPFormatDXT1, 4, 4, 4, 1, t565, 0);
    picture.resize(picture.size() + 8, 0);
    const size_t at = picture.size() - 8;
    picture[at] = 0x00;
    picture[at + 1] = 0xF8;
    CTexture texture;
    texture.SetPixelFormat(MakeRGBFormat(16, 0, 0xF800, 0x7E0, 0x1F));
    ASSERT_EQ(texture.LoadMmp(dd_, picture.data(), picture.size(), 0, {}), 1);
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(texture.GetSurface()->Bits()), 0xF800);
    EXPECT_EQ(texture.GetDataSize(), 32u);

    CTexture wrong;
    wrong.SetPixelFormat(MakeRGBFormat(16, 0xF000, 0xF00, 0xF0, 0xF));
    EXPECT_EQ(FatalText([&] { wrong.LoadMmp(dd_, picture.data(), picture.size(), 0, {}); }),
        "Can't find decode format.\n");
}

namespace {

class CountingTextureSource : public ITextureSource {
public:
    CTexture* FindOrRegister(int32_t, const std::string& name) override
    {
        for (auto& t : textures)
            if (t->Name() == name)
                return t.get();
        textures.push_back(std::make_unique<CTexture>());
        return textures.back().get();
    }
    int LoadTexture(CTexture& texture) override
    {
        ++loads;
        texture.SetState(texture.GetState() | kTextureLoaded);
        return 7;
    }
    std::vector<std::unique_ptr<CTexture>> textures;
    int loads = 0;
};

} // namespace

TEST_F(TextureTest, HandlesShareATextureAndLoadOnce)
{
    CountingTextureSource source;
    CTextureHandle a(source), b(source);
    EXPECT_EQ(FatalText([&] { a.FinalLoad(); }), "Final loading data to NULL texture!\n");
    a.Request(6, "rock");
    b.Request(6, "rock");
    ASSERT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a.Get()->GetRefCount(), 2);
    EXPECT_EQ(a.FinalLoad(), 7);
    EXPECT_EQ(b.FinalLoad(), 1);
    EXPECT_EQ(source.loads, 1);
    b.Reset();
    EXPECT_EQ(a.Get()->GetRefCount(), 1);
}
