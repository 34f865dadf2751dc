// The personage screen over personage files in a temporary work folder, with the client world's
// local player connected to a server world on the sample island and the network database in force.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "api/ClientAPI.h"
#include "client/WorldClient.h"
#include "core/math/IsaacRandom.h"
#include "game/players/Party.h"
#include "game/server/AppPaths.h"
#include "game/server/GameDatabase.h"
#include "game/server/WorldServerFixture.h"
#include "net/Network.h"
#include "net/endpoints/NetClient.h"
#include "platform/FileSystem.h"
#include "render/MMPHeader.h"
#include "runtime/Settings.h"
#include "ui/camp/CampScreen.h"
#include "ui/camp/PersonageRules.h"
#include "ui/camp/PersonageScreen.h"
#include "ui/camp/inventory/EquipmentPanels.h"
#include "ui/camp/inventory/InventoryScreen.h"
#include "ui/framework/Controls.h"
#include "ui/framework/InterfaceTestSupport.h"
#include "ui/framework/MessageBoxScreen.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationSystem2.h"
#include "world/items/ItemManager.h"
#include "world/items/Spell.h"
#include "world/items/SpellDatabase.h"
#include "world/items/Item.h"
#include "game/players/Player.h"
#include "models/figures/Figure.h"
#include "world/units/Unit.h"

namespace {

constexpr uint32_t kEnter = 13, kEscape = 27, kUp = 38, kDown = 40, kPageDown = 34;

// The personage file of the hand-made hero below: the save block (type, version 115, checksum of
// the party stream, the compressed flag) and the compressed party stream, the hero's voice last.
const char* const kPinnedFile =
    "14010000730000001606b0f401a0070000531cdffa3cffffb49c018101576f6c66207c0020526176656e0075606e6875"
    "6d61b079242041006c6472696300cef5cc9a3ba9e4f04161bf9ffbfddcefe77e3ff7fbb9dfcffd7eee277330cdcc4c3f"
    "303ea199803f65094865726f6c000230ff8333012875006e68756d6120416cb064726963c1204272616d0cc109002618"
    "f3c000";

// A connection screen that only shows that it was asked for.
class CConnectionStandIn : public CInterfaceScreen {
public:
    using CInterfaceScreen::CInterfaceScreen;
    void Create() override { ++created; }
    void Destroy() override {}
    static inline int created = 0;
};

class PersonageScreenTest : public WorldServerTest {
protected:
    void SetUp() override
    {
        WorldServerTest::SetUp();
        oldWork = g_appPaths.workPath;
        oldResources = g_appPaths.resourcesPath;
        g_appPaths.workPath = ui.work.Path() + "/";
        g_appPaths.resourcesPath = SampleResources();
        std::filesystem::create_directories(ui.work.Path() + "/mp");
        // The client world of the sample installation: the preview's figures come from it.
        CSettings settings;
        settings.resourcesPath = SampleResources();
        settings.workPath = g_appPaths.workPath;
        oldSettingsResources = g_settings.resourcesPath;
        oldSettingsWork = g_settings.workPath;
        g_settings.resourcesPath = settings.resourcesPath;
        // The composed skins go to the work folder's "textures".
        g_settings.workPath = settings.workPath;
        g_worldClient.Create(settings);
        g_worldClient.InitGraphics(&ui.visualizator);
        // Frames are not drawn here (the notice asks for one): the screenshot test draws them.
        ui.host.root = nullptr;
        CConnectionStandIn::created = 0;
    }
    void TearDown() override
    {
        ui.root.CloseAllScreens();
        ui.root.FlushCloseAll();
        g_partyFileList.entries.clear();
        g_clientLink.ReleaseAndClose();
        SelectGameDatabase(false);
        g_appPaths.workPath = oldWork;
        g_appPaths.resourcesPath = oldResources;
        g_worldClient.Destroy();
        g_settings.resourcesPath = oldSettingsResources;
        g_settings.workPath = oldSettingsWork;
        WorldServerTest::TearDown();
    }
    std::string Folder() const { return ui.work.Path() + "/mp/"; }
    // A personage of the hero's prototype, with his starting weapons unless unarmed.
    void Store(const std::string& file, const std::string& name, bool armed = true)
    {
        CParty party;
        CPartyHero* hero = party.AddHero("Hero", "Human Hero", name);
        ASSERT_NE(nullptr, hero);
        if (!armed)
            hero->weapons.clear();
        ASSERT_TRUE(party.SaveFile(Folder(), file));
    }
    CPersonageScreen* Open()
    {
        ui.root.SetScreen(new CRecordingScreen(&ui.root, &log, "menu"));
        auto* screen = new CPersonageScreen(&ui.root);
        ui.root.PushScreen(screen, true, true);
        return screen;
    }
    void Key(uint32_t key)
    {
        ui.root.OnKeyDown(key, 1, 0);
        ui.root.Update();
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            ui.root.OnChar(static_cast<uint8_t>(c), 1, 0);
    }
    void Click(int x, int y)
    {
        int sx = x, sy = y;
        ui.root.ScalePointToScreen(sx, sy);
        ui.root.SetMousePosition(sx, sy);
        ui.root.OnLButtonDown(1, sx, sy);
        ui.root.OnLButtonUp(0, sx, sy);
        ui.root.Update();
    }
    std::string StoredName(const std::string& file)
    {
        CParty party;
        if (!party.LoadFile(Folder(), file) || party.heroes.empty())
            return "<none>";
        return party.heroes.front().name;
    }

    CInterfaceFixture ui{800, 600};
    std::vector<std::string> log;
    std::string oldWork, oldResources, oldSettingsResources, oldSettingsWork;
};

TEST(PersonageRulesTest, RenamingKeepsTheCreationNameInFront)
{
    const struct {
        const char* stored;
        const char* typed;
        const char* result;
    } cases[] = {
        {"Wolf", "Raven", "Wolf | Raven"},
        {"Wolf | Raven", "", "Wolf"},
        {"Wolf | Raven", "  Crow ", "Wolf | Crow"},
        {"  Wolf  ", "   ", "Wolf"},
        {"Wolf|Raven", "Owl", "Wolf | Owl"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, RenamePersonage(c.stored, c.typed)) << c.stored << " + " << c.typed;
    std::string prefix, suffix;
    SplitPersonageName("Wolf  |  Raven ", prefix, suffix);
    EXPECT_EQ("Wolf", prefix);
    EXPECT_EQ("Raven", suffix);
}

TEST(PersonageRulesTest, TheNextFileFollowsTheLargestNumberAndSkipsFolders)
{
    TempDir dir;
    const std::string folder = dir.Path() + "/";
    EXPECT_EQ("1.mp", NextPersonageFileName(folder));
    dir.Write("3.mp", "x");
    dir.Write("7.mp", "x");
    dir.Write("10.mp", "x");
    dir.Write("hero.mp", "x"); // no number: counts as 0
    dir.Write("20.txt", "x");
    std::filesystem::create_directories(dir.Path() + "/99.mp");
    EXPECT_EQ("11.mp", NextPersonageFileName(folder));
}

TEST(PersonageRulesTest, ExactlySeventyFivePointsAreSpent)
{
    EXPECT_TRUE(ArePersonagePointsSpent(25, 25, 25));
    EXPECT_TRUE(ArePersonagePointsSpent(35, 15, 25));
    EXPECT_FALSE(ArePersonagePointsSpent(25, 25, 24));
    EXPECT_FALSE(ArePersonagePointsSpent(30, 25, 25));
    EXPECT_FALSE(ArePersonagePointsSpent(25.5f, 24.5f, 25));
}

TEST_F(PersonageScreenTest, AnEmptyFolderSelectsNothingAndProceedingAsksForAPersonage)
{
    CPersonageScreen* screen = Open();
    EXPECT_EQ(CPersonageScreen::kListMode, screen->GetMode());
    EXPECT_EQ(-1, screen->GetSelected());
    EXPECT_EQ("databaseLMP.res", GetGameDatabaseName());
    Key(kEnter);
    auto* box = dynamic_cast<CMessageBoxScreen*>(ui.root.GetTopScreen());
    ASSERT_NE(nullptr, box);
}

TEST_F(PersonageScreenTest, TheListScrollsFromElevenEntriesAndKeysKeepTheSelectionInView)
{
    for (int i = 1; i <= 10; ++i)
        Store(std::to_string(i) + ".mp", std::string("P").append(std::to_string(i)));
    CPersonageScreen* ten = Open();
    EXPECT_EQ(0, ten->GetListScrollBar()->GetRange());
    EXPECT_EQ(0, ten->GetSelected());
    Key(kEscape);

    Store("11.mp", "P11");
    CPersonageScreen* screen = Open();
    ASSERT_EQ(11u, g_partyFileList.entries.size());
    EXPECT_EQ(1, screen->GetListScrollBar()->GetRange());
    Key(kPageDown);
    EXPECT_EQ(10, screen->GetSelected());
    EXPECT_EQ(1, screen->GetListOffset());
    Key(kDown); // clamped at the end
    EXPECT_EQ(10, screen->GetSelected());
    for (int i = 0; i < 10; ++i)
        Key(kUp);
    EXPECT_EQ(0, screen->GetSelected());
    EXPECT_EQ(0, screen->GetListOffset());
    // The selected personage became the local party.
    ASSERT_NE(nullptr, CClientAPI::GetPlayerState());
    EXPECT_EQ(g_partyFileList.entries[0].party->heroes[0].name, CClientAPI::GetPlayerState()->heroes[0].name);
}

TEST_F(PersonageScreenTest, RenamingStoresTheNewNameBehindTheFirst)
{
    Store("4.mp", "Wolf");
    CPersonageScreen* screen = Open();
    ASSERT_EQ(0, screen->GetSelected());
    Click(245, 148); // rename
    ASSERT_TRUE(screen->IsRenaming());
    Type("Raven");
    Key(kEnter);
    EXPECT_FALSE(screen->IsRenaming());
    EXPECT_EQ("Wolf | Raven", StoredName("4.mp"));

    Click(245, 148);
    EXPECT_EQ("Raven", screen->GetRenameBox()->GetText());
    Key(8); // the box takes backspaces until it is empty
    for (int i = 0; i < 5; ++i)
        Key(8);
    Key(kEnter);
    EXPECT_EQ("Wolf", StoredName("4.mp"));

    // Escape closes the box without a change.
    Click(245, 148);
    Type("Owl");
    Key(kEscape);
    EXPECT_FALSE(screen->IsRenaming());
    EXPECT_EQ(screen, ui.root.GetTopScreen());
    EXPECT_EQ("Wolf", StoredName("4.mp"));
}

TEST_F(PersonageScreenTest, AFailedWriteKeepsTheOldFile)
{
    // Unarmed: the screen dresses him again after the failed write, and the skin of a weapon in
    // hand would be composed anew then, past the limit on file sizes below.
    Store("4.mp", "Wolf", false);
    std::vector<uint8_t> before;
    ASSERT_TRUE(platform::ReadWholeFile(Folder() + "4.mp", before));
    CPersonageScreen* screen = Open();
    Click(245, 148);
    Type("Raven");
    // No file may grow past a few bytes now: the new personage file cannot be written.
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    Key(kEnter);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(screen->IsRenaming());
    std::vector<uint8_t> after;
    ASSERT_TRUE(platform::ReadWholeFile(Folder() + "4.mp", after));
    EXPECT_EQ(before, after);
    EXPECT_EQ("Wolf", StoredName("4.mp"));
    for (const std::string& name : platform::FindFiles(Folder() + "*"))
        EXPECT_EQ("4.mp", name); // no temporary file is left behind
}

TEST_F(PersonageScreenTest, DeletingMovesTheSelectionToTheNewLastEntry)
{
    Store("1.mp", "Ann");
    Store("2.mp", "Bob");
    CPersonageScreen* screen = Open();
    Key(kDown);
    ASSERT_EQ(1, screen->GetSelected());
    Click(245, 172); // delete
    auto* box = dynamic_cast<CMessageBoxScreen*>(ui.root.GetTopScreen());
    ASSERT_NE(nullptr, box);
    ui.root.CloseTopScreen(0x10001);
    ui.root.Update();
    EXPECT_FALSE(platform::FileExists(Folder() + "2.mp"));
    ASSERT_EQ(1u, g_partyFileList.entries.size());
    EXPECT_EQ(0, screen->GetSelected());

    // A cancelled box deletes nothing.
    Click(245, 172);
    ui.root.CloseTopScreen(0x10002);
    ui.root.Update();
    EXPECT_TRUE(platform::FileExists(Folder() + "1.mp"));

    Click(245, 172);
    ui.root.CloseTopScreen(0x10001);
    ui.root.Update();
    EXPECT_TRUE(g_partyFileList.entries.empty());
    EXPECT_EQ(-1, screen->GetSelected());
    EXPECT_FALSE(platform::FileExists(Folder() + "1.mp"));
}

TEST_F(PersonageScreenTest, ProceedingSavesAndOpensTheConnectionScreenAndEscapeEndsTheNetworkGame)
{
    CInterface3D::RegisterScreen(kMultiplayerScreenId,
                                 [](CInterface3D* owner) -> CInterfaceScreen* { return new CConnectionStandIn(owner); });
    Store("5.mp", "Wolf");
    CPersonageScreen* screen = Open();
    Click(200, 550); // proceed
    EXPECT_EQ(1, CConnectionStandIn::created);
    EXPECT_NE(screen, ui.root.GetTopScreen());
    // The connection screen's end writes the local party back into the personage's file.
    CClientAPI::GetPlayerState()->money = 321;
    ui.root.CloseTopScreen(0);
    ui.root.Update();
    CParty stored;
    ASSERT_TRUE(stored.LoadFile(Folder(), "5.mp"));
    EXPECT_EQ(321, stored.money);
    CInterface3D::RegisterScreen(kMultiplayerScreenId, nullptr);

    g_clientLink.Assign(NewSharedObject<CNetClient>());
    Key(kEscape);
    EXPECT_EQ(nullptr, g_clientLink.Get());
    EXPECT_EQ("database.res", GetGameDatabaseName());
    EXPECT_NE(screen, ui.root.GetTopScreen());
}

TEST_F(PersonageScreenTest, ReEquippingOpensTheCampForThePersonageAndStoresWhatItChanged)
{
    Store("5.mp", "Wolf");
    CPersonageScreen* screen = Open();
    // The selected personage rests in its idle animation.
    CUnit* preview = screen->GetPreviewUnit();
    ASSERT_NE(nullptr, preview);
    ASSERT_NE(nullptr, preview->FindAnimationEntry(33));
    EXPECT_EQ(preview->FindAnimationEntry(33), preview->GetAnimationEntryAt(preview->nextAnimEntry));

    Click(245, 196); // re-equip
    auto* camp = dynamic_cast<CCampScreen*>(ui.root.GetTopScreen());
    ASSERT_NE(nullptr, camp);
    EXPECT_EQ(0, camp->GetMode()) << "no trader: the personage's equipment";
    CClientAPI::GetPlayerState()->money = 77;
    // Leaving the camp closes it back to the list, which stores the personage as the camp left it.
    Key(kEscape);
    EXPECT_EQ(screen, ui.root.GetTopScreen());
    EXPECT_EQ(CPersonageScreen::kListMode, screen->GetMode());
    CParty stored;
    ASSERT_TRUE(stored.LoadFile(Folder(), "5.mp"));
    EXPECT_EQ(77, stored.money);
}

TEST_F(PersonageScreenTest, APersonageFileHasTheSameBytesEveryTime)
{
    // A hero record made by hand, so that the bytes do not follow the sample's unit data.
    CParty party;
    CPartyHero& hero = party.heroes.emplace_back();
    hero.name = "Wolf | Raven";
    hero.objectName = "Hero";
    hero.prototype = hero.equipmentPrototype = "unhuma Aldric";
    hero.baseName = "unhuma";
    hero.unitKey = 1000011214;
    hero.params.strength = hero.params.strengthBase = 30.0f;
    hero.voice = "unhuma Bram";
    party.money = 250;
    std::vector<uint8_t> first;
    for (int run = 0; run < 2; ++run) {
        // The money's pad is the generator's next word: a fresh generator of a fixed seed.
        GetIsaacRandom() = CIsaacRandom{};
        GetIsaacRandom().InitSeeded(CIsaacRandom::Words{});
        ASSERT_TRUE(party.SaveFile(Folder(), "1.mp"));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(platform::ReadWholeFile(Folder() + "1.mp", bytes));
        if (run == 0)
            first = bytes;
        EXPECT_EQ(first, bytes);
    }
    // The save block's head: type 276 (0x114) first.
    ASSERT_GE(first.size(), 8u);
    EXPECT_EQ(0x14, first[0]);
    EXPECT_EQ(0x01, first[1]);
    std::string hex;
    for (uint8_t b : first) {
        const char digits[] = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    EXPECT_EQ(kPinnedFile, hex);

    CParty loaded;
    ASSERT_TRUE(loaded.LoadFile(Folder(), "1.mp"));
    EXPECT_EQ("Wolf | Raven", loaded.heroes.at(0).name);
    EXPECT_EQ(30.0f, loaded.heroes.at(0).params.strength);
    EXPECT_EQ("unhuma Bram", loaded.heroes.at(0).voice);
    EXPECT_EQ(250, loaded.money);
}

} // namespace

namespace {

TEST_F(PersonageScreenTest, ANewPersonageTakesAFaceAVoiceItsPointsAndANameAndGetsTheNextFile)
{
    Store("3.mp", "Ann");
    Store("7.mp", "Bob");
    CPersonageScreen* screen = Open();
    // The faces of the network database's hero templates: men sorted, women sorted backwards; the
    // voices of the templates marked selectable, in table order.
    EXPECT_EQ((std::vector<std::string>{"unhuma Aldric", "unhuma Bram", "unhuma Corvin"}), screen->GetMaleFaces());
    EXPECT_EQ((std::vector<std::string>{"unhufe Edda", "unhufe Dagny"}), screen->GetFemaleFaces());

    Click(245, 124); // new
    ASSERT_EQ(CPersonageScreen::kLookMode, screen->GetMode());
    EXPECT_EQ("unhuma Aldric", screen->GetModelName());
    // The new body stands as the turning figure, in its idle animation.
    ASSERT_NE(nullptr, screen->GetPreviewUnit());
    EXPECT_EQ(screen->GetPreviewUnit()->FindAnimationEntry(33),
              screen->GetPreviewUnit()->GetAnimationEntryAt(screen->GetPreviewUnit()->nextAnimEntry));
    ASSERT_NE(nullptr, screen->GetVoices());
    ASSERT_EQ(2u, screen->GetVoices()->size());
    EXPECT_EQ("Man's voice 2", (*screen->GetVoices())[1].label);
    EXPECT_EQ("unhuma Aldric", screen->GetVoice());
    Key(kDown);
    EXPECT_EQ(1, screen->GetSelectedVoice());
    EXPECT_EQ("unhuma Bram", screen->GetVoice());

    // A woman's face switches to the women's voices, the first one selected.
    screen->SetPersonageModel("unhufe Edda");
    EXPECT_EQ(0, screen->GetFemaleFaceIndex());
    EXPECT_EQ(-1, screen->GetMaleFaceIndex());
    EXPECT_EQ("unhufe Dagny", screen->GetVoice());
    EXPECT_EQ(0, screen->GetSelectedVoice());

    // Without a name, or with a point left over, accepting only sounds the refusal.
    CPartyHero* hero = screen->GetCurrentPersonage();
    ASSERT_NE(nullptr, hero);
    EXPECT_FLOAT_EQ(75.0f, hero->params.strength + hero->params.dexterity + hero->params.intelligence);
    Key(kEnter);
    EXPECT_EQ(CPersonageScreen::kLookMode, screen->GetMode());
    // The box takes letters, digits and blanks: a byte of 0x80 or above is not a letter.
    Type("Se\xE9la");
    EXPECT_EQ("Sela", screen->GetNameBox()->GetText());
    hero->params.strength -= 1.0f;
    EXPECT_FALSE(screen->CanAcceptAppearance());
    Key(kEnter);
    EXPECT_EQ(CPersonageScreen::kLookMode, screen->GetMode());
    hero->params.strength += 1.0f;
    Key(kEnter);
    ASSERT_EQ(CPersonageScreen::kEquipMode, screen->GetMode());
    EXPECT_EQ("Sela", hero->name);
    EXPECT_EQ(hero->weapons.empty() ? nullptr : hero->weapons.front().Get(), screen->GetChosenWeapon());

    // Finishing stores the personage as the file after the largest number and selects it.
    Key(kEnter);
    EXPECT_EQ(CPersonageScreen::kListMode, screen->GetMode());
    ASSERT_EQ(3u, g_partyFileList.entries.size());
    EXPECT_EQ("8.mp", g_partyFileList.entries[2].fileName);
    EXPECT_EQ(2, screen->GetSelected());
    EXPECT_EQ("Sela", StoredName("8.mp"));
    CParty stored;
    ASSERT_TRUE(stored.LoadFile(Folder(), "8.mp"));
    EXPECT_EQ("unhufe Edda", stored.heroes.at(0).prototype);
    EXPECT_LE(stored.heroes[0].weapons.size(), 1u);
    EXPECT_LE(stored.heroes[0].quickItems.size(), 1u);
    EXPECT_LE(stored.heroes[0].spellItems.size(), 1u);
}

TEST_F(PersonageScreenTest, NewPersonagesOfBothSexesWearTheBodyPartsAndTheirHair)
{
    CPersonageScreen* screen = Open();
    Click(245, 124); // new
    ASSERT_EQ(CPersonageScreen::kLookMode, screen->GetMode());
    const struct {
        const char* face;
        const char* hair;
    } faces[] = {{"unhuma Aldric", "hr.02"}, {"unhufe Dagny", "hr.01"}, {"unhufe Edda", "hr.02"}};
    for (const auto& face : faces) {
        screen->SetPersonageModel(face.face);
        CUnit* unit = screen->GetPreviewUnit();
        ASSERT_NE(nullptr, unit) << face.face;
        std::string names;
        for (CFigure* part : unit->GetParts())
            names += std::string(part->GetName()) + " ";
        // The body wears its jacket ("bd.armor01" in place of "bd").
        for (const char* part : {"bd", "hp", "hd", "lh1", "lh3", "rh3", "ll1", "rl3", face.hair})
            EXPECT_NE(nullptr, unit->FindPartByPrefix(part)) << face.face << " " << part << ": " << names;
    }
}

// The height of the figure's hips above its feet, as its skeleton poses it for drawing.
float HipHeight(CUnit* unit)
{
    CAnimationSystem2* animation = unit != nullptr ? unit->GetAnimationSystem() : nullptr;
    if (animation == nullptr || animation->GetNodes().empty())
        return -1.0f;
    return animation->GetNodes().front()->GetWorldPosition().z;
}

TEST_F(PersonageScreenTest, ASecondFacePickLeavesTheFigureStandingAsTheFirst)
{
    CPersonageScreen* screen = Open();
    Click(245, 124); // new: the first pick
    const float once = HipHeight(screen->GetPreviewUnit());
    EXPECT_GT(once, 0.5f);
    // The new body's idle pose is sampled before its shape is set, whatever the face.
    for (const char* face : {"unhuma Aldric", "unhuma Bram", "unhufe Edda"}) {
        screen->SetPersonageModel(face);
        // Within the idle animation's sway, whose phase is drawn at random.
        EXPECT_NEAR(once, HipHeight(screen->GetPreviewUnit()), 0.05f) << face;
    }
}

TEST_F(PersonageScreenTest, TheLowerSkinHoldsThePictureOfTheWeaponInHand)
{
    for (const char* face : {"unhuma Aldric", "unhufe Dagny"}) {
        CParty party;
        CPartyHero* hero = party.AddHero("Hero", face, "A");
        ASSERT_NE(nullptr, hero);
        ASSERT_FALSE(hero->weapons.empty()) << face;
        std::vector<CPartyHero*> heroes{hero};
        g_worldClient.CreateHeroModels(heroes, true);
        // The opaque texels of the lower skin as the client composed it last (0 where it is clear).
        const auto opaqueTexels = [&]() {
            std::vector<uint16_t> opaque;
            std::vector<uint8_t> skin;
            EXPECT_TRUE(platform::ReadWholeFile(ui.work.Path() + "/textures/mo" + std::to_string(hero->unitKey) + "s.mmp", skin));
            CMMPHeader header;
            if (!header.Read(skin.data(), skin.size()) || header.width != 128u ||
                skin.size() < header.PixelOffset() + 2u * 128 * 128) {
                ADD_FAILURE() << "a 128-texel lower skin";
                return opaque;
            }
            for (size_t i = 0; i < 128 * 128; ++i) {
                const uint8_t low = skin[header.PixelOffset() + 2 * i], high = skin[header.PixelOffset() + 2 * i + 1];
                opaque.push_back((high & 0x80) != 0 ? static_cast<uint16_t>(high << 8 | low) : 0);
            }
            return opaque;
        };
        // The sword's picture is the only layer of the lower skin, as the hero wears no helmet:
        // its opaque pixels are there, and only they.
        const std::vector<uint16_t> sword = opaqueTexels();
        const auto count = [](const std::vector<uint16_t>& texels) {
            return std::count_if(texels.begin(), texels.end(), [](uint16_t t) { return t != 0; });
        };
        EXPECT_GT(count(sword), 200) << face;
        EXPECT_LT(count(sword), 128 * 128) << face;
        // A bow taken in hand paints the bow's picture instead.
        CInstanceRef<CItem> made(party.GetItemManager()->CreateItemByName(std::string("bow.yew")));
        ASSERT_NE(nullptr, hero->AddWeapon(made.Get()));
        hero->weaponSlot = 1;
        CUnit* unit = dynamic_cast<CUnit*>(g_worldClient.GetObject(hero->unitKey));
        ASSERT_NE(nullptr, unit) << face;
        GiveHeroWeapons(*unit, *hero);
        const std::vector<uint16_t> bow = opaqueTexels();
        g_worldClient.RemoveHeroModels(heroes);
        EXPECT_GT(count(bow), 200) << face;
        EXPECT_NE(bow, sword) << face;
    }
}

} // namespace

namespace {

// A fire spell needs the elemental skill: a personage who lacks it gives the fire scroll chosen
// for it to the party's pack when it is finished, one who has it keeps the scroll. The voice chosen
// on the screen goes into the personage's file, and its unit speaks with it in the world.
TEST_F(PersonageScreenTest, FinishingKeepsTheChosenVoiceAndGivesAwayAFireSpellWithoutTheElementalSkill)
{
    CPersonageScreen* screen = Open();
    const struct {
        int elemental;
        int sense;
        bool keeps;
    } cases[] = {{0, 10, false}, {10, 0, true}};
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elemental);
        Click(245, 124); // new
        ASSERT_EQ(CPersonageScreen::kLookMode, screen->GetMode());
        Key(kDown); // the second man's voice
        ASSERT_EQ("unhuma Bram", screen->GetVoice());
        Type("Sela");
        Key(kEnter);
        ASSERT_EQ(CPersonageScreen::kEquipMode, screen->GetMode());
        CPartyHero* hero = screen->GetCurrentPersonage();
        ASSERT_NE(nullptr, hero);
        CParty* party = CClientAPI::GetPlayerState();
        CItem* fire = party->GetItemManager()->CreateSpellItem("firearrow", party->GetSpellManager());
        ASSERT_NE(nullptr, fire);
        hero->spellItems.emplace_back(fire);
        hero->params.skills[SKILL_ELEMENTAL] = static_cast<uint8_t>(c.elemental);
        hero->params.skills[SKILL_SENSE] = static_cast<uint8_t>(c.sense);
        // The fire scroll is the second of the spell items' row.
        const int row = screen->GetSpellItemsPanel()->GetRowTop();
        Click(150, row + 50);
        ASSERT_EQ(fire, screen->GetChosenSpellItem());
        Key(kEnter); // finish
        ASSERT_EQ(CPersonageScreen::kListMode, screen->GetMode());
        ++file;

        CParty stored;
        ASSERT_TRUE(stored.LoadFile(Folder(), std::to_string(file) + ".mp"));
        const CPartyHero& kept = stored.heroes.at(0);
        EXPECT_EQ("unhuma Aldric", kept.prototype);
        EXPECT_EQ("unhuma Bram", kept.voice);
        const auto holds = [](const std::vector<CInstanceRef<CItem>>& items) {
            return std::any_of(items.begin(), items.end(), [](const CInstanceRef<CItem>& item) {
                return item && item->GetItemType() == ItemType::Spell && item->GetSpell() != nullptr &&
                       GetSpellPrototype(*item->GetSpell()) != nullptr &&
                       GetSpellPrototype(*item->GetSpell())->key == "firearrow";
            });
        };
        EXPECT_EQ(c.keeps, holds(kept.spellItems));
        EXPECT_EQ(!c.keeps, holds(stored.inventory));

        // The stored personage's unit, put into the world, speaks with the chosen voice.
        CPlayer* player = AddPlayer(file);
        player->party.Assign(stored);
        server.DeployParty(player, nullptr, false);
        auto* unit = dynamic_cast<CUnit*>(server.GetUnit(kept.unitKey));
        ASSERT_NE(nullptr, unit);
        ASSERT_NE(nullptr, unit->GetVoicePrototype());
        EXPECT_EQ("unhuma Bram", unit->GetVoicePrototype()->name);
        server.RemoveObject(kept.unitKey);
    }
}

} // namespace
