// A unit's save: the round trip with items, owner, motion and prototypes; the older formats that
// stop early or carry one prototype name; cut and damaged saves; and the appearance block of units.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

#include "core/streams/DataStream.h"
#include "world/objects/MapObjectServer.h"
#include "world/units/MapObjectLookSource.h"
#include "world/units/UnitFixtures.h"

using namespace unit_fixtures;

namespace {

class UnitSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        world.players.push_back(&player);
        unit = world.CreateUnit(50);
        world.objects.ApplyPrototype(unit, "Guard");
        world.objects.EquipFromPrototype(unit, "Guard");
        unit->SetVoicePrototype(2);
        unit->SetName("Bera");
        unit->SetSide(4);
        unit->SetHostileSides(0x12);
        unit->SetHostileFilter(0x10);
        unit->SetOwner(&player);
        unit->SetMovementModes(1, 3);
        unit->SetAnimationState(3, 254, 17, 0);
        unit->SetCommandFlag(0);
        unit->AddInventoryItem(world.items.CreateItemByName("boots"));
        unit->perception[19] = 0x5A;
        unit->m_LocalPosition = {10.0f, 12.0f, 0.0f};
        CPathGoal& goal = ServerUnitHalf(unit)->GetPathGoal();
        goal.Set(unit->m_LocalPosition, {0.0f, 1.0f, 0.0f}, 5);
        goal.SetRoute(26.5f, 30.5f);
        for (int16_t i = 0; i < 6; ++i)
            goal.cells.push_back({static_cast<int16_t>(20 + i), static_cast<int16_t>(24 + i), 512, 0});
        unit->RestartMotion();
    }

    Bytes Save() const
    {
        CMemoryStream stream;
        unit->Save(stream);
        return StreamBytes(stream);
    }
    // The server half's part as a stream of the version holds it.
    Bytes HalfPart(int32_t version = CDataStream::kCurrentVersion) const
    {
        CMemoryStream stream;
        ServerUnitHalf(unit)->SaveFormat(stream, version);
        return StreamBytes(stream);
    }
    // The save with the half's part of an older version in place of the current one.
    Bytes WithHalfOf(Bytes bytes, int32_t version) const
    {
        const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(MapObjectPartSize());
        const Bytes old = HalfPart(version);
        bytes.erase(at, at + static_cast<std::ptrdiff_t>(HalfPart().size()));
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(MapObjectPartSize()), old.begin(), old.end());
        return bytes;
    }
    // The map object's part alone, whose last 12 bytes (the base shape) older formats lack.
    size_t MapObjectPartSize() const
    {
        CMemoryStream stream;
        unit->CMapObject::Save(stream);
        return static_cast<size_t>(stream.GetSize());
    }

    // Loads into a fresh unit; answers whether the stream stayed whole.
    bool Load(CUnit* into, const Bytes& bytes, int32_t version = CDataStream::kCurrentVersion)
    {
        CMemoryStream stream;
        if (!bytes.empty())
            stream.Write(bytes.data(), static_cast<int>(bytes.size()));
        stream.Seek(0);
        stream.SetVersion(version);
        into->Load(stream);
        return stream.IsOk();
    }

    // Players outlive the worlds whose units they own.
    CTestPlayer player{7, 2};
    CTestInstallation installation;
    CUnitTestWorld world{true, installation};
    CUnit* unit = nullptr;
};

} // namespace

TEST_F(UnitSaveTest, RoundTripKeepsEverySavedField)
{
    Bytes bytes = Save();
    CUnit* copy = world.CreateUnit(50);
    ASSERT_TRUE(Load(copy, bytes));
    EXPECT_STREQ(copy->GetName(), "Bera");
    EXPECT_EQ(copy->side, 4);
    EXPECT_EQ(copy->hostileSides, 0x12u);
    EXPECT_EQ(copy->hostileFilter, 0x10u);
    EXPECT_EQ(copy->GetOwnerPlayer(), &player);
    EXPECT_EQ(player.units.size(), 2u);
    EXPECT_EQ(copy->movementMode, 1);
    EXPECT_EQ(copy->wantedMovementMode, 3);
    EXPECT_EQ(copy->animEntry, 3);
    EXPECT_EQ(copy->nextAnimEntry, 254);
    EXPECT_EQ(copy->animStartTick, 17);
    EXPECT_EQ(copy->commandFlag, 0);
    EXPECT_EQ(copy->perception[19], 0x5A);
    EXPECT_EQ(copy->GetUserValue(), 1);
    EXPECT_EQ(copy->voicePrototype, 2);
    EXPECT_EQ(copy->m_LocalPosition.y, 12.0f);
    // Items come back by key, each with one more count.
    for (int i = 0; i < CUnit::kEquipmentPositions; ++i)
        EXPECT_EQ(copy->equipment[i].Get(), unit->equipment[i].Get()) << i;
    EXPECT_EQ(copy->weapons[0].Get(), unit->weapons[0].Get());
    EXPECT_EQ(copy->spells[1].Get(), unit->spells[1].Get());
    EXPECT_EQ(unit->spells[1]->GetRefCount(), 2);
    ASSERT_EQ(copy->GetInventory().size(), 1u);
    EXPECT_EQ(copy->GetInventory()[0].Get(), unit->GetInventory()[0].Get());
    // The motion is saved whole: the loaded unit walks the same steps.
    ASSERT_EQ(copy->motion.GetSteps().size(), unit->motion.GetSteps().size());
    for (size_t i = 0; i < copy->motion.GetSteps().size(); ++i)
        EXPECT_EQ(copy->motion.GetSteps()[i].x, unit->motion.GetSteps()[i].x);
    EXPECT_EQ(Save().size(), bytes.size());
}

// The unit's part of the save byte for byte (after the map object's and the unit half's parts): a
// round trip passes two fields that the writer and the reader swap alike.
TEST_F(UnitSaveTest, SaveBlockByteForByte)
{
    unit->currentWeapon = 1;
    unit->previousWeapon = 0;
    unit->SetAnimMode(2);
    unit->SetMotionHeld(5);
    unit->moving = 1;
    unit->SetAnimationState(3, 254, 0x01020304, 0);
    const Bytes all = Save();
    const size_t start = MapObjectPartSize() + HalfPart().size();
    auto put32 = [](Bytes& bytes, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto putFloat = [&put32](Bytes& bytes, float value) { put32(bytes, std::bit_cast<uint32_t>(value)); };
    auto putText = [](Bytes& bytes, const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text) + 1); };

    Bytes head;
    putText(head, "Bera");
    for (uint32_t value : {0x12u /*hostile sides*/, 2u /*owner's player id*/, 4u /*side*/})
        put32(head, value);
    head.push_back(3);   // animation entry
    head.push_back(254); // next entry
    // Start tick, animation mode, motion held, movement modes, current and previous weapon, dead,
    // moving.
    for (uint32_t value : {0x01020304u, 2u, 5u, 1u, 3u, 1u, 0u, 0u, 1u})
        put32(head, value);
    ASSERT_GE(all.size(), start + head.size());
    EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(start),
                    all.begin() + static_cast<std::ptrdiff_t>(start + head.size())),
              head);

    // After the motion, counted from the end.
    Bytes tail;
    putFloat(tail, unit->flightHeight);
    put32(tail, static_cast<uint32_t>(unit->movementClass));
    putFloat(tail, unit->collisionRadius);
    put32(tail, 1); // the current weapon once more
    auto putKeys = [&](const CInstanceRef<CUnitItem>* slots, int count) {
        for (int i = 0; i < count; ++i)
            put32(tail, static_cast<uint32_t>(slots[i].GetKey()));
    };
    putKeys(unit->weapons, CUnit::kWeaponSlots);
    putKeys(unit->quickItems, CUnit::kQuickSlots);
    putKeys(unit->spells, CUnit::kSpellSlots);
    putKeys(unit->equipment, CUnit::kEquipmentPositions);
    tail.insert(tail.end(), unit->perception, unit->perception + CUnit::kPerceptionSize);
    put32(tail, 0x10); // hostile filter
    put32(tail, 1);    // one listed item
    put32(tail, static_cast<uint32_t>(unit->GetInventory()[0].GetKey()));
    putFloat(tail, unit->clearance);
    put32(tail, 0); // command flag
    putText(tail, "Guard");
    putText(tail, "Wolf");
    ASSERT_GE(all.size(), start + head.size() + tail.size());
    EXPECT_EQ(Bytes(all.end() - static_cast<std::ptrdiff_t>(tail.size()), all.end()), tail);
    EXPECT_EQ(unit->weapons[0].GetKey() != -1 && unit->spells[1].GetKey() != -1, true); // the keys are items'
}

TEST_F(UnitSaveTest, OlderFormatsStopEarlyAndKeepWhatTheyDoNotCarry)
{
    const Bytes current = Save();
    Bytes bytes;
    size_t mapPart = MapObjectPartSize();
    const size_t names = std::string("Guard").size() + 1 + std::string("Wolf").size() + 1;
    // Before version 79 the map object has no base shape.
    auto older = [&](size_t cutFromEnd) {
        Bytes old(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(cutFromEnd));
        old.erase(old.begin() + static_cast<std::ptrdiff_t>(mapPart) - 12, old.begin() + static_cast<std::ptrdiff_t>(mapPart));
        return old;
    };
    struct Case {
        int32_t version;
        size_t cut;
        int32_t commandFlag;
        int32_t userValue;
        int32_t voice;
    };
    const Case cases[] = {
        {72, 4 + names, 1, 99, -1},
        {76, names, 0, 99, -1},
        {78, std::string("Wolf").size() + 1, 0, 1, 1}, // one name: the voice is found by the main name
        {105, std::string("Wolf").size() + 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        bytes = WithHalfOf(current, c.version);
        CUnit* copy = world.CreateUnit(50);
        copy->SetUserValue(99);
        Bytes old = c.version < 79 ? older(c.cut) : Bytes(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(c.cut));
        ASSERT_TRUE(Load(copy, old, c.version));
        EXPECT_STREQ(copy->GetName(), "Bera");
        EXPECT_EQ(copy->clearance, unit->clearance);
        EXPECT_EQ(copy->commandFlag, c.commandFlag);
        EXPECT_EQ(copy->GetUserValue(), c.userValue);
        EXPECT_EQ(copy->voicePrototype, c.voice);
    }
}

TEST_F(UnitSaveTest, OwnersResolveOnlyInTheServerWorld)
{
    Bytes bytes = Save();
    // A world with the same halves that is not the server world.
    CUnitTestWorld other(true, installation);
    other.reportsServer = false;
    other.players.push_back(&player);
    CUnit* copy = other.CreateUnit(50);
    ASSERT_TRUE(Load(copy, bytes));
    EXPECT_FALSE(copy->HasOwner());
    // Items the world does not hold load as empty slots.
    EXPECT_FALSE(copy->weapons[0]);
}

TEST_F(UnitSaveTest, CutAndDamagedSavesAreRefusedWithoutChange)
{
    Bytes bytes = Save();
    CUnit* copy = world.CreateUnit(50);
    copy->SetName("kept");
    copy->m_LocalPosition = {5.0f, 6.0f, 7.0f};
    auto* half = dynamic_cast<CMapObjectServer*>(copy->GetMapHalf());
    ASSERT_NE(half, nullptr);
    half->defence.maxHitPoints = 321.0f;
    // Every cut is refused, and nothing of the unit changes: its own fields, the map object's and
    // its half's.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(Load(copy, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length))));
        EXPECT_STREQ(copy->GetName(), "kept");
        EXPECT_EQ(copy->m_LocalPosition.x, 5.0f);
        EXPECT_EQ(half->defence.maxHitPoints, 321.0f);
    }
    // A listed-item count of any size: found at the end of the fixed part, before the two names.
    const size_t names = std::string("Guard").size() + 1 + std::string("Wolf").size() + 1;
    const size_t countAt = bytes.size() - names - 4 /*command flag*/ - 4 /*clearance*/ - 4 /*one key*/ - 4;
    ASSERT_EQ(bytes[countAt], 1);
    for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x40000000u, 6u}) {
        SCOPED_TRACE(count);
        Bytes damaged = bytes;
        for (int b = 0; b < 4; ++b)
            damaged[countAt + b] = static_cast<uint8_t>(count >> (8 * b));
        EXPECT_FALSE(Load(copy, damaged));
        EXPECT_STREQ(copy->GetName(), "kept");
    }
}

TEST_F(UnitSaveTest, MutatedSavesNeverCrash)
{
    Bytes bytes = Save();
    std::mt19937 random(77);
    for (int round = 0; round < 300; ++round) {
        Bytes mutated = bytes;
        int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i)
            mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
        CUnit* copy = world.CreateUnit(50);
        Load(copy, mutated);
        copy->Release();
    }
}

TEST_F(UnitSaveTest, AppearanceBlockCarriesUnitsWithTheirItems)
{
    CUnit* twin = world.CreateUnit(50);
    world.objects.ApplyPrototype(twin, "Guard");
    world.objects.EquipFromPrototype(twin, "Guard");
    CUnit* wolf = world.CreateUnit(52);
    world.objects.ApplyPrototype(wolf, "Wolf");
    CUnitAppearanceRegistry registry({100, 100, 100});
    for (CUnit* u : {unit, twin, wolf})
        registry.Add(CMapObjectLookSource(*u));
    CMemoryStream stream;
    registry.Write(stream);
    stream.Seek(0);
    std::vector<CMorphedUnitLook> withMorph;
    std::vector<CUnitLook> withoutMorph;
    ASSERT_TRUE(CUnitAppearanceRegistry::Read(stream, withMorph, withoutMorph));
    ASSERT_EQ(withoutMorph.size(), 2u);
    const CUnitLook& guard = withoutMorph[0].prototype == 1 ? withoutMorph[0] : withoutMorph[1];
    EXPECT_EQ(guard.objectKey, -1); // met twice
    ASSERT_EQ(guard.equipment.size(), 7u);
    EXPECT_EQ(guard.equipment[0], 0x30005);
    ASSERT_EQ(guard.weapons.size(), 4u);
    EXPECT_EQ(guard.weapons[0], 0x10004);
    const CUnitLook& beast = withoutMorph[0].prototype == 2 ? withoutMorph[0] : withoutMorph[1];
    EXPECT_EQ(beast.objectKey, wolf->GetKey());
    EXPECT_TRUE(beast.equipment.empty());
    EXPECT_EQ(withMorph.size(), 2u);
}
