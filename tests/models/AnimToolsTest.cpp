// The animation writers and the animation text: exact bytes of the records, generated animations
// read back through the game's animation classes, and the sample installation's model sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/resources/MappedViewResource.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationOwner.h"
#include "models/animation/AnimationRecord.h"
#include "models/animation/AnimationSystem2.h"
#include "models/animation/AnimationTrack.h"
#include "models/animation/AnimationTypes.h"
#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "writers/AnimText.h"
#include "writers/AnimWriter.h"
#include "writers/FigText.h"
#include "writers/RegCompiler.h"
#include "writers/ResWriter.h"

namespace {

std::string ToolHex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// A figure manager on one archive, and animation systems on it.
class AnimToolsTest : public ::testing::Test {
protected:
    void Open(const std::string& archive)
    {
        manager.CBaseManager::Init();
        manager.AddResource(archive.c_str());
    }
    void TearDown() override
    {
        for (auto& [system, owner] : systems) {
            system->SetAnimationOwner(nullptr);
            system->Release();
        }
        manager.DestroyAll();
    }
    CAnimationSystem2* Load(const std::string& model, float p1 = 0.5f, float p2 = 0.5f, float p3 = 0.5f)
    {
        owners.push_back(std::make_unique<CPosedModelOwner>(model, 0.5f));
        auto* system = static_cast<CAnimationSystem2*>(manager.RegisterInstant(kAnimationSystemType, -1));
        system->AddRef();
        system->SetAnimationOwner(owners.back().get());
        systems.emplace_back(system, owners.back().get());
        EXPECT_EQ(system->LoadSkeleton(model.c_str()), 1);
        system->SetMorphParameters(p1, p2, p3);
        return system;
    }
    // The models (name, figure text, animation text) written into one archive and opened.
    void BuildAndOpen(const std::vector<std::array<std::string, 3>>& sources)
    {
        CResWriter writer;
        for (const auto& [name, figure, anims] : sources) {
            CRegDocument figureText, animText;
            SFigModel model;
            std::vector<std::pair<std::string, std::vector<uint8_t>>> animations, entries;
            std::vector<SAnimTextInfo> info;
            std::string error;
            ASSERT_TRUE(ParseRegSource(figure, name + ".txt", figureText, error)) << error;
            ASSERT_TRUE(ParseFigModel(figureText, name, name + ".txt", model, error)) << error;
            ASSERT_TRUE(ParseRegSource(anims, "anims.txt", animText, error)) << error;
            ASSERT_TRUE(BuildAnimText(animText, model, "anims.txt", animations, info, error)) << error;
            ASSERT_TRUE(BuildFigModel(model, entries, error, animations)) << error;
            for (const auto& [entry, bytes] : entries)
                writer.Add(entry, bytes);
            infos.insert(infos.end(), info.begin(), info.end());
        }
        ASSERT_TRUE(writer.Write(dir.File("figures.res"))) << writer.GetError();
        Open(dir.File("figures.res"));
    }
    static CVector At(CAnimationSystem2& system, const char* node, float t)
    {
        system.SetTime(t);
        system.Update();
        return system.FindNode(node)->GetWorldPosition();
    }

    TempDir dir;
    // What BuildAndOpen's animations are, in the order of their models.
    std::vector<SAnimTextInfo> infos;
    CQuietFatalReports quiet;
    CFigureManager manager;
    std::vector<std::unique_ptr<CPosedModelOwner>> owners;
    std::vector<std::pair<CAnimationSystem2*, CPosedModelOwner*>> systems;
};

TEST(AnimWriterTest, RecordsAreLaidOutByteByByte)
{
    SAnimKeys keys;
    keys.rotations = {{1, 0, 0, 0}};
    keys.positions = {{0, 0, 2}};
    keys.frames = {{{1, 0, 0}}};
    EXPECT_EQ(ToolHex(TrackBlock(keys)),
        "01000000" "0000803f000000000000000000000000"  // R, (w, x, y, z)
        "01000000" "000000000000000000000040"          // P, (x, y, z)
        "01000000" "01000000" "0000803f0000000000000000"); // F, V, frame 0
    EXPECT_EQ(ToolHex(BoneRecord(std::vector<CVector>(6, CVector{0, 0, 1}))),
        "000000000000000000" "00803f" "000000000000000000" "00803f" "000000000000000000" "00803f"
        "000000000000000000" "00803f" "000000000000000000" "00803f" "000000000000000000" "00803f");
    EXPECT_EQ(BoneRecord(std::vector<CVector>(8)).size(), 96u);

    // An animation entry is a ".res" archive of track blocks named after the nodes.
    std::vector<uint8_t> entry;
    std::string error;
    ASSERT_TRUE(BuildAnimationEntry({{"leg", SAnimKeys{{{1, 0, 0, 0}}, {}, {}, 0}}}, entry, error)) << error;
    EXPECT_EQ(ToolHex(entry), "3ce29c01" "01000000" "30000000" "03000000"  // the archive's header
        "010000000000803f000000000000000000000000000000000000000000000000"        // the track block
        "ffffffff" "20000000" "10000000" "00000000" "03000000" "0000"             // its directory entry
        "6c6567");                                                                // "leg"
    EXPECT_FALSE(BuildAnimationEntry({{"leg", {}}, {"leg", {}}}, entry, error));
    EXPECT_NE(error.find("\"leg\" is named twice"), std::string::npos) << error;
}

TEST(AnimWriterTest, ModelSetsHoldSkeletonPartsBonesAndAnimations)
{
    SModelSetSource set;
    set.name = "imp";
    set.skeleton = {{"body", ""}, {"arm", "body"}};
    set.parts = {{"body", {1, 2, 3}}, {"arm", {4}}};
    set.bones = {{"arm", std::vector<CVector>(6, CVector{0, 1, 0})}};
    std::vector<uint8_t> wave;
    std::string error;
    ASSERT_TRUE(BuildAnimationEntry({{"arm", SAnimKeys{{{1, 0, 0, 0}}, {}, {}, 0}}}, wave, error));
    set.animations = {{"wave", wave}};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    ASSERT_TRUE(BuildModelSet(set, entries, error)) << error;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].first, "imp.mod");
    EXPECT_EQ(entries[1].first, "imp.bon");
    EXPECT_EQ(entries[2].first, "imp.anm");
    CMappedViewResource mod;
    ASSERT_EQ(mod.Attach(entries[0].second.data(), static_cast<uint32_t>(entries[0].second.size())), 1);
    uint32_t size = 0;
    ASSERT_NE(mod.GetResource("imp", &size), nullptr);
    const uint8_t* arm = mod.GetResource("arm", &size);
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(size, 1u);

    struct Case {
        const char* what;
        SModelSetSource set;
        const char* error;
    } cases[] = {
        {"child first", {"imp", {{"arm", "body"}, {"body", ""}}, {}, {}, {}}, "comes before its parent"},
        {"seven points", {"imp", {{"body", ""}}, {}, {{"body", std::vector<CVector>(7)}}, {}}, "6 or 8 points"},
    };
    for (const Case& c : cases) {
        entries.clear();
        EXPECT_FALSE(BuildModelSet(c.set, entries, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(entries.empty()) << c.what;
    }
}

// A two-joint leg under turned hips, its swing written as two poses of a looping animation, played
// through the game's classes: the keys between poses blend, the foot swings in the hips' frame.
TEST_F(AnimToolsTest, GeneratedWalkCyclePlacesTheNodes)
{
    const std::string figure = R"(
[model]
int Animated = 1
[hips]
float[] Joint = 0, 0, 1
string box pelvis = "at 0 0 1  size 0.3 0.3 0.2"
[leg]
string Parent = "hips"
float[] Joint = 0, 0, 1
string box thigh = "at 0 0 0.5  size 0.1 0.1 1"
[foot]
string Parent = "leg"
string box sole = "at 0.05 0 0.02  size 0.2 0.1 0.04"
)";
    const std::string anims = R"(
[walk]
int Loop = 1
int Length = 4
string Pose 0 = "hips 0 0 90  leg 0 -30 0"
string Pose 2 = "hips 0 0 90  leg 0 30 0  move 0 0 -0.1"
)";
    BuildAndOpen({{"strider", figure, anims}});
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].length, 4u);
    EXPECT_TRUE(infos[0].loop);

    CAnimationSystem2* system = Load("strider");
    ASSERT_EQ(system->GetNodes().size(), 3u);
    // The foot hangs 1 below the knee-less leg's joint, which sits on the hips' joint.
    EXPECT_FLOAT_EQ(system->FindNode("foot")->GetPivot().z, -1.0f);
    EXPECT_FLOAT_EQ(system->FindNode("leg")->GetPivot().z, 0.0f);
    CAnimationRecord walk("walk", kAnimationLoopFlags, 4);
    system->SetAnimation(&walk);

    const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2.0f, s15 = std::sin(0.2617994f), c15 = std::cos(0.2617994f);
    struct Case {
        float t;
        CVector hips, foot;
    } cases[] = {
        // Swung forward 30 degrees; the hips face +y, so forward is +y.
        {0.0f, {0, 0, 1}, {0, s30, 1 - c30}},
        // Key frame 1 lies half-way between the poses: the leg hangs straight, the hips half lowered.
        {1.0f, {0, 0, 0.95f}, {0, 0, -0.05f}},
        {0.5f, {0, 0, 0.975f}, {0, s15, 0.975f - c15}},
        {2.0f, {0, 0, 0.9f}, {0, -s30, 0.9f - c30}},
        // The loop comes round: 5 is 1 again.
        {5.0f, {0, 0, 0.95f}, {0, 0, -0.05f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const CVector hips = At(*system, "hips", c.t);
        const CVector foot = At(*system, "foot", c.t);
        EXPECT_NEAR(hips.z, c.hips.z, 1e-5f);
        EXPECT_NEAR(foot.x, c.foot.x, 1e-5f);
        EXPECT_NEAR(foot.y, c.foot.y, 1e-5f);
        EXPECT_NEAR(foot.z, c.foot.z, 1e-5f);
    }
    // The foot's orientation is the leg's: the whole chain turned in the hips' frame.
    At(*system, "foot", 0.0f);
    const CQuaternion& q = system->FindNode("foot")->GetWorldOrientation();
    const CVector toe = q.Rotate({1, 0, 0});
    EXPECT_NEAR(toe.x, 0.0f, 1e-5f);
    EXPECT_NEAR(toe.y, c30, 1e-5f);
    EXPECT_NEAR(toe.z, s30, 1e-5f);
}

// A model described facing +x and turned a quarter ("Turn" -90) faces -y: its meshes, joints and
// every pose of its animations are the described ones turned, x and y exactly traded.
TEST_F(AnimToolsTest, TurnedModelPlaysItsAnimationsTurned)
{
    const std::string figure = R"(
[hips]
float[] Joint = 0, 0, 1
string box pelvis = "at 0 0 1  size 0.3 0.4 0.2"
[leg]
string Parent = "hips"
float[] Joint = 0, 0.1, 1
string box thigh = "at 0 0.1 0.5  size 0.1 0.1 1"
[foot]
string Parent = "leg"
float[] Joint = 0, 0.1, 0
string box sole = "at 0.08 0.1 0.02  size 0.25 0.1 0.04"
)";
    const std::string anims = R"(
[walk]
int Loop = 1
int Length = 4
string Pose 0 = "hips 0 10 20  leg 10 -30 0  foot 0 15 0"
string Pose 2 = "hips 0 4 -5  leg 0 30 0  move 0.2 0.05 -0.1"
)";
    const std::string animated = "[model]\nint Animated = 1\n";
    BuildAndOpen({{"plain", animated + figure, anims}, {"turned", animated + "float Turn = -90\n" + figure, anims}});
    CAnimationSystem2* plain = Load("plain");
    CAnimationSystem2* turned = Load("turned");
    // A record binds the tracks of the first model it plays: one for each.
    CAnimationRecord plainWalk("walk", kAnimationLoopFlags, 4), turnedWalk("walk", kAnimationLoopFlags, 4);
    plain->SetAnimation(&plainWalk);
    turned->SetAnimation(&turnedWalk);
    for (float t : {0.0f, 0.5f, 1.0f, 2.0f, 3.25f})
        for (const char* node : {"hips", "leg", "foot"}) {
            SCOPED_TRACE(std::to_string(t) + " " + node);
            const CVector p = At(*plain, node, t);
            const CVector q = At(*turned, node, t);
            EXPECT_NEAR(q.x, p.y, 1e-5f);
            EXPECT_NEAR(q.y, -p.x, 1e-5f);
            EXPECT_NEAR(q.z, p.z, 1e-5f);
            // The toe, (1, 0, 0) of the described foot, is (0, -1, 0) of the turned one.
            const CVector toe = plain->FindNode(node)->GetWorldOrientation().Rotate({1, 0, 0});
            const CVector turnedToe = turned->FindNode(node)->GetWorldOrientation().Rotate({0, -1, 0});
            EXPECT_NEAR(turnedToe.x, toe.y, 1e-5f);
            EXPECT_NEAR(turnedToe.y, -toe.x, 1e-5f);
            EXPECT_NEAR(turnedToe.z, toe.z, 1e-5f);
        }

    // The meshes themselves: the sole reaches forward along -y, its numbers the described ones.
    CRegDocument document;
    SFigModel model;
    std::string error;
    ASSERT_TRUE(ParseRegSource("[model]\nfloat Turn = -90\n" + figure, "m.txt", document, error)) << error;
    ASSERT_TRUE(ParseFigModel(document, "m", "m.txt", model, error)) << error;
    EXPECT_EQ(model.turn, -90.0f);
    const SFigModelPart& foot = model.parts.back();
    ASSERT_EQ(foot.joints.size(), 1u);
    EXPECT_EQ(foot.joints[0].x, 0.1f);
    EXPECT_EQ(foot.joints[0].y, 0.0f);
    float least = 0.0f;
    for (const SFigVec3& v : foot.mesh.variants[0])
        least = std::min(least, v.y);
    EXPECT_EQ(least, -(0.08f + 0.125f));
    for (const char* bad : {"[model]\nfloat Turn = 20000\n[a]\n", "[model]\nint Turn = 90\n[a]\n"}) {
        ASSERT_TRUE(ParseRegSource(bad, "m.txt", document, error)) << error;
        EXPECT_FALSE(ParseFigModel(document, "m", "m.txt", model, error)) << bad;
        EXPECT_NE(error.find("\"Turn\" is float"), std::string::npos) << error;
    }
}

TEST(AnimTextTest, BadAnimationsAreRefusedWithTheirLine)
{
    CRegDocument figureText;
    SFigModel model;
    std::string error;
    ASSERT_TRUE(ParseRegSource("[model]\nint Animated = 1\n[body]\nstring box b = \"size 1 1 1\"\n", "m.txt",
        figureText, error));
    ASSERT_TRUE(ParseFigModel(figureText, "m", "m.txt", model, error)) << error;
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"[a]\nstring Pose 0 = \"tail 0 0 0\"\n", "m.txt:2: \"tail\" is no part of \"m\""},
        {"[a]\nstring Pose 0 = \"body 0 0\"\n", "\"body\" takes three numbers"},
        {"[a]\nstring Pose 4 = \"\"\nstring Pose 2 = \"\"\n", "rising from 0"},
        {"[a]\nstring Pose 2 = \"\"\n", "starts with \"Pose 0\""},
        {"[a]\nint Loop = 1\nint Length = 2\nstring Pose 0 = \"\"\nstring Pose 2 = \"\"\n", "lies past its last pose"},
        {"[a]\nint Length = 3\nstring Pose 0 = \"\"\nstring Pose 2 = \"\"\n", "ends on its last pose"},
        {"[a]\nfloat Speed = 1\n", "holds \"Loop\", \"Length\""},
        {"[a_name_of_sixteen]\nstring Pose 0 = \"\"\n", "1 to 15 characters"},
    };
    for (const Case& c : cases) {
        CRegDocument document;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> animations;
        std::vector<SAnimTextInfo> info;
        ASSERT_TRUE(ParseRegSource(c.text, "m.txt", document, error)) << c.text << error;
        EXPECT_FALSE(BuildAnimText(document, model, "m.txt", animations, info, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    }
}

// The units' models of the installation are model sets: skeleton, bones and every animation bind,
// and the human walks with its feet on the ground, left and right foot taking turns in front.
TEST_F(AnimToolsTest, SampleModelSetsLoadAndWalk)
{
    Open(BRANTOVELLE_GAME_DIR "/res/figures.res");
    const std::vector<std::string> common = {"idle", "walk", "run", "sneak", "crawl", "strike1", "strike2", "hit",
        "fall", "die"};
    struct Model {
        const char* name;
        size_t nodes;
        std::vector<std::string> extra;
    } models[] = {{"Human", 48, {"shoot", "cast"}}, {"Wolf", 7, {}}, {"Wisp", 4, {"cast"}}};
    for (const Model& m : models) {
        SCOPED_TRACE(m.name);
        CAnimationSystem2* system = Load(m.name);
        ASSERT_EQ(system->GetNodes().size(), m.nodes);
        CModelSet* set = manager.GetModelSet(m.name);
        ASSERT_NE(set, nullptr);
        std::vector<std::string> names = common;
        if (std::string(m.name) == "Wisp")
            names = {"idle", "walk", "run", "strike1", "strike2", "hit", "fall", "die"};
        names.insert(names.end(), m.extra.begin(), m.extra.end());
        for (const std::string& name : names) {
            CAnimationRecord record(name, 0, 8);
            system->SetAnimation(&record);
            EXPECT_GT(system->GetRoot()->GetTrack()->GetRotationKeyCount(), 1) << name;
            EXPECT_EQ(system->GetRoot()->GetTrack()->GetPositionKeyCount(),
                system->GetRoot()->GetTrack()->GetRotationKeyCount()) << name;
        }
        // Every node but the root hangs off its parent by its bone.
        for (CAnimationNode* node : system->GetNodes()) {
            if (node != system->GetRoot()) {
                EXPECT_NE(node->GetParent(), nullptr) << node->GetName();
            }
        }
    }

    CAnimationSystem2* human = Load("Human");
    CAnimationRecord walk("walk", kAnimationLoopFlags, 16);
    human->SetAnimation(&walk);
    for (float t : {0.0f, 8.0f}) {
        SCOPED_TRACE(t);
        const CVector left = At(*human, "ll3", t);
        const CVector right = At(*human, "rl3", t);
        const CVector& head = human->FindNode("hd")->GetWorldPosition();
        // The leading foot is planted (its ankle a few centimetres up), the head stays upright.
        // It walks as the game's units do, leading with its -y axis; its left is +x.
        const CVector& front = t == 0.0f ? left : right;
        const CVector& back = t == 0.0f ? right : left;
        EXPECT_LT(front.y, back.y - 0.4f);
        EXPECT_NEAR(front.z, 0.08f, 0.04f);
        EXPECT_GT(back.z, front.z);
        EXPECT_NEAR(head.z, 1.5f, 0.1f);
        EXPECT_NEAR(left.x, -right.x, 1e-4f);
        EXPECT_GT(left.x, 0.05f);
    }
    // The wolf, too, carries its head ahead along -y.
    CAnimationSystem2* wolf = Load("Wolf");
    CAnimationRecord trot("walk", kAnimationLoopFlags, 16);
    wolf->SetAnimation(&trot);
    const CVector wolfHead = At(*wolf, "head", 0.0f);
    const CVector& wolfTail = wolf->FindNode("tail")->GetWorldPosition();
    EXPECT_LT(wolfHead.y, wolfTail.y - 0.5f);
    EXPECT_NEAR(wolfHead.x, wolfTail.x, 0.05f);
    // Lying dead: everything near the ground.
    CAnimationRecord die("die", 0, 18);
    human->SetAnimation(&die);
    human->SetTime(18.0f);
    human->Update();
    for (CAnimationNode* node : human->GetNodes())
        EXPECT_LT(node->GetWorldPosition().z, 0.45f) << node->GetName();
}

// The sample human holds a weapon ahead where it aims and on its way: the crossbow lies level at the
// shoulder through its shot, the bow's arrow lies level at full draw, and a weapon in the right
// hand points ahead, not at the sky or the feet, through the armed walk and run.
TEST_F(AnimToolsTest, SampleHumanHoldsItsWeaponLevelWhereItAims)
{
    Open(BRANTOVELLE_GAME_DIR "/res/figures.res");
    CAnimationSystem2* human = Load("Human");
    struct Case {
        const char* animation;
        int frames;
        bool loop;
        const char* node;
        CVector axis; // the node's length at rest in the built model (facing -y)
        float from, to; // the key frames checked
        float most;     // the sine of the steepest slope allowed
    } cases[] = {
        // Raised and aimed until it is loosed at key frame 11.
        {"crossbow", 18, false, "rh3", {0.0f, -1.0f, 0.0f}, 5.0f, 10.5f, 0.17f},
        // The arrow on the string rises 55 degrees from the hand until the bow is drawn.
        {"shoot", 18, false, "rh3", {0.0f, -0.39f, 0.56f}, 9.0f, 10.0f, 0.17f},
        {"walkarmed", 16, true, "rh3", {0.0f, -1.0f, 0.0f}, 0.0f, 16.0f, 0.34f},
        {"runarmed", 12, true, "rh3", {0.0f, -1.0f, 0.0f}, 0.0f, 12.0f, 0.34f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.animation);
        CAnimationRecord record(c.animation, c.loop ? kAnimationLoopFlags : 0, c.frames);
        human->SetAnimation(&record);
        for (float t = c.from; t <= c.to; t += 0.5f) {
            SCOPED_TRACE(t);
            human->SetTime(t);
            human->Update();
            const CVector turned = human->FindNode(c.node)->GetWorldOrientation().Rotate(c.axis);
            EXPECT_LT(std::fabs(turned.z / turned.Length()), c.most);
        }
    }
}

} // namespace
