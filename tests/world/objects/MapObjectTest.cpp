/*
 * Checks a map object in test worlds: its change marks and ticks, the shape and freezing that
 * effects bring, its defence summary, its height over the ground and its save format. The fixture
 * gives each test a fresh server world with one object; a client world is added where the client
 * half is needed. The save tests share one filler whose values differ from the defaults, and they
 * depend on a fixed layout, 108 bytes for the half and then 103 for the object.
 */
#include "world/objects/MapObject.h"

#include <gtest/gtest.h>

#include <random>

#include "core/streams/MemoryStream.h"
#include "world/objects/ObjectFixtures.h"

namespace {

CMapObjectEffect Effect(uint8_t type, int32_t ticks = 10, float value = 0.0f)
{
    CMapObjectEffect effect;
    effect.type = type;
    effect.power = 3;
    effect.remainingTicks = ticks;
    effect.value = value;
    effect.furtherValue = 77;
    effect.flags = 0x5A;
    return effect;
}

class MapObjectTest : public ::testing::Test {
protected:
    CTestWorld world{true};
    CTestObject* object = world.Create(1);
};

TEST_F(MapObjectTest, InitGivesTheStartingState)
{
    EXPECT_EQ(object->factor, 1.0f);
    EXPECT_EQ(object->activityCountdown, 5);
    EXPECT_EQ(object->GetChangedTick(), -1);
    EXPECT_EQ(object->GetUpdateState().GetChannelCount(), 4);
    EXPECT_EQ(object->values[0], -1);
    EXPECT_NE(ServerHalf(object), nullptr);
    EXPECT_EQ(ServerHalf(object)->GetObject(), object);
    EXPECT_NE(object->GetHalf3D(), nullptr);
    EXPECT_EQ(object->GetHalf3D()->GetClassId(), ClassId::CObject3DServer);
}

TEST_F(MapObjectTest, SetChangedMarksTheChannelTheChangedBitAndTheTick)
{
    world.updateCounter = 41;
    // A negative channel leaves the dirty mask alone but still sets the changed bit and the tick;
    // channel n marks bit n, so 2 gives 0b100.
    object->SetChanged(-1);
    EXPECT_EQ(object->GetUpdateState().GetDirtyMask(), 0u);
    EXPECT_TRUE(object->GetState() & CMapObject::kChanged);
    EXPECT_EQ(object->GetChangedTick(), 41);
    object->SetChanged(2);
    EXPECT_EQ(object->GetUpdateState().GetDirtyMask(), 0b100u);

    // Not registered: no tick, the marks all the same.
    CTestObject loose;
    loose.Init();
    loose.SetChanged(3);
    EXPECT_EQ(loose.GetChangedTick(), -1);
    EXPECT_EQ(loose.GetUpdateState().GetDirtyMask(), 0b1000u);
}

TEST_F(MapObjectTest, ShapeEffectsGrowAndShrinkTheBaseShape)
{
    struct Case {
        std::vector<uint8_t> types;
        float base;
        int32_t kind;
        float expected[3];
    };
    // Type 29 adds 0.4 to the first and third value and type 30 takes 0.4 off, stopping at 0: 0.2
    // becomes 0, not -0.2. On kind 50 only the first value grows. After type 37 the middle value
    // follows as well, which makes 1.0 + 0.4 + 0.4 = 1.8 in all three.
    const Case cases[] = {
        {{29}, 1.0f, 1, {1.4f, 1.0f, 1.4f}},
        {{29, 30}, 1.0f, 1, {1.0f, 1.0f, 1.0f}},
        {{30}, 0.2f, 1, {0.0f, 0.2f, 0.0f}},
        {{29}, 1.0f, 50, {1.4f, 1.0f, 1.0f}},
        {{37, 29}, 1.0f, 1, {1.8f, 1.8f, 1.8f}},
        {{37, 30}, 1.0f, 1, {1.0f, 1.0f, 1.0f}},
        {{38}, 0.3f, 1, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        CTestObject* target = world.Create(c.kind);
        std::fill(std::begin(target->baseShape), std::end(target->baseShape), c.base);
        for (uint8_t type : c.types)
            target->AddEffect(Effect(type));
        const float* morph = target->GetMorphParameters();
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(morph[i], c.expected[i]) << int(c.types[0]) << " kind " << c.kind << " [" << i << "]";
        EXPECT_TRUE(target->GetUpdateState().GetDirtyMask() & 0b1010u);
        EXPECT_EQ(target->recalculations.back(), true);
    }
}

TEST_F(MapObjectTest, HoldingEffectsFreezeAndClearingThaws)
{
    // Type 3 causes a recalculation but no freeze, and passes false where a shape effect passes
    // true; type 25 freezes the object. frozenCalls logs each call, so clearing must add exactly
    // one false.
    object->AddEffect(Effect(3));
    EXPECT_TRUE(object->frozenCalls.empty());
    EXPECT_EQ(object->recalculations, std::vector<bool>{false});
    object->AddEffect(Effect(25));
    EXPECT_EQ(object->frozenCalls, std::vector<bool>{true});
    object->ClearEffects();
    EXPECT_EQ(object->frozenCalls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(object->GetEffects().empty());
}

TEST_F(MapObjectTest, EffectValuesAndQueries)
{
    // The value of a type is the largest one held, with 0 as its floor: -3.0 alone gives 0, and
    // adding 2.5 and 1.5 gives 2.5, neither the sum nor the latest.
    object->AddEffect(Effect(12, 5, -3.0f));
    EXPECT_EQ(object->GetEffectValue(12), 0.0f);
    object->AddEffect(Effect(12, 5, 2.5f));
    object->AddEffect(Effect(12, 5, 1.5f));
    EXPECT_EQ(object->GetEffectValue(12), 2.5f);
    EXPECT_EQ(object->GetEffectValue(13), 0.0f);
    EXPECT_EQ(object->HasEffect(12), 1);
    EXPECT_EQ(object->HasEffect(13), 0);
}

TEST_F(MapObjectTest, QuestStatesGoToTheHalf)
{
    CTestWorld client(false);
    CTestObject* shown = client.Create(1);
    // Exactly 0 and 1 map to states 0 and 1; the fraction and the negative value both end as state
    // 2.
    for (float value : {0.0f, 1.0f, 0.5f, -1.0f})
        shown->SetQuestState(value);
    EXPECT_EQ(ClientHalf(shown)->questStates, (std::vector<int>{0, 1, 2, 2}));
}

TEST_F(MapObjectTest, DefenceRecordFillsTheSummary)
{
    CDefenceRecord record;
    record.flags = 1;
    record.hitPoints = 10.5f; // halves round to even
    record.maxHitPoints = 11.5f;
    record.mana = -2.6f;
    record.maxMana = 40000.0f; // kept as its low 16 bits
    record.kinds[6].protection = 3.49f;
    world.updateCounter = 7;
    EXPECT_EQ(object->SetDefenceRecord(record), 1);
    EXPECT_EQ(object->GetUpdateState().GetDirtyMask(), 1u);
    EXPECT_EQ(object->GetChangedTick(), 7);
    EXPECT_EQ(object->SyncSummary(), 1);
    // Values go to the nearest whole number: 10.5 gives 10, 11.5 gives 12 and -2.6 gives -3. 40000
    // is beyond int16_t and wraps to 40000 - 65536 = -25536.
    EXPECT_EQ(object->summary.hitPoints, 10);
    EXPECT_EQ(object->summary.maxHitPoints, 12);
    EXPECT_EQ(object->summary.mana, -3);
    EXPECT_EQ(object->summary.maxMana, static_cast<int16_t>(40000 - 65536));
    EXPECT_EQ(object->summary.protection[6], 3);

    object->ClearDefenceFirstValues();
    EXPECT_EQ(ServerHalf(object)->defence.kinds[0].first, 0.0f);

    CTestWorld client(false);
    CTestObject* shown = client.Create(1);
    // A client object answers with the class id of its half instead of 1, so the result is not a
    // plain yes or no.
    EXPECT_EQ(shown->SetDefenceRecord(record), static_cast<int>(ClassId::CMapObjectClientSpecific));
    EXPECT_EQ(shown->SyncSummary(), 0);
}

TEST_F(MapObjectTest, EyePointAndFlightHeightStandOnTheGround)
{
    // With this slope the ground under x = 4 is at 2.0. The eye adds the object's own z of 1 and
    // the centre of its bounds; a flight height of 3 puts z at 2 + 3 = 5.
    world.groundSlope = 0.5f;
    object->m_LocalPosition = {4, 2, 1};
    object->boundsCentre = {0, 0, 1.5f};
    CVector eye = object->GetEyePoint();
    EXPECT_EQ(eye.z, 2.0f + 1.0f + 1.5f);
    object->SetFlightHeight(3.0f);
    EXPECT_EQ(object->m_LocalPosition.z, 5.0f);
    EXPECT_EQ(object->GetRadius(), 0.75f);
    EXPECT_EQ(object->GetKeyId(), -123);
    EXPECT_TRUE(object->BlocksPath());
}

// Save and load.

void FillForSave(CTestObject* object)
{
    ServerHalf(object)->defence.hitPoints = 17.0f;
    ServerHalf(object)->firstText = "first";
    ServerHalf(object)->texts = {"a", "bb", "ccc"};
    object->factor = 2.5f;
    object->m_LocalPosition = {1, 2, 3};
    object->m_LocalOrientation = {0.5f, 0.5f, 0.5f, 0.5f};
    object->SetMorphParameters(0.1f, 0.2f, 0.3f);
    // 70000 needs more than 16 bits, so a narrower counter in the save would show. Types 12 and 25
    // leave the morph values alone; a shape effect here would replace the 0.3 set above.
    object->AddEffect(Effect(12, 70000, 1.0f));
    object->AddEffect(Effect(25, 3));
    object->questName = "the quest";
    object->baseShape[1] = 0.75f;
    object->SetState(object->GetState() | CMapObject::kChanged | CMapObject::kMarked | 0x80000000);
}

TEST_F(MapObjectTest, SaveAndLoadKeepEverything)
{
    FillForSave(object);
    CMemoryStream saved;
    object->Save(saved);
    // The half: 88 + 6 + 1 + 4 + 2 + 3 + 4; the object: 4 + 12 + 16 + 1 + 12 + 4 + 2 x 14 + 4 + 10 + 12.
    EXPECT_EQ(saved.GetSize(), 108 + 103);

    CTestObject* loaded = world.Create(1);
    saved.Seek(0);
    loaded->Load(saved);
    ASSERT_TRUE(saved.IsOk());
    EXPECT_EQ(saved.GetPosition(), saved.GetSize());
    EXPECT_EQ(loaded->GetState(), object->GetState());
    EXPECT_EQ(loaded->factor, 2.5f);
    EXPECT_EQ(loaded->m_LocalOrientation.z, 0.5f);
    EXPECT_EQ(loaded->GetMorphParameters()[2], 0.3f);
    ASSERT_EQ(loaded->GetEffects().size(), 2u);
    CMapObjectEffect expected = Effect(12, 70000, 1.0f);
    expected.flags = 0; // not saved
    EXPECT_EQ(loaded->GetEffects()[0], expected);
    EXPECT_EQ(loaded->questName, "the quest");
    EXPECT_EQ(loaded->baseShape[1], 0.75f);
    EXPECT_EQ(ServerHalf(loaded)->texts, (std::vector<std::string>{"a", "bb", "ccc"}));
    EXPECT_EQ(ServerHalf(loaded)->defence.hitPoints, 17.0f);
}

TEST_F(MapObjectTest, BaseShapeIsReadFromVersion79)
{
    FillForSave(object);
    CMemoryStream saved;
    object->Save(saved);
    for (int32_t version : {78, 79}) {
        CMemoryStream stream;
        // A version-78 stream ends before the base shape.
        stream.Write(saved.GetBuffer(), saved.GetSize() - (version == 78 ? 12 : 0));
        stream.Seek(0);
        stream.SetVersion(version);
        CTestObject* loaded = world.Create(1);
        // 9.0 is a marker: the older version must leave it, the newer one must overwrite it with
        // 0.75.
        loaded->baseShape[1] = 9.0f;
        loaded->Load(stream);
        EXPECT_TRUE(stream.IsOk());
        EXPECT_EQ(stream.GetRemaining(), 0);
        EXPECT_EQ(loaded->baseShape[1], version == 78 ? 9.0f : 0.75f);
    }
}

TEST_F(MapObjectTest, CutAndHostileSavesAreRefusedWithoutChange)
{
    FillForSave(object);
    CMemoryStream saved;
    object->Save(saved);
    std::vector<uint8_t> bytes(saved.GetBuffer(), saved.GetBuffer() + saved.GetSize());

    // Tries each length from 0 to one byte short of the whole. Even when just the last byte is
    // missing, effects and factor keep their starting values, so Load cannot store these fields as
    // it reads them.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CMemoryStream stream;
        stream.Write(bytes.data(), static_cast<int>(cut));
        stream.Seek(0);
        CTestObject* loaded = world.Create(1);
        loaded->Load(stream);
        EXPECT_FALSE(stream.IsOk()) << cut;
        EXPECT_TRUE(loaded->GetEffects().empty()) << cut;
        EXPECT_EQ(loaded->factor, 1.0f) << cut;
    }

    // Counts that announce more than the save holds.
    const size_t textCount = 88 + 6 + 1;
    // The text count is at byte 95 and this one at 108 + 45 = 153. Both move when the save layout
    // changes.
    const size_t effectCount = 108 + 4 + 12 + 16 + 1 + 12;
    // 0x10000000 effects of 14 bytes come to 0xE0000000, which is negative as a 32-bit int, so a
    // size check made in 32 bits would let it pass.
    for (auto [offset, value] : {std::pair{textCount, 0x7FFFFFFF}, std::pair{textCount, -1},
                                 std::pair{effectCount, 0x10000000}, std::pair{effectCount, -5}}) {
        std::vector<uint8_t> hostile = bytes;
        for (int b = 0; b < 4; ++b)
            hostile[offset + static_cast<size_t>(b)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b));
        CMemoryStream stream;
        stream.Write(hostile.data(), static_cast<int>(hostile.size()));
        stream.Seek(0);
        CTestObject* loaded = world.Create(1);
        loaded->Load(stream);
        EXPECT_FALSE(stream.IsOk()) << offset;
        EXPECT_TRUE(loaded->GetEffects().empty());
        if (offset == textCount) {
            EXPECT_TRUE(ServerHalf(loaded)->texts.empty());
        }
    }
}

TEST_F(MapObjectTest, InstanceReferencesSaveAsKeys)
{
    CTestObject* target = world.Create(1, 500);
    CInstanceRef<CMapObject> reference;
    reference.Assign(target);
    CMemoryStream stream;
    SaveInstanceRef(reference, stream);
    CInstanceRef<CMapObject> empty;
    SaveInstanceRef(empty, stream);
    stream.WriteInt32(12345); // nobody's key
    stream.Seek(0);

    CInstanceRef<CMapObject> loaded;
    // Taken while reference already holds the target, so the changes below come from loaded alone.
    int32_t count = target->GetRefCount();
    LoadInstanceRef(loaded, stream, &world);
    EXPECT_EQ(loaded.Get(), target);
    EXPECT_EQ(target->GetRefCount(), count + 1);
    // Loading an empty reference must also let go of the old target, which brings the count back.
    LoadInstanceRef(loaded, stream, &world);
    EXPECT_EQ(loaded.Get(), nullptr);
    EXPECT_EQ(target->GetRefCount(), count);
    loaded.Assign(target);
    LoadInstanceRef(loaded, stream, &world);
    EXPECT_EQ(loaded.Get(), nullptr);
}

} // namespace
