// The unit's wire and save forms byte for byte, for one case each: a round trip passes a mistake
// that the writer and the reader make alike (two fields swapped in both), these do not.
#include <gtest/gtest.h>

#include <cstring>

#include "world/units/UnitFixtures.h"

using namespace unit_fixtures;

namespace {

void Put32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(Bytes& bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
}

class UnitBytesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        world.players.push_back(&player);
        unit = world.CreateUnit(50, 4321);
        world.objects.ApplyPrototype(unit, "Guard");
        unit->SetVoicePrototype(2);
        unit->AddWeapon(world.items.CreateItemByName("sword"));    // kind word 0x10004
        unit->AddWeapon(world.items.CreateItemByName("bow"));      // 0x20004
        unit->EquipItem(world.items.CreateItemByName("helmet"));   // position 0, 0x30005
        unit->EquipItem(world.items.CreateItemByName("boots"));    // position 5, 0x40005
        unit->SetName("Bera");
        unit->SetSide(4);
        unit->SetHostileSides(0x12);
        unit->SetHostileFilter(0x10);
        unit->SetOwner(&player);
        unit->SetMovementModes(1, 3);
        unit->currentWeapon = 1;
        unit->previousWeapon = 0;
        unit->SetAnimMode(2);
        unit->SetMotionHeld(5);
        unit->moving = 1;
        unit->SetAnimationState(3, 254, 0x01020304, 1);
        unit->SetCommandFlag(0);
        for (int i = 0; i < CUnit::kPerceptionSize; ++i)
            unit->perception[i] = static_cast<uint8_t>(0xA0 + i);
    }

    // The content of channel n as the writer handed it to the coder (delta-coded values).
    Bytes Channel(int n) { return Content(unit->GetUpdateState().GetChannel(n).GetBaselineB()); }
    // What channel n sends (raw values go into it as they are).
    Bytes Sent(int n) { return Content(unit->GetUpdateState().GetChannel(n).GetOutputB()); }

    CTestPlayer player{7, 2};
    CTestInstallation installation;
    CUnitTestWorld world{true, installation};
    CUnit* unit = nullptr;
};

} // namespace

TEST_F(UnitBytesTest, ChannelsFourToThirteen)
{
    for (int n = CUnit::kChannelParams; n <= CUnit::kChannelCommand; ++n)
        unit->SetChanged(n);
    unit->WriteDeltaUpdate();

    Bytes summary(CUnitParamsSummary::kSize);
    unit->unitSummary.Write(summary.data());
    EXPECT_EQ(Channel(4), summary);

    Bytes items;
    for (uint32_t id : {0x10004u, 0x20004u, 0xFFFFFFFFu, 0xFFFFFFFFu})
        Put32(items, id);
    for (uint32_t id : {0x30005u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x40005u, 0xFFFFFFFFu})
        Put32(items, id);
    EXPECT_EQ(Channel(5), items);

    EXPECT_EQ(Channel(6), (Bytes{1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0}));
    // Bits 0-2 mode 2, bits 3-5 held 5, bit 6 dead 0, bit 7 moving 1.
    EXPECT_EQ(Channel(7), (Bytes{0x02 | 5 << 3 | 0x80}));
    EXPECT_EQ(Channel(8), (Bytes{3, 254, 0x04, 0x03, 0x02, 0x01, 1}));
    EXPECT_EQ(Sent(9), (Bytes{'B', 'e', 'r', 'a', 0})); // a raw string
    // The path goal begins with its type and its cell count (its bytes: the goal's own tests).
    ASSERT_GE(Channel(10).size(), 3u);
    EXPECT_EQ(Channel(10)[1], 0);
    EXPECT_EQ(Channel(10)[2], 0);
    // The masks ANDed, the side byte, the owner's key.
    EXPECT_EQ(Channel(11), (Bytes{0x10, 0, 0, 0, 4, 7, 0, 0, 0}));
    Bytes perception(unit->perception, unit->perception + CUnit::kPerceptionSize);
    EXPECT_EQ(Channel(12), perception);
    EXPECT_EQ(Channel(13), (Bytes{0, 0, 0, 0}));

    // Hidden equipment sends position 0 empty.
    unit->SetEquipmentSlot0Shown(false);
    unit->WriteDeltaUpdate();
    const Bytes hidden = Channel(5);
    ASSERT_EQ(hidden.size(), items.size());
    EXPECT_EQ(Bytes(hidden.begin() + 16, hidden.begin() + 20), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(UnitBytesTest, SaveBlockOfTheUnit)
{
    CMemoryStream mapPart;
    unit->CMapObject::Save(mapPart);
    CMemoryStream saved;
    unit->Save(saved);
    const Bytes all = Content(saved);
    const size_t start = static_cast<size_t>(mapPart.GetSize()); // the unit half saves nothing yet

    Bytes head;
    PutText(head, "Bera");
    Put32(head, 0x12);       // hostile sides
    Put32(head, 2);          // the owner's player id
    Put32(head, 4);          // side
    head.push_back(3);       // animation entry
    head.push_back(254);     // next entry
    Put32(head, 0x01020304); // start tick
    Put32(head, 2);          // animation mode
    Put32(head, 5);          // motion held
    Put32(head, 1);          // movement mode
    Put32(head, 3);          // wanted movement mode
    Put32(head, 1);          // current weapon
    Put32(head, 0);          // previous weapon
    Put32(head, 0);          // dead
    Put32(head, 1);          // moving
    ASSERT_GE(all.size(), start + head.size());
    EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(start),
                    all.begin() + static_cast<std::ptrdiff_t>(start + head.size())),
              head);

    // After the motion, counted from the end.
    Bytes tail;
    uint32_t bits;
    std::memcpy(&bits, &unit->flightHeight, 4);
    Put32(tail, bits);
    Put32(tail, static_cast<uint32_t>(unit->movementClass));
    std::memcpy(&bits, &unit->collisionRadius, 4);
    Put32(tail, bits);
    Put32(tail, 1); // the current weapon once more
    const int32_t sword = unit->weapons[0].GetKey();
    const int32_t bow = unit->weapons[1].GetKey();
    for (int32_t key : {sword, bow, -1, -1})
        Put32(tail, static_cast<uint32_t>(key));
    for (int i = 0; i < CUnit::kQuickSlots + CUnit::kSpellSlots; ++i)
        Put32(tail, 0xFFFFFFFFu);
    for (int i = 0; i < CUnit::kEquipmentPositions; ++i)
        Put32(tail, static_cast<uint32_t>(unit->equipment[i].GetKey()));
    tail.insert(tail.end(), unit->perception, unit->perception + CUnit::kPerceptionSize);
    Put32(tail, 0x10); // hostile filter
    Put32(tail, 0);    // no listed items
    std::memcpy(&bits, &unit->clearance, 4);
    Put32(tail, bits);
    Put32(tail, 0); // command flag
    PutText(tail, "Guard");
    PutText(tail, "Wolf");
    ASSERT_GE(all.size(), start + head.size() + tail.size());
    EXPECT_EQ(Bytes(all.end() - static_cast<std::ptrdiff_t>(tail.size()), all.end()), tail);
}
