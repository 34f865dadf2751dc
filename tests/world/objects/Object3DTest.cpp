/*
 * Checks how a world object gathers its parts, bounds, animation and attachments, using a
 * server-kind world and small model archives written into a temporary directory. The fixture
 * creates one held object per test; tests that need real figures call OpenModels first, because
 * the figure manager is created only there. From then on SetModel or ComputeBounds turns model
 * names into figures or node records, and Done lets go of them. Many checks read reference counts,
 * since figures, animation systems and attached objects are shared between the object, its
 * managers and the test. The last tests build animation databases byte by byte and look entries up
 * by selector.
 */
#include "world/objects/Object3D.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/math/CrtRand.h"
#include "core/base/ReportError.h"
#include "support/TempDir.h"
#include "world/objects/MapObjectManager.h"
#include "world/objects/ObjectFixtures.h"

namespace {

// A box two metres wide and high standing on the origin, as a part of a model text.
std::string BoxPart(const std::string& name, const std::string& parent = "")
{
    // The box is given by its centre and full size: centre (0, 0, 1) and size 2 span -1..1 in x
    // and y and 0..2 in z.
    std::string text = "[" + name + "]\n";
    // A part without a parent gets no Parent line at all, which makes it a root of the model.
    if (!parent.empty())
        text += "string Parent = \"" + parent + "\"\n";
    return text + "string box = \"at 0 0 1  size 2 2 2\"\n";
}

class Object3DTest : public ::testing::Test {
protected:
    void OpenModels()
    {
        world.OpenFigures(dir.Path(), {{"tree", BoxPart("Base01") + BoxPart("crown", "Base01") +
                                                    BoxPart("eMpTy_a", "Base01")},
                                       {"rock", BoxPart("Part")},
                                       {"golem", "[model]\nint Animated = 1\n" + BoxPart("BASE") +
                                                     BoxPart("arm", "BASE") + BoxPart("head", "BASE")}});
    }

    // Members are destroyed in reverse order, so the world and its figure manager go before the
    // directory that holds their archives; object must come last because its initialiser uses
    // world.
    TempDir dir;
    CTestWorld world{true};
    CTestObject* object = world.Create(1);
};

TEST_F(Object3DTest, ModelPartsGetTheirLinkDataAndRoles)
{
    OpenModels();
    std::vector<std::string> parts{"Base01", "crown", "eMpTy_a", "Leaves"};
    object->SetModel("tree", &parts, false);

    // "Leaves" is no part of the model: it is left out.
    ASSERT_EQ(object->GetParts().GetSize(), 3);
    CFigure* base = object->FindPart("Base01");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->m_PartFlags, PART_BASE | PART_ATTACHED);
    EXPECT_EQ(object->FindPart("crown")->m_PartFlags, PART_CROWN | PART_ATTACHED);
    EXPECT_EQ(object->FindPart("eMpTy_a")->m_PartFlags, PART_EMPTY | PART_CROWN | PART_ATTACHED);
    EXPECT_EQ(base->GetFigureOwner(), object);
    EXPECT_EQ(base->GetRefCount(), 1); // the object's; the figure manager registers it
    EXPECT_EQ(base->GetManager(), &world.figures);
    // The server's kind of world draws nothing: the figure has no half and no mesh, only bounds.
    EXPECT_FALSE(base->IsMeshLoaded());
    EXPECT_TRUE(object->GetState() & CObject3D::kFiguresPrepared);
    // The index comes from the list of requested names, not from the figures made, so "Leaves"
    // keeps its place 3 although it has no figure.
    EXPECT_EQ(object->FindPartIndex("Leaves"), 3);
    EXPECT_EQ(object->FindPartIndex("leaves"), -1);

    // Names are exact; only the role names ignore case.
    EXPECT_EQ(object->FindPart("base01"), nullptr);
    EXPECT_EQ(object->FindPartByPrefix("cr"), object->FindPart("crown"));
    EXPECT_EQ(object->FindPartByPrefix("CR"), nullptr);

    // Bounds of the three parts' boxes.
    EXPECT_EQ(object->boundsFlags, 3);
    EXPECT_NEAR(object->boundsCentre.z, 1.0f, 1e-5f);
    // The three boxes coincide, so their union has half extents of 1 on each axis and the radius
    // is its half diagonal, sqrt(1 + 1 + 1).
    EXPECT_NEAR(object->radius, std::sqrt(3.0f), 1e-4f);

    object->Done();
    EXPECT_EQ(object->GetParts().GetSize(), 0);
}

TEST_F(Object3DTest, WithoutNamesTheModelGivesItsParts)
{
    OpenModels();
    // An empty name list asks for the whole model, and the object then takes over the part names
    // in the model's order.
    std::vector<std::string> none;
    object->SetModel("tree", &none, false);
    EXPECT_EQ(object->GetParts().GetSize(), 3);
    EXPECT_EQ(object->GetPartNames(), (std::vector<std::string>{"Base01", "crown", "eMpTy_a"}));

    // A world without archives (the server's) makes no parts at all.
    CTestWorld bare{true};
    CTestObject* plain = bare.Create(1);
    plain->SetModel("tree", &none, false);
    EXPECT_EQ(plain->GetParts().GetSize(), 0);
    EXPECT_FALSE(plain->GetState() & CObject3D::kFiguresPrepared);
    // Gives back the reference that Create took, before bare destroys its managers.
    plain->Release();
}

TEST_F(Object3DTest, MorphParametersRebuildTheLinkOnlyWhenTheyChange)
{
    OpenModels();
    std::vector<std::string> parts{"Part"};
    object->SetModel("rock", &parts, false);
    // SetModel may already have built the link, so the count is taken after it and only builds
    // caused by the morph calls are compared.
    int builds = world.linkBuilds;
    // These equal the values the object already has, so no build follows; 0.25 differs and costs
    // exactly one.
    object->SetMorphParameters(0, 0, 0);
    EXPECT_EQ(world.linkBuilds, builds);
    object->SetMorphParameters(0.25f, 0, 0);
    EXPECT_EQ(world.linkBuilds, builds + 1);
    ASSERT_NE(object->GetLinkResource(), nullptr);
    EXPECT_EQ(object->GetLinkResource()->GetMorphParameters()[0], 0.25f);
}

TEST_F(Object3DTest, PendingPartsAndRemoval)
{
    CTestFigure pending("Pending");
    // The figure lives on the stack. The test's own reference keeps the count at 1 once the object
    // lets go, so it does not reach zero there.
    pending.AddRef();
    object->AddPendingPart(&pending);
    EXPECT_EQ(pending.GetRefCount(), 2);
    EXPECT_EQ(object->FindPart("Pending"), &pending);
    // The result is the number of parts removed: 1 while the figure is still pending, 0 once it is
    // gone.
    EXPECT_EQ(object->RemovePart(&pending), 1);
    EXPECT_EQ(pending.GetFigureOwner(), nullptr); // a pending part keeps its owner as it was
    EXPECT_EQ(pending.GetRefCount(), 1);
    EXPECT_EQ(object->RemovePart(&pending), 0);

    CTestFigure later("Later");
    later.AddRef();
    object->AddPendingPart(&later);
    // Preparing moves the figure from the pending list to the parts. The object's reference moves
    // with it, so the count stays at 2, and only now does the figure get its owner and the
    // prepared flag.
    object->PrepareFigures();
    ASSERT_EQ(object->GetParts().GetSize(), 1);
    EXPECT_EQ(object->GetPendingParts().GetSize(), 0);
    EXPECT_EQ(later.GetRefCount(), 2);
    EXPECT_EQ(later.GetFigureOwner(), object);
    EXPECT_TRUE(later.m_PartFlags & PART_PREPARED);
    EXPECT_TRUE(object->GetState() & CObject3D::kNonUnitFiguresPrepared);
    EXPECT_EQ(object->RemovePartByName("Later"), &later);
    EXPECT_EQ(later.GetFigureOwner(), nullptr);
    EXPECT_EQ(later.GetRefCount(), 1);
}

TEST_F(Object3DTest, AnimationSystemFollowsTheModel)
{
    OpenModels();
    auto* animation =
        static_cast<CAnimationSystem2*>(world.figures.RegisterInstant(TypeNumber(ObjectKind::AnimationSystem), -1));
    ASSERT_NE(animation, nullptr);
    object->SetAnimationSystem(animation);
    EXPECT_EQ(animation->GetAnimationOwner() != nullptr, true);
    EXPECT_EQ(animation->GetRefCount(), 1);

    // No SetModel came before: ComputeBounds reads the named model set itself and fills both the
    // node records and the part names.
    object->ComputeBounds("golem");
    // The skeleton of the model set: its nodes are the parts, each with its box.
    ASSERT_EQ(object->GetNodeRecords().size(), 3u);
    EXPECT_EQ(object->GetNodeRecords()[0].flags, PART_ATTACHED | PART_BASE);
    EXPECT_EQ(object->GetPartNames()[1], "arm");
    EXPECT_NEAR(object->GetNodeRecords()[1].boxHigh.z - object->GetNodeRecords()[1].boxLow.z, 2.0f, 1e-4f);
    EXPECT_EQ(object->boundsFlags, 3);

    object->ResetAnimation();
    EXPECT_EQ(animation->GetTime(), 0.0f);
    // Done drops the object's reference, so the test takes one of its own to be able to look at
    // the animation system afterwards.
    animation->AddRef();
    object->Done();
    EXPECT_EQ(animation->GetAnimationOwner(), nullptr);
    EXPECT_EQ(animation->GetRefCount(), 1);
    animation->Release();
}

TEST_F(Object3DTest, WideUnitsGetAUnitFootprint)
{
    CTestObject* unit = world.Create(50);
    // No model of this name exists and no archives are open, so the box comes from the object's
    // kind alone: one unit wide, from -0.5 to 0.5.
    unit->ComputeBounds("nothing");
    EXPECT_EQ(unit->boxLow.x, -0.5f);
    EXPECT_EQ(unit->boxHigh.y, 0.5f);
    // An object with no parts has no extent.
    object->UpdatePartBounds();
    EXPECT_EQ(object->radius, 0.0f);
    EXPECT_EQ(object->boundsFlags, 3);
}

TEST_F(Object3DTest, PartPositionTurnsTheOffset)
{
    CTestFigure part("p");
    part.m_LocalPosition = {1, 0, 0};
    object->m_LocalPosition = {10, 20, 30};
    // A quarter turn about z takes the offset (1, 0, 0) to (0, 1, 0); added to (10, 20, 30) it
    // gives (10, 21, 30).
    CQuaternion::SetAxisAngle(object->m_LocalOrientation, {0, 0, 1}, kQuarterTurn);
    CVector at = object->GetPartPosition(part);
    EXPECT_NEAR(at.x, 10.0f, 1e-6f);
    EXPECT_NEAR(at.y, 21.0f, 1e-6f);
    EXPECT_NEAR(at.z, 30.0f, 1e-6f);
}

TEST_F(Object3DTest, AttachedObjectsAreCountedOnce)
{
    CTestObject* rider = world.Create(1);
    // The count is read rather than assumed, because Create has already taken a reference.
    int32_t count = rider->GetRefCount();
    object->AttachObject(rider);
    object->AttachObject(rider);
    EXPECT_EQ(rider->GetRefCount(), count + 1);
    EXPECT_EQ(rider->GetParent(), object);
    // Map objects keep their attachments when references are dropped; Done lets them go.
    object->DropReferences();
    EXPECT_EQ(object->GetAttachments().size(), 1u);
    object->Done();
    EXPECT_EQ(rider->GetParent(), nullptr);
    EXPECT_EQ(rider->GetRefCount(), count);
}

TEST_F(Object3DTest, MissingFigureManagerIsFatal)
{
    // The switch outlasts this test, so it is set back at the end. EXPECT_THROW does not leave the
    // test on failure, so that line is still reached.
    SetFatalReportsThrow(true);
    // Made without a world or a manager, so LoadFigures has nowhere to get figures from.
    CTestObject loose;
    loose.Init();
    std::vector<std::string> none;
    EXPECT_THROW(loose.LoadFigures("m", none, false), CFatalReport);
    SetFatalReportsThrow(false);
}

// An animation database of the given entries (selector, chance).
std::vector<uint8_t> Database(std::initializer_list<std::pair<uint32_t, uint32_t>> entries, float a, float c, float b)
{
    // The buffer starts zeroed and only the fields the tests read are filled: the count at 4,
    // three speeds at 32, 36 and 40, and in each entry the name at 0, its index at 16, the
    // selector at 20 and the chance at 28. The speed parameters follow the order of the offsets,
    // hence a, c, b.
    std::vector<uint8_t> bytes(CAnimationDatabase::kHeaderSize + entries.size() * CAnimationEntry::kSize);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    put(4, static_cast<uint32_t>(entries.size()));
    std::memcpy(&bytes[32], &a, 4);
    std::memcpy(&bytes[36], &c, 4);
    std::memcpy(&bytes[40], &b, 4);
    size_t i = 0;
    for (auto [selector, chance] : entries) {
        size_t at = CAnimationDatabase::kHeaderSize + i * CAnimationEntry::kSize;
        std::snprintf(reinterpret_cast<char*>(&bytes[at]), 16, "anim%u", static_cast<unsigned>(i));
        put(at + 16, static_cast<uint32_t>(i));
        put(at + 20, selector);
        put(at + 28, chance);
        ++i;
    }
    return bytes;
}

TEST_F(Object3DTest, AnimationDatabaseLookups)
{
    // The test manager serves this resource under the model's name with ".adb" added, so the key
    // must match the "ogre" given to SetModel.
    world.objects.resources["ogre.adb"] = Database({{0x00040001, 0}, {0x00040007, 100}, {0x00080003, 0}, {0x00440000, 0}},
                                                   1.0f, 2.0f, 3.0f);
    object->SetModel("ogre", nullptr, false);
    EXPECT_EQ(object->GetAnimationSpeedScale(0.5f), 1.0f); // not a unit
    object->classId = ClassId::CUnit;
    EXPECT_EQ(object->GetAnimationSpeedScale(0.5f), 1.0f);
    EXPECT_EQ(object->GetAnimationSpeedScale(1.0f), 1.5f);

    // One candidate comes back whatever its chance.
    const uint8_t* only = object->PickAnimation(0x00080003);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(CAnimationEntry(only).GetName(), "anim2");
    // The low half asks for bits 1 and 2. Only anim1 has both, since 7 contains 3 while anim0's 1
    // does not.
    EXPECT_EQ(CAnimationEntry(object->PickAnimation(0x00040003)).GetName(), "anim1");
    // A low half of 0 matches only an entry whose low half is 0 too. anim3 has that, but its high
    // half 0x0044 is not 0x0004.
    EXPECT_EQ(object->PickAnimation(0x00040000), nullptr);
    // Several candidates: those below the chance draw drop out.
    CrtSrand(5);
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(object->PickAnimation(0x00040001), nullptr);
    EXPECT_EQ(CAnimationEntry(object->FindAnimationEntry(1)).GetName(), "anim3");
    EXPECT_EQ(object->FindAnimationEntry(2), nullptr);
    EXPECT_EQ(object->GetAnimationEntry(4), nullptr);
    // Here the low half is not compared, so anim2 with 0x00080003 is found; PickAnimation would
    // demand a low half of 0.
    EXPECT_EQ(CAnimationEntry(object->PickAnimationByKind(0x00080000)).GetName(), "anim2");
}

TEST(AnimationDatabase, CountIsBoundedByTheBytes)
{
    std::vector<uint8_t> bytes = Database({{1, 0}, {2, 0}}, 0, 0, 0);
    int32_t hostile = 0x7FFFFFFF;
    std::memcpy(&bytes[4], &hostile, 4);
    // The header claims 0x7FFFFFFF entries, but one byte short of two entries leaves room for only
    // one whole entry, so the count becomes 1 and index 1 yields null.
    CAnimationDatabase database(bytes.data(), static_cast<int>(bytes.size()) - 1);
    EXPECT_EQ(database.GetEntryCount(), 1);
    EXPECT_EQ(database.GetEntry(1), nullptr);
    CAnimationDatabase tiny(bytes.data(), 10);
    EXPECT_EQ(tiny.GetEntryCount(), 0);
    EXPECT_EQ(tiny.GetSpeedC(), 0.0f);
    // The first argument is the entry's selector, the second the one asked for: each low bit asked
    // for must be present in the entry, and asking for none accepts only an entry that has none.
    EXPECT_TRUE(AnimationSelectorMatches(0x00040007, 0x00040003));
    EXPECT_FALSE(AnimationSelectorMatches(0x00040001, 0x00040003));
    EXPECT_FALSE(AnimationSelectorMatches(0x00040001, 0x00040000));
    EXPECT_TRUE(AnimationSelectorMatches(0x00040000, 0x00040000));
}

} // namespace
