/*
 * Checks the server half of a map object through a small test object in a server world. Damage,
 * expiring effects and saves go in through the object or the half, and the results are read from
 * the defence record, the effect list and the object's update state. Since the two share one life
 * and one save, several tests look at both after a single call. The stream tests also fix the
 * record's byte layout and demand that a load cut short changes nothing.
 */
#include "world/objects/MapObjectServer.h"

#include <gtest/gtest.h>

#include "core/streams/MemoryStream.h"
#include "world/objects/ObjectFixtures.h"

namespace {

class MapObjectServerTest : public ::testing::Test {
protected:
    // The members are built in this order, each from the one before: the world creates the object,
    // and the half is looked up in it.
    CTestWorld world{true};
    CTestObject* object = world.Create(1);
    CMapObjectServer* half = ServerHalf(object);
};

TEST_F(MapObjectServerTest, DeadByRoundedHitPoints)
{
    struct Case {
        float hitPoints;
        bool dead;
    };
    // Halves round to the even number: 0.5 becomes 0 and counts as dead, 1.5 becomes 2 and lives.
    // The 40000 lies above the range of a signed 16-bit number, where a narrowed value would turn
    // negative and look dead.
    for (const Case& c : {Case{0.4f, true}, Case{0.6f, false}, Case{-0.4f, true}, Case{0.5f, true}, Case{1.5f, false},
                          Case{40000.0f, false}}) {
        half->defence.hitPoints = c.hitPoints;
        EXPECT_EQ(half->IsDead(), c.dead) << c.hitPoints;
        EXPECT_EQ(object->IsDead(), c.dead) << c.hitPoints;
    }
}

TEST_F(MapObjectServerTest, DamageStopsAtTheFloor)
{
    half->defence.maxHitPoints = 100.0f;
    half->defence.hitPoints = 100.0f;
    CDamageRecord blow;
    for (float& amount : blow.amounts)
        amount = 0.0f;
    blow.amounts[kDamageCrushing] = 1.0f;
    // The blow would take 100 down to -700, but the floor is minus five times the maximum, so the
    // hit points stop at -500.
    blow.power = 800.0f;
    world.updateCounter = 3;
    EXPECT_EQ(half->ApplyDamage(blow), 1);
    EXPECT_EQ(half->defence.hitPoints, -500.0f);
    EXPECT_FALSE(half->IsDestroyed());
    // Damage marks channel 0 as changed and stamps the object with the world's update counter, set
    // to 3 above.
    EXPECT_EQ(object->GetUpdateState().GetDirtyMask(), 1u);
    EXPECT_EQ(object->GetChangedTick(), 3);
    blow.power = 1.0f;
    half->ApplyDamage(blow);
    EXPECT_EQ(half->defence.hitPoints, -500.0f);
    EXPECT_FALSE(object->GetState() & CMapObject::kDestroyed);

    // No maximum: the floor is 0.
    half->defence.maxHitPoints = 0.0f;
    // Four blows of 1 against 3 hit points: 2, 1, 0, and the last one changes nothing.
    half->defence.hitPoints = 3.0f;
    half->ApplyDamage(blow);
    half->ApplyDamage(blow);
    half->ApplyDamage(blow);
    half->ApplyDamage(blow);
    EXPECT_EQ(half->defence.hitPoints, 0.0f);

    // The overwhelming blow takes every kind; a protected kind loses only what passes it.
    half->defence.maxHitPoints = 100.0f;
    half->defence.hitPoints = 50.0f;
    CDamageRecord mixed;
    mixed.power = 10.0f;
    for (float& amount : mixed.amounts)
        amount = 0.0f;
    mixed.amounts[kDamageImpaling] = 0.5f; // 5, stopped by protection 6
    mixed.amounts[kDamageThermal] = 1.0f;  // 10, protection 4 lets 6 through
    half->defence.kinds[kDamageImpaling].protection = 6.0f;
    half->defence.kinds[kDamageThermal].protection = 4.0f;
    // Each kind is reduced by its own protection and cannot fall below zero: 5 against 6 gives 0,
    // not a gain of 1, and 10 against 4 gives 6, so 50 becomes 44.
    half->ApplyDamage(mixed);
    EXPECT_EQ(half->defence.hitPoints, 44.0f);
}

TEST_F(MapObjectServerTest, EffectsExpireAndHoldingEndsWithTheLast)
{
    auto effect = [](uint8_t type, int32_t ticks) {
        CMapObjectEffect e;
        e.type = type;
        e.remainingTicks = ticks;
        return e;
    };
    // Types 25 and 28 both hold the object, while 3 does not. Their lifetimes are staggered so
    // that the holding effects run out one at a time.
    object->AddEffect(effect(25, 1));
    object->AddEffect(effect(25, 2));
    object->AddEffect(effect(3, 0));
    object->AddEffect(effect(28, 3));
    // Adding the effects has already left its traces. The recorded calls are cleared and the state
    // is packed, so that what is checked below comes from Segment alone.
    object->frozenCalls.clear();
    object->GetUpdateState().SetDeltaMode(false);
    object->GetUpdateState().Pack();

    object->Segment(); // the first 25 and the 3 go; 28 remains
    // The survivors are the second 25, down from 2 ticks to 1, and the 28, down from 3 to 2. An
    // effect added with 0 ticks goes in the first segment too.
    ASSERT_EQ(object->GetEffects().size(), 2u);
    EXPECT_EQ(object->GetEffects()[0].remainingTicks, 1);
    EXPECT_TRUE(object->frozenCalls.empty());
    EXPECT_EQ(object->GetUpdateState().GetDirtyMask(), 0b1000u);

    object->Segment(); // the second 25 goes, 28 still holds
    EXPECT_TRUE(object->frozenCalls.empty());
    object->Segment(); // the 28 goes: thawed once
    EXPECT_EQ(object->frozenCalls, std::vector<bool>{false});
    EXPECT_TRUE(object->GetEffects().empty());
}

TEST_F(MapObjectServerTest, ShapeEffectExpiryRestoresTheShape)
{
    std::fill(std::begin(object->baseShape), std::end(object->baseShape), 1.0f);
    CMapObjectEffect grow;
    grow.type = 29;
    grow.remainingTicks = 1;
    object->AddEffect(grow);
    // The effect scales the shape from 1 to 1.4; when its single tick is over the value must be
    // exactly that of the base shape again.
    EXPECT_FLOAT_EQ(object->GetMorphParameters()[0], 1.4f);
    object->Segment();
    EXPECT_EQ(object->GetMorphParameters()[0], 1.0f);
    EXPECT_EQ(object->recalculations.back(), true);
}

TEST_F(MapObjectServerTest, DefenceRecordIs88LittleEndianBytes)
{
    CDefenceRecord record;
    record.flags = 0x01020304;
    record.regenerationTick = 7;
    record.hitPoints = 1.0f;
    record.kinds[6].protection = -2.0f;
    CMemoryStream stream;
    record.Write(stream);
    ASSERT_EQ(stream.GetSize(), CDefenceRecord::kSize);
    // The flags start at byte 0, the tick at 4 and the hit points at 8. The highest byte of a
    // float comes last, so the 0x3F of 1.0f is found at 11 and the 0xC0 of -2.0f in the final
    // byte, 87.
    const uint8_t* b = stream.GetBuffer();
    EXPECT_EQ(b[0], 0x04);
    EXPECT_EQ(b[4], 7);
    EXPECT_EQ(b[11], 0x3F); // 1.0f at offset 8
    EXPECT_EQ(b[87], 0xC0); // -2.0f at offset 84
    stream.Seek(0);
    CDefenceRecord read;
    ASSERT_TRUE(read.Read(stream));
    EXPECT_EQ(read.kinds[6].protection, -2.0f);
    // Clear empties the values but keeps the flags.
    read.Clear();
    EXPECT_EQ(read.flags, 0x01020304);
    EXPECT_EQ(read.hitPoints, 0.0f);

    CMemoryStream shortStream;
    // One byte short of the full 88: the read must fail as a whole and not fill in the fields it
    // did get.
    shortStream.Write(b, 87);
    shortStream.Seek(0);
    CDefenceRecord untouched;
    untouched.hitPoints = 9.0f;
    EXPECT_FALSE(untouched.Read(shortStream));
    EXPECT_EQ(untouched.hitPoints, 9.0f);
}

TEST_F(MapObjectServerTest, TextListLoadsInOrderAndInitClearsTheRecord)
{
    half->firstText = "one";
    half->secondText = "two";
    half->texts = {"x", "y", "z"};
    half->defence.flags = 1;
    half->defence.hitPoints = 5.0f;
    CMemoryStream stream;
    half->Save(stream);
    stream.Seek(0);
    CTestObject* other = world.Create(1);
    ServerHalf(other)->Load(stream);
    EXPECT_EQ(ServerHalf(other)->texts, (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(ServerHalf(other)->secondText, "two");

    // Init clears the values but not the flags, and lets go of the object. The texts are dropped
    // by Done.
    half->Init();
    EXPECT_EQ(half->defence.hitPoints, 0.0f);
    EXPECT_EQ(half->defence.flags, 1);
    EXPECT_EQ(half->GetObject(), nullptr);
    half->Done();
    EXPECT_TRUE(half->texts.empty());
}

// The object's save holds the half's part first: a stream cut anywhere after it leaves the half
// (defence record, texts) and the object as they were.
TEST_F(MapObjectServerTest, ACutSaveChangesNeitherTheObjectNorItsHalf)
{
    half->firstText = "saved";
    half->texts = {"a", "b"};
    half->defence.hitPoints = 5.0f;
    object->m_LocalPosition = {1.0f, 2.0f, 3.0f};
    object->questName = "quest";
    CMemoryStream saved;
    object->Save(saved);
    const int size = saved.GetSize();

    CTestObject* other = world.Create(1);
    CMapObjectServer* otherHalf = ServerHalf(other);
    otherHalf->firstText = "kept";
    otherHalf->defence.hitPoints = 9.0f;
    // Tries each length short of the full one, from an empty stream up to one missing byte. The
    // same object takes all the loads, so a change slipping through at one length would also show
    // at the next.
    for (int length = 0; length < size; ++length) {
        SCOPED_TRACE(length);
        CMemoryStream cut;
        cut.Write(saved.GetBuffer(), length);
        cut.Seek(0);
        other->Load(cut);
        EXPECT_FALSE(cut.IsOk());
        EXPECT_EQ(otherHalf->firstText, "kept");
        EXPECT_EQ(otherHalf->defence.hitPoints, 9.0f);
        EXPECT_TRUE(otherHalf->texts.empty());
        EXPECT_EQ(other->m_LocalPosition.x, 0.0f);
        EXPECT_EQ(other->questName, "");
    }
    // The failed loads must not spoil the object for later: the complete save still loads into it,
    // half and object alike.
    saved.Seek(0);
    other->Load(saved);
    ASSERT_TRUE(saved.IsOk());
    EXPECT_EQ(otherHalf->firstText, "saved");
    EXPECT_EQ(otherHalf->texts, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(other->m_LocalPosition.z, 3.0f);
    EXPECT_EQ(other->questName, "quest");
}

} // namespace
