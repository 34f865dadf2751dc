// A new game's hero arrives on the beach from the party, not from the zone's objects: his skin is
// composed only once his items come, after his figure first asked for it. He must still wear it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "NewGameFixture.h"
#include "render/textures/Texture.h"
#include "world/objects/client/Object3DClientSpecific.h"

namespace {

class NewGameHeroSkinTest : public NewGameFixture {
protected:
    NewGameHeroSkinTest() : NewGameFixture(0) {}
};

TEST_F(NewGameHeroSkinTest, TheHeroOfANewGameWearsHisComposedSkin)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(screen->GetSelectedUnits().empty());
    CUnit* hero = screen->GetSelectedUnits().front();
    Step();
    auto* half = dynamic_cast<CObject3DClientSpecific*>(hero->GetHalf3D());
    ASSERT_NE(half, nullptr);
    const std::string skin = "mo" + std::to_string(hero->GetKey()) + "p";
    EXPECT_EQ(half->GetTextureName(0), skin);
    const CObject3DClientSpecific::CTextureSet* set = half->GetTextureSet(0);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->texture, nullptr) << "the body's parts are drawn without a texture";
    CTexture& texture = *set->texture;
    EXPECT_EQ(texture.Name(), skin);
    ASSERT_NE(texture.GetState() & kTextureLoaded, 0u);

    // The body layer's cloth and skin: opaque texels in several shades, not an empty picture.
    DDSURFACEDESC2 desc;
    ASSERT_EQ(texture.LockSurface(&desc), 1);
    ASSERT_GE(desc.dwWidth, 64u);
    std::set<uint16_t> shades;
    int opaque = 0, read = 0;
    for (uint32_t y = 0; y < desc.dwHeight; y += 4)
        for (uint32_t x = 0; x < desc.dwWidth; x += 4)
        {
            const uint16_t texel = static_cast<const uint16_t*>(desc.lpSurface)[y * static_cast<uint32_t>(desc.lPitch) / 2 + x];
            shades.insert(texel);
            opaque += (texel & 0x8000) != 0 ? 1 : 0;
            ++read;
        }
    texture.UnlockSurface();
    EXPECT_GT(opaque, read * 9 / 10);
    EXPECT_GT(shades.size(), 10u);
}

} // namespace
