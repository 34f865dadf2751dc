// The brain in a save: its exact bytes, a round trip of every motivation, older formats and
// damaged streams.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "ai/brain/AggressionMotivation.h"
#include "ai/brain/BrainFixtures.h"
#include "ai/brain/CorpseWatcherMotivation.h"
#include "ai/brain/FearMotivation.h"
#include "ai/brain/GuardMotivation.h"
#include "ai/brain/PatrolMotivation.h"
#include "ai/brain/PlayerMotivation.h"
#include "ai/brain/SentryMotivation.h"
#include "ai/brain/SuspectionMotivation.h"
#include "ai/brain/TamedMotivation.h"
#include "runtime/GameRules.h"
#include "core/streams/MemoryStream.h"
#include "support/StreamBytes.h"

using namespace brain_fixtures;

namespace {

// Little-endian bytes as a save holds them.
class CBytes {
public:
    // Shifts the value as unsigned, lowest byte first: -10000 is 0xFFFFD8F0 and is added as F0 D8
    // FF FF. Returning the object lets a whole record be written as one chain.
    CBytes& I(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    // Keeps the float's bit pattern instead of converting its value: 1.0f is 0x3F800000 and is
    // added as 00 00 80 3F.
    CBytes& F(float v) { return I(std::bit_cast<int32_t>(v)); }
    CBytes& B(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    CBytes& Zeros(int n)
    {
        bytes.insert(bytes.end(), static_cast<size_t>(n), 0);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// Saves into a stream of its own, so the result holds the brain's bytes and nothing before or
// after them.
std::vector<uint8_t> SaveOf(CUnitBrain& brain)
{
    CMemoryStream stream;
    brain.SaveBrain(stream);
    return {stream.GetBuffer(), stream.GetBuffer() + stream.GetSize()};
}

// The bytes do not tell their version, and Load reads different fields for different ones, so the
// version is set here before any reading. The stream is ready to be read from its start.
CMemoryStream SavedStream(const std::vector<uint8_t>& bytes, int32_t version = CDataStream::kCurrentVersion)
{
    CMemoryStream stream = StreamOf(bytes);
    stream.SetVersion(version);
    return stream;
}

// The empty perception: four reference lists, the suspicion, the countdown, the ignored units, the
// sounds and the change.
constexpr int kEmptyPerception = 44;

class BrainSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installation.loaded);
        ASSERT_TRUE(world.mapLoaded);
    }
    // The order of these members matters: the installation must exist before the world that is
    // built from it, and the world is destroyed first.
    CTestPlayer player{7, 1};
    CTestInstallation installation;
    CBrainTestWorld world{installation};
};

} // namespace

TEST_F(BrainSaveTest, AFreshBrainWithASentryIsSavedByteForByte)
{
    // A brain with no unit behind it can be saved and loaded, which keeps the expected bytes free
    // of anything from a world.
    CUnitBrain brain;
    brain.AddMotivation(new CSentryMotivation({1.0f, 2.0f, 3.0f}));
    CBytes expected;
    expected.I(0).F(0).F(0).F(0).I(0).I(-10000).I(-1).I(-1);
    expected.F(10.0f).F(100000.0f).F(100000.0f).F(1.0f);
    expected.F(0).F(0).F(0).F(0).F(0).F(0).I(0);
    // One motivation and the current index, -1 because no tick has chosen one yet, followed by the
    // sentry's type 2 and its point. The count and the index end the first 84 bytes of the save.
    expected.I(1).I(-1).I(2).F(1.0f).F(2.0f).F(3.0f);
    expected.Zeros(kEmptyPerception);
    // The second byte is the alarm slot, and the second int is the alarm countdown, 1 in a fresh
    // brain.
    expected.B(0).B(0).I(0).I(1).B(0);
    // These twelve bytes and the single byte after them are what a version 60 save does not have;
    // there the stream ends with the line above.
    expected.I(0).I(0).F(0);
    expected.B(0);
    EXPECT_EQ(SaveOf(brain), expected.bytes);
}

TEST_F(BrainSaveTest, EveryMotivationComesBackWithTheCurrentOneAndItsObjects)
{
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1000, 1);
    CUnit* other = world.Place({33.0f, 20.0f, 0.0f}, 1001, 2);
    CUnitBrain& brain = CBrainTestWorld::Brain(unit);
    auto* patrol = new CPatrolMotivation();
    CPointQuery point;
    point.point = {31.25f, 20.25f, 0.0f};
    point.looks.push_back({0.5f, 2.0f, 30.0f, 1});
    patrol->AddPoint(point);
    brain.AddMotivation(patrol);
    brain.AddMotivation(new CSuspectionMotivation());
    brain.AddMotivation(new CAggressionMotivation(true));
    brain.AddMotivation(new CCorpseWatcherMotivation());
    brain.AddMotivation(new CFearMotivation(true));
    auto* playerMotivation = new CPlayerMotivation();
    brain.AddMotivation(playerMotivation);
    // The leader is given through the brain, after the motivation has been added to it.
    playerMotivation->SetLeader(brain, other);
    brain.AddMotivation(new CTamedMotivation());
    // The ticks make the brain choose, so the save holds a real current index instead of -1.
    world.Run(2);
    ASSERT_EQ(brain.GetCurrentMotivation()->GetType(), MotivationType::Tamed);
    const std::vector<uint8_t> saved = SaveOf(brain);

    // The save is loaded into a different unit of the same world, where the leader can still be
    // found as the same object.
    CUnit* copy = world.Place({35.0f, 20.0f, 0.0f}, 1002, 1);
    CUnitBrain& loaded = CBrainTestWorld::Brain(copy);
    CMemoryStream stream = SavedStream(saved);
    ASSERT_TRUE(loaded.Load(stream));
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    // Saving again and comparing all bytes also catches fields that were lost in loading but have
    // no getter to check them by.
    EXPECT_EQ(SaveOf(loaded), saved);
    // All seven are still there, so a patrol, a player and a tamed motivation can stand side by
    // side, while a guard and a patrol cannot.
    ASSERT_EQ(loaded.GetMotivations().size(), 7u);
    EXPECT_EQ(loaded.GetCurrentMotivation()->GetType(), MotivationType::Tamed);
    EXPECT_EQ(loaded.GetPlayerLeader(), other);
    EXPECT_TRUE(static_cast<CFearMotivation*>(loaded.FindMotivation(MotivationType::Fear))->IsCoward());
    const auto* loadedPatrol = static_cast<CPatrolMotivation*>(loaded.FindPatrolMotivation());
    ASSERT_EQ(loadedPatrol->GetPoints().size(), 1u);
    EXPECT_EQ(loadedPatrol->GetPoints()[0].looks[0].posture, 1);
}

TEST_F(BrainSaveTest, AVersion60BrainHasTwelveByteLookStepsAndNoLaterFields)
{
    CBytes old;
    // The stop point: an int, its place, the count of looks and one look of three floats. The
    // posture came later, so a look takes 12 bytes here instead of 16 and its posture must load as
    // 0.
    old.I(2).F(1.0f).F(2.0f).F(3.0f).I(1).F(0.5f).F(0.0f).F(40.0f);
    old.I(-10000).I(-1).I(-1);
    // A saved help radius equal to the default rule value stands for the current one.
    old.F(7.0f).F(45.0f).F(90.0f).F(0.9f);
    old.F(-1313.0f).F(0).F(0).F(5.0f).F(6.0f).F(0).I(2);
    // One motivation, with index 0 as the current one. Its type 0 is Guard, and the first float
    // after the type is its radius.
    old.I(1).I(0).I(0).F(10.0f).F(5.0f).F(4.0f).F(5.0f).F(0.0f);
    old.Zeros(kEmptyPerception);
    // Alarm slot 3 and countdown 20 differ from a fresh brain's 0 and 1, so the checks below
    // cannot pass on defaults.
    old.B(1).B(3).I(0).I(20).B(1);
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1000, 1);
    CUnitBrain& brain = CBrainTestWorld::Brain(unit);
    CMemoryStream stream = SavedStream(old.bytes, 60);
    ASSERT_TRUE(brain.Load(stream));
    // Ending exactly at the end shows that none of the later fields were looked for; they keep
    // their defaults, such as record index 0 and empty combat options.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    ASSERT_EQ(brain.GetStopPoint().looks.size(), 1u);
    EXPECT_EQ(brain.GetStopPoint().looks[0].stay, 40.0f);
    EXPECT_EQ(brain.GetStopPoint().looks[0].posture, 0);
    EXPECT_EQ(brain.GetCallRadius(), g_gameRules.callForHelpRadius);
    EXPECT_EQ(brain.GetAlarmSlot(), 3);
    EXPECT_EQ(brain.GetAlarmCountdown(), 20);
    EXPECT_TRUE(brain.WakesOnAlarm());
    EXPECT_EQ(brain.GetRecordIndex(), 0);
    // No tick has run, so the current motivation comes straight from the saved index.
    auto* guard = static_cast<CGuardMotivation*>(brain.GetCurrentMotivation());
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->GetRadius(), 10.0f);
    EXPECT_EQ(guard->GetFailures(), 0);
    EXPECT_TRUE(brain.GetCombatOptions().GetAttack().empty());
}

TEST_F(BrainSaveTest, AMotivationOfAnUnknownTypeEndsTheLoadThere)
{
    CUnitBrain brain;
    brain.AddMotivation(new CSentryMotivation({1.0f, 2.0f, 3.0f}));
    brain.AddMotivation(new CFearMotivation(false));
    std::vector<uint8_t> bytes = SaveOf(brain);
    // The brain's fields before the list take 84 bytes; the sentry's type and point take 16.
    const size_t fearType = 84 + 16;
    int32_t type = 0;
    std::memcpy(&type, &bytes[fearType], 4);
    // Makes sure the offset really points at the fear's type. If the layout changes, the test
    // stops here instead of damaging some other field.
    ASSERT_EQ(type, 7);
    // The type is below 256 and stored lowest byte first, so changing this one byte turns 7 into
    // 9.
    bytes[fearType] = 9;
    CUnitBrain loaded;
    CMemoryStream stream = StreamOf(bytes);
    // The length of an unknown motivation cannot be known, so nothing after it can be found. Load
    // stops there, still reports success and keeps what it read up to that point.
    EXPECT_TRUE(loaded.Load(stream));
    ASSERT_EQ(loaded.GetMotivations().size(), 1u);
    EXPECT_EQ(loaded.GetMotivations()[0]->GetType(), MotivationType::Sentry);
    EXPECT_EQ(loaded.GetAlarmCountdown(), 1) << "the rest keeps its defaults";
}

TEST_F(BrainSaveTest, EveryShortenedSaveIsRefusedWithoutHarm)
{
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1000, 1);
    CUnitBrain& brain = CBrainTestWorld::Brain(unit);
    CUnitAIRecord record;
    record.kind = static_cast<int32_t>(AIRecordKind::Patrol);
    // One waypoint without looks, so the saved brain has a patrol point in it and the cuts below
    // also fall inside a motivation.
    record.waypoints.push_back({31.0f, 20.0f, 0.0f, {}});
    brain.SetRecords(&record, 1);
    // The cast gives the null a pointer type, so it is clear which kind of target is meant.
    brain.SetTarget(static_cast<CMapObject*>(nullptr));
    world.Run(3);
    const std::vector<uint8_t> saved = SaveOf(brain);
    // Cuts the save at every length from 0 to one byte less than the whole, so each field is once
    // the one that breaks off. A new brain for each length keeps one failed load from affecting
    // the next.
    for (size_t n = 0; n < saved.size(); ++n) {
        CUnitBrain loaded;
        CMemoryStream stream = SavedStream({saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(n)});
        EXPECT_FALSE(loaded.Load(stream)) << n;
    }
    // A count larger than the bytes left is refused before anything is made.
    std::vector<uint8_t> huge = saved;
    // Bytes 16 to 19 hold the stop point's count of looks, after an int and three floats. Setting
    // the low two bytes makes a small count 65535, which at 16 bytes a look would need about a
    // megabyte.
    huge[16] = 0xff;
    huge[17] = 0xff;
    CUnitBrain loaded;
    CMemoryStream stream = SavedStream(huge);
    EXPECT_FALSE(loaded.Load(stream));
}

TEST_F(BrainSaveTest, TheUnitsStagedLoadTakesTheBrainOnlyWhenItIsCommitted)
{
    CUnit* unit = world.Place({30.0f, 20.0f, 0.0f}, 1000, 1);
    CUnitBrain& brain = CBrainTestWorld::Brain(unit);
    CUnitBrain source;
    source.AddMotivation(new CSentryMotivation({1.0f, 2.0f, 3.0f}));
    CMemoryStream stream = SavedStream(SaveOf(source));
    // Reads the whole brain to the end of the stream but only sets it aside; the brain in use
    // still has no motivations afterwards.
    ASSERT_TRUE(brain.ReadSaved(stream));
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_TRUE(brain.GetMotivations().empty());
    // Dropping throws the set-aside brain away, so the commit that follows finds nothing to take
    // over and changes nothing.
    brain.DropSaved();
    brain.CommitSaved();
    EXPECT_TRUE(brain.GetMotivations().empty());
    // The dropped data cannot be used again, so the stream is rewound and read a second time
    // before the commit that counts.
    stream.Seek(0);
    ASSERT_TRUE(brain.ReadSaved(stream));
    brain.CommitSaved();
    ASSERT_EQ(brain.GetMotivations().size(), 1u);
    EXPECT_EQ(brain.GetMotivations()[0]->GetType(), MotivationType::Sentry);
}

TEST_F(BrainSaveTest, PlayerAndFearMotivationsReadWhatTheirStreamVersionHolds)
{
    struct SCase {
        MotivationType type;
        int32_t version;
        std::vector<uint8_t> bytes;
    };
    // Player: target, leader, move point, mode; versions 70 to 93 add a list of keys, read and dropped.
    const auto player = [](bool list) {
        CBytes b;
        b.I(-1).I(-1).F(1.0f).F(2.0f).F(3.0f).I(1);
        // The list is a count of 2 and the keys 5 and -1, 12 bytes on top of the 24 that each
        // version has.
        if (list)
            b.I(2).I(5).I(-1);
        return b.bytes;
    };
    // Fear: flee distance, step spread, hiding spot; the coward byte from 83, the retreat from 112.
    const auto fear = [](bool coward, bool retreat) {
        CBytes b;
        b.F(12.0f).F(4.0f).F(1.0f).F(2.0f).F(3.0f);
        // The coward byte comes before the retreat, so the data grows from 20 bytes to 21 and then
        // to 33.
        if (coward)
            b.B(1);
        if (retreat)
            b.F(5.0f).F(6.0f).F(1.0f);
        return b.bytes;
    };
    // Each change of format is tested from both sides: the last version before it and the first
    // one with it. 93 and 94 mark the end of the player's key list.
    const SCase cases[] = {
        {MotivationType::Player, 69, player(false)}, {MotivationType::Player, 70, player(true)},
        {MotivationType::Player, 93, player(true)},  {MotivationType::Player, 94, player(false)},
        {MotivationType::Fear, 82, fear(false, false)}, {MotivationType::Fear, 83, fear(true, false)},
        {MotivationType::Fear, 111, fear(true, false)}, {MotivationType::Fear, 112, fear(true, true)},
    };
    CUnitBrain brain;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.version);
        // The reference owns the new motivation and releases it at the end of each round, also
        // when an ASSERT leaves the test early.
        CSharedRef<CMotivation> motivation(CMotivation::Create(static_cast<int32_t>(c.type)));
        CMemoryStream stream = SavedStream(c.bytes, c.version);
        ASSERT_TRUE(motivation->Load(stream, brain));
        // A field read in the wrong version would run past the end, and one left out would leave
        // bytes over, so both mistakes show up here.
        EXPECT_EQ(stream.GetPosition(), stream.GetSize());
        if (c.type == MotivationType::Player) {
            const auto* loaded = static_cast<CPlayerMotivation*>(motivation.Get());
            EXPECT_EQ(loaded->GetMode(), 1);
            // z is the last float of the move point and is saved after both keys, so a shift in
            // the fields before it would give another value.
            EXPECT_EQ(loaded->GetMovePoint().z, 3.0f);
        } else {
            const auto* loaded = static_cast<CFearMotivation*>(motivation.Get());
            EXPECT_EQ(loaded->GetFleeDistance(), 12.0f);
            // Below version 83 there is no coward byte and the motivation must load as not a
            // coward; from 83 on the saved 1 counts. The retreat works the same way from 112.
            EXPECT_EQ(loaded->IsCoward(), c.version >= 83);
            EXPECT_EQ(loaded->IsRetreatPending(), c.version >= 112);
        }
    }
}
