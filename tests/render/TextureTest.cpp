/*
 * Checks single textures, without a texture manager: loading pictures into DirectDraw surfaces,
 * sharing textures through handles, and the bytes the picture writer produces. Most pictures are
 * built in memory, either byte by byte or by BuildMMP, then passed to LoadMmp with a count of
 * levels to skip. The texture's pixel format is set before each load, because it decides how the
 * stored pixels are converted or whether they are refused. Results are read straight from the
 * surface's bits, so the expected texels are packed in the surface's own format. The fixture
 * supplies one DirectDraw object per test.
 */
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
    // The header adds up to 76 bytes: 4 of signature, 5 values of 4 bytes, 12 table values of 4
    // bytes and the 4-byte length of the extra data. The two extra bytes come next, so the pixels
    // start at offset 78.
    std::vector<uint8_t> out = {'M', 'M', 'P', 0};
    auto put = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i))); };
    for (uint32_t v : {w, h, levels, tag, bpp}) put(v);
    for (uint32_t v : table) put(v);
    put(2);
    out.push_back(0xAB);
    out.push_back(0xCD);
    // Level k is filled with fill + k, so a texel read back tells which stored level it came from.
    // With 4 bits per pixel, bpp / 8 is 0 and no pixel bytes are written; a block-compressed
    // picture has to append its own.
    for (uint32_t k = 0; k < levels; ++k)
        for (uint32_t i = 0; i < (w >> k) * (h >> k); ++i)
            for (uint32_t b = 0; b < bpp / 8; ++b)
                out.push_back(uint8_t((fill + k) >> (8 * b)));
    return out;
}

// Four groups of mask, shift and bit count, in the order alpha, red, green, blue. Green, for
// example, is mask 0xFF00, shifted by 8, 8 bits wide.
constexpr uint32_t kTex8888Table[12] = {0xFF000000, 24, 8, 0xFF0000, 16, 8, 0xFF00, 8, 8, 0xFF, 0, 8};

// Textures local to a test body are destroyed before TearDown runs, so they let go of their
// surfaces while the DirectDraw object still exists. TearDown undoes SetUp in reverse order.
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

} // namespace

// Offsets count from the start of the pixels, not of the file. At 4 bytes per pixel the levels of
// an 8 x 8 picture take 256, 64 and 16 bytes, which gives the running sums 256, 320 and 336.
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

// Skipping one of the three levels leaves 4 x 4 and 2 x 2. At two bytes per texel that is 32 + 8 =
// 40 bytes, so the data size covers every level kept.
TEST_F(TextureTest, Mmp8888IntoA4444TextureIsConvertedFromTheFirstLevel)
{
    std::vector<uint8_t> picture = MakeTexPicture(kMMPFormat8888, 32, 8, 8, 3, kTex8888Table, 0xFF10F020);
    CTexture texture;
    texture.SetPixelFormat(MakeRGBFormat(16, 0xF000, 0xF00, 0xF0, 0xF));
    ASSERT_EQ(texture.LoadMmp(dd_, picture.data(), picture.size(), 1, {}), 1);
    EXPECT_EQ(texture.GetWidth(), 4u);
    EXPECT_EQ(texture.GetHeight(), 4u);
    EXPECT_EQ(texture.GetDataSize(), 4u * 4 * 2 + 2 * 2 * 2);
    EXPECT_EQ(TextureLevelCount(texture.GetSurface()), 2u);
    // Level 1 holds 0xFF10F021: alpha F, red 1, green F, blue 2.
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(texture.GetSurface()->Bits()), 0xF1F2);
    EXPECT_EQ(texture.GetExtraData(), (std::vector<uint8_t>{0xAB, 0xCD}));
    // The 8-bit alpha flag is expected although the surface itself keeps only four bits of alpha.
    EXPECT_EQ(texture.GetState() & (kTextureLoaded | kTextureAlpha8), kTextureLoaded | kTextureAlpha8);
}

// With both options on, loading starts at level 2: 1024 >> 2 is 256, and the texel 0x11223346 is
// the fill plus 2. That is also the last stored level, so the surface has just one. With both off,
// the full 1024 width is kept, but still without lower levels.
TEST_F(TextureTest, SmallTexturesAndMipmappingOff)
{
    std::vector<uint8_t> picture = MakeTexPicture(kMMPFormat8888, 32, 1024, 1024, 3, kTex8888Table, 0x11223344);
    CTexture small;
    small.SetPixelFormat(MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF));
    ASSERT_EQ(small.LoadMmp(dd_, picture.data(), picture.size(), 0, {true, true}), 1);
    EXPECT_EQ(small.GetWidth(), 256u);
    EXPECT_EQ(TextureLevelCount(small.GetSurface()), 1u);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(small.GetSurface()->Bits()), 0x11223346u);

    CTexture flat;
    flat.SetPixelFormat(MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF));
    ASSERT_EQ(flat.LoadMmp(dd_, picture.data(), picture.size(), 0, {false, false}), 1);
    EXPECT_EQ(flat.GetWidth(), 1024u);
    EXPECT_EQ(TextureLevelCount(flat.GetSurface()), 1u);
}

TEST_F(TextureTest, PixelsOfAnotherWidthThanTheTexturesLoadNothing)
{
    // 16-bit pixels can't be copied into a 32-bit texture: the load fails instead of leaving it black.
    std::vector<uint8_t> picture = MakeTexPicture(kMMPFormat5650, 16, 8, 8, 1, FindMMPTag(kMMPFormat5650)->table, 0);
    CTexture texture;
    texture.SetPixelFormat(MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF));
    EXPECT_EQ(texture.LoadMmp(dd_, picture.data(), picture.size(), 0, {}), 0);
    EXPECT_EQ(texture.GetState() & kTextureLoaded, 0u);
}

// The whole picture is 76 + 2 + 256 + 64 + 16 = 414 bytes. One byte less cuts only the last level,
// yet the load must refuse the picture as a whole rather than keep the complete levels.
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
    // MakeTexPicture wrote no pixels at 4 bits per pixel, so the block's 8 bytes are added here.
    // Colour 0 is stored low byte first, 00 F8 for 0xF800, and the zeroed index bytes make all 16
    // texels use it.
    picture.resize(picture.size() + 8, 0);
    const size_t at = picture.size() - 8;
    picture[at] = 0x00;
    picture[at + 1] = 0xF8;
    CTexture texture;
    texture.SetPixelFormat(MakeRGBFormat(16, 0, 0xF800, 0x7E0, 0x1F));
    ASSERT_EQ(texture.LoadMmp(dd_, picture.data(), picture.size(), 0, {}), 1);
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(texture.GetSurface()->Bits()), 0xF800);
    EXPECT_EQ(texture.GetDataSize(), 32u);

    // The same picture with a 4444 texture: DXT1 has no decoder for that format, and the load ends
    // in a fatal error instead of returning 0.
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
        // The type is ignored and the new texture goes out unnamed. A second request finds it only
        // because the handle's Request has given it the name by then.
        textures.push_back(std::make_unique<CTexture>());
        return textures.back().get();
    }
    int LoadTexture(CTexture& texture) override
    {
        ++loads;
        texture.SetState(texture.GetState() | kTextureLoaded);
        // 7 differs from the 1 that FinalLoad returns for a texture already loaded, so the test
        // can tell a result passed on from the source from a load that was skipped.
        return 7;
    }
    std::vector<std::unique_ptr<CTexture>> textures;
    int loads = 0;
};

} // namespace

TEST_F(TextureTest, HandlesShareATextureAndLoadOnce)
{
    // The source is declared before the handles and so outlives them; handle a still holds its
    // texture when the test ends.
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

#include <filesystem>

#include "core/streams/FileStream.h"
#include "writers/MMPWriter.h"

// A level count of 0 asks for the full chain, here 2 x 2 and 1 x 1. Each channel of the four
// pixels averages 127.5, and the expected 0x8410 holds 16, 32 and 16 for red, green and blue.
TEST(MMPWriterTest, PinsTheBytesOfASmall5650Picture)
{
    const std::vector<uint32_t> argb = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildMMP(kMMPFormat5650, 2, 2, 0, argb, {0x7E}, bytes, error)) << error;
    const std::vector<uint8_t> expected = {
        'M', 'M', 'P', 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0x50, 0x56, 0, 0, 16, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                         // alpha
        0x00, 0xF8, 0, 0, 11, 0, 0, 0, 5, 0, 0, 0,                  // red
        0xE0, 0x07, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0,                   // green
        0x1F, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0,                      // blue
        1, 0, 0, 0, 0x7E,                                           // extra data
        0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF,             // level 0
        0x10, 0x84};                                                // level 1: the 2 x 2 average
    EXPECT_EQ(bytes, expected);

    std::string text;
    ASSERT_TRUE(DumpMMP(bytes, text, error)) << error;
    EXPECT_NE(text.find("size 2 x 2, 2 levels, format 5650, 16 bits per pixel\n"), std::string::npos);
    // Level 1 starts after the 76-byte header, 1 extra byte and the 8 bytes of level 0: 85.
    EXPECT_NE(text.find("level 1: 1 x 1 at 85, 2 bytes\n"), std::string::npos);
    bytes.pop_back();
    EXPECT_FALSE(DumpMMP(bytes, text, error));
    // The 24 pixels match 6 x 4, so the pixel count isn't what is refused: a width of 6 doesn't
    // divide into 4 x 4 blocks.
    EXPECT_FALSE(BuildMMP(kMMPFormatDXT1, 6, 4, 0, std::vector<uint32_t>(24), {}, bytes, error));
}

// Every tag written from one picture loads back into a texture of the format the game picks for it,
// with the top-left texel as the rules of the format decide.
TEST_F(TextureTest, EveryTagRoundTripsThroughTheWriter)
{
    std::vector<uint32_t> argb(8 * 8, 0xFFFF0000);
    argb[0] = 0x80FF0000; // half transparent red in the top-left block's first texel
    const DDPIXELFORMAT f565 = MakeRGBFormat(16, 0, 0xF800, 0x7E0, 0x1F);
    const DDPIXELFORMAT f555 = MakeRGBFormat(16, 0, 0x7C00, 0x3E0, 0x1F);
    const DDPIXELFORMAT f1555 = MakeRGBFormat(16, 0x8000, 0x7C00, 0x3E0, 0x1F);
    const DDPIXELFORMAT f4444 = MakeRGBFormat(16, 0xF000, 0xF00, 0xF0, 0xF);
    const DDPIXELFORMAT f8888 = MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
    // The four levels hold 64 + 16 + 4 + 1 = 85 texels, hence 170 bytes at 16 bits and 340 at 32.
    // The first texel's alpha 0x80 becomes 8 in 4444 and a set top bit in 1555, while red stays
    // full, also for DXT2.
    struct Case {
        uint32_t tag;
        DDPIXELFORMAT format;
        uint32_t firstTexel;
        uint32_t dataSize; // all four levels from 8 x 8
    } cases[] = {
        {kMMPFormatDXT1, f565, 0xF800, 170},
        {kMMPFormatDXT1, f555, 0x7C00, 170},
        {kMMPFormatDXT1, f1555, 0xFC00, 170}, // alpha 128 stays opaque in DXT1
        {kMMPFormatDXT2, f4444, 0x8F00, 170},
        {kMMPFormatDXT3, f4444, 0x8F00, 170},
        {kMMPFormat8888, f4444, 0x8F00, 170},
        {kMMPFormat8888, f8888, 0x80FF0000, 340},
        {kMMPFormat4444, f4444, 0x8F00, 170},
        {kMMPFormat5551, f1555, 0xFC00, 170},
        {kMMPFormat5550, f555, 0x7C00, 170},
        {kMMPFormat5650, f565, 0xF800, 170},
        {kMMPFormatPNT2, f8888, 0x80FF0000, 340},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(BuildMMP(c.tag, 8, 8, 0, argb, {}, bytes, error)) << error;
        CTexture texture;
        texture.SetPixelFormat(c.format);
        ASSERT_EQ(texture.LoadMmp(dd_, bytes.data(), bytes.size(), 0, {}), 1);
        EXPECT_EQ(TextureLevelCount(texture.GetSurface()), 4u);
        uint32_t texel = 0;
        // Only the texel's own bytes are copied. The variable starts at zero, so a 16-bit texel
        // compares without stray upper bits.
        std::memcpy(&texel, texture.GetSurface()->Bits(), c.format.dwRGBBitCount / 8);
        EXPECT_EQ(texel, c.firstTexel);
        EXPECT_EQ(texture.GetDataSize(), c.dataSize);
    }
}

TEST_F(TextureTest, LooseBmpTakesItsAlphaCompanion)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brantovelle_texture_test";
    std::filesystem::create_directories(dir);
    // A 2 x 2 ".bmp" written byte by byte; 8-bit ones carry a grey colour table.
    auto save = [&](const std::string& name, int bits, const std::vector<uint8_t>& rows) {
        const uint32_t table = bits == 8 ? 1024 : 0;
        std::vector<uint8_t> b;
        auto half = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
        auto word = [&](uint32_t v) { half(v); half(v >> 16); };
        half(0x4D42); word(54 + table + uint32_t(rows.size())); word(0); word(54 + table);
        word(40); word(2); word(2); half(1); half(uint32_t(bits)); word(0); word(uint32_t(rows.size()));
        word(0); word(0); word(bits == 8 ? 256 : 0); word(0);
        // Entry i is the grey i, i, i, so an index byte in the rows is directly the grey level
        // that serves as alpha.
        for (uint32_t i = 0; i < table / 4; ++i)
            word(i * 0x010101);
        b.insert(b.end(), rows.begin(), rows.end());
        CFileStream file;
        ASSERT_TRUE(file.Open((dir / name).string(), "wb"));
        file.Write(b.data(), int(b.size()));
    };
    // Two padded rows of blue, green, red bytes; the first stored row fills surface row 0.
    save("rock.bmp", 24, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0});
    const std::string path = (dir / "rock.bmp").string();
    const DDPIXELFORMAT f4444 = MakeRGBFormat(16, 0xF000, 0xF00, 0xF0, 0xF);

    // This load has to come before a_rock.bmp is written. With no companion present alpha is full:
    // blue gives 0xF00F and green 0xF0F0.
    CTexture opaque;
    opaque.SetPixelFormat(f4444);
    ASSERT_EQ(opaque.Load(dd_, path), 1);
    const auto* row0 = reinterpret_cast<const uint16_t*>(opaque.GetSurface()->Bits());
    EXPECT_EQ(row0[0], 0xF00F);
    EXPECT_EQ(row0[1], 0xF0F0);

    // The companion is found by the prefix "a_" in the same folder. Its rows are padded to 4
    // bytes, and its greys 0x10, 0x20, 0x30 and 0x40 become alpha 1 to 4 over blue, green, red and
    // white.
    save("a_rock.bmp", 8, {0x10, 0x20, 0, 0, 0x30, 0x40, 0, 0});
    CTexture blended;
    blended.SetPixelFormat(f4444);
    ASSERT_EQ(blended.Load(dd_, path), 1);
    const auto* pixels = blended.GetSurface()->Bits();
    // The second row is reached through the pitch, since a surface row may be longer than the 4
    // bytes its two texels need.
    const int pitch = blended.GetSurface()->Pitch();
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(pixels)[1], 0x20F0);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(pixels + pitch)[0], 0x3F00);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(pixels + pitch)[1], 0x4FFF);
    EXPECT_EQ(blended.GetDataSize(), 8u);

    CTexture missing;
    missing.SetPixelFormat(f4444);
    EXPECT_EQ(missing.Load(dd_, (dir / "none.bmp").string()), 0);
    std::filesystem::remove_all(dir);
}

TEST_F(TextureTest, EmptySurfaceTakesTheKindsCapsAndLocksForWriting)
{
    CMMPHeader header;
    header.width = 4;
    header.height = 2;
    header.mipLevels = 2;
    header.bitsPerPixel = 16;
    CTexture texture;
    DDSURFACEDESC2 desc;
    // Locking before a surface exists reports 0 instead of failing hard.
    EXPECT_EQ(texture.LockSurface(&desc), 0);
    texture.SetPixelFormat(MakeRGBFormat(16, 0xF000, 0xF00, 0xF0, 0xF));
    // The kind is set before CreateSurface, which takes the surface's memory caps from it.
    texture.SetState(kTextureSystemMemory);
    ASSERT_EQ(texture.CreateSurface(dd_, header), 1);
    // 4 x 2 texels of 2 bytes are 16: the size expected here is that of level 0 alone, although
    // the surface has two levels.
    EXPECT_EQ(texture.GetDataSize(), 16u);
    EXPECT_EQ(TextureLevelCount(texture.GetSurface()), 2u);
    DDSURFACEDESC2 made;
    texture.GetSurface()->GetSurfaceDesc(&made);
    EXPECT_EQ(made.ddsCaps.dwCaps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_MIPMAP), DDSCAPS_SYSTEMMEMORY | DDSCAPS_MIPMAP);
    EXPECT_EQ(made.ddsCaps.dwCaps2, 0x4u); // dynamic, not managed

    ASSERT_EQ(texture.LockSurface(&desc), 1);
    static_cast<uint16_t*>(desc.lpSurface)[0] = 0x1234;
    texture.UnlockSurface();
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(texture.GetSurface()->Bits())[0], 0x1234);
    // Creating a surface and writing to it doesn't mark the texture as loaded.
    EXPECT_EQ(texture.GetState() & kTextureLoaded, 0u);
    texture.Done();
    EXPECT_EQ(texture.GetSurface(), nullptr);
}
