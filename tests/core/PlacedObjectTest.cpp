/*
 * Pins down how a placed object combines its local placement with a parent, how the turning calls
 * change its heading, and how its placement goes to a file and back. The tests work on the
 * object's public position and orientation members and read the heading through Front, which takes
 * the front as the negated local Y axis. An untouched object therefore faces (0, -1, 0), and the
 * expected angles are measured from there.
 */
#include "core/objects/PlacedObject.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Fixed answers for the overrides let the tests create a CPlacedObject directly; no test calls
// Init or Done.
class CTestPlaced : public CPlacedObject {
public:
    int Init() override { return 1; }
    void Done() override {}
    const char* GetClassName() const override { return "CCamera"; }
    ClassId GetClassId() const override { return ClassId::CCamera; }
};

// With the identity orientation the local Y axis is (0, 1, 0), so the result is (0, -1, 0).
CVector Front(const CPlacedObject& object)
{
    CVector y;
    CQuaternion::GetAxisY(object.m_LocalOrientation, y);
    return y.Negated();
}

void ExpectVector(const CVector& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(PlacedObject, StartsUprightAtTheOrigin)
{
    CTestPlaced object;
    EXPECT_EQ(object.m_LocalOrientation.w, 1.0f);
    EXPECT_EQ(object.m_WorldOrientation.w, 1.0f);
    ExpectVector(object.m_LocalPosition, 0, 0, 0);
    EXPECT_EQ(object.GetClassId(), ClassId::CCamera);
}

TEST(PlacedObject, WorldPlacementTurnsTheLocalPositionByTheParent)
{
    CTestPlaced object;
    object.m_LocalPosition.Set(1, 0, 0);
    CQuaternion parent;
    // The quarter turn about Z carries the local (1, 0, 0) to (0, 1, 0); adding the parent's (10,
    // 20, 30) gives (10, 21, 30).
    CQuaternion::SetAngleAxis(parent, kQuarterTurn, CVector{0, 0, 1});
    object.UpdateWorldPlacement(parent, CVector{10, 20, 30});
    // The local orientation is still the identity, so the world orientation must equal the
    // parent's.
    EXPECT_NEAR(object.m_WorldOrientation.w, parent.w, 1e-6f);
    EXPECT_NEAR(object.m_WorldOrientation.z, parent.z, 1e-6f);
    ExpectVector(object.m_WorldPosition, 10, 21, 30);

    float matrix[16];
    object.GetWorldMatrix(matrix);
    // Elements 0 to 2 hold the turned X axis and 12 to 14 the translation, so each group of four
    // is one basis vector.
    ExpectVector(CVector{matrix[0], matrix[1], matrix[2]}, 0, 1, 0);  // X turned onto Y
    ExpectVector(CVector{matrix[12], matrix[13], matrix[14]}, 10, 21, 30);
    EXPECT_EQ(matrix[15], 1.0f);

    CTestPlaced copy;
    copy.CopyPlacement(object);
    // The copy has both positions without a call to UpdateWorldPlacement of its own.
    ExpectVector(copy.m_WorldPosition, 10, 21, 30);
    ExpectVector(copy.m_LocalPosition, 1, 0, 0);
}

TEST(PlacedObject, FaceDirectionPutsTheFrontOnTheDirection)
{
    CTestPlaced object;
    object.FaceDirection(CVector{1, 0, 0});
    ExpectVector(Front(object), 1, 0, 0);
    // The height of 5 is dropped and one call completes the turn, whereas TurnTowards covers only
    // part of the angle.
    object.FaceDirection(CVector{0, 1, 5});
    ExpectVector(Front(object), 0, 1, 0);
}

TEST(PlacedObject, TurnsAlongTheShortestArc)
{
    CTestPlaced object;
    CQuaternion before = object.m_LocalOrientation;
    object.TurnTowards(CVector{0, -3, 0});  // already the front
    EXPECT_EQ(object.m_LocalOrientation.w, before.w);
    object.TurnTowards(CVector{0, 1, 0});  // exactly opposite: the cross product vanishes
    EXPECT_EQ(object.m_LocalOrientation.w, before.w);

    object.TurnTowards(CVector{1, 0, 0});  // a tenth of a quarter turn
    CVector front = Front(object);
    // A front of (sin a, -cos a) makes this atan2 return a, the angle turned away from the
    // starting front.
    EXPECT_NEAR(std::atan2(front.x, -front.y), kQuarterTurn * 0.1f, 1e-5f);

    CTestPlaced level;
    level.FaceTowards(CVector{1, 0, 1});  // only the level part counts
    ExpectVector(Front(level), 1, 0, 0);
    // Straight up, straight down and zero leave nothing to normalise once the height is removed.
    for (const CVector& along : {CVector{0, 0, 2}, CVector{0, 0, -1}, CVector{0, 0, 0}}) {
        level.FaceTowards(along); // no level part: the heading stays
        ExpectVector(Front(level), 1, 0, 0);
        level.TurnTowardsLevel(along, true);
        ExpectVector(Front(level), 1, 0, 0);
    }
    level.FaceTowards(CVector{0, 1, 0}); // and the object still turns afterwards
    ExpectVector(Front(level), 0, 1, 0);
    CTestPlaced partial;
    // This call covers four tenths of the quarter turn, against one tenth for TurnTowards.
    partial.TurnTowardsLevel(CVector{1, 0, 0}, true);
    front = Front(partial);
    EXPECT_NEAR(std::atan2(front.x, -front.y), kQuarterTurn * 0.4f, 1e-5f);

    CTestPlaced tilted;
    tilted.AlignUpAxis(CVector{0, 1, 0});
    CVector up;
    CQuaternion::GetAxisZ(tilted.m_LocalOrientation, up);
    ExpectVector(up, 0, 1, 0);

    CTestPlaced rotated;
    // The axis length of 3 must not scale the angle: (0, -1, 0) turned a quarter about Z is (1, 0,
    // 0).
    rotated.Rotate(CVector{0, 0, 3}, kQuarterTurn);
    ExpectVector(Front(rotated), 1, 0, 0);
}

TEST(PlacedObject, PlacementFileRoundTripMovesTwentyEightBytes)
{
    CTestPlaced object;
    object.m_LocalPosition.Set(1.5f, -2.0f, 3.25f);
    CQuaternion::SetAngleAxis(object.m_LocalOrientation, 0.5f, CVector{1, 1, 0});
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(object.WritePlacement(file));
    // Three position floats and four orientation floats take 7 * 4 = 28 bytes.
    EXPECT_EQ(std::ftell(file), 28);
    unsigned char first[4];
    // C requires a repositioning call between writing and reading on the same stream.
    std::rewind(file);
    ASSERT_EQ(std::fread(first, 1, 4, file), 4u);
    EXPECT_EQ(first[3], 0x3F);  // 1.5f little-endian: 00 00 C0 3F
    EXPECT_EQ(first[2], 0xC0);
    std::rewind(file);
    CTestPlaced loaded;
    ASSERT_TRUE(loaded.ReadPlacement(file));
    EXPECT_EQ(std::ftell(file), 28);
    EXPECT_EQ(loaded.m_LocalPosition.z, 3.25f);
    EXPECT_EQ(loaded.m_LocalOrientation.x, object.m_LocalOrientation.x);
    // The file position is already at 28, the end, so a second record must fail.
    EXPECT_FALSE(loaded.ReadPlacement(file));  // nothing left
    std::fclose(file);
}

}  // namespace
