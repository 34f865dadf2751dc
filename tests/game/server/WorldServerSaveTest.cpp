// The server world's zone state: its layout, and streams of the older versions written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "ai/brain/PatrolMotivation.h"
#include "ai/brain/UnitBrain.h"
#include "core/streams/MemoryStream.h"
#include "game/server/WorldServerFixture.h"
#include "script/Script.h"

namespace {

// Checks how a saved zone state is written and read back, and how bad streams are refused. The
// fixture starts each test in a fresh island zone; HandMade then builds a state field by field as
// a given version lays it out, and Load feeds such bytes to the server through a stream carrying
// that version. Other tests take the bytes from SaveZone instead and cut, patch or compare them.
// The fields have no tags, so the order of the writes is the format: one field too many or too few
// shifts everything after it.
class WorldServerSaveTest : public WorldServerZoneTest {
protected:
    void SetUp() override
    {
        WorldServerZoneTest::SetUp();
        ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "Tz1T"));
    }

    // A zone state of the island with no dynamic object and no player, in the layout of the
    // version: what each version adds is written only from that version on.
    std::vector<uint8_t> HandMade(int32_t version)
    {
        CMemoryStream s;
        s.WriteString("island.mob");
        s.WriteString("island.mpr");
        s.WriteString("Tz1T");
        s.WriteFloat(0.0f), s.WriteFloat(1.0f), s.WriteFloat(0.0f); // wind
        s.WriteFloat(0.25f);                                       // force
        s.WriteFloat(0.5f);                                        // night
        // A slot takes 16 bytes: the active flag, three zero bytes, then tick, x and y. Only slot
        // 2 is active, with tick 40, so a reader that loses its place between slots shows up in
        // the alarm checks.
        for (int i = 0; i < CWorldServer::kAlarmSlots; ++i) {
            s.WriteUInt8(i == 2 ? 1 : 0), s.WriteUInt8(0), s.WriteUInt8(0), s.WriteUInt8(0);
            s.WriteInt32(i == 2 ? 40 : 0), s.WriteFloat(i == 2 ? 3.0f : 0.0f), s.WriteFloat(i == 2 ? 4.0f : 0.0f);
        }
        s.WriteInt32(77);      // tick
        s.WriteInt32(2);       // snow
        s.WriteFloat(0.75f);   // its strength
        s.WriteFloat(13.5f);   // hour
        // Both forms take four bytes, so a wrong choice would not shift the later fields; only the
        // value of the rate would come out wrong.
        if (version <= 75)
            s.WriteInt32(30);  // the rate as an integer
        else
            s.WriteFloat(30.0f);
        s.WriteInt32(1);       // game mode
        // The graph as the zone's files give it: a delta of one unchanged run.
        CMemoryStream graph;
        server.LoadAIGraph("island.mpr", "island.mob", graph);
        CMemoryStream same;
        graph.Seek(0);
        // The graph is compared with its own copy. Both streams are rewound afterwards so that the
        // delta runs over them from the first byte.
        same.CopyFrom(graph);
        graph.Seek(0);
        same.Seek(0);
        s.WriteDelta(graph, same);
        // A key of -1 ends the list, so here it stands for a list without entries.
        s.WriteInt32(-1);                     // object keys
        for (int i = 0; i < 3; ++i)           // manager keys
            s.WriteInt32(0);
        s.WriteInt32(-1);                     // object states
        for (int i = 0; i < 3; ++i)           // manager instances
            s.WriteInt32(CBaseManager::kEndMarker), s.WriteUInt8(0);
        s.WriteInt32(-1);                     // effects
        s.WriteUInt8(0);                      // magic effects
        CAIPerceptionContext perception;
        perception.Save(s);
        // An empty script; its areas (a count, last) come from version 87 on.
        CScript script;
        CMemoryStream state;
        script.SaveState(state);
        // The area count of an empty script is its last four bytes, so leaving them off gives the
        // layout before version 87.
        s.Write(state.GetBuffer(), state.GetSize() - (version < 87 ? 4 : 0));
        CRelations relations;
        // The value 2 must come back as a hostile relation between sides 0 and 1, which shows that
        // the reader is still in step after the script state.
        relations.SetRelation(0, 1, 2, true);
        relations.Save(s);
        s.WriteInt32(2), s.WriteInt32(1);     // weather and sky kinds
        // The fader's values are not checked, but its bytes must be consumed from version 78 on or
        // the fields behind it would be misread.
        if (version >= 78) {
            CParamFader fader;
            fader.FadeTo(3, 1.0f, 10);
            fader.Save(s);
        }
        s.WriteInt32(-1);                     // recharging items
        s.WriteUInt8(1);                      // paused
        if (version >= 85)
            s.WriteInt32(-1);                 // item owners
        if (version >= 96)
            s.WriteInt32(1), s.WriteString("island.mob");
        if (version >= 110)
            s.WriteInt32(0);                  // stored loot
        return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
    }

    // Returns what LoadSave returns: 1 for a loaded state, 0 for a refused one, with the reason in
    // error. The bytes hold no version of their own, so the stream must be given it before the
    // load.
    int Load(const std::vector<uint8_t>& bytes, int32_t version, std::string* error = nullptr)
    {
        CMemoryStream s;
        s.Write(bytes.data(), static_cast<int>(bytes.size()));
        s.Seek(0);
        s.SetVersion(version);
        // As the game flow loads: the game state of the world reset first.
        server.ResetGameState();
        return server.LoadSave(s, nullptr, error);
    }
};

TEST_F(WorldServerSaveTest, StreamsOfEveryVersionTheReadersTellApartLoad)
{
    // The versions lie on both sides of each change in HandMade: 75 and 76 for the rate, 85 and 89
    // around the script areas of 87, the others at or between the remaining additions.
    for (int32_t version : {70, 75, 76, 78, 85, 89, 96, 110, 114}) {
        SCOPED_TRACE(version);
        // A new zone for each version keeps values loaded in the previous round from satisfying
        // the checks.
        ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "Tz1T"));
        std::string error;
        ASSERT_EQ(Load(HandMade(version), version, &error), 1) << error;
        EXPECT_EQ(server.zoneName, "Tz1T");
        EXPECT_EQ(server.weatherKind, 2);
        EXPECT_EQ(server.skyKind, 1);
        EXPECT_TRUE(server.paused);
        EXPECT_FLOAT_EQ(server.windForce, 0.25f);
        EXPECT_TRUE(server.GetAlarm(2).active);
        EXPECT_EQ(server.GetAlarm(2).tick, 40);
        EXPECT_NEAR(server.GetHour(), 13.5f, 0.01f);
        float hour = 0.0f;
        float rate = 0.0f;
        server.GetTime(hour, rate);
        EXPECT_FLOAT_EQ(rate, 30.0f) << "an integer rate up to version 75";
        EXPECT_EQ(server.relations.GetRelation(0, 1), SideRelation::Hostile);
        EXPECT_EQ(server.addedObjectFiles.size(), version >= 96 ? 1u : 0u);
    }
}

TEST_F(WorldServerSaveTest, ACutOrDamagedStateIsRefusedWithItsReasonAndLeavesNoHalfLoadedObjects)
{
    for (int i = 0; i < 20; ++i)
        server.Tick();
    CMemoryStream saved;
    saved.SetVersion(114);
    server.SaveZone(saved);
    const std::vector<uint8_t> whole(saved.GetBuffer(), saved.GetBuffer() + saved.GetSize());
    const size_t objects = server.dynamicObjects.size();
    // Without dynamic objects the count checks below would prove nothing.
    ASSERT_GT(objects, 0u);

    // The cuts lose the last byte, half, and three quarters of the state. The 40-byte one ends
    // inside the wind force: the names take 11 + 11 + 5 = 27 bytes and the wind direction 12,
    // leaving one byte of the force.
    for (size_t cut : {whole.size() - 1, whole.size() / 2, whole.size() / 4, size_t{40}}) {
        SCOPED_TRACE(cut);
        std::string error;
        EXPECT_EQ(Load(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)), 114, &error), 0);
        EXPECT_NE(error.find("damaged"), std::string::npos) << error;
        // Either no objects or the full number may remain; a number in between would be a
        // half-loaded world.
        EXPECT_TRUE(server.dynamicObjects.empty() || server.dynamicObjects.size() == objects);
    }
    // A state naming a file outside the maps folder is not followed there.
    std::vector<uint8_t> outside = HandMade(114);
    const std::string name = "../../island.mob";
    // The first name, "island.mob" with its closing zero, takes 11 bytes. The new one goes in with
    // its own zero, so the rest of the state stays aligned.
    outside.erase(outside.begin(), outside.begin() + 11);
    outside.insert(outside.begin(), name.c_str(), name.c_str() + name.size() + 1);
    std::string error;
    EXPECT_EQ(Load(outside, 114, &error), 0);
    EXPECT_NE(error.find("outside the maps folder"), std::string::npos) << error;

    std::string again;
    // The intact state must still load after all the refusals, so none of them may leave the
    // server unusable.
    EXPECT_EQ(Load(whole, 114, &again), 1) << again;
    EXPECT_EQ(server.dynamicObjects.size(), objects);
}

TEST_F(WorldServerSaveTest, TheStateBeginsWithNamesWindAlarmsTickWeatherTimeAndMode)
{
    server.SetWind({0.0f, 1.0f, 0.0f}, 0.5f);
    server.alarms[1] = {true, 9, 2.0f, 3.0f};
    server.tick = 300;
    server.gameMode = 1;
    // A stopped clock keeps the hour exact.
    server.SetTimeSpeed(0.0f);
    server.SetTimeOfDay(12.0f);
    // Set after the time changes: their weather pass may end the rain at random.
    server.precipitation = 1;
    server.precipitationStrength = 0.5f;
    server.nightFactor = 0.25f;
    CMemoryStream saved;
    server.SaveZone(saved);
    // Numbers are stored with the low byte first: tick 300 is 0x012C, hence 2C 01 00 00. The speed
    // of 0 set above appears as an infinite rate.
    const std::vector<uint8_t> expected = {
        'i', 's', 'l', 'a', 'n', 'd', '.', 'm', 'o', 'b', 0, 'i', 's', 'l', 'a', 'n', 'd', '.', 'm', 'p', 'r', 0,
        'T', 'z', '1', 'T', 0,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, // wind direction
        0x00, 0x00, 0x00, 0x3F,                                                 // force 0.5
        0x00, 0x00, 0x80, 0x3E,                                                 // night 0.25
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                         // alarm 0
        1, 0, 0, 0, 9, 0, 0, 0, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, // alarm 1
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x2C, 0x01, 0x00, 0x00,                                                 // tick 300
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F,                         // rain, 0.5
        0x00, 0x00, 0x40, 0x41,                                                 // 12 hours
        0x00, 0x00, 0x80, 0x7F,                                                 // rate: stopped (infinite)
        0x01, 0x00, 0x00, 0x00,                                                 // game mode
    };
    // Only the beginning is compared, since the state goes on after the game mode. The size check
    // keeps the loop within the buffer.
    ASSERT_GE(saved.GetSize(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(static_cast<int>(saved.GetBuffer()[i]), static_cast<int>(expected[i])) << "byte " << i;
}

} // namespace

TEST_F(WorldServerSaveTest, APatrolIndexOutsideItsPointsIsADamagedSave)
{
    // The elder walks the round of his objects record; his patrol's place in it is saved last.
    server.brainFactory = MakeUnitBrain;
    // The zone is made again because the one from SetUp was filled before the brain factory was
    // set.
    ASSERT_TRUE(server.NewZone("island.mpr", "island.mob", "Tz1T"));
    for (int i = 0; i < 20; ++i)
        server.Tick();
    auto* elder = dynamic_cast<CUnit*>(server.GetObject(3001));
    ASSERT_NE(elder, nullptr);
    CUnitBrain* brain = GetUnitBrain(elder);
    ASSERT_NE(brain, nullptr);
    auto* patrol = dynamic_cast<CPatrolMotivation*>(brain->FindPatrolMotivation());
    ASSERT_NE(patrol, nullptr);
    const auto count = static_cast<int32_t>(patrol->GetPoints().size());
    ASSERT_GE(count, 2);
    CMemoryStream own;
    // The patrol's own saved bytes serve as the pattern for finding it in the whole state, so
    // nothing may tick between the two saves.
    patrol->Save(own);
    const std::vector<uint8_t> round(own.GetBuffer(), own.GetBuffer() + own.GetSize());
    CMemoryStream saved;
    saved.SetVersion(114);
    server.SaveZone(saved);
    const std::vector<uint8_t> whole(saved.GetBuffer(), saved.GetBuffer() + saved.GetSize());
    const auto at = std::search(whole.begin(), whole.end(), round.begin(), round.end());
    ASSERT_NE(at, whole.end());
    // A second match would leave it open which bytes belong to the elder's patrol.
    ASSERT_EQ(std::search(at + 1, whole.end(), round.begin(), round.end()), whole.end());
    // The index is the last four bytes of the patrol's record: a record of 60 bytes found at 1000
    // has it at 1056.
    const size_t indexAt = static_cast<size_t>(at - whole.begin()) + round.size() - 4;

    struct SCase {
        int32_t index;
        bool loads;
    };
    // Valid are -1 and the places 0 to count - 1. The cases take both ends of that range, the
    // values just outside it and the lowest integer.
    for (const SCase& c : {SCase{-1, true}, SCase{count - 1, true}, SCase{-2, false}, SCase{-5, false},
                           SCase{count, false}, SCase{INT32_MIN, false}}) {
        SCOPED_TRACE(c.index);
        std::vector<uint8_t> bytes = whole;
        // Writes the index low byte first, so -2 becomes FE FF FF FF. The unsigned cast makes the
        // shift plain for negative values too.
        for (int b = 0; b < 4; ++b)
            bytes[indexAt + static_cast<size_t>(b)] = static_cast<uint8_t>(static_cast<uint32_t>(c.index) >> (8 * b));
        std::string error;
        ASSERT_EQ(Load(bytes, 114, &error), c.loads ? 1 : 0) << error;
        if (!c.loads) {
            EXPECT_NE(error.find("damaged"), std::string::npos) << error;
            continue;
        }
        // The elder is looked up anew because loading may have replaced the unit and brain fetched
        // before the save.
        auto* loaded = dynamic_cast<CUnit*>(server.GetObject(3001));
        ASSERT_NE(loaded, nullptr);
        auto* walk = dynamic_cast<CPatrolMotivation*>(GetUnitBrain(loaded)->FindPatrolMotivation());
        ASSERT_NE(walk, nullptr);
        // An accepted index must come back unchanged, -1 included, not moved to a nearby point.
        EXPECT_EQ(walk->GetIndex(), c.index);
    }
}
