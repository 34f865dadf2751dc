// A whirlwind and a lightning bolt drawn by the particle gallery with the sample textures, against
// pictures stored beside this file: small differences of the rasterizer's rounding pass, a changed
// behaviour, texture or draw does not. A picture that fails is written to the temporary folder for
// eyes; `particlegallery` draws the same pictures by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "particlegallery/ParticleGallery.h"
#include "platform/FileSystem.h"
#include "runtime/Settings.h"

namespace {

constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 120;

uint32_t LittleWord(const std::vector<uint8_t>& b, size_t at)
{
    return at + 4 <= b.size() ? uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                                    uint32_t{b[at + 3]} << 24
                              : 0;
}

// The stored pictures are the gallery's own 32-bit files, rows from the bottom.
bool ReadStoredPicture(const std::string& path, int& width, int& height, std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes, 16u << 20) || bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' ||
        (LittleWord(bytes, 28) & 0xFFFF) != 32)
        return false;
    const size_t offset = LittleWord(bytes, 10);
    width = static_cast<int>(LittleWord(bytes, 18));
    height = static_cast<int>(LittleWord(bytes, 22));
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 ||
        offset + size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(height) > bytes.size())
        return false;
    argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            argb[static_cast<size_t>(y * width + x)] =
                LittleWord(bytes, offset + 4 * (static_cast<size_t>(height - 1 - y) * width + x)) | 0xFF000000u;
    return true;
}

class EffectPicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Kept = g_settings;
        g_settings.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
        g_settings.resourcesPath = g_settings.workPath + "res/";
        g_settings.textureQuality = 0;
    }
    void TearDown() override { g_settings = m_Kept; }

    CSettings m_Kept;

public:
    // Compares the picture with the stored one: every channel of 99% of the pixels within 8 levels
    // and the mean difference under 1 level; the backdrop must not fill the picture.
    static void ExpectLikeStored(const rendertest::SceneImage& image, const std::string& name)
    {
        int width = 0, height = 0;
        std::vector<uint32_t> stored;
        const std::string path = std::string(EFFECT_PICTURES_DIR) + "/" + name + ".bmp";
        const bool read = ReadStoredPicture(path, width, height, stored);
        bool same = read && width == image.width && height == image.height;
        size_t far = 0, drawn = 0;
        double total = 0.0;
        for (uint32_t pixel : image.argb)
            if ((pixel & 0xFFFFFF) != 0x28303C)
                ++drawn;
        if (same) {
            for (size_t i = 0; i < stored.size(); ++i) {
                int largest = 0;
                for (int shift : {0, 8, 16}) {
                    const int d = std::abs(static_cast<int>((stored[i] >> shift) & 0xFF) -
                                           static_cast<int>((image.argb[i] >> shift) & 0xFF));
                    largest = std::max(largest, d);
                    total += d;
                }
                if (largest > 8)
                    ++far;
            }
            same = far * 100 <= stored.size() && total / (3.0 * static_cast<double>(stored.size())) < 1.0;
        }
        EXPECT_TRUE(read) << path << " cannot be read";
        EXPECT_TRUE(same) << name << ": " << far << " pixels differ by more than 8 levels, mean "
                          << total / (3.0 * static_cast<double>(std::max<size_t>(1, stored.size())));
        EXPECT_GT(drawn, image.argb.size() / 50) << name << " shows next to nothing";
        if (!same) {
            const char* temp = std::getenv("TMPDIR");
            rendertest::WriteBmp(std::string(temp != nullptr ? temp : "/tmp") + "/" + name + "-drawn.bmp", image);
        }
    }
};

TEST_F(EffectPicturesTest, AWhirlwindAfterFortyTicksLooksAsStored)
{
    CParticleGallery gallery(kPictureWidth, kPictureHeight, 1);
    ASSERT_TRUE(gallery.Ready());
    gallery.SetCameraDistance(13.0f);
    rendertest::SceneImage image;
    ASSERT_EQ(gallery.DrawParticleType(8202, 40, image), 1);
    ExpectLikeStored(image, "tornado");
}

TEST_F(EffectPicturesTest, ABoltLooksAsStored)
{
    CParticleGallery gallery(kPictureWidth, kPictureHeight, 1);
    ASSERT_TRUE(gallery.Ready());
    gallery.SetCameraDistance(9.0f);
    rendertest::SceneImage image;
    ASSERT_EQ(gallery.DrawBolt(1.0f, false, 12, image), 1);
    ExpectLikeStored(image, "bolt");
}

} // namespace
