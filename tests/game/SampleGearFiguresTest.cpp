// The sample's weapons, mail shirt and greaves on a human of the real worlds: the server
// gives the item to its unit, the client dresses its copy in the item's figure parts of the sample
// human, and a frame of the unit changes where the item hangs and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "client/Camera.h"
#include "core/streams/MemoryStream.h"
#include "game/server/AppPaths.h"
#include "game/players/PlayerClient.h"
#include "game/server/ZoneStartBlock.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationSystem2.h"
#include "platform/FileSystem.h"
#include "render/MMPHeader.h"
#include "game/ServerFixtures.h"
#include "models/figures/Figure.h"
#include "render/FrameCapture.h"
#include "render/Visualizator.h"
#include "runtime/Settings.h"
#include "support/FigureArchives.h"
#include "support/FigurePartNames.h"
#include "support/GameDatabases.h"
#include "support/TempDir.h"
#include "support/WorldFrame.h"
#include "world/items/Item.h"
#include "world/objects/records/MobUnitRecord.h"
#include "world/units/Unit.h"
#include "world/objects/AnimationDatabase.h"
#include "world/units/UnitClientSpecific.h"
#include "world/units/server/UnitServer.h"

using namespace server_fixtures;

namespace {

constexpr int kGearFrameWidth = 200;
constexpr int kGearFrameHeight = 240;
constexpr float kGearViewAngle = 3.14159265f / 12.0f;
// On the level meadow east of the island's village, well inside the map: near the map's edge the
// border band fades the figure out and would hide what a piece of gear adds to it.
const CVector kGearSpot{186.0f, 100.0f, 0.0f};

// Where the changed pixels of a frame lie, as shares of the unit's own height and width on screen.
struct SGearChange {
    int pixels = 0;
    int left = kGearFrameWidth, right = -1, top = kGearFrameHeight, bottom = -1;
    void Add(int x, int y)
    {
        ++pixels;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

SGearChange GearChanges(const CFramePicture& a, const CFramePicture& b)
{
    SGearChange change;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y))
                change.Add(x, y);
    return change;
}

class SampleGearFiguresTest : public ServerProtocolTest {
protected:
    void SetUp() override
    {
        ServerProtocolTest::SetUp();
        m_OldSettings = g_settings;
        const std::string game = std::string(BRANTOVELLE_GAME_DIR) + "/";
        g_settings.resourcesPath = game + "res/";
        g_settings.workPath = m_Work.Path() + "/";
        g_settings.audio = 0;
        // The skins the client composes for its units are written under the work folder.
        m_OldWork = g_appPaths.workPath;
        g_appPaths.workPath = g_settings.workPath;
        std::filesystem::create_directories(m_Work.Path() + "/textures");
        CSettings video;
        video.videoWidth = kGearFrameWidth;
        video.videoHeight = kGearFrameHeight;
        video.videoColorDepthInBits = 32;
        video.fullScreen = 0;
        display.SetCameraFrustum(g_settings.nearClipDistance, g_settings.farClipDistance, kGearViewAngle);
        ASSERT_TRUE(display.Create(video));
        display.SetActive(true);
        ASSERT_TRUE(client.Create(g_settings));
        client.objectFactory = nullptr; // the client's own units, with their real halves
        client.InitGraphics(&display);
        LoadUnitDatabases(SampleResources());
        camera.InitFromSettings(g_settings, g_settings.nearClipDistance, g_settings.farClipDistance, kGearViewAngle);
        camera.SetLocked(false);
        client.SetCamera(&camera);
    }

    void TearDown() override
    {
        client.SetCamera(nullptr);
        client.ReleaseGraphics();
        ServerProtocolTest::TearDown();
        display.Release();
        g_settings = m_OldSettings;
        g_appPaths.workPath = m_OldWork;
    }

    // A unit of the prototype on the spot, facing the camera, sent to the client.
    CUnit* Place(int32_t key, const char* prototype, const char* model = "Human", const CVector& at = kGearSpot)
    {
        CMobUnitRecord record;
        record.recordType = MobRecordType::Unit;
        record.objectKind = TypeNumber(ObjectKind::Human);
        record.unitName = prototype;
        record.modelName = model;
        record.objectKey = key;
        record.position = {at.x, at.y, m_Ground};
        // Unturned: the front (-y, which units lead with) faces south, towards the eye.
        record.orientation = {1.0f, 0.0f, 0.0f, 0.0f};
        if (server.CreateObjectFromRecord(record) < 0)
            return nullptr;
        ServerPlayer()->AddUnit(server.GetUnit(key));
        Settle();
        return dynamic_cast<CUnit*>(client.GetObject(key));
    }

    // Enough ticks for the item to arrive, the skins to be composed and the stance to play.
    void Settle()
    {
        for (int i = 0; i < 6; ++i)
            Step();
    }

    // The client on the island's ground and in its daylight at noon, without rain or shadows,
    // which would spill past the figure.
    void Daylight()
    {
        const std::string work = g_appPaths.workPath;
        g_appPaths.workPath = std::string(BRANTOVELLE_GAME_DIR) + "/";
        CMemoryStream block;
        CZoneStartBlock::WriteHead(block, 100, "island.mpr", "island.mob", {}, 0);
        block.WriteInt32(0);
        block.WriteInt32(0);
        block.Seek(0);
        const bool loaded = client.LoadZone(block);
        g_appPaths.workPath = work;
        ASSERT_TRUE(loaded);
        m_Ground = client.GetTerrainHeight(kGearSpot.x, kGearSpot.y);
        server.weatherKind = 0;
        server.SetWeather(0, 0.0f);
        g_settings.shadowQuality = 0;
        client.stateWord &= ~CWorldClient::kShadowsBit;
    }

    CFramePicture Frame(const char* name)
    {
        // From the south, well above the unit's head (9 units out and 8 up), looking north down at
        // its middle (the server's camera set-up moves the camera when the client connects). The
        // camera stays clear above the ground and anything near, which would otherwise raise it
        // and change the view: from this height a weapon pointing at the eye shows its length.
        client.SetCamera(&camera);
        camera.SetLookAt(kGearSpot);
        camera.lookAt.z = m_Ground + 0.9f; // the look-at point sits on the ground's average
        camera.distance = 12.1f;
        camera.pitch = 0.733f;
        camera.SetYaw(0.0f);
        camera.RebuildView();
        client.SetTimeOfDay(12.0f);
        const CFramePicture picture = DrawWorldFrame(client, display);
        if (const char* folder = std::getenv("BRANTOVELLE_FRAME_DIR"))
            WriteFramePicture(std::string(folder) + "/" + name + ".bmp", picture);
        return picture;
    }


    // The server unit of a client unit, given a weapon from the sample and holding it.
    void Arm(int32_t key, const char* weapon)
    {
        auto* original = dynamic_cast<CUnit*>(server.GetUnit(key));
        ASSERT_NE(original, nullptr);
        CItem* item = server.CreateItemByName(weapon);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(original->AddWeapon(item), 0);
        auto* half = dynamic_cast<CUnitServer*>(original->GetHalf());
        ASSERT_NE(half, nullptr);
        half->SelectWeapon(0);
        server.GiveMotivation(original);
        Settle();
    }

    // The name of the animation the client plays for the unit, and how far into it it is.
    static std::string Playing(const CUnit& unit)
    {
        const auto* half = dynamic_cast<const CUnitClientSpecific*>(unit.GetHalf());
        const uint8_t* entry = half != nullptr ? half->GetCurrentEntry() : nullptr;
        return entry != nullptr ? std::string(reinterpret_cast<const char*>(entry), strnlen(reinterpret_cast<const char*>(entry), 16)) : "";
    }

    // How steeply a part's length points up (positive) or down, as the unit's skeleton holds it:
    // the sine of its slope. The axis is the part's length as the built model lays it at rest.
    static float Slope(const CUnit& unit, const char* part, const CVector& axis)
    {
        const CAnimationSystem2* system = unit.GetAnimationSystem();
        const CAnimationNode* node = system != nullptr ? system->FindNode(part) : nullptr;
        if (node == nullptr)
            return 2.0f;
        const CVector turned = node->GetWorldOrientation().Rotate(axis);
        return turned.z / turned.Length();
    }

    static std::set<std::string> PartNames(const CMapObject& object) { return FigurePartNames(object); }

    static void SetHidden(CMapObject& object, const std::vector<std::string>& parts, bool hidden)
    {
        for (const std::string& name : parts)
            if (CFigure* part = object.FindPart(name.c_str()))
                part->SetState(hidden ? part->GetState() | FIGURE_HIDDEN : part->GetState() & ~FIGURE_HIDDEN);
    }

    static bool Shown(const CMapObject& object, const char* part)
    {
        const CFigure* figure = object.FindPart(part);
        return figure != nullptr && (figure->GetState() & FIGURE_HIDDEN) == 0;
    }

    TempDir m_Work;
    CSettings m_OldSettings;
    std::string m_OldWork;
    float m_Ground = 0.0f;
    CD3DVisualizator display;
    CCamera camera;
};

// Each piece on a villager (who wears nothing and carries nothing of his own): the parts it puts
// on and takes off, and where the frame changes when they are hidden, in shares of the unit's box
// on screen (x from its left, the figure's right hand, y from its top).
TEST_F(SampleGearFiguresTest, EachPieceDressesTheHumanInItsPartsAndShowsWhereItHangs)
{
    struct Case {
        const char* item;
        std::vector<std::string> added;
        std::vector<std::string> removed;
        size_t probed;                  // how many of the added parts the frame's probe hides
        float left, right, top, bottom; // the box their changed pixels stay within
        float minHeight;                // how much of the unit's height they span at least
    } cases[] = {
        // Held upright in the left hand (on the right as the unit faces the eye), tall beside it;
        // the quiver on the back comes with it.
        {"bow.yew", {"lh3.bwpartb01", "bwparta01", "bwtetivaa01", "bwtetivab01", "quiver", "arrows", "rh3.arrow00"},
         {}, 4, 0.5f, 1.6f, 0.0f, 1.0f, 0.6f},
        // Carried in the right hand at the hip (on the left), pointing at the eye.
        {"crossbow.oak", {"rh3.crbow01main", "crbow01part01", "crbow01part02", "crbow01tetiva01", "crbow01tetiva02",
                          "quiver", "arrows"},
         {}, 5, -1.0f, 0.75f, 0.3f, 0.9f, 0.0f},
        // The hauberk and its sleeves: the body and the arms to the wrists, not the head or the legs.
        {"mail shirt.iron", {"bd.armor02", "lh1.armor02", "rh1.armor02", "lh2.armor02", "rh2.armor02"},
         {"bd", "lh1", "rh1", "lh2", "rh2"}, 5, -0.05f, 1.05f, 0.1f, 0.72f, 0.4f},
        // The hips, thighs and shins: the lower half only, the shoes stay.
        {"greaves.iron", {"hp.armor01", "ll1.armor01", "rl1.armor01", "ll2.armor01", "rl2.armor01"},
         {"hp", "ll1", "rl1", "ll2", "rl2"}, 5, 0.0f, 1.0f, 0.38f, 0.95f, 0.4f},
        // The weapons held in the right hand like the sword (on the left as the unit faces the eye),
        // pointing at the eye from the hip; the spear reaches below the feet on screen, the staff
        // stands upright beside the bearer from the ground to above his head. The standing pose
        // moves with the clock, so their boxes are wide.
        {"axe.iron", {"rh3.axe01"}, {}, 1, -0.05f, 0.25f, 0.4f, 1.0f, 0.15f},
        {"dagger.iron", {"rh3.dagger01"}, {}, 1, -0.05f, 0.25f, 0.4f, 0.9f, 0.05f},
        {"spear.iron", {"rh3.pike01"}, {}, 1, -0.1f, 0.25f, 0.2f, 1.05f, 0.4f},
        {"hammer.iron", {"rh3.club01"}, {}, 1, -0.1f, 0.3f, 0.4f, 1.0f, 0.15f},
        {"staff.oak", {"rh3.pike02"}, {}, 1, -0.1f, 0.35f, -0.05f, 1.05f, 0.8f},
    };
    Daylight();
    Connect();
    Settle();
    int32_t key = 7501;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        CUnit* unit = Place(key, "unhuma Villager");
        ASSERT_NE(unit, nullptr);
        const std::set<std::string> bare = PartNames(*unit);
        for (const char* part : {"bd", "hp", "lh1", "lh2", "lh3", "rh1", "rh2", "rh3", "ll1", "ll2", "ll3", "rl3"})
            ASSERT_TRUE(bare.count(part)) << part;

        CItem* item = server.CreateItemByName(c.item);
        ASSERT_NE(item, nullptr);
        auto* original = dynamic_cast<CUnit*>(server.GetUnit(key));
        ASSERT_NE(original, nullptr);
        if (item->GetItemType() == ItemType::Weapon) {
            ASSERT_EQ(original->AddWeapon(item), 0);
            auto* half = dynamic_cast<CUnitServer*>(original->GetHalf());
            ASSERT_NE(half, nullptr);
            half->SelectWeapon(0);
        } else {
            original->EquipItem(item);
        }
        Settle();

        std::set<std::string> expected = bare;
        for (const std::string& part : c.removed)
            expected.erase(part);
        expected.insert(c.added.begin(), c.added.end());
        EXPECT_EQ(PartNames(*unit), expected);
        // A standing unit takes the stance of its new weapon, which holds it; the bow's arrow
        // shows only while the bow is drawn.
        for (const std::string& part : c.added)
            EXPECT_EQ(Shown(*unit, part.c_str()), part != "rh3.arrow00") << part;

        // The same instant drawn three times: dressed, without the item's parts, and without the
        // unit, whose box on screen the item's pixels are measured in.
        const CFramePicture dressed = Frame((std::string("gear-") + c.item).c_str());
        const std::vector<std::string> probed(c.added.begin(), c.added.begin() + static_cast<std::ptrdiff_t>(c.probed));
        SetHidden(*unit, probed, true);
        const CFramePicture without = Frame("gear-without");
        std::vector<std::string> all;
        for (CFigure* part : unit->GetParts())
            all.emplace_back(part->GetName());
        SetHidden(*unit, all, true);
        const CFramePicture empty = Frame("gear-empty");
        SetHidden(*unit, all, false);
        SetHidden(*unit, {"rh3.arrow00"}, true);

        const SGearChange figure = GearChanges(empty, dressed);
        ASSERT_GT(figure.bottom - figure.top, kGearFrameHeight / 2) << "the unit fills most of the frame's height";
        const SGearChange change = GearChanges(without, dressed);
        ASSERT_GT(change.pixels, 30);
        const float width = static_cast<float>(figure.right - figure.left);
        const float height = static_cast<float>(figure.bottom - figure.top);
        const auto across = [&](int x) { return static_cast<float>(x - figure.left) / width; };
        const auto down = [&](int y) { return static_cast<float>(y - figure.top) / height; };
        EXPECT_GE(across(change.left), c.left);
        EXPECT_LE(across(change.right), c.right);
        EXPECT_GE(down(change.top), c.top);
        EXPECT_LE(down(change.bottom), c.bottom);
        EXPECT_GE(static_cast<float>(change.bottom - change.top) / height, c.minHeight);

        server.RemoveObject(key);
        Settle();
        ASSERT_EQ(client.GetObject(key), nullptr);
        ++key;
    }
}

// A personage of the network game dressed in armour wears it on its skin: the client composes the
// woman's skin from her body's layer and her armour's own painted layer, which covers the torso and
// leaves the face alone.
TEST_F(SampleGearFiguresTest, APersonageWearsHerArmoursOwnSkinLayer)
{
    Daylight();
    Connect();
    Settle();
    // The composed body skin (256 texels, rows from v = 0), one 16-bit texel each.
    const auto skin = [&](int32_t key) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::ReadWholeFile(m_Work.Path() + "/textures/mo" + std::to_string(key) + "p.mmp", bytes));
        CMMPHeader header;
        std::vector<uint16_t> texels(256 * 256);
        if (header.Read(bytes.data(), bytes.size()) && header.width == 256 && header.height == 256 &&
            bytes.size() >= header.PixelOffset() + texels.size() * 2)
            std::memcpy(texels.data(), bytes.data() + header.PixelOffset(), texels.size() * 2);
        return texels;
    };
    // The share of a window's texels (u0, v0, u1, v1) that differ between two skins.
    const auto differing = [](const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, float u0, float v0,
                              float u1, float v1) {
        int changed = 0, all = 0;
        for (int y = static_cast<int>(v0 * 256); y < static_cast<int>(v1 * 256); ++y)
            for (int x = static_cast<int>(u0 * 256); x < static_cast<int>(u1 * 256); ++x, ++all)
                changed += a[static_cast<size_t>(y * 256 + x)] != b[static_cast<size_t>(y * 256 + x)] ? 1 : 0;
        return static_cast<float>(changed) / static_cast<float>(all);
    };
    const char* armour[] = {"mail shirt.iron", "leather jacket.leather"};
    for (int i = 0; i < 2; ++i) {
        CUnit* unit = Place(7801 + i, "unhufe Dagny", "unhufe", {kGearSpot.x + 3.0f * static_cast<float>(i), kGearSpot.y, 0.0f});
        ASSERT_NE(unit, nullptr);
        auto* original = dynamic_cast<CUnit*>(server.GetUnit(7801 + i));
        ASSERT_NE(original, nullptr);
        CItem* item = server.CreateItemByName(armour[i]);
        ASSERT_NE(item, nullptr);
        original->EquipItem(item);
        Settle();
    }
    const std::vector<uint16_t> mail = skin(7801), leather = skin(7802);
    // The torso: rings of iron on the one, stitched hide on the other.
    EXPECT_GT(differing(mail, leather, 0.0f, 0.0f, 0.5f, 0.375f), 0.8f);
    // The mail's sleeves cover the arms; the jacket leaves them bare.
    EXPECT_GT(differing(mail, leather, 0.5f, 0.125f, 0.75f, 0.375f), 0.8f);
    // The same face under either.
    EXPECT_LT(differing(mail, leather, 0.0f, 0.625f, 0.25f, 0.875f), 0.02f);
    if (std::getenv("BRANTOVELLE_FRAME_DIR") != nullptr)
        Frame("personage-mail");
}

} // namespace
