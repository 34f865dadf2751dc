#include <gtest/gtest.h>

#ifdef BRANTOVELLE_GAME_DIR
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "core/resources/MappedResource.h"
#include "render/textures/Texture.h"

namespace {

struct SSampleTextureCase {
    const char* name;
    uint32_t size;
    uint32_t tag;
};

// Every texture the sample installation's sources define.
constexpr SSampleTextureCase kSampleTextureCases[] = {
    {"grass.mmp", 128, kMMPFormat5650}, {"earth.mmp", 128, kMMPFormat5650}, {"sand.mmp", 128, kMMPFormat5650},
    {"rock.mmp", 128, kMMPFormat5650},  {"water.mmp", 64, kMMPFormat4444},  {"wood.mmp", 128, kMMPFormat5650},
    {"cloth.mmp", 64, kMMPFormat5650},  {"skin.mmp", 64, kMMPFormat5650},  {"Sky00.mmp", 256, kMMPFormat5650},
    {"Sky01.mmp", 64, kMMPFormat5650},  {"arrow01.mmp", 32, kMMPFormat5650}, {"bird00.mmp", 64, kMMPFormat5650},
    {"bark.mmp", 128, kMMPFormat5650},  {"needles.mmp", 128, kMMPFormat5650}, {"pine.mmp", 256, kMMPFormat5650},
    // The placed objects' skins and the pieces drawn into them.
    {"objgrain.mmp", 128, kMMPFormat5650}, {"objbeam.mmp", 64, kMMPFormat5650}, {"objironwood.mmp", 64, kMMPFormat5650},
    {"objiron.mmp", 64, kMMPFormat5650}, {"objfire.mmp", 64, kMMPFormat5650}, {"hutboards.mmp", 128, kMMPFormat5650},
    {"hutthatch.mmp", 128, kMMPFormat5650}, {"hutdoor.mmp", 64, kMMPFormat5650}, {"hutchimney.mmp", 64, kMMPFormat5650},
    {"hutpane.mmp", 64, kMMPFormat5650}, {"hut.mmp", 256, kMMPFormat5650}, {"wellstones.mmp", 256, kMMPFormat5650},
    {"wellwater.mmp", 64, kMMPFormat5650}, {"wellshingles.mmp", 128, kMMPFormat5650}, {"well.mmp", 256, kMMPFormat5650},
    {"cairnstones.mmp", 128, kMMPFormat5650}, {"cairnstanding.mmp", 64, kMMPFormat5650}, {"cairn.mmp", 128, kMMPFormat5650},
    {"runeslab.mmp", 128, kMMPFormat5650}, {"runeglow.mmp", 32, kMMPFormat5650}, {"runerubble.mmp", 64, kMMPFormat5650},
    {"runestone.mmp", 128, kMMPFormat5650}, {"logbark.mmp", 128, kMMPFormat5650}, {"logends.mmp", 128, kMMPFormat5650},
    {"log.mmp", 128, kMMPFormat5650}, {"shrineblocks.mmp", 128, kMMPFormat5650}, {"shrinecarving.mmp", 128, kMMPFormat5650},
    {"shrineflags.mmp", 128, kMMPFormat5650}, {"shrineshingles.mmp", 128, kMMPFormat5650}, {"shrinebronze.mmp", 32, kMMPFormat5650},
    {"shrine.mmp", 256, kMMPFormat5650}, {"torchchar.mmp", 32, kMMPFormat5650}, {"torchhead.mmp", 64, kMMPFormat5650},
    {"torch.mmp", 128, kMMPFormat5650}, {"gateplanks.mmp", 128, kMMPFormat5650}, {"gate.mmp", 256, kMMPFormat5650},
    {"leverblock.mmp", 64, kMMPFormat5650}, {"lever.mmp", 128, kMMPFormat5650},
};

// The pictures of particles, bolts and their glows: 8888 atlases of 4 x 4 frames (bolts: four strips).
// "RainSnow", which hit splashes and falling spray share with the rain and snow, is the weather's.
const char* const kSampleEffectPictures[] = {
    "ProtectionF", "ProtectionE", "AntiMagic", "ProtectionA", "FireSmoke", "RikArrowSmoke", "FireArrowSmoke",
    "AcidRay", "Link", "Stench", "TendriSmoke", "Explosion", "Vulkan", "Healing", "PoisonCloud", "Fireworks",
    "Tornado", "Banshee", "ChangeHero", "ClayRing", "Teleport", "Stun", "Casting1", "Casting2",
    "Casting3", "Casting4", "Casting6", "Casting7", "Casting8", "TendriLight", "ShapeChange", "Bag", "VisionFog",
    "ZoneExit", "SmtgLight", "DemonLight", "Lightning", "DemonLightning"};

// The prints' atlases and the rain and snow strip (4444, their shapes in the alpha), with their sides.
struct SSampleMarkPicture {
    const char* name;
    uint32_t size;
};
const SSampleMarkPicture kSampleMarkPictures[] = {{"bloodprints", 256}, {"footprints", 256}, {"footprints1", 256},
                                                  {"footprints2", 256}, {"footprints3", 256}, {"footprints4", 256},
                                                  {"fireprints", 128},  {"RainSnow", 128}};

double SampleTexLuma(uint32_t argb)
{
    return 0.299 * ((argb >> 16) & 0xFF) + 0.587 * ((argb >> 8) & 0xFF) + 0.114 * (argb & 0xFF);
}

// A 565 or 4444 texel widened to 8 bits a channel.
uint32_t SampleTexToArgb(uint16_t t, bool alpha4444)
{
    if (alpha4444)
        return uint32_t((t >> 12) * 17) << 24 | uint32_t(((t >> 8) & 15) * 17) << 16 |
               uint32_t(((t >> 4) & 15) * 17) << 8 | uint32_t((t & 15) * 17);
    return 0xFF000000u | uint32_t(((t >> 11) * 255 + 15) / 31) << 16 | uint32_t((((t >> 5) & 63) * 255 + 31) / 63) << 8 |
           uint32_t(((t & 31) * 255 + 15) / 31);
}

// A 24-bit ".bmp" of the picture (alpha dropped) for a look by eye.
void SampleTexSaveBmp(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint32_t>& argb)
{
    const uint32_t row = (w * 3 + 3) & ~3u;
    std::vector<uint8_t> b;
    auto half = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto word = [&](uint32_t v) { half(v); half(v >> 16); };
    half(0x4D42); word(54 + row * h); word(0); word(54);
    word(40); word(w); word(h); half(1); half(24); word(0); word(row * h); word(2835); word(2835); word(0); word(0);
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = argb[y * w + x];
            b.push_back(uint8_t(p)); b.push_back(uint8_t(p >> 8)); b.push_back(uint8_t(p >> 16));
        }
        b.resize(b.size() + row - w * 3, 0);
    }
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
}

class SampleTexturesTest : public DisplayTest {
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
    // The archive's skin read into a 565 texture as the game reads an opaque one; null when it is
    // missing or does not load.
    IDirectDrawSurface7* LoadSkin(CMappedResource& archive, const char* name, CTexture& texture)
    {
        uint32_t size = 0;
        uint8_t* picture = archive.GetResource(name, &size);
        if (picture == nullptr)
            return nullptr;
        texture.SetPixelFormat(MakeRGBFormat(16, 0, 0xF800, 0x7E0, 0x1F));
        const int loaded = texture.LoadMmp(dd_, picture, size, 0, {});
        archive.CloseFile(picture);
        return loaded == 1 ? texture.GetSurface() : nullptr;
    }
    // The colour of a 565 surface's texel.
    static uint32_t SkinTexel(IDirectDrawSurface7* surface, uint32_t x, uint32_t y)
    {
        uint16_t t = 0;
        std::memcpy(&t, surface->Bits() + size_t(y) * surface->Pitch() + 2 * x, 2);
        return SampleTexToArgb(t, false);
    }
    IDirectDraw7* dd_ = nullptr;
};

} // namespace

// Each sample texture loads with its whole mip chain and reads as a material: its shades vary, and
// the two halves of the tile are different pictures, not one flat colour or a repeated half.
TEST_F(SampleTexturesTest, TheArchiveHoldsEveryTextureAsAVariedPictureWithItsLevels)
{
    const std::string game = BRANTOVELLE_GAME_DIR;
    const std::filesystem::path looks = std::filesystem::path(game).parent_path() / "texture-looks";
    std::filesystem::create_directories(looks);
    CMappedResource archive;
    ASSERT_EQ(archive.OpenResource((game + "/res/textures.res").c_str(), false), 1);
    // And the two sample zones' terrain tile textures, the effects' pictures, and the four body skin
    // layers of the human unit kind (32-bit layers that only the skin composer reads).
    EXPECT_EQ(archive.GetEntryCount(), std::size(kSampleTextureCases) + 2 + std::size(kSampleEffectPictures) + 4 +
                                           std::size(kSampleMarkPictures) +
                                           2 /* the battle interface's two picture sheets */ +
                                           1 + 25 /* the save screen's atlas and the cursors */ +
                                           208 /* the inventory's, the camp's, the faces' and the global map's pictures */ +
                                           4 /* the personage screen's backdrop */ +
                                           6 /* the zones' own map pictures: the quest log's and the minimap's */ +
                                           2 /* the main menu board's atlas and labels */ +
                                           2 /* the escape menu tablet's atlas and labels */ +
                                           2 /* the battle skills' two pictures */ +
                                           4 /* the faces of the Human prototypes: hero, heroine, villager, bandit */ +
                                           5 /* the body skin layers of the personages' two kinds */ +
                                           35 /* the woman's armour and weapon layers, the man's pictures again */ +
                                           35 /* the island human's armour and weapon layers */ +
                                           1 /* the scroll bars' picture */ +
                                           2 /* the landing tutorial's pictures */ +
                                           4 + 5 /* the human faces' mouths, the personages' */ +
                                           3 * 18 /* the wound layers of the human and the personages'
                                                     two bodies: six parts, three levels */);
    for (const char* layer : {"Humanskin_01.mmp", "Humanskin_02.mmp", "Humanskin_03.mmp", "Humanskin_04.mmp",
                              "unhumaskin_00.mmp", "unhumaskin_01.mmp", "unhumaskin_02.mmp", "unhufeskin_00.mmp",
                              "unhufeskin_01.mmp"}) {
        uint32_t size = 0;
        uint8_t* picture = archive.GetResource(layer, &size);
        ASSERT_NE(picture, nullptr) << layer;
        uint32_t header[5] = {};
        ASSERT_GE(size, 24u);
        std::memcpy(header, picture + 4, sizeof header);
        EXPECT_EQ(header[0], 256u) << layer;
        EXPECT_EQ(header[3], kMMPFormatPNT2) << layer;
        archive.CloseFile(picture);
    }
    // The wound layers of the human kinds' bodies (32-bit, 128 texels, laid by the composer):
    // see-through but for the cuts in their part's window of the skin, more of them at each level.
    for (const char* model : {"Human", "unhuma", "unhufe"})
    for (const char* part : {"hd", "bd", "lh", "rh", "ll", "rl"}) {
        size_t previous = 0;
        for (int level = 1; level <= 3; ++level) {
            const std::string name = std::string(model) + part + "w" + std::to_string(level) + ".mmp";
            SCOPED_TRACE(name);
            uint32_t size = 0;
            uint8_t* picture = archive.GetResource(name.c_str(), &size);
            ASSERT_NE(picture, nullptr);
            CMMPHeader header;
            ASSERT_TRUE(header.Read(picture, size));
            EXPECT_EQ(header.width, 128u);
            EXPECT_EQ(header.formatTag, kMMPFormatPNT3);
            ASSERT_GE(size, header.PixelOffset() + 128u * 128u * 4u);
            size_t cut = 0, clear = 0;
            for (uint32_t i = 0; i < 128u * 128u; ++i) {
                uint32_t argb = 0;
                std::memcpy(&argb, picture + header.PixelOffset() + 4 * i, 4);
                const uint32_t alpha = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF;
                clear += alpha == 0 ? 1 : 0;
                cut += alpha > 0xC0 && r > 2 * g ? 1 : 0;
            }
            archive.CloseFile(picture);
            EXPECT_GT(clear, 128u * 128u / 2) << "the rest of the skin shows through";
            EXPECT_GT(cut, previous) << "deeper wounds cut more";
            previous = cut;
        }
    }
    // The mouths: the open lips (upper half) round a dark opening, the closed ones (lower half) a
    // line; both over the face's skin.
    for (const char* face : {"Humanmouth_01.mmp", "Humanmouth_02.mmp", "Humanmouth_03.mmp", "Humanmouth_04.mmp",
                             "unhumamouth_00.mmp", "unhumamouth_01.mmp", "unhumamouth_02.mmp", "unhufemouth_00.mmp",
                             "unhufemouth_01.mmp"}) {
        SCOPED_TRACE(face);
        uint32_t size = 0;
        uint8_t* picture = archive.GetResource(face, &size);
        ASSERT_NE(picture, nullptr);
        CTexture texture;
        texture.SetPixelFormat(MakeRGBFormat(16, 0x8000, 0x7C00, 0x3E0, 0x1F));
        ASSERT_EQ(texture.LoadMmp(dd_, picture, size, 0, {}), 1);
        archive.CloseFile(picture);
        IDirectDrawSurface7* surface = texture.GetSurface();
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(texture.GetWidth(), 16u);
        ASSERT_EQ(texture.GetHeight(), 16u);
        int dark[2] = {};
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                uint16_t t = 0;
                std::memcpy(&t, surface->Bits() + size_t(y) * surface->Pitch() + 2 * x, 2);
                const int sum = ((t >> 10) & 0x1F) + ((t >> 5) & 0x1F) + (t & 0x1F);
                dark[y < 8 ? 0 : 1] += sum < 12 ? 1 : 0;
            }
        EXPECT_GT(dark[0], 8) << "the open mouth";
        EXPECT_GT(dark[0], dark[1] + 5) << "the closed lips hide the opening";
    }
    // The marks: pictures whose alpha holds shapes, clear around them.
    for (const SSampleMarkPicture& mark : kSampleMarkPictures) {
        SCOPED_TRACE(mark.name);
        uint32_t size = 0;
        uint8_t* picture = archive.GetResource((std::string(mark.name) + ".mmp").c_str(), &size);
        ASSERT_NE(picture, nullptr);
        uint32_t header[5];
        ASSERT_GE(size, 24u);
        std::memcpy(header, picture + 4, sizeof header);
        EXPECT_EQ(header[0], mark.size);
        EXPECT_EQ(header[3], kMMPFormat4444);
        CTexture texture;
        texture.SetPixelFormat(MakeRGBFormat(16, 0xF000, 0xF00, 0xF0, 0xF));
        ASSERT_EQ(texture.LoadMmp(dd_, picture, size, 0, {}), 1);
        IDirectDrawSurface7* surface = texture.GetSurface();
        ASSERT_NE(surface, nullptr);
        size_t clear = 0, solid = 0;
        for (uint32_t y = 0; y < mark.size; ++y)
            for (uint32_t x = 0; x < mark.size; ++x) {
                uint16_t t = 0;
                std::memcpy(&t, surface->Bits() + size_t(y) * surface->Pitch() + 2 * x, 2);
                clear += (t >> 12) == 0;
                solid += (t >> 12) >= 8;
            }
        EXPECT_GT(clear, size_t(mark.size) * mark.size / 10);
        EXPECT_GT(solid, size_t(mark.size) * mark.size / 50);
    }
    for (const SSampleTextureCase& c : kSampleTextureCases) {
        SCOPED_TRACE(c.name);
        uint32_t size = 0;
        uint8_t* picture = archive.GetResource(c.name, &size);
        ASSERT_NE(picture, nullptr);
        uint32_t header[5];
        ASSERT_GE(size, 24u);
        std::memcpy(header, picture + 4, sizeof header);
        EXPECT_EQ(header[0], c.size);
        EXPECT_EQ(header[1], c.size);
        EXPECT_EQ(header[3], c.tag);

        CTexture texture;
        // Each into the surface format of its own tag, as the game picks it.
        const bool alpha = c.tag == kMMPFormat4444;
        texture.SetPixelFormat(alpha ? MakeRGBFormat(16, 0xF000, 0xF00, 0xF0, 0xF)
                                     : MakeRGBFormat(16, 0, 0xF800, 0x7E0, 0x1F));
        ASSERT_EQ(texture.LoadMmp(dd_, picture, size, 0, {}), 1);
        IDirectDrawSurface7* surface = texture.GetSurface();
        ASSERT_NE(surface, nullptr);
        uint32_t levels = 0;
        for (uint32_t s = c.size; s > 0; s >>= 1)
            ++levels;
        EXPECT_EQ(TextureLevelCount(surface), levels);
        ASSERT_EQ(uint32_t(surface->Width()), c.size);

        std::vector<uint32_t> argb(size_t(c.size) * c.size);
        for (uint32_t y = 0; y < c.size; ++y)
            for (uint32_t x = 0; x < c.size; ++x) {
                uint16_t t = 0;
                std::memcpy(&t, surface->Bits() + size_t(y) * surface->Pitch() + 2 * x, 2);
                argb[y * c.size + x] = SampleTexToArgb(t, alpha);
            }
        archive.CloseFile(picture);
        SampleTexSaveBmp((looks / (std::string(c.name) + ".bmp")).string(), c.size, c.size, argb);

        double sum = 0, squares = 0, halvesApart = 0;
        for (uint32_t y = 0; y < c.size; ++y)
            for (uint32_t x = 0; x < c.size; ++x) {
                const double l = SampleTexLuma(argb[y * c.size + x]);
                sum += l;
                squares += l * l;
                if (x < c.size / 2)
                    halvesApart += std::abs(l - SampleTexLuma(argb[y * c.size + x + c.size / 2]));
            }
        const double n = double(c.size) * c.size;
        const double deviation = std::sqrt(squares / n - (sum / n) * (sum / n));
        EXPECT_GT(deviation, 4.0) << "a flat picture";
        EXPECT_GT(halvesApart / (n / 2), 4.0) << "the left half repeats as the right";
        if (alpha) {
            EXPECT_LT(argb[0] >> 24, 0xF0u) << "water lets the ground show through";
        }
    }
}

// Each effect picture is a 128-texel 8888 atlas whose every frame (every cell of the 4 x 4 grid the
// particle systems cut) shows something on a clear ground: the behaviours pick frames by number.
TEST_F(SampleTexturesTest, EveryEffectPictureShowsSomethingInEachOfItsFrames)
{
    CMappedResource archive;
    ASSERT_EQ(archive.OpenResource((std::string(BRANTOVELLE_GAME_DIR) + "/res/textures.res").c_str(), false), 1);
    for (const char* name : kSampleEffectPictures) {
        SCOPED_TRACE(name);
        uint32_t size = 0;
        uint8_t* picture = archive.GetResource((std::string(name) + ".mmp").c_str(), &size);
        ASSERT_NE(picture, nullptr);
        uint32_t header[5];
        ASSERT_GE(size, 24u);
        std::memcpy(header, picture + 4, sizeof header);
        EXPECT_EQ(header[0], 128u);
        EXPECT_EQ(header[3], kMMPFormat8888);
        CTexture texture;
        texture.SetPixelFormat(MakeRGBFormat(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF));
        ASSERT_EQ(texture.LoadMmp(dd_, picture, size, 0, {}), 1);
        archive.CloseFile(picture);
        IDirectDrawSurface7* surface = texture.GetSurface();
        ASSERT_NE(surface, nullptr);
        uint32_t cellMost[16] = {}, least = 255;
        for (uint32_t y = 0; y < 128; ++y)
            for (uint32_t x = 0; x < 128; ++x) {
                uint32_t t = 0;
                std::memcpy(&t, surface->Bits() + size_t(y) * surface->Pitch() + 4 * x, 4);
                const uint32_t cell = (y / 32) * 4 + x / 32;
                cellMost[cell] = std::max(cellMost[cell], t >> 24);
                least = std::min(least, t >> 24);
            }
        EXPECT_EQ(least, 0u) << "a clear ground";
        for (int cell = 0; cell < 16; ++cell)
            EXPECT_GT(cellMost[cell], 96u) << "cell " << cell << " is (nearly) empty";
    }
}

// The pine's skin is a sheet of its parts' materials: the crown's window (the top three quarters)
// shows green needles, the trunk's (the bottom quarter) brown bark, each whole across its window.
TEST_F(SampleTexturesTest, ThePinesSkinHoldsNeedlesAboveAndBarkBelow)
{
    CMappedResource archive;
    ASSERT_EQ(archive.OpenResource((std::string(BRANTOVELLE_GAME_DIR) + "/res/textures.res").c_str(), false), 1);
    CTexture texture;
    IDirectDrawSurface7* surface = LoadSkin(archive, "pine.mmp", texture);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(uint32_t(surface->Width()), 256u);
    // Mean red, green and blue of the needles' rows and of the bark's rows.
    double mean[2][3] = {};
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t argb = SkinTexel(surface, x, y);
            const int window = y < 192 ? 0 : 1;
            const double share = 1.0 / (window == 0 ? 192.0 * 256.0 : 64.0 * 256.0);
            for (int c = 0; c < 3; ++c)
                mean[window][c] += double((argb >> (16 - 8 * c)) & 0xFF) * share;
        }
    EXPECT_GT(mean[0][1], 1.5 * mean[0][0]) << "the needles are green";
    EXPECT_GT(mean[0][1], 1.5 * mean[0][2]);
    EXPECT_GT(mean[1][0], 1.2 * mean[1][1]) << "the bark is brown";
    EXPECT_GT(mean[1][1], 1.1 * mean[1][2]);
    EXPECT_GT(mean[1][0], 60.0) << "and lighter than the furrows alone";
}
// The drawn patterns of the placed objects' skins lie where their counts put them: the well's stone
// courses have dark mortar between their rows, the hut door's upright boards (planks turned by
// Transpose) dark seams between their columns, and a log's sawn end the dark bark at the end of v,
// the disc's rim.
TEST_F(SampleTexturesTest, StoneCoursesBoardSeamsAndTheBarkRimFallOnTheirLines)
{
    CMappedResource archive;
    ASSERT_EQ(archive.OpenResource((std::string(BRANTOVELLE_GAME_DIR) + "/res/textures.res").c_str(), false), 1);
    struct Case {
        const char* name;
        uint32_t size;
        int count;    // courses, boards: the joints at every size / count texels
        bool columns; // the joints run down the picture
    } cases[] = {{"wellstones.mmp", 256, 12, false}, {"hutdoor.mmp", 64, 6, true}, {"logends.mmp", 128, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTexture texture;
        IDirectDrawSurface7* surface = LoadSkin(archive, c.name, texture);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(uint32_t(surface->Width()), c.size);
        // The mean brightness of each line across the joints (rows, or columns).
        std::vector<double> line(c.size, 0.0);
        for (uint32_t y = 0; y < c.size; ++y)
            for (uint32_t x = 0; x < c.size; ++x) {
                const uint32_t argb = SkinTexel(surface, x, y);
                line[c.columns ? x : y] += double(((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF)) / c.size;
            }
        double joints = 0.0, middles = 0.0;
        if (c.count == 0) {
            // The rim: the last tenth of v, against the wood between the pith and the rim.
            for (uint32_t i = c.size * 92 / 100; i < c.size; ++i)
                joints += line[i] / double(c.size - c.size * 92 / 100);
            for (uint32_t i = c.size / 5; i < c.size * 7 / 10; ++i)
                middles += line[i] / double(c.size * 7 / 10 - c.size / 5);
        } else {
            // The line nearest each joint, and the one in the middle of each course or board.
            const double step = double(c.size) / c.count;
            for (int k = 0; k < c.count; ++k) {
                joints += line[size_t(std::lround(std::max(0.0, k * step - 0.5)))] / c.count;
                middles += line[size_t(std::lround((k + 0.5) * step - 0.5))] / c.count;
            }
        }
        EXPECT_LT(joints, 0.7 * middles) << joints << " " << middles;
    }
}
#endif
