#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/base/ReportError.h"
#include "platform/FileSystem.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureComposition.h"
#include "support/TempDir.h"
#include "writers/MMPWriter.h"

namespace {

// A work folder with a "textures" subfolder and an archive held in memory that counts its reads.
class TextureCompositionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFatalReportsThrow(true);
        std::filesystem::create_directories(m_dir.Path() + "/textures");
        m_store.workPath = m_dir.Path() + "\\";
        m_store.readArchiveEntry = [this](const std::string& name, std::vector<uint8_t>& bytes) {
            ++m_reads;
            auto it = m_archive.find(name);
            if (it == m_archive.end())
                return false;
            bytes = it->second;
            return true;
        };
    }
    void TearDown() override { SetFatalReportsThrow(false); }

    void AddLayer(const std::string& name, uint32_t tag, uint32_t side, const std::vector<uint32_t>& argb)
    {
        std::string error;
        ASSERT_TRUE(BuildMMP(tag, side, side, 1, argb, {}, m_archive[name], error)) << error;
    }
    std::string Cached(const std::string& name) const { return m_dir.Path() + "/textures/" + name + ".mmp"; }
    std::vector<uint8_t> ReadCached(const std::string& name) const
    {
        std::vector<uint8_t> bytes;
        platform::ReadWholeFile(Cached(name), bytes);
        return bytes;
    }
    STextureComposition Composition(const std::string& s, const std::string& s2, std::vector<uint8_t> key) const
    {
        STextureComposition c;
        c.name = s;
        c.altName = s2;
        c.key = std::move(key);
        c.layers = {"skin"};
        c.size = 4;
        return c;
    }

    TempDir m_dir;
    STextureCompositionStore m_store;
    std::map<std::string, std::vector<uint8_t>> m_archive;
    int m_reads = 0;
};

uint16_t PixelAt(const std::vector<uint8_t>& bytes, size_t offset, size_t index)
{
    return static_cast<uint16_t>(bytes[offset + 2 * index] | (bytes[offset + 2 * index + 1] << 8));
}

TEST_F(TextureCompositionTest, FullSizeCompositionHasThreeLevelsAtTheirOffsets)
{
    AddLayer("skin", kMMPFormatPNT2, 256, std::vector<uint32_t>(256 * 256, 0x00FF0000));
    STextureComposition c = Composition("hero", "hero", {1, 2, 3, 4, 5});
    c.size = 256;
    ASSERT_EQ(ComposeTexture(m_store, c), 1);
    EXPECT_EQ(c.result, "hero");

    const std::vector<uint8_t> bytes = ReadCached("hero");
    ASSERT_EQ(bytes.size(), 76u + 5u + 2u * (65536u + 16384u + 4096u));
    CMMPHeader header;
    ASSERT_TRUE(header.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(header.width, 256u);
    EXPECT_EQ(header.height, 256u);
    EXPECT_EQ(header.mipLevels, 3u);
    EXPECT_EQ(header.formatTag, kMMPFormat5551);
    EXPECT_EQ(header.bitsPerPixel, 16u);
    EXPECT_EQ(header.alpha.mask, 0x8000u);
    EXPECT_EQ(header.red.mask, 0x7C00u);
    EXPECT_EQ(header.extraSize, 5u);
    EXPECT_EQ(MMPLevelOffset(header, 1), 131072u);
    EXPECT_EQ(MMPLevelOffset(header, 2), 163840u);
    // The header's first words and the key behind it, byte for byte.
    const std::vector<uint8_t> start(bytes.begin(), bytes.begin() + 24);
    EXPECT_EQ(start, (std::vector<uint8_t>{'M', 'M', 'P', 0, 0, 1, 0, 0, 0, 1, 0, 0, 3, 0, 0, 0, 0x51, 0x55, 0, 0, 16, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 76, bytes.begin() + 81), c.key);
    // An opaque red layer over the transparent fill, on every level.
    const size_t level0 = header.PixelOffset();
    EXPECT_EQ(PixelAt(bytes, level0, 0), 0xFC00);
    EXPECT_EQ(PixelAt(bytes, level0 + MMPLevelOffset(header, 2), 64 * 64 - 1), 0xFC00);

    std::vector<uint8_t> extra;
    ASSERT_TRUE(ReadTextureExtraData(m_store, "hero", extra));
    EXPECT_EQ(extra, c.key);
}

TEST_F(TextureCompositionTest, LayersBlendInOrderAndLevelsAreHalved)
{
    // Left half red, right half black: black is the transparent colour of a PNT2 layer.
    std::vector<uint32_t> left(16);
    for (size_t i = 0; i < 16; ++i)
        left[i] = i % 4 < 2 ? 0x00FF0000 : 0;
    AddLayer("skin", kMMPFormatPNT2, 4, left);
    // A PNT3 layer, fully transparent but for one opaque green pixel in the last row.
    std::vector<uint32_t> top(16, 0x00000000);
    top[15] = 0xFF00FF00;
    AddLayer("mark", kMMPFormatPNT3, 4, top);

    STextureComposition c = Composition("a", "a", {9});
    c.layers = {"skin", "missing", "mark"};
    c.fillColour = 0xFF0000FF;
    c.format = kMMPFormat4444;
    c.levels = 3;
    ASSERT_EQ(ComposeTexture(m_store, c), 1);
    const std::vector<uint8_t> bytes = ReadCached("a");
    CMMPHeader header;
    ASSERT_TRUE(header.Read(bytes.data(), bytes.size()));
    ASSERT_EQ(bytes.size(), 76u + 1u + 2u * (16u + 4u + 1u));
    const size_t at = header.PixelOffset();
    EXPECT_EQ(PixelAt(bytes, at, 0), 0xFF00);  // red
    EXPECT_EQ(PixelAt(bytes, at, 3), 0xF00F);  // fill shows through the black
    EXPECT_EQ(PixelAt(bytes, at, 15), 0xF0F0); // the green mark on top
    // 2 x 2: red, blue; red, and the quad of three blue and one green averaged.
    const size_t l1 = at + MMPLevelOffset(header, 1);
    EXPECT_EQ(PixelAt(bytes, l1, 0), 0xFF00);
    EXPECT_EQ(PixelAt(bytes, l1, 1), 0xF00F);
    EXPECT_EQ(PixelAt(bytes, l1, 3), 0xF04B); // (0, 64, 191) in 4 bits: 0, 4, 11
}

TEST_F(TextureCompositionTest, DxtLayersAreDecodedAndLaidWithTheirAlpha)
{
    // The item pictures are DXT3: a blade's layer, white above and see-through below, over a red
    // body; a layer cut short of its blocks is left out like a missing one.
    AddLayer("skin", kMMPFormatPNT2, 4, std::vector<uint32_t>(16, 0x00FF0000));
    std::vector<uint32_t> blade(16, 0x00000000);
    for (size_t i = 0; i < 8; ++i)
        blade[i] = 0xFFFFFFFF;
    AddLayer("blade", kMMPFormatDXT3, 4, blade);
    AddLayer("short", kMMPFormatDXT3, 4, std::vector<uint32_t>(16, 0xFF00FF00));
    m_archive["short"].resize(m_archive["short"].size() - 1);

    STextureComposition c = Composition("dressed", "dressed", {7});
    c.layers = {"skin", "blade", "short"};
    ASSERT_EQ(ComposeTexture(m_store, c), 1);
    const std::vector<uint8_t> bytes = ReadCached("dressed");
    CMMPHeader header;
    ASSERT_TRUE(header.Read(bytes.data(), bytes.size()));
    const size_t at = header.PixelOffset();
    for (size_t i : {0u, 7u})
        EXPECT_EQ(PixelAt(bytes, at, i), 0xFFFF) << i; // the blade
    for (size_t i : {8u, 15u})
        EXPECT_EQ(PixelAt(bytes, at, i), 0xFC00) << i; // the body through the blade's clear part
}

TEST_F(TextureCompositionTest, CachedFilesAreReusedOrReplacedByKeyAndName)
{
    AddLayer("skin", kMMPFormatPNT2, 4, std::vector<uint32_t>(16, 0x00FFFFFF));

    // An equal key reuses the file without reading a layer.
    STextureComposition first = Composition("s", "s", {1});
    ASSERT_EQ(ComposeTexture(m_store, first), 1);
    m_reads = 0;
    STextureComposition again = Composition("s", "s", {1});
    EXPECT_EQ(ComposeTexture(m_store, again), 1);
    EXPECT_EQ(m_reads, 0);

    // Another key composes again under the same name.
    STextureComposition changed = Composition("s", "s", {2, 2});
    EXPECT_EQ(ComposeTexture(m_store, changed), 1);
    EXPECT_GT(m_reads, 0);
    std::vector<uint8_t> extra;
    ASSERT_TRUE(ReadTextureExtraData(m_store, "s", extra));
    EXPECT_EQ(extra, (std::vector<uint8_t>{2, 2}));

    // No file for s: an equal key under s2 is reused under s2's name.
    STextureComposition viaAlt = Composition("t", "s", {2, 2});
    EXPECT_EQ(ComposeTexture(m_store, viaAlt), 1);
    EXPECT_EQ(viaAlt.result, "s");
    EXPECT_FALSE(std::filesystem::exists(Cached("t")));

    // No file for s and another key under s2: the result is written under s; s2 stays as it was.
    STextureComposition stale = Composition("u", "s", {3});
    EXPECT_EQ(ComposeTexture(m_store, stale), 1);
    EXPECT_EQ(stale.result, "u");
    ASSERT_TRUE(ReadTextureExtraData(m_store, "u", extra));
    EXPECT_EQ(extra, (std::vector<uint8_t>{3}));
    ASSERT_TRUE(ReadTextureExtraData(m_store, "s", extra));
    EXPECT_EQ(extra, (std::vector<uint8_t>{2, 2}));

    // Neither file exists: the composition is written under s2.
    STextureComposition fresh = Composition("v", "w", {4});
    EXPECT_EQ(ComposeTexture(m_store, fresh), 1);
    EXPECT_EQ(fresh.result, "w");
    EXPECT_TRUE(std::filesystem::exists(Cached("w")));
    EXPECT_FALSE(std::filesystem::exists(Cached("v")));
}

TEST_F(TextureCompositionTest, NothingToComposeReturnsZero)
{
    // Every layer missing: nothing written.
    STextureComposition missing = Composition("m", "m", {1});
    missing.layers = {"nothing", "none"};
    EXPECT_EQ(ComposeTexture(m_store, missing), 0);
    EXPECT_FALSE(std::filesystem::exists(Cached("m")));

    // An empty layer list deletes the target file.
    AddLayer("skin", kMMPFormatPNT2, 4, std::vector<uint32_t>(16, 0x00FFFFFF));
    STextureComposition made = Composition("e", "e", {1});
    ASSERT_EQ(ComposeTexture(m_store, made), 1);
    STextureComposition empty = Composition("e", "e", {2});
    empty.layers.clear();
    EXPECT_EQ(ComposeTexture(m_store, empty), 0);
    EXPECT_FALSE(std::filesystem::exists(Cached("e")));
}

TEST_F(TextureCompositionTest, LayerOfAnotherSizeIsFatal)
{
    AddLayer("skin", kMMPFormatPNT2, 8, std::vector<uint32_t>(64, 0x00FFFFFF));
    STextureComposition c = Composition("d", "d", {1});
    try {
        ComposeTexture(m_store, c);
        FAIL() << "no report";
    } catch (const CFatalReport& report) {
        EXPECT_STREQ(report.what(), "Texture \"skin\" dimentions are incorrect.\n");
    }
    EXPECT_FALSE(std::filesystem::exists(Cached("d")));
}

TEST_F(TextureCompositionTest, ExtraDataFallsBackToTheArchiveAndCachedFilesAreDeleted)
{
    std::vector<uint8_t>& entry = m_archive["shield.mmp"];
    std::string error;
    ASSERT_TRUE(BuildMMP(kMMPFormat4444, 2, 2, 1, std::vector<uint32_t>(4), {7, 8}, entry, error)) << error;
    std::vector<uint8_t> extra{1};
    EXPECT_TRUE(ReadTextureExtraData(m_store, "shield", extra));
    EXPECT_EQ(extra, (std::vector<uint8_t>{7, 8}));
    extra = {1};
    EXPECT_FALSE(ReadTextureExtraData(m_store, "sword", extra));
    EXPECT_TRUE(extra.empty());

    AddLayer("skin", kMMPFormatPNT2, 4, std::vector<uint32_t>(16, 0x00FFFFFF));
    STextureComposition c = Composition("x", "x", {1});
    ASSERT_EQ(ComposeTexture(m_store, c), 1);
    m_dir.Write("textures/keep.txt", "x");
    DeleteCachedTextures(m_store.workPath);
    EXPECT_FALSE(std::filesystem::exists(Cached("x")));
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path() + "/textures/keep.txt"));
}

} // namespace
