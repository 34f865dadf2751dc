// Skeletons, bone records and animations read by the figure manager from its archives: from a
// model's set, or from loose ".lnk", ".bon" and ".ast" entries for a model without one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "models/FigTestEntries.h"
#include "models/MeshTestSupport.h"
#include "support/QuietFatalReports.h"
#include "support/TempDir.h"
#include "writers/AnimWriter.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationOwner.h"
#include "models/animation/AnimationRecord.h"
#include "models/animation/AnimationSystem2.h"
#include "models/animation/AnimationTrack.h"
#include "models/animation/AnimationTypes.h"
#include "models/manager/FigureManager.h"
#include "models/manager/ModelSet.h"
#include "writers/ResWriter.h"

namespace {

using AnimEntries = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Each test starts with a freshly written figures.res opened by its own manager. A test releases
// the systems it makes before its local owner goes out of scope.
class AnimationManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hips get position keys only and the spine rotation keys only, so the key counts
        // checked later show which block reached which node.
        SAnimKeys hips;
        hips.positions = {{0, 0, 0}, {1, 0, 0}};
        SAnimKeys spine;
        spine.rotations = {{1, 0, 0, 0}, {1, 0, 0, 0}};
        SAnimKeys howl;
        // A quarter turn about z as (w, x, y, z): the half angle is 0.7853982, so w and z are both
        // about 0.7071.
        howl.rotations = {{std::cos(0.7853982f), 0, 0, std::sin(0.7853982f)}};
        // A set's ".mod" holds the skeleton under the model's own name, its ".bon" one record per
        // node, and its ".anm" one nested archive of track blocks per animation. Loose entries
        // join the names instead: model and node for "wolftail.bon", then the animation for
        // "wolftailhowl.ast". "bare" has a set without a "bare" skeleton, beside a loose ".lnk"
        // that would fit.
        const AnimEntries files = {
            {"hero.mod", TestArchiveImage({{"hero", WriteTestLink({{"hips", ""}, {"spine", "hips"}, {"head", "spine"}})}})},
            {"hero.bon", TestArchiveImage({{"spine", BoneRecord({{0, 0, 1}, {0, 0, 1}, {0, 0, 3}, {0, 0, 2}, {0, 0, 2}, {0, 0, 4}})},
                                           {"head", BoneRecord(std::vector<CVector>(8, CVector{0, 1, 0}))}})},
            {"hero.anm", TestArchiveImage({{"walk", TestArchiveImage({{"hips", TrackBlock(hips)}, {"spine", TrackBlock(spine)}})}})},
            {"wolf.lnk", WriteTestLink({{"body", ""}, {"tail", "body"}})},
            {"wolftail.bon", BoneRecord(std::vector<CVector>(6, CVector{-1, 0, 0}))},
            {"wolftailhowl.ast", TrackBlock(howl)},
            {"bare.mod", TestArchiveImage({{"other", WriteTestLink({{"x", ""}})}})},
            {"bare.lnk", WriteTestLink({{"x", ""}})},
        };
        CResWriter writer;
        for (const auto& [name, bytes] : files)
            writer.Add(name, bytes);
        ASSERT_TRUE(writer.Write(dir.File("figures.res"))) << writer.GetError();
        // The qualified name calls the base class's Init directly, whatever CFigureManager itself
        // declares.
        manager.CBaseManager::Init();
        manager.AddResource(dir.File("figures.res").c_str());
    }
    void TearDown() override { manager.DestroyAll(); }

    // Takes a reference that the caller must give back with Release. The owner is passed by
    // address, so it has to outlive the system's use of it.
    CAnimationSystem2* NewSystem(CAnimationOwner& owner)
    {
        auto* system = static_cast<CAnimationSystem2*>(manager.RegisterInstant(kAnimationSystemType, -1));
        system->AddRef();
        system->SetAnimationOwner(&owner);
        return system;
    }

    // Declared before the manager and so destroyed after it: the directory outlives the manager
    // that opened an archive in it.
    TempDir dir;
    CFigureManager manager;
    CQuietFatalReports quiet;
};

TEST_F(AnimationManagerTest, ModelSetGivesSkeletonBonesAndWholeAnimations)
{
    CPosedModelOwner hero("hero", 0.0f, {0.0f, 0.0f, 0.5f}, 2.0f);
    CAnimationSystem2* system = NewSystem(hero);
    ASSERT_EQ(system->LoadSkeleton("hero"), 1);
    ASSERT_EQ(system->GetNodes().size(), 3u);
    EXPECT_STREQ(system->GetRoot()->GetName(), "hips");
    CAnimationNode* spine = system->FindNode("spine");
    EXPECT_EQ(spine->GetModelName(), "hero");
    // Before any morph parameters are set, the pivot is the record's first point, z = 1.
    EXPECT_FLOAT_EQ(spine->GetPivot().z, 1.0f);
    EXPECT_FLOAT_EQ(system->FindNode("head")->GetPivot().y, 1.0f);
    // The spine's points differ in z so that the parameters show: (0, 1, 0) picks the third point,
    // 3, and (0, 0, 1) the fourth, 2.
    system->SetMorphParameters(0, 1, 0);
    EXPECT_FLOAT_EQ(spine->GetPivot().z, 3.0f);
    system->SetMorphParameters(0, 0, 1);
    EXPECT_FLOAT_EQ(spine->GetPivot().z, 2.0f);

    CAnimationRecord walk("walk", kAnimationLoopFlags, 1);
    system->SetAnimation(&walk);
    EXPECT_EQ(system->FindNode("hips")->GetTrack()->GetPositionKeyCount(), 2);
    EXPECT_EQ(spine->GetTrack()->GetRotationKeyCount(), 2);
    // "walk" has no block for the head, yet its track is still bound to the record, just without
    // keys.
    CAnimationTrack* head = system->FindNode("head")->GetTrack();
    EXPECT_EQ(head->GetRotationKeyCount() + head->GetPositionKeyCount(), 0);
    EXPECT_EQ(head->GetAnimation(), &walk);

    // Half-way between the hips' two keys, x = 0 and x = 1, which gives the 0.5 below.
    system->SetTime(0.5f);
    system->Update();
    // The root offset (0, 0, 0.5) scaled by the owner's speed scale 2 is taken off the root.
    const CVector& hips = system->FindNode("hips")->GetWorldPosition();
    EXPECT_FLOAT_EQ(hips.x, 0.5f);
    EXPECT_FLOAT_EQ(hips.z, -1.0f);
    // The morph parameters are still (0, 0, 1), so the spine sits 2 above the hips: -1 + 2 = 1.
    EXPECT_FLOAT_EQ(spine->GetWorldPosition().z, 1.0f);

    // No animation unbinds every track.
    system->SetAnimation(nullptr);
    EXPECT_EQ(system->FindNode("hips")->GetTrack()->GetPositionKeyCount(), 0);
    EXPECT_EQ(system->FindNode("hips")->GetTrack()->GetAnimation(), nullptr);

    // An animation the set lacks is bound node by node from loose blocks, of which there are none.
    CAnimationRecord run("run", 0, 5);
    system->SetAnimation(&run);
    EXPECT_EQ(spine->GetTrack()->GetAnimation(), &run);
    EXPECT_EQ(spine->GetTrack()->GetRotationKeyCount(), 0);
    system->Release();
}

TEST_F(AnimationManagerTest, ModelWithoutSetReadsLooseEntries)
{
    CPosedModelOwner wolf("wolf", 0.0f, {0.0f, 0.0f, 0.5f}, 2.0f);
    CAnimationSystem2* system = NewSystem(wolf);
    ASSERT_EQ(system->LoadSkeleton("wolf"), 1);
    CAnimationNode* tail = system->FindNode("tail");
    ASSERT_NE(tail, nullptr);
    EXPECT_FLOAT_EQ(tail->GetPivot().x, -1.0f);
    // There is no "wolfbody.bon", and a node without a bone record keeps a zero pivot.
    EXPECT_FLOAT_EQ(system->FindNode("body")->GetPivot().x, 0.0f);

    CAnimationRecord howl("howl", 0, 3);
    system->SetAnimation(&howl);
    EXPECT_EQ(tail->GetTrack()->GetRotationKeyCount(), 1);
    EXPECT_EQ(system->FindNode("body")->GetTrack()->GetRotationKeyCount(), 0);
    system->Update();
    // The body has no keys and stays unturned, so the tail's world orientation is its own single
    // key.
    EXPECT_NEAR(tail->GetWorldOrientation().z, std::sin(0.7853982f), 1e-6f);
    system->Release();
}

TEST_F(AnimationManagerTest, MissingSkeletonIsFatal)
{
    CPosedModelOwner ghost("ghost", 0.0f, {0.0f, 0.0f, 0.5f}, 2.0f);
    CAnimationSystem2* system = NewSystem(ghost);
    // "ghost" has no entries at all. "bare" fails as well because a model with a set does not fall
    // back to its loose ".lnk".
    for (const char* model : {"ghost", "bare"}) {
        try {
            system->LoadSkeleton(model);
            // Reached only if LoadSkeleton returns instead of throwing.
            ADD_FAILURE() << model;
        } catch (const CFatalReport& report) {
            EXPECT_EQ(std::string(report.what()), std::string("Can't load skeleton file for \"") + model + "\"\n");
        }
    }
    // Neither failed load leaves nodes behind in the system that both shared.
    EXPECT_TRUE(system->GetNodes().empty());
    system->Release();
}

} // namespace
