// The unit object on its own: item slots and their counts, broken items, path limits, eye heights,
// metrics, sides, and hostile update blocks.
#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <random>

#include "runtime/GameRules.h"
#include "world/units/SceneModelUnit.h"
#include "world/units/UnitFixtures.h"

using namespace unit_fixtures;

namespace {

// SetUp stops a test before its body when the installation did not load, because a fatal assertion
// there makes gtest skip the body. The tests start from this one world built with true; those that
// need a receiving side build a second one with false.
class UnitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(installation.loaded); }

    // The cast is unchecked, so it relies on this world's item factory making nothing but
    // CTestItem. A new item carries no count of its own until a slot or a reference takes one.
    CTestItem* Item(const char* name) { return static_cast<CTestItem*>(world.items.CreateItemByName(name)); }

    // Members are destroyed in reverse order, so the world and its units go first, while the
    // player that owns them and the installation the world was given still exist.
    CTestPlayer player{7, 2};
    CTestInstallation installation;
    CUnitTestWorld world{true, installation};
};

} // namespace

// AddWeapon answers the slot index for a newly held item, 1 for one already held and -1 when the
// four slots are full. The 1 is therefore ambiguous: b gets it as an index, c on its second call
// as "already held".
TEST_F(UnitTest, WeaponSlotsAnswerTheirIndexOrOneOrMinusOne)
{
    CUnit* unit = world.CreateUnit(50);
    CTestItem* a = Item("sword");
    CTestItem* b = Item("sword");
    CTestItem* c = Item("bow");
    EXPECT_EQ(unit->AddWeapon(nullptr), 0);
    EXPECT_EQ(unit->AddWeapon(a), 0);
    EXPECT_EQ(unit->AddWeapon(b), 1);
    EXPECT_EQ(unit->AddWeapon(c), 2);
    EXPECT_EQ(unit->AddWeapon(c), 1); // already held in slot 2
    EXPECT_EQ(unit->AddWeapon(Item("sword")), 3);
    CTestItem* extra = Item("bow");
    EXPECT_EQ(unit->AddWeapon(extra), -1);
    EXPECT_EQ(extra->GetRefCount(), 0);
    EXPECT_EQ(unit->AddSpell(nullptr), -1); // nothing to add, nothing taken
    EXPECT_FALSE(unit->spells[0]);
    // The repeated AddWeapon took no second count, otherwise this would be 2.
    EXPECT_EQ(c->GetRefCount(), 1);
    unit->Release(); // leaves the world: every item count goes back
    // Five items were made. The four in slots lose their last count with the unit and drop out of
    // the registry, which leaves one.
    EXPECT_EQ(world.items.GetInstanceCount(), 1); // only the unheld bow is still registered
}

// EquipItem hands back what the position held before, so an empty answer means either a refusal or
// a position that was free. Only the slot itself tells the two apart, which is why it is checked
// after the worn helmet.
TEST_F(UnitTest, EquipmentRefusesWornOutItemsAndHandsBackThePrevious)
{
    CUnit* unit = world.CreateUnit(50);
    CTestItem* worn = Item("helmet");
    worn->durability = 0.4f;
    EXPECT_FALSE(unit->EquipItem(worn));
    EXPECT_FALSE(unit->equipment[0]);
    CTestItem* first = Item("helmet");
    EXPECT_FALSE(unit->EquipItem(first));
    CTestItem* second = Item("helmet");
    CInstanceRef<CUnitItem> previous = unit->EquipItem(second);
    EXPECT_EQ(previous.Get(), first);
    // The slot gave up its count when the second helmet moved in; the one left belongs to the
    // reference named previous.
    EXPECT_EQ(first->GetRefCount(), 1); // only the caller's count is left
    EXPECT_TRUE(ServerUnitHalf(unit)->HasUpperEquipment());
    EXPECT_FALSE(ServerUnitHalf(unit)->HasLowerEquipment());
    CInstanceRef<CUnitItem> off = unit->UnequipItem(0);
    EXPECT_EQ(off.Get(), second);
    EXPECT_FALSE(unit->UnequipItem(9));
}

TEST_F(UnitTest, BrokenItemsGoBackToTheOwner)
{
    CUnit* unit = world.CreateUnit(50);
    unit->SetOwner(&player);
    CTestItem* helmet = Item("helmet");
    unit->EquipItem(helmet);
    CTestItem* swords[3] = {Item("sword"), Item("sword"), Item("sword")};
    for (CTestItem* sword : swords)
        unit->AddWeapon(sword);
    // The three swords share a name, so the broken one is renamed to be recognisable in the list
    // of what the player received.
    swords[1]->name = "broken sword";
    swords[1]->durability = 0.2f;
    helmet->durability = -1.0f;
    unit->ReleaseBrokenItems();
    EXPECT_FALSE(unit->equipment[0]);
    EXPECT_EQ(unit->weapons[0].Get(), swords[0]);
    EXPECT_EQ(unit->weapons[1].Get(), swords[2]); // the following weapons move down
    EXPECT_FALSE(unit->weapons[2]);
    // Only the weapon slot is reported here. The helmet also goes back to the player but leaves no
    // entry, and the received list shows equipment handled before weapons.
    EXPECT_EQ(player.brokenSlots, std::vector<int>{1});
    EXPECT_EQ(player.received, (std::vector<std::string>{"helmet", "broken sword"}));
    EXPECT_EQ(unit->currentWeapon, -1);
}

TEST_F(UnitTest, PathLimitsEyeHeightsAndMetrics)
{
    CUnit* unit = world.CreateUnit(50);
    EXPECT_EQ(unit->GetPathLengthLimit(20.0f), 70.0f);
    unit->SetOwner(&player);
    EXPECT_EQ(unit->GetPathLengthLimit(20.0f), 1000000.0f);
    // The flag is added to the existing state bits. The unit still has its owner, so the drop from
    // 1000000 to 40 shows that short paths outrank the owner's limit.
    unit->SetState(unit->GetState() | CUnit::kShortPaths);
    EXPECT_EQ(unit->GetPathLengthLimit(20.0f), 40.0f);

    // The box is written by hand, so it is also marked as computed; the eye height and the metrics
    // below are then taken from these values.
    unit->boundsFlags = CObject3D::kBoxComputed;
    unit->boxHigh = {2.5f, 1.0f, 1.0f};
    float standing = unit->GetEyeHeight();
    EXPECT_EQ(standing, 1.8f);
    // The mode scales the standing height of 1.8: mode 0 gives 0.2 x 1.8 = 0.36 and mode 1 gives
    // 0.7 x 1.8 = 1.26.
    unit->movementMode = 0;
    EXPECT_EQ(unit->GetEyeHeight(), 0.2f * standing);
    unit->movementMode = 1;
    EXPECT_EQ(unit->GetEyeHeight(), 0.7f * standing);

    unit->UpdateMetrics();
    EXPECT_FLOAT_EQ(unit->collisionRadius, 2.3f);
    EXPECT_EQ(unit->clearance, 2.0f); // capped
}

TEST_F(UnitTest, SidesAndHostility)
{
    CUnit* unit = world.CreateUnit(51);
    CUnit* other = world.CreateUnit(51);
    other->SetSide(5);
    unit->WriteFullUpdate();
    unit->AddHostileSides(1u << 5);
    EXPECT_TRUE(unit->GetState() & CUnit::kHostilityChanged);
    EXPECT_TRUE(unit->IsHostileTo(*other));
    // Hostility needs the other unit's side bit in both masks. Bit 5 is still set in the hostile
    // sides, but the filter now clears it, so the answer turns to no.
    unit->SetHostileFilter(~(1u << 5));
    EXPECT_FALSE(unit->IsHostileTo(*other));
    // 37 - 32 = 5, so this side lands on the bit set above. C++ leaves a 32-bit shift by 37
    // undefined, so the wrap has to be done explicitly.
    other->side = 37; // sides beyond 31 wrap like the processor's shift
    unit->SetHostileFilter(0xFFFFFFFF);
    EXPECT_TRUE(unit->IsHostileTo(*other));
    EXPECT_EQ(unit->GetUpdateState().GetDirtyMask() & (1u << CUnit::kChannelSides), 1u << CUnit::kChannelSides);
}

TEST_F(UnitTest, MovementFactorsFollowTheModeBytes)
{
    CUnit* unit = world.CreateUnit(51);
    // The bytes count as fractions of 255. A full move speed with a full factor gives 20.0 in mode
    // 3, and 51 / 255 = 0.2 brings it down to 4.0.
    unit->unitSummary.moveSpeed = 255;
    unit->unitSummary.modeFactors[0] = 255; // mode 3
    unit->unitSummary.modeFactors[1] = 51;  // mode 2
    float first = 0.0f;
    float second = 0.0f;
    unit->GetMovementFactors(first, second);
    EXPECT_FLOAT_EQ(first, 4.0f);
    // The expected value reads the multiplier from the rules, so the test holds whatever rotation
    // speed they set.
    EXPECT_FLOAT_EQ(second, 20.0f * g_gameRules.rotateSpeedMult);
    EXPECT_FLOAT_EQ(unit->GetModeSpeed(3), 20.0f);
    EXPECT_FLOAT_EQ(unit->GetModeSpeed(4), 4.0f);
}

TEST_F(UnitTest, AnimationSpeedFactorsFollowTheEntryKind)
{
    CUnit* monster = world.CreateUnit(52);
    CUnit* human = world.CreateUnit(50);
    const float factors[CUnit::kAnimSpeedFactorCount] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f};
    std::copy(std::begin(factors), std::end(factors), monster->animSpeedFactors);
    std::copy(std::begin(factors), std::end(factors), human->animSpeedFactors);
    float savedCross = g_gameRules.humanCrossAnimationSpeed;
    // The rules are global and shared with other tests, so the old value is put back at the end.
    // The checks in between are EXPECTs, which do not return early and skip that. 0.75 differs
    // from all six factors and from 1.0, so a mixed-up source would show.
    g_gameRules.humanCrossAnimationSpeed = 0.75f;
    // The six values belong to the kinds 2, 3, 8, 7, 9 and 1; every other kind runs at 1.0.
    const std::pair<uint32_t, float> cases[] = {{1, 6.5f}, {2, 1.5f}, {3, 2.5f}, {4, 1.0f},
                                                {7, 4.5f}, {8, 3.5f}, {9, 5.5f}, {15, 1.0f}};
    for (auto [kind, expected] : cases) {
        // The kind sits from bit 18 upward; the shift binds tighter than the or, so kind 9 gives 9
        // x 262144 + 1 = 2359297. The entry pointer points into this buffer, which must stay alive
        // for both calls.
        Bytes database = AnimationDatabase({{"entry", kind << 18 | 0x1}});
        const uint8_t* entry = database.data() + 44;
        EXPECT_EQ(monster->GetAnimationSpeedFactor(entry), expected) << kind;
        // People cross at the rules' speed.
        EXPECT_EQ(human->GetAnimationSpeedFactor(entry), kind == 9 ? 0.75f : expected) << kind;
    }
    EXPECT_EQ(monster->GetAnimationSpeedFactor(nullptr), 1.0f);
    g_gameRules.humanCrossAnimationSpeed = savedCross;
}

// Hostile update blocks: random bytes and mutated real blocks against a unit copy never crash,
// never hang, and never allocate by a count the bytes give.
TEST_F(UnitTest, HostileUpdateBlocksAreRefusedWithoutCrashing)
{
    CUnitTestWorld client(false, installation);
    CUnit* unit = world.CreateUnit(50, 4000);
    unit->WriteFullUpdate();
    world.objects.ApplyPrototype(unit, "Hero");
    world.objects.EquipFromPrototype(unit, "Hero");
    unit->SetName("Cora");
    unit->SetChanged(CUnit::kChannelName);
    CPathGoal& goal = ServerUnitHalf(unit)->GetPathGoal();
    goal.Set({4.0f, 4.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0);
    goal.SetRoute(20.5f, 8.5f);
    for (int16_t x = 8; x <= 20; ++x)
        goal.cells.push_back({x, 8, 512, 0});
    // The motion is restarted only after the route and its cells are filled in, and before the
    // delta is written from the unit.
    unit->RestartMotion();
    unit->WriteDeltaUpdate();
    Bytes good = StreamBytes(unit->GetUpdateState().GetPackedA());

    // A fixed seed gives the same blocks in every run, so a failing round can be repeated.
    std::mt19937 random(4242);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        Bytes block;
        if (round % 4 == 0) {
            block.resize(random() % 300);
            for (uint8_t& b : block)
                b = static_cast<uint8_t>(random());
        } else {
            block = good;
            int flips = 1 + static_cast<int>(random() % 6);
            // A random byte may equal the one it replaces, so a mutated block can still be valid.
            // That is why no single round expects a refusal and only the total is checked.
            for (int i = 0; i < flips; ++i)
                block[random() % block.size()] = static_cast<uint8_t>(random());
            // The new length can be 0, so empty blocks are tried as well.
            if (round % 3 == 0)
                block.resize(random() % block.size());
        }
        CUnit* copy = client.CreateUnit(50, 5000);
        copy->WriteFullUpdate();
        if (ReadBlock(copy, round % 2, block) == 0)
            ++refused;
        copy->EvaluateMotion(round); // whatever goal arrived, the motion stays usable
        copy->Release();
    }
    // Every fourth of the 400 rounds is pure noise, 100 in all. More than 100 refusals therefore
    // means that some damaged copies of the real block were refused too.
    EXPECT_GT(refused, 100);
    // The good block still reads whole.
    CUnit* copy = client.CreateUnit(50, 5000);
    copy->WriteFullUpdate();
    EXPECT_EQ(ReadBlock(copy, 0, good), 1);
    EXPECT_STREQ(copy->GetName(), "Cora");
}

TEST_F(UnitTest, ShortUnitChannelFailsTheUpdate)
{
    CUnitTestWorld client(false, installation);
    CUnit* unit = world.CreateUnit(51, 4000);
    unit->WriteFullUpdate();
    // The flag changes after the full update, so the delta block has it to carry.
    unit->SetCommandFlag(0);
    unit->WriteDeltaUpdate();
    Bytes block = StreamBytes(unit->GetUpdateState().GetPackedB());
    CUnit* copy = client.CreateUnit(51, 4000);
    copy->WriteFullUpdate();
    block.pop_back(); // the battle-panel flag loses its last byte
    EXPECT_EQ(ReadBlock(copy, 1, block), 0);
}

namespace {

struct CFakeSpell : CUnitSpell {
    float GetManaCost() const override { return cost; }
    float cost = 10.0f;
};

// An item that carries a spell.
class CSpellCarrier : public CTestItem {
public:
    // The pointer is borrowed: the carrier never frees the spell, and it answers null until one is
    // assigned.
    CUnitSpell* GetSpellRecord() const override { return spell; }
    CFakeSpell* spell = nullptr;
};

} // namespace

// CanCastSpell answers 0 when the spell can be cast, 1 for too little mana, 3 for a slot without a
// spell or an index out of range, and 4 under antimagic. The cost here is half of 10, so 4 mana
// fails and exactly 5 is enough.
TEST_F(UnitTest, SpellSlotsCastOnlyWithManaAndWithoutAntimagic)
{
    CUnit* unit = world.CreateUnit(50);
    CFakeSpell spell;
    CSpellCarrier carrier;
    carrier.spell = &spell;
    unit->AddSpell(&carrier);
    unit->AddWeapon(Item("sword"));
    unit->unitSummary.intelligence = 50; // spells cost half their mana
    unit->GetDefence().mana = 4.0f;
    EXPECT_EQ(unit->GetSpellRecord(0), &spell);
    EXPECT_EQ(unit->GetSpellRecord(1), nullptr);
    EXPECT_EQ(unit->CanCastSpell(0), 1);
    unit->GetDefence().mana = 5.0f;
    EXPECT_EQ(unit->CanCastSpell(0), 0);
    EXPECT_EQ(unit->CanCastSpell(1), 3);
    EXPECT_EQ(unit->CanCastSpell(8), 3);
    EXPECT_EQ(unit->CanCastSpell(-1), 3);

    std::vector<CUnitItem*> items;
    // The list starts with a stale null entry to show that CollectItems replaces the old content
    // instead of appending to it.
    std::vector<CUnitSpell*> spells = {nullptr};
    unit->CollectItems(items, spells);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1], &carrier); // weapons first, spells after them
    EXPECT_EQ(spells, std::vector<CUnitSpell*>{&spell});

    CMapObjectEffect antimagic;
    antimagic.type = 32;
    antimagic.remainingTicks = 10;
    // Mana is still 5, so without the effect the answer would stay 0.
    unit->AddEffect(antimagic);
    EXPECT_EQ(unit->CanCastSpell(0), 4);
    unit->ClearItems(); // the carrier lives on this stack
}

TEST_F(UnitTest, BodyRadiusIsTheLevelOffsetOfTheBodyPart)
{
    CUnit* unit = world.CreateUnit(51);
    EXPECT_EQ(unit->GetBodyRadius(), 0.0f); // no body part at all
    std::vector<std::unique_ptr<CTestFigure>> figures;
    auto addPart = [&](const char* name, float x, float y) {
        figures.push_back(std::make_unique<CTestFigure>(name));
        CFigure* part = figures.back().get();
        // The extra count keeps the unit's release of the part from being the last one, since the
        // unique_ptr owns the figure.
        part->AddRef(); // this test's own count
        // The offset is copied as raw float bits into elements 1 to 3. The radius is the level
        // distance: 3 and -4 give 5, and 0.6 and 0.8 give 1, with the height of 9 left out.
        std::memcpy(&part->m_Attachment[1], &x, 4);
        std::memcpy(&part->m_Attachment[2], &y, 4);
        float z = 9.0f; // height does not count
        std::memcpy(&part->m_Attachment[3], &z, 4);
        unit->AddPart(part);
    };
    addPart("chest", 3.0f, -4.0f);
    EXPECT_FLOAT_EQ(unit->GetBodyRadius(), 5.0f);
    addPart("bd", 0.6f, 0.8f); // "bd" comes first
    EXPECT_FLOAT_EQ(unit->GetBodyRadius(), 1.0f);
    unit->SetModel("unmosp", nullptr, false);
    EXPECT_FLOAT_EQ(unit->GetBodyRadius(), 2.0f);
    // The unit must let go of its parts while the figures still exist; they are destroyed when
    // this function ends, before the fixture's world.
    unit->Release();
}

TEST_F(UnitTest, AnimationSpeedRatioComparesTheShownShapeWithTheBase)
{
    CUnit* unit = world.CreateUnit(50);
    EXPECT_EQ(unit->GetAnimationSpeedRatio(), 1.0f); // no animation database
    const std::vector<std::string> none;
    unit->SetModel("speedy", &none, false);
    // Without a database the ratio would be 1.0 again, and the check below would fail for a
    // misleading reason.
    ASSERT_NE(unit->GetAnimationDatabase(), nullptr);
    unit->baseShape[2] = 0.0f;                   // scale (1 + 2 x 0) / 2 = 0.5
    unit->SetMorphParameters(0.0f, 0.0f, 0.5f);  // scale (1 + 2 x 0.5) / 2 = 1.0
    // The ratio is the shown scale over the base scale: 1.0 / 0.5 = 2.0.
    EXPECT_FLOAT_EQ(unit->GetAnimationSpeedRatio(), 2.0f);
    unit->Release();
}

TEST_F(UnitTest, AsUnitAnswersUnitsOfEveryUnitClassAndNothingElse)
{
    CUnit* plain = world.CreateUnit(50);
    CUnit* fake = world.CreateUnit(57); // a class derived from the unit
    CTestItem* sword = Item("sword");
    EXPECT_EQ(AsUnit(plain), plain);
    EXPECT_EQ(AsUnit(fake), fake);
    EXPECT_EQ(AsUnit(sword), nullptr);
    EXPECT_EQ(AsUnit(nullptr), nullptr);
    plain->Release();
    fake->Release();
}

TEST_F(UnitTest, SceneModelUnitOwnsItsSceneWhileItLives)
{
    auto* fake = dynamic_cast<CFakeUnit*>(world.CreateUnit(57));
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->GetClassId(), ClassId::CUnit); // a unit for every test by class id
    EXPECT_STREQ(fake->GetClassName(), "CFakeUnit");
    EXPECT_EQ(fake->scene.GetOwner(), fake);
    EXPECT_EQ(fake->scene.name, "none");
    // One figure is added so that the empty check at the end proves a clearing and not just an
    // unused list.
    fake->sceneFigures.push_back(std::make_unique<CMorphFigure>());
    // The checks below still read the unit, so they depend on Release ending its life in the world
    // without freeing the object yet.
    fake->Release(); // leaves the world: Done
    EXPECT_EQ(fake->scene.GetOwner(), nullptr);
    EXPECT_TRUE(fake->sceneFigures.empty());
}
