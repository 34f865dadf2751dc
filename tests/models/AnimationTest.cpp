// The animation classes: track blocks and bone records read and refused, key sampling, the queue,
// loop and hold rules, node placement and the part figures on the nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/BaseManager.h"
#include "models/animation/AnimatedPart.h"
#include "models/animation/AnimationNode.h"
#include "models/animation/AnimationRecord.h"
#include "models/animation/AnimationSystem2.h"
#include "models/animation/AnimationTrack.h"
#include "models/animation/AnimationTypes.h"
#include "models/figures/Figure.h"
#include "models/AnimationTestBlocks.h"

namespace {

// A manager with the figure manager's factory entries of the animation classes and no archives.
class CAnimTestManager : public CBaseManager {
public:
    CBaseObject* CreateInstance(int32_t type) override { return CreateAnimationInstance(type); }
    const char* GetClassName() const override { return "CAnimTestManager"; }
    ClassId GetClassId() const override { return ClassId::CFigureManager; }
};

// A part that records where its node placed it.
class CRecordingPart : public CBaseObject, public CAnimatedPart {
public:
    explicit CRecordingPart(std::string name) : m_Name(std::move(name)) {}
    int Init() override { return 1; }
    void Done() override {}
    const char* GetName() override { return m_Name.c_str(); }
    const char* GetClassName() const override { return "CRecordingPart"; }
    ClassId GetClassId() const override { return ClassId::CFigureManager; }
    CBaseObject& GetPartObject() override { return *this; }
    // Keeps the last placement a node handed over, so a test can compare it with that node's world
    // position after Update.
    void SetPartPlacement(const CVector& position, const CQuaternion& orientation) override
    {
        placedAt = position;
        placedAs = orientation;
    }
    // Copies the count and the first offset instead of keeping the array, so the recorded values
    // do not depend on what the track does with its array afterwards.
    void SetPartVertexOffsets(const CAlignedArray<CVector>& offsets) override
    {
        offsetCount = offsets.GetSize();
        firstOffset = offsets.GetSize() > 0 ? offsets[0] : CVector{};
    }
    CVector placedAt;
    CQuaternion placedAs;
    // -1 means that no call has come yet, as distinct from 0, a call with an empty array.
    int offsetCount = -1;
    CVector firstOffset;

private:
    std::string m_Name;
};

// Compares component by component. A tolerance of 0 demands the exact value, which the tests ask
// for where a key should come back as stored and not interpolated.
void ExpectVector(const CVector& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Builds a unit quaternion in the order w, x, y, z from half the angle: a turn of 1 radian gives w
// = cos 0.5 and z = sin 0.5, about 0.479.
CQuaternion TurnAboutZ(float angle)
{
    return {std::cos(angle / 2), 0.0f, 0.0f, std::sin(angle / 2)};
}

// Gives every test a fresh manager. The tests hold raw pointers from NewTrack and NewSystem and do
// not release them, so cleaning up is left to DestroyAll in TearDown.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override { manager.Init(); }
    void TearDown() override { manager.DestroyAll(); }

    CAnimationTrack* NewTrack()
    {
        // The cast is unchecked: it relies on the type key yielding this very class, which the
        // factory test below confirms by class name.
        auto* track = static_cast<CAnimationTrack*>(manager.RegisterInstant(kAnimationTrackType, -1));
        track->AddRef();
        return track;
    }
    CAnimationSystem2* NewSystem()
    {
        auto* system = static_cast<CAnimationSystem2*>(manager.RegisterInstant(kAnimationSystemType, -1));
        system->AddRef();
        return system;
    }

    CAnimTestManager manager;
};

// Node and system share class id 33, so the id cannot tell them apart, while the type key and the
// class name can. A key without a class, such as 65, gives null.
TEST_F(AnimationTest, FactoryBuildsTheThreeClassesByTypeKey)
{
    auto* track = manager.RegisterInstant(kAnimationTrackType, -1);
    auto* node = manager.RegisterInstant(kAnimationNodeType, -1);
    auto* system = manager.RegisterInstant(kAnimationSystemType, -1);
    EXPECT_STREQ(track->GetClassName(), "CAnimationTrack");
    EXPECT_STREQ(node->GetClassName(), "CAnimationNode");
    EXPECT_STREQ(system->GetClassName(), "CAnimationSystem2");
    EXPECT_EQ(track->GetClassId(), ClassId{34});
    EXPECT_EQ(node->GetClassId(), ClassId{33});
    EXPECT_EQ(system->GetClassId(), ClassId{33});
    EXPECT_EQ(system->GetType(), kAnimationSystemType);
    EXPECT_STREQ(node->GetName(), "none");
    EXPECT_STREQ(track->GetName(), "noname");
    EXPECT_EQ(CreateAnimationInstance(65), nullptr);
}

// Bind consumes one block from the cursor, and SetTime then samples rotations, positions and
// vertex frames separately, since each kind has its own number of keys. A kind that runs out of
// keys holds its last one while the others go on.
TEST_F(AnimationTest, TrackBindsInPlaceAndSamplesEachKindOnItsOwn)
{
    SAnimKeys keys;
    keys.rotations = {TurnAboutZ(0.0f), TurnAboutZ(1.0f)};
    keys.positions = {{0, 0, 0}, {2, 4, 6}, {4, 0, 0}};
    keys.frames = {{{1, 0, 0}, {0, 1, 0}}, {{3, 0, 0}, {0, 5, 0}}};
    std::vector<uint8_t> block = TrackBlock(keys);
    block.push_back(0xEE);  // the next block begins here
    // At an odd address, as entries of an archive may lie.
    std::vector<uint8_t> storage(block.size() + 1);
    // Shifting the block by one byte puts its floats off their natural alignment, so the track has
    // to cope with unaligned data.
    std::memcpy(storage.data() + 1, block.data(), block.size());
    const uint8_t* cursor = storage.data() + 1;
    size_t remaining = block.size();

    CAnimationTrack* track = NewTrack();
    ASSERT_TRUE(track->Bind(cursor, remaining));
    // The block takes 36 bytes for two rotations, 40 for three positions, 8 for the frame and
    // vertex counts and 48 for two frames of two vertices. Of the 133 bytes given, one is left and
    // the cursor stands on it.
    EXPECT_EQ(remaining, 1u);
    EXPECT_EQ(*cursor, 0xEE);
    EXPECT_EQ(track->GetRotationKeyCount(), 2);
    EXPECT_EQ(track->GetPositionKeyCount(), 3);
    EXPECT_EQ(track->GetFrameCount(), 2);
    EXPECT_EQ(track->GetVertexOffsets().GetSize(), 2);

    // Halfway between keys 0 and 1: the position is half of (2, 4, 6), the turn is 0.5 radian and
    // so has z = sin 0.25, and the first vertex goes from 1 to 2 on its way to 3.
    track->SetTime(0.5f);
    ExpectVector(track->GetPosition(), 1, 2, 3);
    EXPECT_NEAR(track->GetRotation().z, std::sin(0.25f), 1e-5f);
    ExpectVector(track->GetVertexOffsets()[0], 2, 0, 0);
    ExpectVector(track->GetVertexOffsets()[1], 0, 3, 0);
    EXPECT_FLOAT_EQ(track->GetTime(), 0.5f);

    // On a key frame exactly that key; from the last key frame on the last keys of each kind.
    track->SetTime(1.0f);
    ExpectVector(track->GetPosition(), 2, 4, 6, 0);
    EXPECT_EQ(track->GetRotation().z, TurnAboutZ(1.0f).z);
    ExpectVector(track->GetVertexOffsets()[1], 0, 5, 0, 0);
    // Only positions have a key 2, so they move on to the middle of (2, 4, 6) and (4, 0, 0).
    // Rotation and offsets stay exactly on their key 1.
    track->SetTime(1.5f);
    ExpectVector(track->GetPosition(), 3, 2, 3);
    EXPECT_EQ(track->GetRotation().z, TurnAboutZ(1.0f).z);
    ExpectVector(track->GetVertexOffsets()[0], 3, 0, 0, 0);
    track->SetTime(7.0f);
    ExpectVector(track->GetPosition(), 4, 0, 0, 0);
    // A negative time samples the first keys.
    track->SetTime(-3.0f);
    ExpectVector(track->GetPosition(), 0, 0, 0, 0);
}

// A single key holds at every time, and a missing kind falls back to a neutral value: the identity
// rotation with w = 1 and an empty offset array. Time 0.25 would show a blend towards a neighbour
// that does not exist.
TEST_F(AnimationTest, TrackWithOneOrNoKeysOfAKind)
{
    SAnimKeys keys;
    keys.positions = {{1, 2, 3}};
    std::vector<uint8_t> block = TrackBlock(keys);
    CAnimationTrack* track = NewTrack();
    ASSERT_TRUE(track->BindBlock(block.data(), block.size()));
    for (float t : {0.0f, 0.25f, 5.0f}) {
        track->SetTime(t);
        ExpectVector(track->GetPosition(), 1, 2, 3, 0);
        EXPECT_EQ(track->GetRotation().w, 1.0f);
        EXPECT_EQ(track->GetVertexOffsets().GetSize(), 0);
    }
}

// A refused block must leave the caller's cursor where it was and the track without keys, but with
// its animation still set. Sampling the emptied track has to work and gives the origin.
TEST_F(AnimationTest, TrackBlocksWhoseCountsDoNotFitAreRefused)
{
    SAnimKeys keys;
    keys.rotations = {TurnAboutZ(0.5f)};
    keys.positions = {{1, 1, 1}, {2, 2, 2}};
    keys.frames = {{{1, 0, 0}}};
    const std::vector<uint8_t> good = TrackBlock(keys);
    struct SCase {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<SCase> cases;
    // The good block has 68 bytes. The cuts leave nothing, part of the first count, part of the
    // first rotation, and everything but the last byte of the last vertex.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{10}, good.size() - 1})
        cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))});
    // Read as a signed count this is -1, which must not pass a check that only looks for counts
    // that are too large.
    cases.push_back({"negative count", SAnimBytes().U32(0xFFFFFFFF).U32(0).U32(0).U32(0).bytes});
    // At 16 bytes a rotation the size does not fit in 32 bits, so a product computed there would
    // wrap and hide how much is missing.
    cases.push_back({"huge rotation count", SAnimBytes().U32(0x7FFFFFFF).U32(0).U32(0).U32(0).bytes});
    // The product of the two counts is 2 to the power 60, whose low 32 bits are zero. Computed in
    // 32 bits it would look like a block without vertex data.
    cases.push_back({"frames times vertices overflow", SAnimBytes().U32(0).U32(0).U32(0x40000000).U32(0x40000000).bytes});

    CAnimationTrack* track = NewTrack();
    CAnimationRecord walk("walk", 0, 10);
    for (const SCase& c : cases) {
        // Binding the good block again before each case gives the track keys to lose; otherwise
        // the zero counts below would prove nothing.
        ASSERT_TRUE(track->BindBlock(good.data(), good.size()));
        track->SetAnimation(&walk);
        const uint8_t* cursor = c.bytes.data();
        size_t remaining = c.bytes.size();
        EXPECT_FALSE(track->Bind(cursor, remaining)) << c.what;
        EXPECT_EQ(cursor, c.bytes.data()) << c.what;
        EXPECT_EQ(track->GetRotationKeyCount() + track->GetPositionKeyCount() + track->GetFrameCount(), 0) << c.what;
        EXPECT_EQ(track->GetAnimation(), &walk) << c.what;
        track->SetTime(1.0f);
        ExpectVector(track->GetPosition(), 0, 0, 0, 0);
    }

    // Vertices without frames size nothing: such a track has no offsets.
    std::vector<uint8_t> noFrames = SAnimBytes().U32(0).U32(0).U32(0).U32(0x7FFFFFFF).bytes;
    // Zero frames times any vertex count is zero bytes, so the large count does not make the block
    // too short and the 16 bytes of counts are enough.
    EXPECT_TRUE(track->BindBlock(noFrames.data(), noFrames.size()));
    EXPECT_EQ(track->GetVertexOffsets().GetSize(), 0);
}

// Covers both record shapes, 72 bytes for six points of 12 bytes and 96 for eight. Point i has x =
// i, so the blended x shows which points took part: p3 = 1 alone leads to point 3 of six but to
// point 4 of eight.
TEST_F(AnimationTest, BoneRecordsBlendTheirPointsByTheMorphParameters)
{
    SAnimBytes six;
    for (int i = 0; i < 6; ++i)
        six.V(static_cast<float>(i), 10.0f * i, 0);
    SAnimBytes eight;
    for (int i = 0; i < 8; ++i)
        eight.V(static_cast<float>(i), 0, 1);
    eight.U32(0);  // a longer record is read as eight points

    struct SCase {
        const SAnimBytes* record;
        size_t size;
        float p1, p2, p3;
        float x;
    };
    const SCase cases[] = {
        {&six, 72, 0, 0, 0, 0}, {&six, 72, 0, 1, 0, 2}, {&six, 72, 0, 0, 1, 3}, {&six, 72, 1, 0, 0, 1},
        {&six, 72, 0.5f, 0, 0, 0.5f}, {&eight, 96, 1, 1, 1, 7}, {&eight, 100, 0, 1, 0, 2}, {&eight, 96, 0, 0, 1, 4},
    };
    CAnimationNode node;
    for (const SCase& c : cases) {
        // The parameters have to be set before the blend, because BlendPivot takes them from the
        // node and not from its arguments.
        node.SetMorphParameters(c.p1, c.p2, c.p3);
        const uint8_t* cursor = c.record->bytes.data();
        ASSERT_TRUE(node.BlendPivot(cursor, c.size));
        // The cursor moves by the full record size, including the 4 extra bytes of the 100-byte
        // record that the blend does not use.
        EXPECT_EQ(cursor, c.record->bytes.data() + c.size);
        EXPECT_NEAR(node.GetPivot().x, c.x, 1e-6f) << c.size << " " << c.p1 << c.p2 << c.p3;
    }
    // Other sizes below 96 are refused and the pivot stays.
    const uint8_t* cursor = six.bytes.data();
    // 84 bytes would be seven points, which is neither of the known shapes. The pivot keeps x = 4
    // from the last case of the table.
    EXPECT_FALSE(node.BlendPivot(cursor, 84));
    EXPECT_FALSE(node.BlendPivot(cursor, 0));
    EXPECT_EQ(cursor, six.bytes.data());
    EXPECT_NEAR(node.GetPivot().x, 4.0f, 1e-6f);
}

// Records are given as name, flags and length in key frames. The system hands back the very
// address it was given, so the records are fixture members and outlive the cleanup in TearDown.
class AnimationQueueTest : public AnimationTest {
protected:
    CAnimationRecord four{"a4", 0, 4};
    CAnimationRecord three{"a3", 0, 3};
    CAnimationRecord ten{"a10", 0, 10};
    CAnimationRecord tenLoop{"loop10", kAnimationLoopFlags, 10};
};

// Follows what happens when the time passes the end of the animation: one without loop or
// successor holds its end, a loop wraps, and a queued successor takes over the time that is left.
TEST_F(AnimationQueueTest, EndsHoldLoopOrHandOverToTheQueue)
{
    CAnimationSystem2* system = NewSystem();
    system->SetAnimation(&ten);
    system->SetTime(8.0f);
    // 8 + 5 = 13 runs past the length of 10 and is held at 10. The same step on the loop below
    // wraps to 3.
    system->AdvanceTime(5.0f);
    EXPECT_EQ(system->GetAnimation(), &ten);
    EXPECT_FLOAT_EQ(system->GetTime(), 10.0f);

    system->SetAnimation(&tenLoop);
    system->SetTime(8.0f);
    system->AdvanceTime(5.0f);
    EXPECT_FLOAT_EQ(system->GetTime(), 3.0f);
    system->SetTime(1000.0f);  // many loops at once
    // The end belongs to the loop: a time that is a whole multiple of the length comes out as 10
    // and not as 0.
    EXPECT_FLOAT_EQ(system->GetTime(), 10.0f);

    system->SetAnimation(&four);
    system->QueueAnimation(&three);
    system->QueueAnimation(&ten);
    // One call may pass through several animations. Of the 9 key frames, 4 go to the first and 3
    // to the second, so the third starts with 2.
    system->SetTime(9.0f);
    EXPECT_EQ(system->GetAnimation(), &ten);
    EXPECT_FLOAT_EQ(system->GetTime(), 2.0f);
    EXPECT_TRUE(system->GetQueue().empty());

    // Nothing playing: the queue's head starts at time 0.
    system->SetAnimation(nullptr);
    system->QueueAnimation(&three);
    // The 2.0 is not carried over: without a current animation there is nothing it could have been
    // measured against, so the new one begins at its start.
    system->SetTime(2.0f);
    EXPECT_EQ(system->GetAnimation(), &three);
    EXPECT_FLOAT_EQ(system->GetTime(), 0.0f);

    // A loop without length holds time 0.
    CAnimationRecord empty("empty", kAnimationLoopFlags, 0);
    system->SetAnimation(&empty);
    // Taking off a length of 0 would never bring 3.5 into range, so this case needs its own
    // answer.
    system->SetTime(3.5f);
    EXPECT_FLOAT_EQ(system->GetTime(), 0.0f);
}

// The flag marks a change of time that the nodes have not seen yet. Setting the time it already
// has leaves the system clean, and both Update and Refresh clear the flag.
TEST_F(AnimationQueueTest, DirtyFlagFollowsChanges)
{
    CAnimationSystem2* system = NewSystem();
    system->SetAnimation(&ten);
    system->Update();
    EXPECT_FALSE(system->IsDirty());
    system->SetTime(0.0f);
    EXPECT_FALSE(system->IsDirty());
    system->SetTime(1.0f);
    EXPECT_TRUE(system->IsDirty());
    system->Refresh();
    EXPECT_FALSE(system->IsDirty());
}

// A skeleton built node by node: hips (root) -> spine -> head, and hips -> leg.
class AnimationSkeletonTest : public AnimationTest {
protected:
    // The base SetUp has to come first, because NewSystem needs an initialised manager. Parents
    // are added ahead of their children, since a node listed before its parent does not get
    // attached. The pivots are offsets from the parent, which puts the head at (0, 1, 1) when
    // nothing is turned.
    void SetUp() override
    {
        AnimationTest::SetUp();
        system = NewSystem();
        system->AddNode(nullptr, "hips", "");
        system->AddNode(nullptr, "spine", "hips");
        system->AddNode(nullptr, "head", "spine");
        system->AddNode(nullptr, "leg", "hips");
        EXPECT_EQ(system->FindRoot(), 1);
        system->FindNode("spine")->SetPivot({0, 0, 1});
        system->FindNode("head")->SetPivot({0, 1, 0});
        system->FindNode("leg")->SetPivot({0, 0, -1});
    }

    // Binds the named nodes' own tracks to blocks kept by the test.
    void BindTrack(const char* node, const SAnimKeys& keys, const CAnimationRecord* animation)
    {
        // Each block sits in its own heap vector, so its bytes stay in place when the outer list
        // grows and a bound track can go on reading them.
        blocks.push_back(std::make_unique<std::vector<uint8_t>>(TrackBlock(keys)));
        CAnimationTrack* track = system->FindNode(node)->GetTrack();
        // A failed ASSERT leaves only this helper, not the test that called it, which then runs on
        // with an unbound track.
        ASSERT_NE(track, nullptr);
        ASSERT_TRUE(track->BindBlock(blocks.back()->data(), blocks.back()->size()));
        track->SetAnimation(animation);
    }

    CAnimationSystem2* system = nullptr;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks;
};

TEST_F(AnimationSkeletonTest, NodesHangUnderTheirParentsInListOrder)
{
    std::vector<std::string> names;
    system->GetNodeNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"hips", "spine", "head", "leg"}));
    EXPECT_STREQ(system->GetRoot()->GetName(), "hips");
    EXPECT_EQ(system->FindNode("head")->GetParent(), system->FindNode("spine"));
    // Names are matched with regard to case.
    EXPECT_EQ(system->FindNode("Head"), nullptr);

    // A child before its parent and a second child of one name are listed but hang nowhere.
    system->AddNode(nullptr, "hand", "arm");
    system->AddNode(nullptr, "arm", "spine");
    system->AddNode(nullptr, "leg", "hips");
    EXPECT_EQ(system->GetNodes().size(), 7u);
    EXPECT_EQ(system->GetNodes()[4]->GetParent(), nullptr);
    EXPECT_EQ(system->GetNodes()[6]->GetParent(), nullptr);
    EXPECT_EQ(system->FindNode("hips")->GetChildren().size(), 2u);

    // Placement runs down from the root through the children. A node without a parent is not
    // reached, so it keeps the position given here through Update.
    system->GetNodes()[4]->SetWorldPlacement({9, 9, 9}, kIdentityQuaternion);
    system->SetAnimation(nullptr);
    system->Update();
    ExpectVector(system->GetNodes()[4]->GetWorldPosition(), 9, 9, 9, 0);

    system->ReleaseNodes();
    EXPECT_TRUE(system->GetNodes().empty());
    EXPECT_EQ(system->GetRoot(), nullptr);
}

// Checks the whole chain from the bound keys through the node tree to the attached part. Positions
// add up along the chain, and a node's turn moves its children but not itself.
TEST_F(AnimationSkeletonTest, WalkCyclePlacesTheNodesAtChosenTimes)
{
    // The hips move forward one unit a key frame and turn a quarter about z at frame 3; the spine
    // bends a quarter about x by frame 2; the head swells by frame 1.
    CAnimationRecord walk("walk", kAnimationLoopFlags, 4);
    walk.SetSizes(2.0f, 2.0f, 4.0f);  // scale 1 + third morph parameter
    system->SetAnimation(&walk);
    SAnimKeys hips;
    // The x position equals the key frame number, so a wrong time shows directly in the hips' x.
    hips.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    hips.rotations = {TurnAboutZ(0), TurnAboutZ(0), TurnAboutZ(0), TurnAboutZ(kQuarterTurn), TurnAboutZ(0)};
    BindTrack("hips", hips, &walk);
    SAnimKeys spine;
    spine.rotations = {TurnAboutZ(0), TurnAboutZ(0), {std::cos(kQuarterTurn / 2), std::sin(kQuarterTurn / 2), 0, 0}};
    BindTrack("spine", spine, &walk);
    SAnimKeys head;
    head.frames = {{{0, 0, 0}}, {{0, 0, 2}}};
    BindTrack("head", head, &walk);

    CRecordingPart headPart("head");
    EXPECT_EQ(system->AttachFigure(&headPart), 1);
    // The node holds a reference to the part from here on. It has to be given back before the
    // part, a local variable, goes out of scope.
    EXPECT_EQ(headPart.GetRefCount(), 1);

    struct SCase {
        float time;
        CVector hips, spine, head, leg;
        float headOffsetZ;
    };
    // Sine and cosine of 45 degrees. At time 1.5 the spine is halfway through its quarter turn
    // about x, which swings the head's pivot from (0, 1, 0) to (0, h, h).
    const float h = 0.70710677f;
    const SCase cases[] = {
        {0.0f, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 0, -1}, 0.0f},
        {1.5f, {1.5f, 0, 0}, {1.5f, 0, 1}, {1.5f, h, 1 + h}, {1.5f, 0, -1}, 2.0f},
        {2.0f, {2, 0, 0}, {2, 0, 1}, {2, 0, 2}, {2, 0, -1}, 2.0f},
        // The hips' quarter turn about z comes before the spine's own bend.
        {3.0f, {3, 0, 0}, {3, 0, 1}, {2, 0, 1}, {3, 0, -1}, 2.0f},
        {5.0f, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 0, -1}, 2.0f},  // looped to 1
    };
    for (const SCase& c : cases) {
        system->SetTime(c.time);
        // SetTime only marks the system as changed; the placements are read after Update has
        // brought nodes and part up to date.
        system->Update();
        SCOPED_TRACE(c.time);
        ExpectVector(system->FindNode("hips")->GetWorldPosition(), c.hips.x, c.hips.y, c.hips.z);
        ExpectVector(system->FindNode("spine")->GetWorldPosition(), c.spine.x, c.spine.y, c.spine.z);
        // At time 3 the hips' turn takes the pivot (0, 1, 0) to (-1, 0, 0), which the bend about x
        // leaves alone, so the head lies at (2, 0, 1). The opposite order would put it at (3, 0,
        // 2).
        ExpectVector(system->FindNode("head")->GetWorldPosition(), c.head.x, c.head.y, c.head.z);
        ExpectVector(system->FindNode("leg")->GetWorldPosition(), c.leg.x, c.leg.y, c.leg.z);
        ExpectVector(headPart.placedAt, c.head.x, c.head.y, c.head.z);
        EXPECT_EQ(headPart.offsetCount, 1);
        EXPECT_NEAR(headPart.firstOffset.z, c.headOffsetZ, 1e-6f);
    }

    // The root's motion scales with the third morph parameter.
    system->SetMorphParameters(0, 0, 1);
    system->SetTime(1.0f);
    system->Update();
    ExpectVector(system->FindNode("hips")->GetWorldPosition(), 2, 0, 0);

    EXPECT_EQ(system->DetachFigure(&headPart), 1);
    // The part no longer hangs on a node, so the second call reports 0 and does not give back
    // another reference.
    EXPECT_EQ(system->DetachFigure(&headPart), 0);
    EXPECT_EQ(headPart.GetRefCount(), 0);
}

// Follows the reference counts while figures come and go: a figure without a matching node is not
// retained, and a replaced one is released.
TEST_F(AnimationSkeletonTest, FiguresHangOnTheFirstNodeOfTheirName)
{
    system->AddNode(nullptr, "leg", "spine");  // a second "leg"
    CRecordingPart leg("leg"), other("leg"), tail("tail");
    EXPECT_EQ(system->AttachFigure(&leg), 1);
    EXPECT_EQ(system->GetNodes()[3]->GetFigure(), &leg);
    EXPECT_EQ(system->GetNodes()[4]->GetFigure(), nullptr);
    EXPECT_EQ(system->AttachFigure(&tail), 0);
    EXPECT_EQ(tail.GetRefCount(), 0);
    // A second figure of the name takes the place of the first, which is let go.
    EXPECT_EQ(system->AttachFigure(&other), 1);
    EXPECT_EQ(leg.GetRefCount(), 0);
    EXPECT_EQ(other.GetRefCount(), 1);
    EXPECT_EQ(system->DetachAllFigures(), 1);
    EXPECT_EQ(other.GetRefCount(), 0);
}

// Uses real figures in place of the recording part to see that a node's placement and blended
// offsets arrive in the figure's own fields.
TEST_F(AnimationSkeletonTest, FigurePartsTakeTheirNodesPlacementAndMorphFrame)
{
    CAnimationRecord nod("nod", 0, 1);
    system->SetAnimation(&nod);
    SAnimKeys hips;
    hips.positions = {{0, 0, 0}, {2, 0, 0}};
    BindTrack("hips", hips, &nod);
    SAnimKeys head;
    head.rotations = {TurnAboutZ(kQuarterTurn)};
    head.frames = {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 1}, {0, 2, 0}}};
    BindTrack("head", head, &nod);

    CSimpleFigure headFigure, legFigure;
    headFigure.Init();
    legFigure.Init();
    // The name must be set before AttachFigure, which looks for the node by it.
    headFigure.SetName("head");
    legFigure.SetName("leg");
    // Gives the leg an offset beforehand, so that the clearing checked below can be told from a
    // figure that had none.
    legFigure.SetVertexOffsets({{5, 5, 5}});
    ASSERT_EQ(system->AttachFigure(&headFigure), 1);
    ASSERT_EQ(system->AttachFigure(&legFigure), 1);
    system->SetTime(0.5f);
    system->Update();
    // The hips are halfway to x = 2, and the pivots of spine and head add (0, 0, 1) and (0, 1, 0).
    // The head's own turn changes its orientation but not this position.
    ExpectVector(headFigure.m_LocalPosition, 1, 1, 1);
    EXPECT_NEAR(headFigure.m_LocalOrientation.z, TurnAboutZ(kQuarterTurn).z, 1e-6f);
    ASSERT_EQ(headFigure.GetVertexOffsets().size(), 2u);
    ExpectVector(headFigure.GetVertexOffsets()[1], 0, 1, 0);
    // The leg's track has no frames: its figure's offsets are cleared.
    ExpectVector(legFigure.m_LocalPosition, 1, 0, -1);
    EXPECT_TRUE(legFigure.GetVertexOffsets().empty());

    system->DetachAllFigures();
    EXPECT_EQ(headFigure.GetRefCount(), 0);
    headFigure.Done();
    legFigure.Done();
}

TEST(AnimationRecordTest, ReadsTheDatabaseEntry)
{
    std::vector<uint8_t> entry(88, 0);
    // Fills the 16-byte name field to the last byte and copies no terminator, so the record has to
    // end the string itself and must not read on into the index.
    std::memcpy(entry.data(), "walkingfarfarfaraway", 16);
    SAnimBytes fields;
    // These fields start at byte 16: the index, the flags at 20 and the length at 32. The rest of
    // the entry stays zero.
    fields.U32(3).U32(0x80040001).U32(0).U32(0).U32(12);
    std::memcpy(entry.data() + 16, fields.bytes.data(), fields.bytes.size());
    CAnimationRecord record;
    ASSERT_TRUE(record.Read(entry.data(), entry.size()));
    EXPECT_STREQ(record.GetName(), "walkingfarfarfar");
    EXPECT_EQ(record.GetIndex(), 3);
    EXPECT_TRUE(record.IsLooping());
    EXPECT_EQ(record.GetLength(), 12u);
    // The top bit is set here as well as in the looping entry above, so it does not make an
    // animation loop by itself.
    EXPECT_FALSE(CAnimationRecord("x", 0xC0000000u, 1).IsLooping());
    EXPECT_FALSE(record.Read(entry.data(), 87));
    // No sizes were given to this record and the unset bytes of its entry are zero; the scale is
    // then a plain 1.
    EXPECT_FLOAT_EQ(record.GetScale(0.5f), 1.0f);
}

} // namespace
