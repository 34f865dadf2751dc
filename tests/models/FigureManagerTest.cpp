// The figure manager's archives, model sets, bounds and the menu rectangles of "menus.reg".
#include <filesystem>

#include "core/base/ReportError.h"
#include "models/figures/Figure.h"
#include "models/figures/FigureClientSpecific.h"
#include "models/interface/I3DFigure.h"
#include "models/manager/FigureManager.h"
#include "models/manager/FigureWorld.h"
#include "models/manager/ModelSet.h"
#include "runtime/Settings.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "writers/RegCompiler.h"
#include "MeshTestSupport.h"

namespace {

// The eleven keys with rectangle n = (n, 10 n, 100 n, 1000 n), n counted in file order from 1.
std::string MenuRectSource(const std::string& replaceKey = "", const std::string& replacement = "")
{
    // The position in this table fixes a key's rectangle: "ResumeGame" stands tenth, so it gets
    // (10, 100, 1000, 10000). Inserting or moving a key shifts the numbers that the row test
    // expects.
    const char* keys[11][2] = {{"MainMenu", "NewGame"},   {"MainMenu", "LoadGame"},   {"MainMenu", "ExitGame"},
                               {"MainMenu", "Options"},   {"MainMenu", "Credits"},    {"MainMenu", "Multiplayer"},
                               {"EscMenu", "SaveGame"},   {"EscMenu", "LoadGame"},    {"EscMenu", "Options"},
                               {"EscMenu", "ResumeGame"}, {"EscMenu", "ExitMM"}};
    std::string text, section;
    for (int i = 0; i < 11; ++i) {
        // A section header is written where the section name changes, at i = 0 and i = 6. The keys
        // of one section must therefore stay together in the table, or its header would appear
        // twice.
        if (section != keys[i][0]) {
            section = keys[i][0];
            text += "[" + section + "]\n";
        }
        const int n = i + 1;
        std::string values = std::to_string(n) + ", " + std::to_string(10 * n) + ", " + std::to_string(100 * n) +
                             ", " + std::to_string(1000 * n);
        // The key to replace is given with its section, as in "EscMenu.Options", because
        // "LoadGame" and "Options" occur in both menus. The replacement stands for the whole value
        // list, so a caller can change the number of values too.
        if (section + "." + keys[i][1] == replaceKey)
            values = replacement;
        text += std::string("int[] ") + keys[i][1] + " = " + values + "\n";
    }
    return text;
}

std::vector<uint8_t> CompiledReg(const std::string& source)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. If the source
    // does not compile, the error text is reported and the test goes on with whatever bytes there
    // are.
    EXPECT_TRUE(CompileRegSource(source, "menus.txt", bytes, error)) << error;
    return bytes;
}

// Gives each test its own resource folder and points the global resource path at it. A test calls
// WriteArchives first and Create on its own manager afterwards, since Create reads the menu
// rectangles from the archives on disk.
class FigureManagerTest : public ::testing::Test {
protected:
    // The old path is saved in the initialiser list, before the body overwrites the global
    // setting.
    FigureManagerTest() : old_(g_settings.resourcesPath)
    {
        std::filesystem::create_directories(dir_.File("res"));
        // The trailing slash is needed: archive paths are made by putting the file name straight
        // behind this string, as the tests do with "figures.res".
        g_settings.resourcesPath = dir_.Path() + "/res/";
    }
    // This body runs before the members are destroyed, so the global path is back to its old value
    // before the temporary folder object goes.
    ~FigureManagerTest() override { g_settings.resourcesPath = old_; }

    // Writes both archives anew. An empty menusReg leaves the entry "menus.reg" out altogether,
    // which is how the case of a missing file is made.
    void WriteArchives(const std::vector<uint8_t>& menusReg)
    {
        SFigTestMesh box = MakeTestQuad(8, '8');
        // The entries cover the look-ups under test: an eight-variant figure, a six-variant one in
        // the other layout, a model set with meshes and bones but no animations, and an entry of
        // 60 bytes that is too short for a figure.
        WriteTestArchive(dir_.File("res/figures.res"),
                         {{"box.fig", WriteTestFig(box)},
                          {"knight.mod", TestArchiveImage({{"arm", WriteTestFig(MakeTestQuad(1))}})},
                          {"knight.bon", TestArchiveImage({{"arm", std::vector<uint8_t>(72)}})},
                          {"other.fig", WriteTestMesh6(MakeTestQuad(6))},
                          {"short.fig", std::vector<uint8_t>(60)}});
        // "box.fig" is in this archive as well, but with a single variant. Its bounds and
        // positions would not follow the morph parameters, so a test can tell which of the two
        // archives answered.
        std::vector<std::pair<std::string, std::vector<uint8_t>>> menus = {
            {"box.fig", WriteTestFig(MakeTestQuad(1))}};
        if (!menusReg.empty())
            menus.push_back({"menus.reg", menusReg});
        WriteTestArchive(dir_.File("res/menus.res"), menus);
    }

    // Runs fn and gives back the text of the fatal report it throws. A normal return gives an
    // empty text, so comparing with the expected message also fails when no report came. Other
    // exceptions pass through to the test framework.
    template <class Fn>
    static std::string FatalText(Fn fn)
    {
        try {
            fn();
        } catch (const CFatalReport& report) {
            return report.what();
        }
        return "";
    }

    CQuietFatalReports quiet_;
    TempDir dir_;
    std::string old_;
};

TEST_F(FigureManagerTest, MenuRectanglesAreReadIntoTheirRows)
{
    WriteArchives(CompiledReg(MenuRectSource()));
    CFigureManager manager;
    ASSERT_EQ(manager.Create(nullptr), 1);
    EXPECT_STREQ(manager.GetTableName(), "figures");
    EXPECT_EQ(manager.GetClassId(), ClassId::CFigureManager);
    // Rows 0 to 9 in file order but for the escape menu's Options (9th key), which is row 10.
    const int fileOrder[11] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 9};
    for (int row = 0; row < MENU_RECT_COUNT; ++row) {
        // The fourth menu key of the second section is passed over here: row 8 takes key 10, row 9
        // key 11 and row 10 key 9. Row 10 must therefore read (9, 90, 900, 9000).
        const int n = fileOrder[row];
        EXPECT_EQ(g_MenuRects[row].left, n) << row;
        EXPECT_EQ(g_MenuRects[row].top, 10 * n) << row;
        EXPECT_EQ(g_MenuRects[row].right, 100 * n) << row;
        EXPECT_EQ(g_MenuRects[row].bottom, 1000 * n) << row;
    }
}

TEST_F(FigureManagerTest, EveryFaultOfTheMenuFileIsFatalWithItsText)
{
    struct SCase {
        std::vector<uint8_t> reg;
        std::string text;
    };
    // The cases go from a missing entry, through bytes that are no .reg, to lists of three, five
    // and one values where four are needed. The last one has just the first key, so the report
    // names the second, "LoadGame".
    const std::vector<SCase> cases = {
        {{}, "Can't open file \"menus.reg\" with the main/esc menu rects\n"},
        {{'n', 'o', 't', ' ', 'r', 'e', 'g'}, "Can't open \"menus.reg\" as .reg with the main/esc menu rects\n"},
        {CompiledReg(MenuRectSource("MainMenu.Credits", "1, 2, 3")), "Can't get rect for MM Credits\n"},
        {CompiledReg(MenuRectSource("EscMenu.ExitMM", "1, 2, 3, 4, 5")), "Can't get rect for EM ExitMM\n"},
        {CompiledReg(MenuRectSource("EscMenu.Options", "7")), "Can't get rect for EM Options\n"},
        {CompiledReg("[MainMenu]\nint[] NewGame = 1, 2, 3, 4\n"), "Can't get rect for MM LoadGame\n"},
    };
    for (const SCase& c : cases) {
        WriteArchives(c.reg);
        // The manager lives for one pass of the loop, so it is gone before the next pass writes
        // the archives again under the same names.
        CFigureManager manager;
        EXPECT_EQ(FatalText([&] { manager.Create(nullptr); }), c.text);
    }
}

TEST_F(FigureManagerTest, ArchivesAreOpenedOnceAndAskedInOrder)
{
    WriteArchives(CompiledReg(MenuRectSource()));
    CFigureManager manager;
    ASSERT_EQ(manager.Create(nullptr), 1);
    const std::string figures = g_settings.resourcesPath + "figures.res";
    EXPECT_EQ(manager.AddResource(figures.c_str()), 1);
    // A missing archive also answers 1 here, so this result does not tell a caller whether the
    // archive was opened.
    EXPECT_EQ(manager.AddResource((g_settings.resourcesPath + "missing.res").c_str()), 1);
    // "box.fig" of "figures.res" is the eight-variant one: its bounds move with the parameters.
    CBoundingVolume volume;
    // A flag is set beforehand to show that ComputeBounds adds its sphere and box bits to those
    // already there and does not replace them.
    volume.flags = BOUNDING_REFERENCE;
    // The parameters (0, 1, 0) pick variant 2 of the eight. Variant n is moved by n in x, so the
    // centre goes from 0.5 to 2.5. The one-variant box of "menus.res" could not give that value.
    ASSERT_EQ(manager.ComputeBounds(volume, nullptr, "", "box", 0, 1, 0), 1);
    EXPECT_EQ(volume.flags, BOUNDING_SPHERE | BOUNDING_BOX | BOUNDING_REFERENCE);
    EXPECT_FLOAT_EQ(volume.centre.x, 2.5f); // variant 2
    EXPECT_FLOAT_EQ(volume.radius, 2.75f);
    EXPECT_FLOAT_EQ(volume.boxMin.y, -2.5f);
    // The other layout's bounds, blended with its six variants: (1, 1, 0) is variant 2.
    ASSERT_EQ(manager.ComputeBounds(volume, nullptr, "ot", "her", 1, 1, 0), 1);
    // The prefix "ot" and the name "her" join to the entry "other.fig". Variants lie 10 apart in
    // y, so variant 2 has its centre at 0.5 + 20.
    EXPECT_FLOAT_EQ(volume.centre.y, 20.5f);
    // Missing, too short, or a name too long for a look-up: no bounds.
    EXPECT_EQ(manager.ComputeBounds(volume, nullptr, "", "nothing", 0, 0, 0), 0);
    EXPECT_EQ(manager.ComputeBounds(volume, nullptr, "", "short", 0, 0, 0), 0);
    // With ".fig" behind it, the prefix of 508 characters makes an entry name of 512. It is
    // refused with the same 0 as a missing entry.
    EXPECT_EQ(manager.ComputeBounds(volume, nullptr, std::string(508, 'a').c_str(), "", 0, 0, 0), 0);
    // In a model set's mesh archive the figure's own name is the entry.
    CModelSet* knight = manager.GetModelSet("knight");
    ASSERT_NE(knight, nullptr);
    ASSERT_EQ(manager.ComputeBounds(volume, &knight->GetMeshArchive(), "ignored", "arm", 0, 0, 0), 1);
    EXPECT_FLOAT_EQ(volume.centre.x, 0.5f);
}

TEST_F(FigureManagerTest, ModelSetsAreKeptAndMissingOnesLookedForAgain)
{
    WriteArchives(CompiledReg(MenuRectSource()));
    CFigureManager manager;
    ASSERT_EQ(manager.Create(nullptr), 1);
    CModelSet* knight = manager.GetModelSet("knight");
    ASSERT_NE(knight, nullptr);
    // The same pointer comes back because the manager keeps the set it has opened. The caller does
    // not release it.
    EXPECT_EQ(manager.GetModelSet("knight"), knight);
    uint32_t size = 0;
    EXPECT_NE(knight->GetBoneArchive().GetResource("arm", &size), nullptr);
    EXPECT_EQ(size, 72u);
    // No ".anm": the set exists and finds no animation.
    EXPECT_EQ(knight->FindAnimation("walk"), nullptr);

    // This miss must not be remembered: the same name is found further down, once an archive with
    // "squire.mod" has been added.
    EXPECT_EQ(manager.GetModelSet("squire"), nullptr);
    // The mesh entry is a single byte. Finding the set takes the ".mod" archive alone and does not
    // read the figures inside it.
    WriteTestArchive(dir_.File("res/more.res"), {{"squire.mod", TestArchiveImage({{"arm", {1}}})}});
    manager.AddResource((g_settings.resourcesPath + "more.res").c_str());
    EXPECT_NE(manager.GetModelSet("squire"), nullptr);
    EXPECT_EQ(manager.GetModelSet(std::string(508, 'k').c_str()), nullptr);
    manager.Done();
}

// The world's specific manager as far as the figures need it: it makes figure halves for type 69
// and records what it was asked for.
class CHalfMakingManager : public CBaseManager {
public:
    CBaseObject* CreateInstance(int32_t type) override
    {
        // Other types give null, so a request for a wrong type would show up as a figure without
        // its half.
        return type == FIGURE_TYPE_CLIENT_HALF ? new CFigureClientSpecific : nullptr;
    }
    const char* GetClassName() const override { return "CHalfMakingManager"; }
    ClassId GetClassId() const override { return ClassId::CClientSpecificManager; }
};

// Stands in for the game world: it owns the manager that makes the halves and keeps a list of the
// types requested, so that a test can check both the halves and the number of requests.
class CHalfMakingFigureWorld : public IFigureWorld {
public:
    CHalfMakingFigureWorld() { halves.Create(nullptr); }
    // The halves are destroyed with the world, so the world has to outlive the figures that use
    // them. The test declares it before the figure manager, which is therefore destroyed first.
    ~CHalfMakingFigureWorld() override { halves.DestroyAll(); }
    CBaseObject* RegisterSpecificInstance(int32_t type) override
    {
        // The type is noted before the half is made, so a request that yields null is counted as
        // well.
        asked.push_back(type);
        return halves.RegisterInstant(type, -1);
    }
    float GetFigureClock() const override { return 0.0f; }
    bool IsBoundsDisplayOn() const override { return false; }

    CHalfMakingManager halves;
    std::vector<int32_t> asked;
};

TEST_F(FigureManagerTest, FiguresAreMadeByTypeKeyWithTheirClientHalves)
{
    WriteArchives(CompiledReg(MenuRectSource()));
    CHalfMakingFigureWorld world;
    CFigureManager manager;
    // The world is set before the first figure is made, because a figure gets its half on being
    // registered. A manager without a world makes figures without halves.
    manager.SetFigureWorld(&world);
    ASSERT_EQ(manager.Create(nullptr), 1);
    struct SCase {
        int32_t key;
        ClassId classId;
    };
    for (const SCase& c : {SCase{FIGURE_TYPE_SIMPLE, ClassId::CFigure}, SCase{FIGURE_TYPE_MORPH, ClassId::CFigure},
                           SCase{FIGURE_TYPE_INTERFACE, ClassId::CI3DFigure}, SCase{FIGURE_TYPE_SKY, ClassId::CSkyObject}}) {
        // The cast gives null both for a failed registration and for an object of another class,
        // so the check below covers the two at once.
        auto* figure = dynamic_cast<CFigure*>(manager.RegisterInstant(c.key, -1));
        ASSERT_NE(figure, nullptr) << c.key;
        EXPECT_EQ(figure->GetType(), c.key); // the key, while the class id answers the class
        EXPECT_EQ(figure->GetClassId(), c.classId);
        CFigureClientSpecific* half = figure->GetClientSpecific();
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->GetFigure(), figure);
        EXPECT_EQ(half->GetClientWorld(), &world);
    }
    // Four figures must have led to exactly four requests, all for the half type.
    EXPECT_EQ(world.asked, std::vector<int32_t>(4, FIGURE_TYPE_CLIENT_HALF));
    // The animation objects are made without halves; other keys make nothing.
    const std::pair<int32_t, const char*> animationClasses[] = {{ANIMATION_TYPE_TRACK, "CAnimationTrack"},
                                                                {ANIMATION_TYPE_NODE, "CAnimationNode"},
                                                                {ANIMATION_TYPE_SYSTEM, "CAnimationSystem2"}};
    for (const auto& [key, name] : animationClasses) {
        CBaseObject* instance = manager.RegisterInstant(key, -1);
        ASSERT_NE(instance, nullptr) << key;
        EXPECT_STREQ(instance->GetClassName(), name);
    }
    // Type 69 is known to the world's manager as the figure half, but the figure manager itself
    // does not make it.
    for (int32_t key : {int32_t(64), int32_t(69)})
        EXPECT_EQ(manager.RegisterInstant(key, -1), nullptr) << key;
    // The count is still the four from the figures, so neither the animation objects nor the
    // refused keys asked the world for a half.
    EXPECT_EQ(world.asked.size(), 4u);

    // Figures of world objects: morph or simple, named, not loaded.
    CFigure* morph = manager.CreateFigure("pre\\", "arm", 0, 0, 0, 0, 1);
    CFigure* simple = manager.CreateFigure("pre\\", "leg", 0, 0, 0, 0, 0);
    EXPECT_EQ(morph->GetType(), FIGURE_TYPE_MORPH);
    EXPECT_EQ(simple->GetType(), FIGURE_TYPE_SIMPLE);
    // The entry name is prefix, name and ".fig". No archive holds this entry, and CreateFigure
    // still succeeds, because the file is looked up by LoadFigureFile later.
    EXPECT_EQ(simple->GetEntryName(), "pre\\leg.fig");
    EXPECT_FALSE(simple->IsMeshLoaded());
    manager.Done();
}

TEST_F(FigureManagerTest, FigureFilesAreLoadedFromTheArchivesOrTheModelSet)
{
    WriteArchives(CompiledReg(MenuRectSource()));
    CFigureManager manager;
    ASSERT_EQ(manager.Create(nullptr), 1);
    // Without a world the figures get no halves.
    CFigure* box = manager.CreateFigure("", "box", 0, 0, 0, 0, 1);
    EXPECT_EQ(box->GetClientSpecific(), nullptr);
    // The parameters (1, 0, 0) pick variant 1 of the eight, which moves x by 1. The four vertices
    // fill the four lanes of one position block.
    ASSERT_EQ(manager.LoadFigureFile(box, nullptr, 1, 0, 0), 1);
    EXPECT_TRUE(box->IsMeshLoaded());
    ASSERT_EQ(box->m_View.positionBlockCount, 1);
    EXPECT_FLOAT_EQ(box->m_View.positions[0].x[0], 1.0f); // variant 1 of "figures.res"'s box

    CFigure* arm = manager.CreateFigure("ignored", "arm", 0, 0, 0, 0, 0);
    CModelSet* knight = manager.GetModelSet("knight");
    // With a model set's archive the prefix plays no part in the look-up: "arm" is found although
    // the figure was created with the prefix "ignored".
    ASSERT_EQ(manager.LoadFigureFile(arm, &knight->GetMeshArchive(), 0, 0, 0), 1);
    EXPECT_TRUE(arm->IsMeshLoaded());

    CFigure* missing = manager.CreateFigure("units\\", "ghost", 0, 0, 0, 0, 0);
    EXPECT_EQ(FatalText([&] { manager.LoadFigureFile(missing, nullptr, 0, 0, 0); }),
              "Can't open file \"units\\ghost.fig\"\n");
    // The archive of the set is searched for "ghost", yet the report shows the full entry name
    // with prefix and ending, the same text as without a set.
    EXPECT_EQ(FatalText([&] { manager.LoadFigureFile(missing, &knight->GetMeshArchive(), 0, 0, 0); }),
              "Can't open file \"units\\ghost.fig\"\n");
    manager.Done();
}

TEST_F(FigureManagerTest, InterfaceFiguresAreNeverCulledAndMissingOnesAreNotKept)
{
    WriteArchives(CompiledReg(MenuRectSource()));
    CFigureManager manager;
    ASSERT_EQ(manager.Create(nullptr), 1);
    // A null name is allowed and gives an empty figure, unlike the name of a missing file further
    // down, which gives null.
    CI3DFigure* empty = manager.LoadInterfaceFigure(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->IsMeshLoaded());
    // The count is taken after the empty figure was made. The failed load must bring it back to
    // this value, so no half-made figure stays registered.
    const int count = manager.GetInstanceCount();
    EXPECT_EQ(manager.LoadInterfaceFigure("nothing"), nullptr);
    EXPECT_EQ(manager.GetInstanceCount(), count);
    CI3DFigure* box = manager.LoadInterfaceFigure("box");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsMeshLoaded());
    // Without any bounds flag there is no sphere or box to test against the view, which keeps an
    // interface figure from being culled.
    EXPECT_EQ(box->m_Volume.flags, 0u);
    EXPECT_FLOAT_EQ(box->m_View.positions[0].z[0], 0.25f); // morph parameters (0, 0, 0)
    EXPECT_STREQ(box->GetName(), "box");
    manager.Done();
}

TEST(FigureManagerSampleTest, TheSampleInstallationHasTheMenuRectangles)
{
    const std::string old = g_settings.resourcesPath;
    g_settings.resourcesPath = std::string(BRANTOVELLE_GAME_DIR) + "/res/";
    CQuietFatalReports quiet;
    CFigureManager manager;
    // EXPECT lets the test go on after a wrong result, so the global path is put back on the next
    // line. There is no fixture here to do it.
    EXPECT_EQ(manager.Create(nullptr), 1);
    g_settings.resourcesPath = old;
    // The rectangles are read from the global table that Create has filled. They must have a width
    // and a height and end within 800 by 600.
    for (const RECT& r : g_MenuRects) {
        EXPECT_GE(r.left, 0);
        EXPECT_LT(r.left, r.right);
        EXPECT_LT(r.top, r.bottom);
        EXPECT_LE(r.right, 800);
        EXPECT_LE(r.bottom, 600);
    }
    // The escape menu's Options place is the third stone of its tablet.
    const RECT& options = g_MenuRects[MENU_RECT_EM_OPTIONS];
    // The place is 240 wide and 50 high, and its middle in x is (280 + 520) / 2 = 400, the centre
    // of an 800 wide screen.
    EXPECT_EQ(options.left, 280);
    EXPECT_EQ(options.top, 260);
    EXPECT_EQ(options.right, 520);
    EXPECT_EQ(options.bottom, 310);
}

} // namespace
