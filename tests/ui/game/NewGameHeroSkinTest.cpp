// A new game's hero arrives on the beach from the party, not from the zone's objects: his skin is
// composed only once his items come, after his figure first asked for it. He must still wear it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "NewGameFixture.h"
#include "render/textures/Texture.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/units/server/UnitServer.h"

namespace {

class NewGameHeroSkinTest : public NewGameFixture {
protected:
    NewGameHeroSkinTest() : NewGameFixture(0) {}

    // The first hero of a new game on the beach, one frame on, and his figure's half; null when
    // the battle screen shows no hero.
    CUnit* StartWithHero(CObject3DClientSpecific*& half)
    {
        CBattleScreen* screen = StartNewGame();
        if (screen == nullptr || screen->GetSelectedUnits().empty())
            return nullptr;
        CUnit* hero = screen->GetSelectedUnits().front();
        Step();
        half = dynamic_cast<CObject3DClientSpecific*>(hero->GetHalf3D());
        return half != nullptr ? hero : nullptr;
    }
};

TEST_F(NewGameHeroSkinTest, TheHeroOfANewGameWearsHisComposedSkin)
{
    CObject3DClientSpecific* half = nullptr;
    CUnit* hero = StartWithHero(half);
    ASSERT_NE(hero, nullptr);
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

// One texel of a skin at (u, v), as the figure parts address it (the first row is v = 0).
uint16_t SkinTexel(CTexture& texture, float u, float v)
{
    DDSURFACEDESC2 desc;
    if (texture.LockSurface(&desc) != 1)
        return 0;
    const auto x = static_cast<uint32_t>(u * static_cast<float>(desc.dwWidth));
    const auto y = static_cast<uint32_t>(v * static_cast<float>(desc.dwHeight));
    const uint16_t texel = static_cast<const uint16_t*>(desc.lpSurface)[y * static_cast<uint32_t>(desc.lPitch) / 2 + x];
    texture.UnlockSurface();
    return texel;
}

// The skin's texels at the middle of each window the gear paints (the body's pieces in the upper
// skin, the helmet and the weapon's head and haft in the lower one) and of the head, which none does.
struct SSkinProbe {
    const char* window;
    float u, v;
};
constexpr SSkinProbe kUpperProbes[] = {{"torso", 0.25f, 0.19f},  {"upper arms", 0.62f, 0.25f}, {"thighs", 0.12f, 0.5f},
                                       {"shins", 0.37f, 0.5f},   {"feet", 0.62f, 0.44f},       {"head", 0.12f, 0.75f}};
constexpr SSkinProbe kLowerProbes[] = {{"helmet", 0.5f, 0.25f}, {"weapon head", 0.25f, 0.75f}, {"weapon haft", 0.75f, 0.75f}};

template <size_t N>
std::vector<uint16_t> SkinTexels(const CObject3DClientSpecific& half, int slot, const SSkinProbe (&probes)[N])
{
    std::vector<uint16_t> texels;
    const CObject3DClientSpecific::CTextureSet* set = half.GetTextureSet(slot);
    for (const SSkinProbe& probe : probes)
        texels.push_back(set != nullptr && set->texture != nullptr ? SkinTexel(*set->texture, probe.u, probe.v) : 0);
    return texels;
}

// The gear a hero takes on is painted into his skins where its figure parts take their texture:
// the mail shirt over his torso and arms, the greaves and boots over his legs and feet, the helmet
// and the weapon in hand into the lower skin; his head keeps its own texels.
TEST_F(NewGameHeroSkinTest, GearTakenOnPaintsTheHerosSkinsWhereItsPartsLie)
{
    CObject3DClientSpecific* half = nullptr;
    CUnit* hero = StartWithHero(half);
    ASSERT_NE(hero, nullptr);
    CUnit* server = ServerUnit(hero->GetKey());
    ASSERT_NE(server, nullptr);
    auto settle = [this] {
        for (int i = 0; i < 3; ++i)
            Step();
    };

    // The sword of the starting kit is in his hand: the lower skin holds its head and haft, and
    // nothing where a helmet would lie.
    EXPECT_EQ(half->GetTextureName(1), "mo" + std::to_string(hero->GetKey()) + "s");
    const std::vector<uint16_t> lowerWithSword = SkinTexels(*half, 1, kLowerProbes);
    EXPECT_EQ(lowerWithSword[0] & 0x8000, 0) << "the helmet's window is see-through";
    EXPECT_NE(lowerWithSword[1] & 0x8000, 0) << "the blade is painted";
    EXPECT_NE(lowerWithSword[2] & 0x8000, 0) << "the grip is painted";

    const std::vector<uint16_t> bare = SkinTexels(*half, 0, kUpperProbes);
    server->EquipItem(dynamic_cast<CUnitItem*>(g_worldServer.CreateItemByName("mail shirt.iron")));
    server->EquipItem(dynamic_cast<CUnitItem*>(g_worldServer.CreateItemByName("greaves.iron")));
    server->EquipItem(dynamic_cast<CUnitItem*>(g_worldServer.CreateItemByName("helmet.steel")));
    server->EquipItem(dynamic_cast<CUnitItem*>(g_worldServer.CreateItemByName("boots.leather")));
    const int axe = server->AddWeapon(dynamic_cast<CUnitItem*>(g_worldServer.CreateItemByName("axe.iron")));
    ASSERT_GT(axe, 0);
    ASSERT_TRUE(dynamic_cast<CUnitServer*>(server->GetHalf())->SelectWeapon(axe));
    settle();

    const std::vector<uint16_t> dressed = SkinTexels(*half, 0, kUpperProbes);
    for (size_t i = 0; i + 1 < std::size(kUpperProbes); ++i)
        EXPECT_NE(dressed[i], bare[i]) << kUpperProbes[i].window << " keeps its texel";
    EXPECT_EQ(dressed.back(), bare.back()) << "the head's texel changed";
    const std::vector<uint16_t> lowerWithAxe = SkinTexels(*half, 1, kLowerProbes);
    EXPECT_NE(lowerWithAxe[0] & 0x8000, 0) << "the helmet is painted";
    EXPECT_NE(lowerWithAxe[2], lowerWithSword[2]) << "the axe's haft looks like the sword's grip";
}

} // namespace
