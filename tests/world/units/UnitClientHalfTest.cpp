/*
 * Checks the client half of a unit against a small test world: item ids, fading and glowing,
 * movement by ticks, spoken lines, step sounds, wounds, the hero light, footprints and blood. The
 * fixture opens a sound manager, hands it to the world and creates one unit, whose half is then
 * driven directly by calls such as Segment, Advance and QueueAck. What the half asks of the world
 * is recorded in lists, and the tests compare those lists and the half's own state with expected
 * values. Time for spoken lines comes from the fixture's clock, which the tests move on by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/math/CrtRand.h"
#include "core/objects/NameObjectId.h"
#include "models/figures/Figure.h"
#include "sound/SoundFixture.h"
#include "world/objects/ClientWorldAnswers.h"
#include "world/objects/client/ClientObjectWorld.h"
#include "render/materials/Light.h"
#include "runtime/Settings.h"
#include "world/objects/client/MapObjectClientSpecific.h"
#include "world/objects/client/Object3DClientSpecific.h"
#include "world/rules/AcksDatabase.h"
#include "world/rules/UnitsDatabase.h"
#include "world/units/UnitAcks.h"
#include "world/units/UnitClientSpecific.h"
#include "world/units/UnitFixtures.h"

using namespace unit_fixtures;

namespace {

// The unit test world with the client's own unit and 3D halves, a real sound manager, and the
// armour positions of a few item ids; the speaking marks on the server's units are recorded.
class CUnitHalvesWorld : public CClientWorldAnswers<CUnitTestWorld> {
public:
    // The factories are set here, before a test can create a unit, because a unit made earlier
    // would not get the client halves that the fixture casts to.
    explicit CUnitHalvesWorld(const CTestInstallation& installation) : CClientWorldAnswers(false, installation)
    {
        clientHalves.GetFactories().Set(HalfKind::Object3D, &CObject3DClientSpecific::Make);
        clientHalves.GetFactories().Set(HalfKind::Unit, &CUnitClientSpecific::Make);
        clientHalves.GetFactories().Set(HalfKind::MapObject, &CMapObjectClientSpecific::Make);
        // The light a player's unit carries is taken from this pool, so it must exist before an
        // owner is set.
        lights.Create(nullptr);
    }
    ~CUnitHalvesWorld() override
    {
        // The units and their halves go before the lights they hold.
        objects.DestroyAll();
        clientHalves.DestroyAll();
        lights.DestroyAll();
    }
    CParticleManager* GetParticleManager() override { return nullptr; }
    // The prints the unit asks for, recorded: (x, y, variant, blood kind handed in).
    struct SFootCall {
        float x, y, hx, hy, angle;
        int32_t variant;
        float notice;
        bool revealed;
        int32_t bloodKind;
    };
    // Records the call and hands back footAnswer, which the half reads as the kind of blood pool
    // under the foot; -1 means there is none.
    int32_t AddFootPrint(float x, float y, float hx, float hy, float angle, int32_t variant, float notice, bool revealed,
                         int32_t bloodKind) override
    {
        footCalls.push_back({x, y, hx, hy, angle, variant, notice, revealed, bloodKind});
        return footAnswer;
    }
    void AddBloodPrint(const CVector& at, float size, float endSize, int32_t variant) override
    {
        bloodCalls.push_back({at, size, endSize, variant});
    }
    void RevealFootPrints(const CVector& point, float factor) override { reveals.emplace_back(point, factor); }
    struct SBloodCall {
        CVector at;
        float size, endSize;
        int32_t variant;
    };
    std::vector<SFootCall> footCalls;
    std::vector<SBloodCall> bloodCalls;
    std::vector<std::pair<CVector, float>> reveals;
    int32_t footAnswer = -1;
};

// SetUp follows a fixed order: the waves are added before the sound system opens, and the world
// gets the manager before the unit is created. The unit has key 77, which the speaking marks are
// compared with.
class UnitClientHalfTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        AddWave("yes.wav", ConstantWave(44100));
        AddWave("story.wav", ConstantWave(441));
        Open();
        world.sounds = &manager;
        unit = world.CreateUnit(51, 77);
        ASSERT_NE(unit, nullptr);
        // The cast also proves that the factory set in the world's constructor was used; a half of
        // another class gives null and ends the set-up.
        half = dynamic_cast<CUnitClientSpecific*>(unit->GetHalf());
        ASSERT_NE(half, nullptr);
    }
    void TearDown() override
    {
        // The unit goes first, while the sound manager its half may still be playing through is
        // open.
        unit->Release();
        SoundFixture::TearDown();
    }
    int Voices()
    {
        // Each channel adds 1 when it is both in use and marked as a voice, so other sounds do not
        // disturb the count.
        int count = 0;
        for (int i = 0; i < kSoundChannelCount; ++i)
            count += manager.GetChannel(i).inUse && manager.GetChannel(i).voice;
        return count;
    }

    // Figure parts the tests give the unit; they outlive it.
    std::vector<std::unique_ptr<CFigure>> parts;
    // The part belongs to the parts list and the unit gets a bare pointer. The list is declared
    // before the world, so it is destroyed after it and the pointer stays valid while the world
    // takes its units down.
    CFigure* AddFoot(const char* name, const CVector& at)
    {
        parts.push_back(std::make_unique<CFigure>());
        CFigure* part = parts.back().get();
        part->SetName(name);
        part->m_LocalPosition = at;
        // The box is 0.1 to either side in x and 0.2 in y; the footprint test expects these as the
        // half extents of the print.
        part->m_EntryBounds.boxMin = {-0.1f, -0.2f, 0.0f};
        part->m_EntryBounds.boxMax = {0.1f, 0.2f, 0.05f};
        unit->AddPart(part);
        return part;
    }

    CTestInstallation installation;
    // Declared after installation, which it is built from, so that it is also destroyed before it.
    CUnitHalvesWorld world{installation};
    CUnit* unit = nullptr;
    CUnitClientSpecific* half = nullptr;
};

} // namespace

TEST_F(UnitClientHalfTest, ItemIdsAreEmptyWhenEitherHalfIsAllOnes)
{
    // 0x0003FFFF has its low 16 bits all ones and 0xFFFF0002 its high 16 bits, so both are empty.
    // Plain 0 is a valid id, so emptiness must not be tested by comparing with zero.
    struct { int32_t id; bool empty; } cases[] = {{-1, true}, {0x0003FFFF, true}, {static_cast<int32_t>(0xFFFF0002), true},
                                                  {0x00030002, false}, {0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CUnitClientSpecific::IsEmptyItemId(c.id), c.empty) << std::hex << c.id;
}

TEST_F(UnitClientHalfTest, WeaponIdsFillTheFirstFreeSlot)
{
    EXPECT_FALSE(half->AddWeaponId(-1));
    for (int32_t id : {0x10001, 0x10002, 0x10003, 0x10004})
        EXPECT_TRUE(half->AddWeaponId(id));
    EXPECT_FALSE(half->AddWeaponId(0x10005)) << "all four slots are taken";
    // Removing leaves a hole at index 1 and does not move the later ids up; the next id added
    // lands in that hole.
    EXPECT_TRUE(half->RemoveWeaponId(0x10002));
    EXPECT_FALSE(half->RemoveWeaponId(0x10002));
    EXPECT_TRUE(half->AddWeaponId(0x10006));
    EXPECT_EQ(half->GetWeaponIds()[1], 0x10006);

    // The second id is empty by its low half, so it is stored as -1 and keeps slot 1 free instead
    // of pulling the third id forward. The fifth id has no slot.
    int32_t ids[] = {0x20001, 0x2FFFF, 0x20003, 0x20004, 0x20005};
    half->SetWeaponIds(ids, 5);
    EXPECT_EQ(std::vector<int32_t>(half->GetWeaponIds(), half->GetWeaponIds() + 4),
              (std::vector<int32_t>{0x20001, -1, 0x20003, 0x20004}))
        << "only the first four ids are taken, each in its own slot";
}

TEST_F(UnitClientHalfTest, AnEquippedItemGoesToItsArmourPosition)
{
    // Maps an item id to its armour position. 0x39999 is absent, so equipping it must change
    // nothing. Position 4 counts as lower equipment and position 0 as upper.
    world.armourPositions = {{0x30001, 0}, {0x30002, 4}};
    half->OnItemEquipped(0x30002);
    half->OnItemEquipped(0x39999); // no armour record
    EXPECT_EQ(half->GetEquipmentIds()[4], 0x30002);
    EXPECT_TRUE(half->HasLowerEquipment());
    EXPECT_FALSE(half->HasUpperEquipment());
    int32_t ids[] = {0x30001, -1, -1, -1, -1, -1, -1};
    half->SetEquipmentIds(ids, 7);
    EXPECT_EQ(half->GetEquipmentIds()[0], 0x30001);
    EXPECT_EQ(half->GetEquipmentIds()[4], -1) << "a new list takes everything off first";
    EXPECT_TRUE(half->HasUpperEquipment());
    // A count of 0 takes everything off, whatever the array holds.
    half->SetEquipmentIds(ids, 0);
    EXPECT_FALSE(half->HasUpperEquipment());
    EXPECT_FALSE(half->HasLowerEquipment());
}

TEST_F(UnitClientHalfTest, AUnitFadesInOverFifteenTicksAndAHitGlowsForFour)
{
    // The fade starts at 0 and rises with each Segment: after 14 calls it is still below 1, and
    // the 15th brings it to exactly 1.
    half->ResetFade();
    EXPECT_EQ(half->GetFade(), 0.0f);
    for (int i = 0; i < 14; ++i)
        half->Segment();
    EXPECT_LT(half->GetFade(), 1.0f);
    half->Segment();
    EXPECT_EQ(half->GetFade(), 1.0f);

    // A hit sets the glow to 4 ticks and each Segment uses one up.
    half->OnHitShown(0.5f);
    EXPECT_EQ(half->GetGlowTicks(), 4);
    for (int i = 0; i < 4; ++i)
        half->Segment();
    EXPECT_EQ(half->GetGlowTicks(), 0);
}

TEST_F(UnitClientHalfTest, AJumpInTimeAdvancesToTheNewTick)
{
    half->Advance(10000.0f);
    EXPECT_EQ(half->GetLastTick(), 10000.0f);
    unit->m_LocalPosition = {1, 1, 9};
    half->Advance(20.0f); // time went back: the unit stands on the ground, the clock stays
    // Only the height is corrected: the 9 set above is replaced by the ground height at (1, 1)
    // plus the unit's flight height.
    EXPECT_EQ(unit->m_LocalPosition.z, unit->GetGroundHeight(1, 1) + unit->flightHeight);
    EXPECT_EQ(half->GetLastTick(), 10000.0f);
}

TEST_F(UnitClientHalfTest, AUnitWithoutAGoalFromTheServerKeepsItsPlace)
{
    unit->m_LocalPosition = {12, 14, 0};
    half->Advance(5.0f);
    EXPECT_EQ(unit->m_LocalPosition.x, 12.0f);
    EXPECT_EQ(unit->m_LocalPosition.y, 14.0f);
    // A goal to stand elsewhere moves it there (goal positions are kept in fixed point).
    const CVector at{12.0f, 16.0f, 0.0f};
    // The unit stood at y 14 and the goal lies at y 16. The tolerance of 0.01 below covers the
    // rounding of the fixed point form.
    half->GetPathGoal().Set(at, {1.0f, 0.0f, 0.0f}, 5);
    half->Advance(6.0f);
    EXPECT_NEAR(unit->m_LocalPosition.x, at.x, 0.01f);
    EXPECT_NEAR(unit->m_LocalPosition.y, at.y, 0.01f);
}

TEST_F(UnitClientHalfTest, AcknowledgementsQueueSupersedeAndDoNotRepeatWithinFiveSeconds)
{
    CAckSound yes{100, "yes.wav", "", "", 0};
    CAckSound story{100, "story.wav", "", "", 0};
    // The queue is empty, so this line starts to sound at once and takes one voice channel.
    half->QueueAck(&yes, 29);
    EXPECT_EQ(Voices(), 1);
    half->QueueAck(&yes, 9);
    EXPECT_EQ(half->GetAcks().size(), 1u) << "kind 9 may not wait behind a speaking line";
    // Unlike kind 9, kind 30 may wait behind the speaking line; it joins as the second entry with
    // the standard delay.
    half->QueueAck(&yes, 30);
    ASSERT_EQ(half->GetAcks().size(), 2u);
    EXPECT_EQ(half->GetAcks()[1].delay, CUnitClientSpecific::kAckDelay);

    // The same line within five seconds stays silent.
    half->ClearAcks();
    EXPECT_EQ(Voices(), 0);
    // Clearing the queue does not forget when a line was last heard. One second later it is still
    // held back; after the further 5000 below, 6000 have passed since it sounded and it plays
    // again.
    now += 1000;
    half->QueueAck(&yes, 29);
    EXPECT_EQ(Voices(), 0);
    half->ClearAcks();
    now += 5000;
    half->QueueAck(&yes, 29);
    EXPECT_EQ(Voices(), 1);
    half->ClearAcks();

    // A story line marks the unit as speaking until its sound has ended.
    half->QueueAck(&story, 43);
    EXPECT_EQ(world.speakingMarks, (std::vector<std::pair<int32_t, bool>>{{77, true}}));
    // Stopping the sound by hand stands for its natural end. The next Segment notices it, drops
    // the entry and takes the speaking mark back.
    manager.StopAllSounds(0);
    half->Segment();
    EXPECT_TRUE(half->GetAcks().empty());
    EXPECT_EQ(world.speakingMarks.back(), std::make_pair(77, false));
}

TEST_F(UnitClientHalfTest, AnArrivingKindDropsTheQueuedKindsItSupersedes)
{
    CAckSound yes{100, "yes.wav", "", "", 0};
    CAckSound other{100, "story.wav", "", "", 0};
    half->QueueAck(&yes, 29);
    half->QueueAck(&other, 30);
    ASSERT_EQ(half->GetAcks().size(), 2u);
    // A kind 9 entry can only wait in the queue when it came first.
    half->ClearAcks();
    // Moves the clock past the five-second repeat limit, since yes.wav has just been played as
    // kind 29 and would otherwise stay silent.
    now += 10000;
    half->QueueAck(&yes, 9);
    ASSERT_EQ(half->GetAcks().size(), 1u);
    // Kind 13 replaces the kind 9 entry even though that one is already sounding, so the queue
    // still holds one entry.
    half->QueueAck(&other, 13);
    ASSERT_EQ(half->GetAcks().size(), 1u);
    EXPECT_EQ(half->GetAcks().front().kind, 13) << "the playing kind 9 line gave way";
}

TEST_F(UnitClientHalfTest, StepSoundsFollowTheTileTheBridgeAndTheGait)
{
    // The folders and their sound counts run in parallel and are indexed by the tile's number; the
    // last pair, the wooden one, also serves for bridges. In the calls below the last argument is
    // the gait, where 0 is a crawler.
    CUnitBaseRecord base;
    base.stepSounds = {"steps\\grass", "steps\\sand", "steps\\wood"};
    base.stepSoundCounts = {3, 0, 2};
    // The choice among a folder's sounds is random, so the seed is fixed to make each run the
    // same.
    CrtSrand(1);
    EXPECT_TRUE(CUnitClientSpecific::ChooseStepSound(base, 1, false, 2).empty()) << "a count of 0 plays nothing";
    EXPECT_EQ(CUnitClientSpecific::ChooseStepSound(base, 0, true, 2).rfind("steps\\wood\\", 0), 0u)
        << "on a bridge the planks sound";
    // A crawler drags itself along with its own sounds, on a tile whose folder holds none too, and
    // on a bridge whose planks hold none.
    base.stepSoundCounts = {3, 0, 0};
    EXPECT_TRUE(CUnitClientSpecific::ChooseStepSound(base, 0, true, 2).empty()) << "a walker on silent planks";
    // The remainders by 3 and by 2 pair every tile with and without a bridge within six rounds;
    // the other rounds give the random number more chances to leave its range.
    for (int i = 0; i < 50; ++i) {
        std::string crawl = CUnitClientSpecific::ChooseStepSound(base, i % 3, i % 2 == 0, 0);
        ASSERT_EQ(crawl.rfind("steps\\human\\crawl\\", 0), 0u);
        // The folder prefix is 18 characters long, so the number starts there; stoi stops at the
        // first character that is not a digit.
        int n = std::stoi(crawl.substr(18));
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 6);
    }
}

TEST_F(UnitClientHalfTest, WoundLevelsFollowTheRatioAndTheArmourHidesThem)
{
    CUnitParamsSummary summary{};
    // Columns are hit points, maximum, state and expected level. The ratios 0.7, 0.3 and 0.1 give
    // levels 1, 2 and 3, while 0.8 still counts as healthy. The last part has a ratio of 0.2 but
    // state 0, so it shows no wound.
    struct { int16_t hp, max; int32_t state; int level; } parts[6] = {
        {10, 10, 1, 0}, {7, 10, 1, 1}, {3, 10, 1, 2}, {1, 10, 1, 3}, {8, 10, 1, 0}, {2, 10, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        summary.bodyParts[i].hitPoints = parts[i].hp;
        summary.bodyParts[i].maxHitPoints = parts[i].max;
        summary.bodyParts[i].state = parts[i].state;
    }
    int levels[6];
    CUnitClientSpecific::ComputeWoundLevels(summary, levels);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(levels[i], parts[i].level) << i;

    // With the middle armour flag set, parts 1 to 3 lose their levels 1, 2 and 3, while parts 0
    // and 4 keep theirs.
    int human[6] = {1, 1, 2, 3, 1, 0};
    const bool bodyArmour[3] = {false, true, false};
    CUnitClientSpecific::ApplyWoundRules(true, bodyArmour, human);
    EXPECT_EQ(std::vector<int>(human, human + 6), (std::vector<int>{1, 0, 0, 0, 1, 0}));
    // Without the human rules, parts 2 and 3 end up alike, and so do 4 and 5: the pair 2, 0
    // becomes 2, 2 and the pair 0, 3 becomes 3, 3.
    int beast[6] = {0, 1, 2, 0, 0, 3};
    const bool none[3] = {};
    CUnitClientSpecific::ApplyWoundRules(false, none, beast);
    EXPECT_EQ(std::vector<int>(beast, beast + 6), (std::vector<int>{0, 1, 2, 2, 3, 3}));
    // Uses the levels as changed by the call above. Each file name ends in the wound level, and a
    // level of 0 adds no layer.
    EXPECT_EQ(CUnitClientSpecific::WoundLayers("Wolf", false, beast),
              (std::vector<std::string>{"Wolfbdw1.mmp", "Wolfhw2.mmp", "Wolflw3.mmp"}));
    int healthy[6] = {};
    EXPECT_TRUE(CUnitClientSpecific::WoundLayers("Wolf", false, healthy).empty());
}

TEST_F(UnitClientHalfTest, AUnitThatAPlayerTakesCarriesTheHeroLight)
{
    half->OnOwnerChanged(nullptr);
    EXPECT_TRUE(world.terrainLights.empty());
    CTestPlayer player(1, 1);
    half->OnOwnerChanged(&player);
    auto* mapHalf = dynamic_cast<CMapObjectClientSpecific*>(unit->GetMapHalf());
    ASSERT_NE(mapHalf, nullptr);
    ASSERT_NE(mapHalf->GetQuestLight(), nullptr);
    // The world must list the very light that the map half holds, not a second one.
    EXPECT_EQ(world.terrainLights, std::vector<CLight*>{mapHalf->GetQuestLight()});
    EXPECT_FLOAT_EQ(mapHalf->GetQuestLight()->limit, g_settings.heroLightRadius);
    EXPECT_FLOAT_EQ(mapHalf->GetQuestLight()->colour.x, g_settings.heroLight[0]);
}

// The server names a kind; the client picks the sound from the unit's voice and the half voices it.
TEST_F(UnitClientHalfTest, AcknowledgementsArePickedFromTheVoiceAndVoicedByTheHalf)
{
    LoadAcksDatabase(std::string(BRANTOVELLE_GAME_DIR) + "/res/");
    // No voice prototype: nothing is heard.
    EXPECT_EQ(PlayAckSound(unit, 46, 0), nullptr);
    // The voice is looked up through the prototype index, so it must be set before a kind can find
    // a sound.
    unit->SetVoicePrototype(g_unitsDatabase.FindPrototypeIndex("Wolf"));
    EXPECT_EQ(MakeAckVoice(*unit, 0x82).voiceName, "Wolf");
    EXPECT_EQ(MakeAckVoice(*unit, 0x82).situationMask, 0x82u);

    const CAckSound* growl = PlayAckSound(unit, 46, 0);
    ASSERT_NE(growl, nullptr);
    EXPECT_EQ(growl->sound, "creatures\\wolf\\growl1.wav");
    ASSERT_EQ(half->GetAcks().size(), 1u);
    EXPECT_EQ(half->GetAcks()[0].record, growl);
    EXPECT_EQ(half->GetAcks()[0].kind, 46);
    // Kinds the voice has no list for, and unknown kinds, are silent.
    EXPECT_EQ(PlayAckSound(unit, 49, 0), nullptr);
    EXPECT_EQ(PlayAckSound(unit, 200, 0), nullptr);
    EXPECT_EQ(PlayAckSound(nullptr, 46, 0), nullptr);
    // 255 silences the unit.
    EXPECT_EQ(PlayAckSound(unit, 255, 0), nullptr);
    // Kind 255 also empties the queue, so the growl queued above is gone.
    EXPECT_TRUE(half->GetAcks().empty());
    // Worn equipment plays only the crash at the unit's place, never a voice.
    EXPECT_EQ(PlayAckSound(unit, 37, 0), nullptr);
    EXPECT_TRUE(half->GetAcks().empty());
    // The database is global, so it is emptied for the tests that run after this one; the growl
    // pointer is not used past this point.
    g_acksDatabase.Clear();
}

TEST_F(UnitClientHalfTest, StepsLeaveFootprintsThatStayBloodyForAFewSteps)
{
    // The test edits the unit's records in place, because the half reads its footprint settings
    // from them at each step.
    auto* base = const_cast<CUnitBaseRecord*>(unit->GetBaseRecord());
    auto* prototype = const_cast<CUnitPrototype*>(unit->GetPrototype());
    ASSERT_NE(base, nullptr);
    base->footprint = 5;
    base->footSize = 1;
    base->swapFeet = 0;
    prototype->presence[0] = 2.0f;
    AddFoot("ll1.foot", {0.25f, 0.0f, 0.0f});
    AddFoot("rl1.foot", {-0.25f, 0.0f, 0.0f});
    unit->m_LocalPosition = {10.0f, 20.0f, 0.0f};
    unit->movementMode = 2;
    // Facing along y: the print sits half its extent behind the part, turned half a circle.
    half->LeaveFootprint(0);
    ASSERT_EQ(world.footCalls.size(), 1u);
    const auto& left = world.footCalls[0];
    // The part's offset is added to the unit's place: 10 + 0.25 in x. In y, half of the 0.2 extent
    // is taken off 20, which gives 19.9.
    EXPECT_FLOAT_EQ(left.x, 10.25f);
    EXPECT_FLOAT_EQ(left.y, 20.0f - 0.5f * 0.2f);
    EXPECT_FLOAT_EQ(left.hx, 0.1f);
    EXPECT_FLOAT_EQ(left.hy, 0.2f);
    EXPECT_NEAR(left.angle, 3.14159265f, 1e-5f);
    // The low 16 bits carry the footprint number and bit 16 marks the left foot, so this is 65541;
    // the right foot sends plain 5.
    EXPECT_EQ(left.variant, 5 | 1 << 16) << "the left foot";
    EXPECT_FLOAT_EQ(left.notice, 2.0f);
    EXPECT_FALSE(left.revealed);
    EXPECT_EQ(left.bloodKind, -1);
    half->LeaveFootprint(1);
    EXPECT_EQ(world.footCalls.back().variant, 5) << "odd step times take the right foot";
    EXPECT_TRUE(world.reveals.empty()) << "only heroes notice hidden tracks";
    EXPECT_FLOAT_EQ(world.footCalls.back().x, 9.75f);
    // Swapped feet, a crawling unit: half the notice size.
    base->swapFeet = 1;
    unit->movementMode = 0;
    half->LeaveFootprint(0);
    EXPECT_EQ(world.footCalls.back().variant, 5);
    EXPECT_FLOAT_EQ(world.footCalls.back().notice, 1.0f);

    // A pool of kind 3 under the foot: the next steps carry it, 4 to 7 more after the last pool.
    world.footAnswer = 3;
    half->LeaveFootprint(0);
    EXPECT_EQ(half->GetFootprintHandle(), 3);
    const int more = half->GetFootprintCount();
    EXPECT_GE(more, 4);
    EXPECT_LE(more, 7);
    // No new pool from here on, or the count of bloody steps would be started afresh.
    world.footAnswer = -1;
    // Runs one step more than the count: with a count of 4, steps 0 to 4 make five bloody prints.
    // The last of them also resets the handle to -1, so the step after the loop is clean.
    for (int step = 0; step <= more; ++step) {
        half->LeaveFootprint(step);
        EXPECT_EQ(world.footCalls.back().bloodKind, 3) << step;
    }
    EXPECT_EQ(half->GetFootprintHandle(), -1);
    half->LeaveFootprint(0);
    EXPECT_EQ(world.footCalls.back().bloodKind, -1);

    // No footprint texture, or a foot size out of range: no print.
    const size_t calls = world.footCalls.size();
    base->footSize = 9;
    half->LeaveFootprint(0);
    base->footSize = 1;
    base->footprint = -1;
    half->LeaveFootprint(0);
    EXPECT_EQ(world.footCalls.size(), calls);

    // A hero's every step reveals hidden tracks within its perception range.
    CUnit* hero = world.CreateUnit(51, NameToObjectId("Hero"));
    ASSERT_NE(hero, nullptr);
    hero->unitSummary.senses[2] = 12;
    hero->m_LocalPosition = {3.0f, 4.0f, 0.0f};
    auto* heroHalf = dynamic_cast<CUnitClientSpecific*>(hero->GetHalf());
    ASSERT_NE(heroHalf, nullptr);
    heroHalf->LeaveFootprint(0);
    ASSERT_EQ(world.reveals.size(), 1u);
    EXPECT_FLOAT_EQ(world.reveals[0].first.x, 3.0f);
    EXPECT_FLOAT_EQ(world.reveals[0].second, 12.0f);
    hero->Release();
}

TEST_F(UnitClientHalfTest, AHitBodyPartBleedsOntoTheGroundByTheBloodType)
{
    auto* base = const_cast<CUnitBaseRecord*>(unit->GetBaseRecord());
    ASSERT_NE(base, nullptr);
    // The only part this unit gets. It answers to body part 1, so the later hit on part 0 finds
    // nothing to bleed from.
    AddFoot("bd.body", {0.0f, 0.0f, 1.0f});
    unit->m_LocalPosition = {5.0f, 5.0f, 0.0f};
    unit->boxLow = {-0.5f, -0.5f, 0.0f};
    unit->boxHigh = {0.5f, 0.5f, 2.0f};
    // The part was added by hand, so the flag saying that the figures are prepared is set by hand
    // too.
    unit->SetState(unit->GetState() | CObject3D::kFiguresPrepared);
    base->bloodType = 3;
    half->OnBodyPartHit(1, 0.2f, 0);
    ASSERT_EQ(world.bloodCalls.size(), 1u);
    const auto& pool = world.bloodCalls[0];
    // Size 0.3 x (0.1 + 0.2) / 2, spreading to three times that; within half the box of the part.
    EXPECT_FLOAT_EQ(pool.size, 0.045f);
    EXPECT_FLOAT_EQ(pool.endSize, 0.135f);
    EXPECT_LE(std::fabs(pool.at.x - 5.0f), 0.5f);
    EXPECT_LE(std::fabs(pool.at.y - 5.0f), 0.5f);
    // Blood type 3 arrives as 2 in the high half, and the low half is 0 or 1, one of two pictures.
    EXPECT_EQ(pool.variant >> 16, 2);
    EXPECT_LE(pool.variant & 0xFFFF, 1);
    // No blood: a light hit, the no-blood flag, blood types beyond 4, a part the unit lacks.
    half->OnBodyPartHit(1, 0.00001f, 0);
    half->OnBodyPartHit(1, 0.5f, 8);
    half->OnBodyPartHit(0, 0.5f, 0);
    base->bloodType = 5;
    half->OnBodyPartHit(1, 0.5f, 0);
    // The count is still the one from the first hit, so none of the four calls above added a pool.
    EXPECT_EQ(world.bloodCalls.size(), 1u);
}
