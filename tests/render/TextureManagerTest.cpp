// The texture manager on a headless device: pictures from the work folder, released textures kept
// and revived, the purge, and the reload after lost surfaces.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/Settings.h"
#include "render/DXDirect3DDevice.h"
#include "render/Visualizator.h"
#include "render/textures/TextureManager.h"
#include "support/TempDir.h"
#include "writers/MMPWriter.h"
#include "writers/ResWriter.h"
#include "DisplayTestSupport.h"

namespace {

// A 4x4 8888 picture of two levels, every pixel of level k holding fill + k.
std::string TwoLevelManagerPicture(uint32_t fill)
{
    std::string out("MMP\0", 4);
    auto put = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i))); };
    for (uint32_t v : {4u, 4u, 2u, 0x8888u, 32u})
        put(v);
    for (uint32_t v : {0xFF000000u, 24u, 8u, 0xFF0000u, 16u, 8u, 0xFF00u, 8u, 8u, 0xFFu, 0u, 8u})
        put(v);
    put(0);
    for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t i = 0; i < (4u >> k) * (4u >> k); ++i)
            put(fill + k);
    return out;
}

class TextureManagerTest : public DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        saved_ = g_settings;
        g_settings.workPath = dir_.Path() + "/";
        g_settings.resourcesPath = dir_.Path() + "/res/";
        g_settings.textureQuality = 3;
        CSettings settings;
        settings.videoWidth = 64;
        settings.videoHeight = 48;
        ASSERT_TRUE(visualizator_.Create(settings));
        ASSERT_EQ(manager_.Create(nullptr), 0); // no archives in the folder
        manager_.SetDevice(visualizator_.GetDevice());
    }
    void TearDown() override
    {
        manager_.Done();
        visualizator_.Release();
        g_settings = saved_;
        DisplayTest::TearDown();
    }

    TempDir dir_;
    CSettings saved_;
    CD3DVisualizator visualizator_;
    CTextureManager manager_;
};

TEST_F(TextureManagerTest, WorkFolderPictureLoadsAndAMissingOneIsSilent)
{
    dir_.Write("textures/rock.mmp", TwoLevelManagerPicture(0x11223344));
    EXPECT_EQ(manager_.GetMipSkip(), 3u);
    CTexture* rock = manager_.GetTexture(1, "rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_NE(rock->GetState() & kTextureLoaded, 0u);

    CTexture* none = manager_.GetTexture(1, "nowhere");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(manager_.LoadTexture(none), 1);
    EXPECT_EQ(none->GetState() & kTextureLoaded, 0u);
    EXPECT_EQ(manager_.LoadTexture(static_cast<CTexture*>(nullptr)), 0);
}

TEST_F(TextureManagerTest, ReleasedTexturesAreRevivedPurgedAndReloaded)
{
    g_settings.textureQuality = 0;
    manager_.SetDevice(visualizator_.GetDevice());
    dir_.Write("textures/wood.mmp", TwoLevelManagerPicture(0x80402010));

    CTexture* wood = manager_.GetTexture(5, "wood");
    ASSERT_NE(wood, nullptr);
    ASSERT_NE(wood->GetState() & kTextureLoaded, 0u);
    EXPECT_NE(wood->GetState() & kTextureKindOpaque, 0u);
    const uint32_t size = wood->GetDataSize();
    ASSERT_GT(size, 0u);
    IDirectDrawSurface7* surface = wood->GetSurface();

    // The last holder lets go: the texture is kept with its surface.
    wood->AddRef();
    wood->Release();
    EXPECT_EQ(manager_.GetReleasedCount(), 1u);
    EXPECT_EQ(manager_.GetReleasedTotal(), size);
    EXPECT_EQ(manager_.FindTextureOfType(6, "wood"), nullptr);

    // Asked for by name under another type, it comes back as it was.
    CTexture* again = manager_.GetTexture(9, "wood");
    EXPECT_EQ(again, wood);
    EXPECT_EQ(again->GetType(), 5);
    EXPECT_EQ(again->GetSurface(), surface);
    EXPECT_EQ(manager_.GetReleasedTotal(), 0u);
    EXPECT_EQ(manager_.GetReleasedCount(), 0u);

    // Lost surfaces: registered textures load again.
    EXPECT_TRUE(visualizator_.RestoreSurfaces());
    EXPECT_NE(wood->GetState() & kTextureLoaded, 0u);

    // The purge drops the oldest released texture once the total is over the limit.
    wood->AddRef();
    wood->Release();
    manager_.SetPurgeLimit(size);
    manager_.PurgeReleasedTextures();
    EXPECT_EQ(manager_.GetReleasedCount(), 1u);
    manager_.SetPurgeLimit(size - 1);
    manager_.PurgeReleasedTextures();
    EXPECT_EQ(manager_.GetReleasedCount(), 0u);
    EXPECT_EQ(manager_.GetReleasedTotal(), 0u);
    EXPECT_EQ(manager_.FindTexture("wood"), nullptr);
}

TEST_F(TextureManagerTest, HandlesRequestThroughTheManager)
{
    CTextureHandle handle(manager_);
    handle.Request(2, "cloth");
    ASSERT_NE(handle.Get(), nullptr);
    EXPECT_EQ(handle.Get(), manager_.FindTextureOfType(2, "cloth"));
    EXPECT_EQ(handle.Get()->GetState() & kTextureLoaded, 0u);
    handle.Reset();
    // Never loaded: nothing worth keeping.
    EXPECT_EQ(manager_.GetReleasedCount(), 0u);
    EXPECT_EQ(manager_.FindTexture("cloth"), nullptr);
}

// A picture written anew under a name (a unit's skin composed again) reaches every texture of the
// name: loaded ones, ones asked for before the file existed, under any type, and a released copy,
// which would otherwise come back with the old pixels.
TEST_F(TextureManagerTest, APictureWrittenAnewIsReadByEveryTextureOfItsName)
{
    auto firstTexel = [](CTexture* texture) {
        DDSURFACEDESC2 desc;
        uint32_t texel = 0;
        if (texture->LockSurface(&desc) == 1) {
            std::memcpy(&texel, desc.lpSurface, sizeof texel);
            texture->UnlockSurface();
        }
        return texel;
    };
    CTexture* early = manager_.RequestTexture(2, "skin"); // asked for before the picture existed
    ASSERT_NE(early, nullptr);
    early->AddRef();
    dir_.Write("textures/skin.mmp", TwoLevelManagerPicture(0xFF102030));
    CTexture* body = manager_.RequestTexture(1, "skin");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body, early);
    body->AddRef();
    ASSERT_EQ(manager_.LoadTexture(body), 1);
    ASSERT_NE(body->GetState() & kTextureLoaded, 0u);
    EXPECT_EQ(early->GetState() & kTextureLoaded, 0u);
    const uint32_t before = firstTexel(body);
    CTexture* kept = manager_.RequestTexture(3, "skin");
    ASSERT_EQ(manager_.LoadTexture(kept), 1);
    kept->AddRef();
    kept->Release();
    ASSERT_EQ(manager_.GetReleasedCount(), 1u);
    const uint32_t keptSize = manager_.GetReleasedTotal();

    dir_.Write("textures/skin.mmp", TwoLevelManagerPicture(0xFF605040));
    EXPECT_EQ(manager_.ReloadTexturesNamed("skin"), 2);
    EXPECT_NE(early->GetState() & kTextureLoaded, 0u);
    EXPECT_NE(firstTexel(body), before);
    EXPECT_EQ(firstTexel(early), firstTexel(body));
    EXPECT_EQ(manager_.GetReleasedCount(), 1u);
    EXPECT_EQ(manager_.GetReleasedTotal(), keptSize);
    EXPECT_EQ(manager_.FindTextureOfType(3, "skin"), kept);
    EXPECT_EQ(firstTexel(kept), firstTexel(body));
    body->Release();
    early->Release();
}

} // namespace

TEST_F(TextureManagerTest, ComposedPicturesOfAnEarlierRunGoAtStartAndAtTheEnd)
{
    const std::string composed = dir_.Path() + "/textures/banner.mmp";
    dir_.Write("textures/banner.mmp", TwoLevelManagerPicture(0x11223344));
    CTextureManager fresh;
    fresh.Create(nullptr);
    EXPECT_FALSE(std::filesystem::exists(composed)) << "deleted when the manager starts";
    dir_.Write("textures/banner.mmp", TwoLevelManagerPicture(0x11223344));
    fresh.Done();
    EXPECT_FALSE(std::filesystem::exists(composed)) << "deleted when the manager ends";
}

namespace {

// The manager composes from the layers of its own archives into the work folder, reads the keys back,
// loads the composed picture like any other, and keeps the surface priorities of textures in use (100)
// and released (0).
TEST_F(TextureManagerTest, CompositionsUseTheArchivesAndTexturesKeepTheirSurfacePriorities)
{
    std::string error;
    std::vector<uint8_t> skin, cape;
    ASSERT_TRUE(BuildMMP(kMMPFormatPNT2, 4, 4, 1, std::vector<uint32_t>(16, 0xFF336699), {}, skin, error)) << error;
    ASSERT_TRUE(BuildMMP(kMMPFormat8888, 4, 4, 2, std::vector<uint32_t>(16, 0xFF102030), {'a', 'r', 'c'}, cape, error))
        << error;
    CResWriter archive;
    archive.Add("skin", skin);
    archive.Add("cape.mmp", cape);
    std::filesystem::create_directories(dir_.Path() + "/res");
    ASSERT_TRUE(archive.Write(dir_.Path() + "/res/textures.res")) << archive.GetError();
    CTextureManager manager;
    manager.Create(nullptr);
    manager.SetDevice(visualizator_.GetDevice());
    ASSERT_EQ(manager.GetMipSkip(), 3u);

    STextureComposition composition;
    composition.name = composition.altName = "hero";
    composition.key = {1, 2, 3};
    composition.layers = {"skin"};
    composition.size = 4;
    EXPECT_EQ(manager.ComposeTexture(composition), 1);
    EXPECT_EQ(composition.result, "hero");
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() + "/textures/hero.mmp"));
    std::vector<uint8_t> extra;
    EXPECT_TRUE(manager.ReadTextureExtraData("hero", extra));
    EXPECT_EQ(extra, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(manager.ReadTextureExtraData("cape", extra));
    EXPECT_EQ(extra, (std::vector<uint8_t>{'a', 'r', 'c'}));
    EXPECT_FALSE(manager.ReadTextureExtraData("nowhere", extra));
    EXPECT_TRUE(extra.empty());
    composition.layers = {"missing"};
    composition.name = composition.altName = "ghost";
    EXPECT_EQ(manager.ComposeTexture(composition), 0);

    // Quality 3 skips three levels. The archive's picture of two levels starts at its last one; so does
    // the composed picture of three levels (4, 2, 1): past its last level there is nothing to load.
    CTexture* hero = manager.GetTexture(1, "hero");
    CTexture* capeTexture = manager.GetTexture(1, "cape");
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(capeTexture, nullptr);
    ASSERT_NE(hero->GetState() & kTextureLoaded, 0u);
    ASSERT_NE(capeTexture->GetState() & kTextureLoaded, 0u);
    EXPECT_EQ(hero->GetWidth(), 1u);
    EXPECT_EQ(capeTexture->GetWidth(), 2u);

    uint32_t priority = 0;
    hero->GetSurface()->GetPriority(&priority);
    EXPECT_EQ(priority, kTexturePriority);
    hero->AddRef();
    hero->Release();
    hero->GetSurface()->GetPriority(&priority);
    EXPECT_EQ(priority, 0u);
    EXPECT_EQ(manager.GetTexture(1, "hero"), hero);
    hero->GetSurface()->GetPriority(&priority);
    EXPECT_EQ(priority, kTexturePriority);
    manager.Done();
}

} // namespace
