// What the game's draw shows of the world's figures in a new game on the sample island: objects
// drawn through their model's shared mesh, which follows the morph the server sends (the gate in the
// ridge swinging open), a unit of a whole scene drawn with the textures its mapping file names, and
// a unit's wounds laid over its skin by the renderer's effect for the objects' texture sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "NewGameFixture.h"
#include "models/mesh/FigureMesh.h"
#include "models/resources/FigureResources.h"
#include "render/DXDirect3DDevice.h"
#include "render/RenderEffects.h"
#include "render/TextureSet.h"
#include "render/textures/Texture.h"
#include "support/UnitRecords.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/rules/DamageRecord.h"
#include "world/objects/statics/LeverObject.h"
#include "world/units/SceneModelUnit.h"
#include "world/units/server/UnitServer.h"

namespace {

constexpr int32_t kGateKey = 3100;

class WorldFiguresLookTest : public NewGameFixture {
protected:
    WorldFiguresLookTest() : NewGameFixture(0) {}

    // The game's camera over a point of the island, looking north at it from the south.
    void LookAt(const CVector& point, float distance, float pitch)
    {
        g_camera.SetTargetId(-1);
        g_camera.SetLookAt(point);
        g_camera.distance = distance;
        g_camera.pitch = pitch;
        g_camera.SetYaw(0.0f);
    }
    // The screen rectangle the frame drew the object in; empty when it was not drawn.
    static std::array<int32_t, 4> DrawnRect(int32_t key)
    {
        for (const auto& drawn : g_worldClient.screenRects)
            if (drawn.key == key)
                return {drawn.rect[0], drawn.rect[1], drawn.rect[2], drawn.rect[3]};
        return {0, 0, 0, 0};
    }
    // The pixels of a rectangle of the frame, row by row.
    std::vector<uint32_t> Pixels(int left, int top, int right, int bottom)
    {
        std::vector<uint32_t> pixels;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                pixels.push_back(harness.PixelAt(x, y));
        return pixels;
    }
    static bool Differ(uint32_t a, uint32_t b)
    {
        int most = 0;
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
        return most > 40;
    }
};

// The gate's leaves fold back as its second morph parameter goes from 0 to 1: the client's gate
// draws its parts through the model's mesh of the cache, blended again for each morph the server
// sends, so the door between the posts opens on the screen as it opens on the server.
TEST_F(WorldFiguresLookTest, TheGateInTheRidgeSwingsOpenOnTheScreen)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    auto* gate = dynamic_cast<CLeverObject*>(g_worldServer.GetObject(kGateKey));
    ASSERT_NE(gate, nullptr);
    // The hero walks up the road to the gate, which he keeps in sight.
    CUnit* hero = ServerUnit(screen->GetSelectedUnits().front()->GetKey());
    CVector below = gate->m_LocalPosition;
    below.y -= 6.0f;
    g_worldClient.GetPlayerClient()->SendPointOrder({hero->GetKey()}, 0, below);
    auto near = [&] {
        const float dx = hero->m_LocalPosition.x - below.x, dy = hero->m_LocalPosition.y - below.y;
        return dx * dx + dy * dy < 4.0f;
    };
    for (int i = 0; i < 4000 && !near(); ++i)
        Step();
    ASSERT_TRUE(near()) << "the hero reached the gate";
    CVector middle = gate->m_LocalPosition;
    middle.z += 1.2f;
    LookAt(middle, 9.0f, 0.3f);
    for (int i = 0; i < 3; ++i)
        Frame();
    auto* shown = dynamic_cast<CLeverObject*>(g_worldClient.GetObject(kGateKey));
    ASSERT_NE(shown, nullptr);
    // The gate draws through the mesh its model has in the client's cache, for its morph.
    auto* mesh = shown->GetSharedMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetName(), "Gate");
    EXPECT_EQ(mesh->GetMorph().p2, shown->GetMorphParameters()[1]);
    for (CFigure* part : shown->GetParts())
        EXPECT_TRUE(mesh->HasPart(part->GetName())) << part->GetName();

    const std::array<int32_t, 4> rect = DrawnRect(kGateKey);
    ASSERT_GT(rect[2] - rect[0], 100) << "the gate fills the middle of the screen";
    ASSERT_GT(rect[3] - rect[1], 60);
    // The door: the middle of the gate between its posts, above the ground and below the lintel.
    const int width = rect[2] - rect[0], height = rect[3] - rect[1];
    const int left = rect[0] + width * 3 / 10, right = rect[2] - width * 3 / 10;
    const int top = rect[1] + height / 4, bottom = rect[3] - height / 5;
    const std::vector<uint32_t> shut = Pixels(left, top, right, bottom);
    Run("frame gate-shut.bmp");

    gate->SetState(1, -1.0f);
    // The game's frames, drawn: the leaves fold back over the lever's time.
    for (int i = 0; i < 60 && shown->GetMorphParameters()[1] < 1.0f; ++i)
        Frame();
    ASSERT_EQ(shown->GetMorphParameters()[1], 1.0f) << "the client's gate opened";
    Frame();
    Run("frame gate-open.bmp");
    const std::vector<uint32_t> open = Pixels(left, top, right, bottom);
    size_t changed = 0;
    for (size_t i = 0; i < shut.size(); ++i)
        changed += Differ(shut[i], open[i]) ? 1 : 0;
    // Shut, the planks fill the door; open, the road and the meadow beyond show through it (a few
    // pixels change with the light and the weather alone).
    EXPECT_GT(changed, shut.size() / 4) << "the leaves left the door: " << changed << " of " << shut.size()
                                        << " pixels changed";
    EXPECT_EQ(shown->GetSharedMesh()->GetMorph().p2, 1.0f);
}

// A unit whose model names a scene of the installation comes to the client as a scene unit: its
// figures take the texture its mapping file names for their texture type, so the camp shows the
// grain of its picture, not the plain colours of its materials.
TEST_F(WorldFiguresLookTest, ASceneUnitDrawsWithTheTexturesOfItsMappingFile)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = ServerUnit(screen->GetSelectedUnits().front()->GetKey());
    // Scene paths are game paths under the work folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(BRANTOVELLE_GAME_DIR);
    const CVector at{hero->m_LocalPosition.x - 6.0f, hero->m_LocalPosition.y + 8.0f, 0.0f};
    ASSERT_GE(PlaceUnitRecord(g_worldServer, 7301, ObjectKind::FakeUnit, "Wisp", "camp", at), 0);
    for (int i = 0; i < 4 && g_worldClient.GetObject(7301) == nullptr; ++i)
        Step();
    std::filesystem::current_path(previous);
    auto* camp = dynamic_cast<CFakeUnit*>(g_worldClient.GetObject(7301));
    ASSERT_NE(camp, nullptr) << "the camp came to the client";
    ASSERT_EQ(camp->sceneFigures.size(), 11u);
    auto* half = dynamic_cast<CObject3DClientSpecific*>(camp->GetHalf3D());
    ASSERT_NE(half, nullptr);
    LookAt(camp->m_LocalPosition, 10.0f, 0.6f);
    for (int i = 0; i < 3; ++i)
        Frame();
    Run("frame camp.bmp");
    const std::array<int32_t, 4> rect = DrawnRect(7301);
    ASSERT_GT(rect[2] - rect[0], 100) << "the camp fills the middle of the screen";
    ASSERT_GT(rect[3] - rect[1], 60);
    // Its parts drawn with the picture of the mapping file are grey stone and earth; without a
    // texture they would show their materials' light colours, near white in the daylight.
    const std::vector<uint32_t> drawn = Pixels(rect[0], rect[1], rect[2], rect[3]);
    size_t white = 0;
    std::set<uint32_t> colours;
    for (uint32_t pixel : drawn) {
        white += ((pixel >> 16) & 0xFF) > 235 && ((pixel >> 8) & 0xFF) > 235 && (pixel & 0xFF) > 235 ? 1 : 0;
        colours.insert(pixel & 0xF8F8F8u);
    }
    EXPECT_LT(white, drawn.size() / 50) << white << " of " << drawn.size() << " pixels near white";
    EXPECT_GT(colours.size(), 200u) << "the picture's grain";
}

// A unit's wounds lie over the skin of its primary set: blows on the hero's body cut him, and the
// draw makes the wounds material (his skin and the wounds picture the client composes, combined by
// the renderer's default effect 4) the device's texture set while it draws that set, and lets go of
// it afterwards. Healed, he shows his skin again. Every texture his figure draws with stays counted
// by its holders meanwhile, and so registered with the texture manager rather than among the
// released ones that it destroys at the zone's end.
TEST_F(WorldFiguresLookTest, AUnitsWoundsLieOverItsSkinThroughTheRenderEffect)
{
    CBattleScreen* screen = StartNewGame();
    ASSERT_NE(screen, nullptr);
    CUnit* hero = screen->GetSelectedUnits().front();
    auto* half = dynamic_cast<CObject3DClientSpecific*>(hero->GetHalf3D());
    ASSERT_NE(half, nullptr);
    CUnit* original = ServerUnit(hero->GetKey());
    ASSERT_NE(original, nullptr);
    auto* brain = dynamic_cast<CUnitServer*>(original->GetHalf());
    ASSERT_NE(brain, nullptr);
    const auto held = [&](const char* when) {
        std::vector<const CTexture*> textures = {half->GetWoundsTexture()};
        for (int slot = 0; slot < 2; ++slot)
            if (const auto* set = half->GetTextureSet(slot))
                textures.push_back(set->texture);
        if (const ::CTextureSet* material = half->GetWoundsMaterial())
            for (const CNamedTexture& stage : material->m_Stages)
                textures.push_back(stage.texture);
        for (const CTexture* texture : textures) {
            if (texture != nullptr) {
                EXPECT_TRUE(texture->GetRefCount() > 0 && texture->GetKey() != -1)
                    << when << ": \"" << texture->Name() << "\" is held with the count " << texture->GetRefCount()
                    << " under the key " << texture->GetKey();
            }
        }
    };
    CVector chest = hero->m_LocalPosition;
    chest.z += 1.2f;
    LookAt(chest, 5.0f, 0.3f);
    for (int i = 0; i < 3; ++i)
        Frame();
    held("unhurt");
    EXPECT_EQ(half->GetWoundsMaterial(), nullptr);

    // Blows on his body until it is below two thirds of its hit points (cut, not crippled), as a
    // fight deals them.
    ASSERT_NO_FATAL_FAILURE(SlashBody(original, 2.0f / 3.0f));
    ASSERT_EQ(original->dead, 0);
    // The blood of the blows settles and their glow passes.
    for (int i = 0; i < 100; ++i)
        Step();
    Frame();
    Run("frame wounded.bmp");
    ASSERT_NE(half->GetWoundsTexture(), nullptr) << "the client composed his wounds";
    EXPECT_EQ(half->GetWoundsTexture()->Name(), "mo" + std::to_string(hero->GetKey()) + "w");
    ::CTextureSet* material = half->GetWoundsMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->m_Stages.size(), 2u);
    EXPECT_EQ(material->m_Stages[0].texture, half->GetTextureSet(0)->texture) << "his skin below";
    EXPECT_EQ(material->m_Stages[1].texture, half->GetWoundsTexture()) << "his wounds above";
    // The material took the effect of the objects' texture sets, and the device is free of it.
    ASSERT_NE(material->m_Effect, nullptr);
    EXPECT_EQ(material->m_Effect->GetId(), 4);
    EXPECT_EQ(GetVisualizator()->GetDevice()->m_TextureSet, nullptr);
    held("wounded");
    const std::array<int32_t, 4> rect = DrawnRect(hero->GetKey());
    ASSERT_GT(rect[2] - rect[0], 20) << "the hero is in the middle of the screen";
    ASSERT_GT(rect[3] - rect[1], 60);
    // His body and arms, below the blows' numbers over his head.
    const int top = rect[1] + (rect[3] - rect[1]) / 5, bottom = rect[1] + (rect[3] - rect[1]) * 2 / 3;
    const std::vector<uint32_t> wounded = Pixels(rect[0], top, rect[2], bottom);

    // Healed, he shows his skin again.
    ASSERT_TRUE(brain->Heal(1e6f));
    for (int i = 0; i < 4; ++i)
        Step();
    Frame();
    EXPECT_EQ(half->GetWoundsTexture(), nullptr);
    EXPECT_EQ(half->GetWoundsMaterial(), nullptr);
    held("healed");
    Run("frame healed.bmp");
    const std::vector<uint32_t> healed = Pixels(rect[0], top, rect[2], bottom);
    size_t changed = 0;
    for (size_t i = 0; i < healed.size(); ++i)
        changed += Differ(wounded[i], healed[i]) ? 1 : 0;
    EXPECT_GT(changed, healed.size() / 30) << changed << " of " << healed.size() << " pixels show his wounds";
}

} // namespace
